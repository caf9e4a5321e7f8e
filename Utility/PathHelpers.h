// Path pieces. Paths are GBK. On this machine the separator is '/'; a path
// read from a file may also use '\', so every helper here takes both (never
// a trail byte of a double-byte character).
#pragma once

#include <cstddef>
#include <string>

namespace Tessaro {

// Longest path the suite stores (a 260-byte field with its NUL).
inline constexpr std::size_t kMaxPathLength = 259;

// folder + separator + relative into out (size bytes with the NUL), or null.
// Both parts are trimmed. Leading "./" and "../" (or ".\", "..\") of the
// relative part are consumed, each "../" taking the last component off the
// folder (null when the folder has no component left to lose); a "." that
// starts a name (".c") stays. The folder loses trailing separators, the
// relative part leading ones. The join uses the folder's own separator (its
// last one), '/' when it has none. Null when the result needs size bytes or
// more, or an argument is null.
char* JoinPath(const char* folder, const char* relative, char* out, std::size_t size);

// Creates every folder along path ('/' or '\' separated), outermost first.
// Returns path, or null at the first folder that cannot be made (or that
// exists as something other than a folder).
const char* CreateDirectoryTree(const char* path);

// Splits a trimmed line at the first separator into a trimmed key and value.
// 0 done; -1 null argument, a size below 1, an empty or "#" line, or no
// separator; -2 the key does not fit keySize; -3 the value does not fit.
int SplitAtChar(const char* line, char separator, char* key, std::size_t keySize, char* value,
                std::size_t valueSize);

// Trims blank, tab, CR, LF and vertical tab off both ends, in place.
char* TrimInPlace(char* text);

// The extension: the text from the last '.' of the last component.
bool GetPathExtension(const std::string& path, std::string& extension);
// Replaces the extension by newExtension (which carries its '.'), or
// appends it when there is none.
bool RenamePathExtension(std::string& path, const std::string& newExtension);
// The folder part; false (path unchanged) when the path has no folder.
bool GetParentFolder(std::string& path);
// The same as a value: empty when the path has no folder.
std::string ParentFolderOf(const std::string& path);
// folder + separator + newName + the old extension.
bool ReplaceFileName(std::string& path, const std::string& newName);

// True when both paths name one existing file (through links, "..", other
// separators or other spellings); false when either does not exist.
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace Tessaro
