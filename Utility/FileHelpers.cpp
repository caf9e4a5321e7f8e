/*
 * Implements existence checks, deletion, moves, copies and a version lookup on GBK paths,
 * converting each path to the system form at the system call. A move tries one rename, replacing
 * or not as asked. Only a cross-device failure falls back to reading the source, rewriting the
 * target and then unlinking the source. Copies always read the whole source and write it through
 * the platform's rewrite helper.
 */
#include "Utility/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "Utility/StringHelpers.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

bool IsGiven(const char* path) { return path != nullptr && *path != '\0'; }

// The GBK path with '/' separators, as the safe-rewrite helper takes it.
std::string SlashedPath(const char* path) { return platform::ToSlashes(path); }

std::string SystemName(const char* path) { return platform::ToSystemPath(SlashedPath(path)); }

bool Exists(const std::string& systemName) {
    struct stat info {};
    // lstat rather than stat, so a dangling symbolic link still counts as existing and a
    // no-replace move will not land on it.
    return ::lstat(systemName.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& systemName) {
    struct stat info {};
    return ::stat(systemName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Rename that never replaces: the kernel refuses atomically where the file
// system supports it; elsewhere the target is checked first.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only EINVAL and ENOSYS (flag or call unsupported) lead to the check-then-rename path; any
    // other error, EEXIST or EXDEV among them, returns with errno as the kernel set it.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A move between file systems: safe copy, then the source goes.
bool CopyThenRemove(const char* source, const char* target, bool replace) {
    const std::string sourceName = SystemName(source);
    if (!IsRegularFile(sourceName)) return false;
    if (!replace && Exists(SystemName(target))) return false;
    std::string contents;
    if (!platform::ReadWholeFile(SlashedPath(source), contents)) return false;
    if (!platform::RewriteFile(SlashedPath(target), contents)) return false;
    // The source is unlinked only after the target was fully rewritten, so every earlier failure
    // leaves the source in place.
    return ::unlink(sourceName.c_str()) == 0;
}

constexpr std::string_view kVersionedPrograms[] = {"kelv", "kelvmgr", "Dovix", "Pimla"};

}  // namespace

bool PathExists(const char* path) { return IsGiven(path) && Exists(SystemName(path)); }

bool DeleteFileIfExists(const char* path) {
    if (!IsGiven(path)) return false;
    return ::unlink(SystemName(path).c_str()) == 0;
}

bool MoveFileReplace(const char* source, const char* target, bool replace) {
    if (!IsGiven(source) || !IsGiven(target)) return false;
    const std::string from = SystemName(source);
    const std::string to = SystemName(target);
    if (!Exists(from)) return false;
    const bool renamed = replace ? ::rename(from.c_str(), to.c_str()) == 0 : RenameNoReplace(from, to);
    if (renamed) return true;
    // errno must still hold the rename's error here; only a cross-device failure is retried as
    // copy and remove.
    return errno == EXDEV && CopyThenRemove(source, target, replace);
}

bool CopyFileIfExists(const char* source, const char* target, bool overwrite) {
    if (!IsGiven(source) || !IsGiven(target)) return false;
    if (!IsRegularFile(SystemName(source))) return false;
    if (!overwrite && Exists(SystemName(target))) return false;
    std::string contents;
    if (!platform::ReadWholeFile(SlashedPath(source), contents)) return false;
    return platform::RewriteFile(SlashedPath(target), contents);
}

bool GetFileVersionNumbers(const char* path, unsigned& major, unsigned& minor, unsigned& build,
                           unsigned& revision) {
    if (!IsGiven(path)) return false;
    std::string file = SlashedPath(path);
    // A bare name, with no '/' after backslashes became slashes, is taken from the program's
    // folder.
    if (file.find('/') == std::string::npos) file = platform::ProgramDir() + "/" + file;

    std::string program = file.substr(file.rfind('/') + 1);
    if (EndsWith(ToLowerCase(program), ".exe")) {
        program.resize(program.size() - 4);
        // The suite's programs carry no ".exe" here; take the file as named
        // when it exists, else without the ending.
        if (!IsRegularFile(platform::ToSystemPath(file))) file.resize(file.size() - 4);
    }
    bool known = false;
    // Case-insensitive match against the fixed list; program has already lost any ".exe" ending,
    // so an upper-case "NAME.EXE" matches the entry "name".
    for (std::string_view name : kVersionedPrograms) known = known || EqualsIgnoreCase(program, name);
    if (!known || !IsRegularFile(platform::ToSystemPath(file))) return false;

    // The numbers do not come from the file: every listed program that exists gets the version
    // built into this code, with revision 0.
    major = KELVARA_VERSION_MAJOR;
    minor = KELVARA_VERSION_MINOR;
    build = KELVARA_VERSION_PATCH;
    revision = 0;
    return true;
}

}  // namespace Tessaro
