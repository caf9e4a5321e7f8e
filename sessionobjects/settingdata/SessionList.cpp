#include "sessionobjects/settingdata/SessionList.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#include <cerrno>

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

// The key and path of a list line, when the reader takes the line: not a
// comment, a "|" in it, and both sides, trimmed, fit for a node.
bool ParseListLine(std::string_view line, std::string& key, std::string& path) {
    if (line.empty() || line.front() == '#') return false;
    const std::size_t bar = kelvara::platform::GbkFind(line, '|');
    if (bar == std::string_view::npos) return false;
    key = Tessaro::Trim(line.substr(0, bar));
    path = Tessaro::Trim(line.substr(bar + 1));
    return IsListableEntry(key, path);
}

// A key that begins with "#" (the reader takes " #k | /path" as key "#k")
// goes out behind a blank: written bare, the line would read back as a
// comment and the entry would be lost.
std::string EntryLine(const SessionNode& node) {
    const std::string_view key = KeyOf(node);
    const char* lead = !key.empty() && key.front() == '#' ? " " : "";
    return lead + std::string(key) + kListSeparator + std::string(PathOf(node)) + "\r\n";
}

// The new list file: the nodes in list order, and every line of the old
// file that the reader skipped (comments, lines it cannot take) where it
// stood. An entry of the old file keeps its place when its node is still
// listed; nodes not in the old file come where the list has them, new ones
// at the end.
std::string MergeListFile(std::string_view old, const SessionNode* first) {
    std::vector<const SessionNode*> nodes;
    for (const SessionNode* node = first; node != nullptr; node = node->next) nodes.push_back(node);
    std::string merged;
    std::size_t written = 0;
    bool lineOpen = false;  // a kept last line without its line end
    auto writeNodesUpTo = [&](std::size_t end) {
        if (written < end && lineOpen) merged += "\r\n";
        if (written < end) lineOpen = false;
        for (; written < end; ++written) merged += EntryLine(*nodes[written]);
    };
    for (std::size_t start = 0; start < old.size();) {
        std::size_t end = old.find('\n', start);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = old.size();
        const std::string_view line = old.substr(start, end - start);
        start = end + 1;
        std::string key, path;
        if (!ParseListLine(line, key, path)) {
            merged += line;
            if (ended) merged += '\n';
            lineOpen = !ended;
            continue;
        }
        for (std::size_t i = written; i < nodes.size(); ++i) {
            if (KeyOf(*nodes[i]) == key && PathOf(*nodes[i]) == path) {
                writeNodesUpTo(i + 1);
                break;
            }
        }
    }
    writeNodesUpTo(nodes.size());
    return merged;
}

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
        std::string key, path;
        if (!ParseListLine(line, key, path)) continue;
        SessionNode* node = NewSessionNode(nullptr, key.c_str(), path.c_str());
        if (node == nullptr) continue;
        *tail = node;
        tail = &node->next;
        ++made;
    }
    return made;
}

int WriteSessionList(const SessionNode* first, kelvara::platform::FileError* failure) {
    kelvara::platform::FileError error{kelvara::platform::FileStep::kOpen, ENOENT};
    int lines = 0;
    const char* listFile = GetConfiguredPath(SESSION_FILE);
    std::string old;
    if (listFile != nullptr && *listFile != '\0' &&
        (kelvara::platform::ReadWholeFile(listFile, old, kSessionListReadLimit, &error) || error.IsMissing()) &&
        kelvara::platform::RewriteFile(listFile, MergeListFile(old, first), &error)) {
        for (const SessionNode* node = first; node != nullptr; node = node->next) ++lines;
    }
    if (failure != nullptr) *failure = error;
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
