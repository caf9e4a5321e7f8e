/*
 * Keeps one owned chain of session nodes behind head_ and runs the session-list helpers on it.
 * Read and the destructor free the held nodes first. Unlink and Insert move a node without freeing
 * it by walking pointers to links, so the head needs no special case.
 */
#include "manager/ConnectionList.h"

#include "manager/ManagerSession.h"
#include "platform/Gbk.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace kelvara::manager {

ConnectionList::~ConnectionList() { Free(); }

int ConnectionList::Read() {
    Free();
    // Freeing first keeps a second Read from leaking the earlier chain.
    return ReadSessionList(&head_, &lastReadFailure_);
}

bool ConnectionList::Write() const {
    const int written = WriteSessionList(head_, &lastWriteFailure_);
    // A write that reports no failure but wrote 3 of 4 nodes still returns false.
    return !lastWriteFailure_.Failed() && written == Count();
}

void ConnectionList::Free() { FreeSessionList(&head_); }

SessionNode* ConnectionList::Find(const std::string& key) const { return FindSessionNode(head_, key.c_str()); }

int ConnectionList::Count() const {
    int count = 0;
    for (const SessionNode* node = head_; node != nullptr; node = node->next) ++count;
    return count;
}

SessionNode* ConnectionList::AppendNew(const std::string& folder) {
    return NewSessionNode(&head_, nullptr, folder.c_str());
}

void ConnectionList::Remove(const std::string& key) { RemoveSessionNode(&head_, key.c_str()); }

int ConnectionList::Unlink(SessionNode* node) {
    int position = 0;
    // link holds the address of head_ or of the previous node's next, so the assignment below
    // removes the node wherever it stands.
    for (SessionNode** link = &head_; *link != nullptr; link = &(*link)->next, ++position) {
        if (*link == node) {
            *link = node->next;
            // A cleared next keeps the old tail from coming back with a later Insert.
            node->next = nullptr;
            return position;
        }
    }
    return -1;
}

void ConnectionList::Insert(SessionNode* node, int position) {
    SessionNode** link = &head_;
    // Position 0 puts the node first; a position past the end stops at the last link, so 99 on a
    // 3-node list appends.
    for (int i = 0; i < position && *link != nullptr; ++i) link = &(*link)->next;
    node->next = *link;
    *link = node;
}

std::vector<std::string> ConnectionList::TaskNames() const {
    std::vector<std::string> names;
    for (const SessionNode* node = head_; node != nullptr; node = node->next) names.push_back(LoadNodeTaskName(node));
    return names;
}

bool ConnectionList::NameTakenByOther(const std::string& name, const std::string& ownKey) const {
    for (const SessionNode* node = head_; node != nullptr; node = node->next) {
        // Skipping the connection's own node lets it keep its own name.
        if (platform::GbkEqualsIgnoreCase(node->key, ownKey)) continue;
        if (platform::GbkEqualsIgnoreCase(LoadNodeTaskName(node), name)) return true;
    }
    return false;
}

}  // namespace kelvara::manager
