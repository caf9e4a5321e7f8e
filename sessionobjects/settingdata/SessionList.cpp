#include "sessionobjects/settingdata/SessionList.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "Utility/FileHelpers.h"
#include "Utility/StringHelpers.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/GlobalConfig.h"

namespace {

constexpr std::size_t kStampSize = 9;  // 8 digits and the NUL
constexpr const char* kKeyPrefix = "qz";
constexpr const char* kSessionFileExtension = ".conf";
constexpr const char* kListSeparator = " | ";
// How many following stamps a new key may try before giving up.
constexpr std::uint32_t kKeyAttempts = 1u << 16;

const char* const kServerKindNames[] = {
    "general", "nollotelnetd", "stelnetd", "ordatelnetd", "ordasshd", "nollotelnetd (1.3)", nullptr,
};
constexpr int kServerKindCount = 6;

std::uint32_t CurrentStamp() {
    kelvara::platform::IClock& clock = kelvara::platform::Clock();
    std::uint32_t milliseconds = static_cast<std::uint32_t>(clock.MonotonicMilliseconds() % 1000);
    std::uint32_t secondsTimesThousand = static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock.UnixSeconds()) * 1000u);
    return secondsTimesThousand ^ milliseconds;
}

std::string KeyOfStamp(std::uint32_t stamp) {
    char text[SessionNode::kKeySize];
    std::snprintf(text, sizeof text, "%s%08x", kKeyPrefix, static_cast<unsigned>(stamp));
    return text;
}

bool HasControlByte(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) return true;
    }
    return false;
}

// A key and path that a node holds whole and a list line writes back as
// they are.
bool IsListableEntry(std::string_view key, std::string_view path) {
    return !key.empty() && !path.empty() && key.size() < SessionNode::kKeySize &&
           path.size() < SessionNode::kPathSize && !HasControlByte(key) && !HasControlByte(path) &&
           kelvara::platform::GbkFind(key, '|') == std::string_view::npos;
}

std::string SessionFileIn(const std::string& folder, const std::string& key) {
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
    return path + key + kSessionFileExtension;
}

bool IsKeyTaken(SessionNode** head, const std::string& key, const std::string& sessionFile) {
    return (head != nullptr && FindSessionNode(*head, key.c_str()) != nullptr) ||
           Tessaro::PathExists(sessionFile.c_str());
}

void Append(SessionNode** head, SessionNode* node) {
    if (head == nullptr) return;
    SessionNode** link = head;
    while (*link != nullptr) link = &(*link)->next;
    *link = node;
}

// A node's fields as text, never read past their widths: a caller may have
// filled a field to its last byte, and the text a field holds is at most
// its width less the terminating zero.
std::string_view FieldText(const char* field, std::size_t width) { return {field, strnlen(field, width - 1)}; }
std::string_view KeyOf(const SessionNode& node) { return FieldText(node.key, SessionNode::kKeySize); }
std::string_view PathOf(const SessionNode& node) { return FieldText(node.path, SessionNode::kPathSize); }

SessionNode* MakeNode(const std::string& key, const std::string& path) {
    SessionNode* node = new (std::nothrow) SessionNode{};
    if (node == nullptr) return nullptr;
    std::memcpy(node->key, key.c_str(), key.size() + 1);
    std::memcpy(node->path, path.c_str(), path.size() + 1);
    return node;
}

}  // namespace

char* MakeTimeStamp(char* buffer, std::size_t* size) {
    if (size != nullptr) {
        std::size_t given = *size;
        *size = kStampSize;
        if (given < kStampSize) return nullptr;
    }
    if (buffer == nullptr) return nullptr;
    std::snprintf(buffer, kStampSize, "%08x", static_cast<unsigned>(CurrentStamp()));
    return buffer;
}

char* MakeSessionKey(char* buffer, std::size_t* size) {
    if (buffer == nullptr) return nullptr;
    std::size_t capacity = size != nullptr ? *size : SessionNode::kKeySize;
    if (capacity == 0) return nullptr;
    std::memset(buffer, 0, capacity);
    char stamp[kStampSize];
    std::size_t stampSize = sizeof stamp;
    if (MakeTimeStamp(stamp, &stampSize) == nullptr) return nullptr;
    std::snprintf(buffer, capacity, "%s%s", kKeyPrefix, stamp);
    return buffer;
}

SessionNode* NewSessionNode(SessionNode** head, const char* key, const char* pathOrFolder) {
    if (pathOrFolder == nullptr) return nullptr;
    SessionNode* node = nullptr;
    if (key != nullptr) {
        if (!IsListableEntry(key, pathOrFolder)) return nullptr;
        node = MakeNode(key, pathOrFolder);
    } else {
        char first[SessionNode::kKeySize];
        if (MakeSessionKey(first, nullptr) == nullptr) return nullptr;
        // Keys made in the same millisecond, or whose stamps meet by the
        // XOR, would be equal: step on to the next stamp that is free.
        std::uint32_t stamp = static_cast<std::uint32_t>(std::strtoul(first + 2, nullptr, 16));
        for (std::uint32_t attempt = 0; attempt < kKeyAttempts && node == nullptr; ++attempt, ++stamp) {
            std::string candidate = KeyOfStamp(stamp);
            std::string sessionFile = SessionFileIn(pathOrFolder, candidate);
            if (!IsListableEntry(candidate, sessionFile)) return nullptr;
            if (IsKeyTaken(head, candidate, sessionFile)) continue;
            node = MakeNode(candidate, sessionFile);
            if (node == nullptr) return nullptr;
        }
    }
    if (node != nullptr) Append(head, node);
    return node;
}

SessionNode* FindSessionNode(SessionNode* first, const char* key) {
    if (key == nullptr) return nullptr;
    for (SessionNode* node = first; node != nullptr; node = node->next) {
        if (KeyOf(*node) == key) return node;
    }
    return nullptr;
}

int RemoveSessionNode(SessionNode** head, const char* key) {
    if (head == nullptr || key == nullptr) return 0;
    for (SessionNode** link = head; *link != nullptr; link = &(*link)->next) {
        if (KeyOf(**link) != key) continue;
        SessionNode* found = *link;
        *link = found->next;
        delete found;
        return 1;
    }
    return 0;
}

void FreeSessionList(SessionNode** head) {
    if (head == nullptr) return;
    while (*head != nullptr) {
        SessionNode* next = (*head)->next;
        delete *head;
        *head = next;
    }
}

int ReadSessionList(SessionNode** head, kelvara::platform::FileError* failure) {
    const char* listFile = GetConfiguredPath(SESSION_FILE);
    if (head == nullptr || listFile == nullptr || *listFile == '\0') return 0;
    std::string contents;
    if (!kelvara::platform::ReadWholeFile(listFile, contents, kSessionListReadLimit, failure)) return 0;
    // New nodes go after the last one; the end is found once, not per line.
    SessionNode** tail = head;
    while (*tail != nullptr) tail = &(*tail)->next;
    int made = 0;
    for (std::string_view line : Tessaro::SplitLines(contents)) {
        if (line.empty() || line.front() == '#') continue;
        std::size_t bar = kelvara::platform::GbkFind(line, '|');
        if (bar == std::string_view::npos) continue;
        std::string key = Tessaro::Trim(line.substr(0, bar));
        std::string path = Tessaro::Trim(line.substr(bar + 1));
        if (key.empty() || path.empty()) continue;
        SessionNode* node = NewSessionNode(nullptr, key.c_str(), path.c_str());
        if (node == nullptr) continue;
        *tail = node;
        tail = &node->next;
        ++made;
    }
    return made;
}

int WriteSessionList(const SessionNode* first) {
    const char* listFile = GetConfiguredPath(SESSION_FILE);
    if (listFile == nullptr || *listFile == '\0') return 0;
    std::string contents;
    int lines = 0;
    for (const SessionNode* node = first; node != nullptr; node = node->next) {
        contents += KeyOf(*node);
        contents += kListSeparator;
        contents += PathOf(*node);
        contents += "\r\n";
        ++lines;
    }
    if (!kelvara::platform::RewriteFile(listFile, contents)) return 0;
    return lines;
}

const char* const* GetServerKindNames() { return kServerKindNames; }

int FindServerKind(const char* name) {
    if (name == nullptr) return kServerKindCount;
    for (int i = 0; i < kServerKindCount; ++i) {
        if (std::strcmp(kServerKindNames[i], name) == 0) return i;
    }
    return kServerKindCount;
}
