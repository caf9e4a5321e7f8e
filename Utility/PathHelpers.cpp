/*
 * Works on GBK path strings with '/' or '\' separators, always stepping by whole characters so
 * that a separator byte counts only when it is a single-byte character of its own. LastSeparator
 * underlies joining, extensions, parents and file-name replacement. Folder creation and file
 * comparison convert to the system path form before the system call. The helpers that work on
 * caller buffers return null or a negative code rather than truncate.
 */
#include "Utility/PathHelpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/Gbk.h"
#include "platform/Paths.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

constexpr std::string_view kLineBlanks = " \t\r\n\v";

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kLineBlanks);
    if (first == std::string_view::npos) return text.substr(text.size());  // empty, still inside text
    const std::size_t last = text.find_last_not_of(kLineBlanks);
    return text.substr(first, last - first + 1);
}

// Position of the last separator that is a character of its own.
std::size_t LastSeparator(std::string_view path) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = platform::GbkCharLength(path, i);
        // A later separator overwrites found, so the last one wins; a double-byte character is
        // skipped as a whole.
        if (length == 1 && platform::IsPathSeparator(path[i])) found = i;
        i += length;
    }
    return found;
}

// A trailing byte that is a separator, and not the trail of a character.
bool EndsWithSeparator(std::string_view path) {
    const std::size_t last = LastSeparator(path);
    return last != std::string_view::npos && last + 1 == path.size();
}

bool StartsWithDotStep(std::string_view text, std::string_view dots) {
    // A separator must follow the dots, so ".c" and "..c" stay names and are not consumed.
    return text.size() > dots.size() && text.compare(0, dots.size(), dots) == 0 &&
           platform::IsPathSeparator(text[dots.size()]);
}

bool IsFolder(const std::string& gbkPath) {
    struct stat info {};
    return ::stat(platform::ToSystemPath(platform::ToSlashes(gbkPath)).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

bool MakeFolder(const std::string& gbkPath) {
    if (IsFolder(gbkPath)) return true;
    const std::string system = platform::ToSystemPath(platform::ToSlashes(gbkPath));
    if (::mkdir(system.c_str(), 0777) == 0) return true;
    // EEXIST is success only when a folder now stands there; an existing file of that name makes
    // this fail.
    return errno == EEXIST && IsFolder(gbkPath);  // made by someone else meanwhile
}

// Start of the extension's '.' in the last component, or npos.
std::size_t ExtensionStart(std::string_view path) {
    const std::size_t separator = LastSeparator(path);
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    // Searching only the last component keeps a dot in a folder name, as in "a.b/c", from counting
    // as an extension.
    const std::size_t dot = platform::GbkFindLast(path.substr(nameStart), '.');
    return dot == std::string_view::npos ? dot : nameStart + dot;
}

}  // namespace

char* JoinPath(const char* folder, const char* relative, char* out, std::size_t size) {
    if (folder == nullptr || relative == nullptr || out == nullptr || size == 0) return nullptr;
    std::string base(TrimBlanks(folder));
    std::string_view rest = TrimBlanks(relative);

    const std::size_t lastSeparator = LastSeparator(base);
    // The separator is taken before trailing ones are stripped, so a folder written with '\' and
    // ending in '\' still joins with '\'.
    const char separator = lastSeparator == std::string::npos ? '/' : base[lastSeparator];
    while (EndsWithSeparator(base)) base.pop_back();

    // Each "./" is dropped and each "../" cuts base at its last separator: "/a/b" with "../c"
    // becomes base "/a", then "/a/c".
    for (;;) {
        if (StartsWithDotStep(rest, ".")) {
            rest.remove_prefix(2);
        } else if (StartsWithDotStep(rest, "..")) {
            rest.remove_prefix(3);
            const std::size_t cut = LastSeparator(base);
            if (cut == std::string::npos) return nullptr;
            base.resize(cut);
        } else {
            break;
        }
    }
    while (!rest.empty() && platform::IsPathSeparator(rest.front())) rest.remove_prefix(1);

    // A folder of only separators leaves base empty, so "/" joined with "x" gives "/x".
    const std::string joined = base + separator + std::string(rest);
    // size counts the NUL: a 10-byte result needs size 11 or more.
    if (joined.size() >= size) return nullptr;
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

const char* CreateDirectoryTree(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    const std::string whole(path);
    for (std::size_t i = 0; i < whole.size();) {
        const std::size_t length = platform::GbkCharLength(whole, i);
        // A folder is made at each separator that ends a component, skipping i == 0 (a root) and
        // the second of doubled separators, so "/a//b" makes "/a" and then the whole path.
        if (length == 1 && i > 0 && platform::IsPathSeparator(whole[i]) &&
            !platform::IsPathSeparator(whole[i - 1]) && !MakeFolder(whole.substr(0, i))) {
            return nullptr;
        }
        i += length;
    }
    return MakeFolder(whole) ? path : nullptr;
}

int SplitAtChar(const char* line, char separator, char* key, std::size_t keySize, char* value,
                std::size_t valueSize) {
    if (line == nullptr || key == nullptr || value == nullptr || keySize < 1 || valueSize < 1) return -1;
    const std::string_view trimmed = TrimBlanks(line);
    // '#' marks a comment only as the first non-blank character; a later '#' stays in the value.
    if (trimmed.empty() || trimmed.front() == '#') return -1;
    const std::size_t at = platform::GbkFind(trimmed, separator);
    if (at == std::string_view::npos) return -1;
    const std::string_view keyText = TrimBlanks(trimmed.substr(0, at));
    const std::string_view valueText = TrimBlanks(trimmed.substr(at + 1));
    // Sizes include the NUL, so a 3-byte key needs keySize 4; the key is tested first, so an
    // oversized key gives -2 even when the value is also too long.
    if (keyText.size() >= keySize) return -2;
    if (valueText.size() >= valueSize) return -3;
    std::memcpy(key, keyText.data(), keyText.size());
    key[keyText.size()] = '\0';
    std::memcpy(value, valueText.data(), valueText.size());
    value[valueText.size()] = '\0';
    return 0;
}

char* TrimInPlace(char* text) {
    if (text == nullptr) return nullptr;
    const std::string_view trimmed = TrimBlanks(text);
    // memmove, because the trimmed text lies inside the same buffer it is moved to.
    std::memmove(text, trimmed.data(), trimmed.size());
    text[trimmed.size()] = '\0';
    return text;
}

bool GetPathExtension(const std::string& path, std::string& extension) {
    extension.clear();
    if (path.empty()) return false;
    const std::size_t dot = ExtensionStart(path);
    if (dot == std::string::npos) return false;
    extension = path.substr(dot);
    return true;
}

bool RenamePathExtension(std::string& path, const std::string& newExtension) {
    if (path.empty()) return false;
    const std::size_t dot = ExtensionStart(path);
    // Example: "a/b.txt" with ".log" becomes "a/b.log", and "a/b" also becomes "a/b.log".
    std::string renamed = path.substr(0, dot == std::string::npos ? path.size() : dot) + newExtension;
    // When the result exceeds kMaxPathLength, path stays as it was.
    if (renamed.size() > kMaxPathLength) return false;
    path = std::move(renamed);
    return true;
}

bool GetParentFolder(std::string& path) {
    const std::size_t separator = LastSeparator(path);
    // A bare name such as "a.txt" has no separator and so no parent.
    if (path.empty() || separator == std::string::npos) return false;
    // The root keeps its separator: the parent of "/a" is "/".
    path.resize(separator == 0 ? 1 : separator);
    return true;
}

std::string ParentFolderOf(const std::string& path) {
    std::string folder = path;
    return GetParentFolder(folder) ? folder : std::string();
}

bool ReplaceFileName(std::string& path, const std::string& newName) {
    const std::size_t separator = LastSeparator(path);
    if (path.empty() || separator == std::string::npos) return false;
    std::string extension;
    GetPathExtension(path, extension);
    // The old extension is kept: "d/old.txt" with "new" becomes "d/new.txt"; a path with no
    // extension just gets newName.
    std::string replaced = path.substr(0, separator + 1) + newName + extension;
    if (replaced.size() > kMaxPathLength) return false;
    path = std::move(replaced);
    return true;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) return false;
    std::error_code error;
    // The error_code form reports a missing file through error rather than by throwing, and any
    // error answers false.
    const bool same = std::filesystem::equivalent(platform::ToSystemPath(platform::ToSlashes(first)),
                                                   platform::ToSystemPath(platform::ToSlashes(second)), error);
    return !error && same;
}

}  // namespace Tessaro
