// The session list as the manager holds it: the nodes read once at start,
// changed in memory and written back whole after every change.
#pragma once

#include <string>
#include <vector>

#include "platform/SafeRewrite.h"

struct SessionNode;

namespace kelvara::manager {

class ConnectionList {
public:
    ConnectionList() = default;
    ~ConnectionList();
    ConnectionList(const ConnectionList&) = delete;
    ConnectionList& operator=(const ConnectionList&) = delete;

    // Reads the list file (configured path 2) in place of what was held.
    int Read();
    // Why the last Read took nothing from the file (a missing file is no
    // fault of the file; nothing failed when its step is kNone).
    const platform::FileError& LastReadFailure() const { return lastReadFailure_; }
    // Replaces the list file; true only when every node was written.
    bool Write() const;
    // Why the last Write failed (nothing failed when its step is kNone).
    const platform::FileError& LastWriteFailure() const { return lastWriteFailure_; }
    void Free();

    SessionNode* First() const { return head_; }
    SessionNode* Find(const std::string& key) const;
    int Count() const;

    // Appends a node with a new key that no listed node and no "<key>.conf"
    // of the folder has, and the path folder/<key>.conf; null when the path
    // would not fit.
    SessionNode* AppendNew(const std::string& folder);
    // Frees the first node with the key.
    void Remove(const std::string& key);
    // Takes the node out of the list without freeing it; its position, or -1.
    int Unlink(SessionNode* node);
    // Puts an unlinked node back at a position.
    void Insert(SessionNode* node, int position);

    // The task names of all connections (each file read once).
    std::vector<std::string> TaskNames() const;
    // Whether a connection other than ownKey (keys compared without regard
    // to case) has the name, compared without regard to letter case.
    bool NameTakenByOther(const std::string& name, const std::string& ownKey) const;

private:
    SessionNode* head_ = nullptr;
    platform::FileError lastReadFailure_;
    mutable platform::FileError lastWriteFailure_;
};

}  // namespace kelvara::manager
