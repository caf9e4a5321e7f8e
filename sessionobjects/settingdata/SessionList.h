// The session list: one line per connection, its key and the path of its
// session file ("%s | %s\r\n"), in the file of configured path 2. And the
// connection keys: "qz" followed by 8 lower-case hexadecimal digits made
// from the clock.
#pragma once

#include <cstddef>

#include "Utility/PathHelpers.h"
#include "platform/SafeRewrite.h"

struct SessionNode {
    static constexpr std::size_t kKeySize = 32;    // at most 31 characters
    static constexpr std::size_t kPathSize = Tessaro::kMaxPathLength + 1;  // 260: a path and its NUL
    char key[kKeySize];
    char path[kPathSize];
    SessionNode* next;
};

// "%08x" of (seconds since 1970 x 1000, kept to 32 bits) XOR the
// milliseconds of the current second, in a buffer of at least 9 bytes. 9 is
// stored through size when given; null when the given size is below 9 or
// the buffer is null.
char* MakeTimeStamp(char* buffer, std::size_t* size);
// "qz" and a time stamp in the buffer (size from the pointer, 32 when
// none), which is cleared first; null when the stamp cannot be made.
char* MakeSessionKey(char* buffer, std::size_t* size = nullptr);

// A new node, appended to the list when head is given. With a key the node
// takes the key and the path (refused, null, when either does not fit or
// holds a control byte, or the key a "|"). Without a key the third argument
// is a folder: the node gets a new key that is neither in the list nor the
// name of an existing "<key>.conf" in the folder, and the path
// folder/<key>.conf (null when that path would not fit).
SessionNode* NewSessionNode(SessionNode** head, const char* key, const char* pathOrFolder);
// The first node whose key equals key exactly; null when none does.
SessionNode* FindSessionNode(SessionNode* first, const char* key);
// 1 when the first node with that key was unlinked and freed, else 0.
int RemoveSessionNode(SessionNode** head, const char* key);
void FreeSessionList(SessionNode** head);

// The largest list file read: some ten thousand lines of the longest kind.
inline constexpr std::size_t kSessionListReadLimit = std::size_t{16} << 20;

// Appends one node per valid line of the list file; the number made. Lines
// starting with "#", without "|", with an empty side, or whose key or path
// does not fit a node are skipped. failure, when given, tells why the file
// was not read (a missing file included).
int ReadSessionList(SessionNode** head, kelvara::platform::FileError* failure = nullptr);
// Replaces the list file (through the safe-rewrite helper) with one line
// per node, keeping every line of the old file that the reader skips
// (comments, lines it cannot take) where it stood; the number of node
// lines, 0 when the file could not be written. A list file that is there
// but cannot be read is left alone (0). failure, when given, tells why
// (nothing failed when its step is kNone).
int WriteSessionList(const SessionNode* first, kelvara::platform::FileError* failure = nullptr);

// Names of the server kinds, null-terminated; the index is stored in the
// record's ServerType field.
const char* const* GetServerKindNames();
// The index of the first name equal to name (letter case counts); 6 when
// none is.
int FindServerKind(const char* name);
