#include "platform/SafeRewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/Paths.h"
#include "platform/Random.h"

namespace kelvara::platform {
namespace {

std::mutex hookMutex;
RewriteFaultHook faultHook;
std::atomic<bool> unnamedAllowed{true};

bool InjectedFault(std::string_view step) {
    RewriteFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = faultHook;
    }
    return hook && hook(step);
}

const char* StepName(FileStep step) {
    switch (step) {
        case FileStep::kNone: return "none";
        case FileStep::kOpen: return "open";
        case FileStep::kNotRegularFile: return "not a regular file";
        case FileStep::kTooLarge: return "too large";
        case FileStep::kRead: return "read";
        case FileStep::kWrite: return "write";
        case FileStep::kMode: return "chmod";
        case FileStep::kSync: return "fsync";
        case FileStep::kLink: return "link";
        case FileStep::kClose: return "close";
        case FileStep::kRename: return "rename";
    }
    return "?";
}

// Runs one step of a rewrite: an injected fault counts as a failure with
// EIO, recorded in error like a real one.
template <typename Step>
bool RunStep(FileStep name, FileError& error, Step step) {
    bool done = false;
    if (InjectedFault(StepName(name))) {
        errno = EIO;
    } else {
        done = step();
    }
    if (!done) error = FileError{name, errno};
    return done;
}

bool WriteAll(int fd, std::string_view contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the rename itself durable. The new file is already in place when
// this runs, so a folder that cannot be synced is not a failure of the
// rewrite (some file systems refuse fsync on folders).
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file a rewrite replaces: a symbolic link is followed, so that the
// file it points to gets the new contents and the link stays a link.
std::string RewriteTarget(std::string_view path) {
    std::string target = ToSystemPath(ToSlashes(path));
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    return target;
}

// Temporary names: "." + the file's name (its first 200 bytes, so that the
// whole stays within the system's limit for one name) + ".kvtmp-" + the
// writing process's number + "-" + six letters or digits (small ones from
// the unnamed way's link, small and capital ones from mkostemp).
constexpr std::size_t kTemporaryNameStem = 200;
constexpr std::string_view kTemporaryMarker = ".kvtmp-";
constexpr std::size_t kUniqueLength = 6;
constexpr std::size_t kLongestProcessNumber = 9;

// "." + the file's name, cut to its stem length.
std::string TemporaryStem(const std::string& baseName) { return "." + baseName.substr(0, kTemporaryNameStem); }

bool IsAsciiLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The writer's process number of a temporary name's tail after the marker
// ("<pid>-<six>": the number in decimal as the writer printed it, without
// a leading zero); 0 when the tail is not of exactly that shape.
pid_t WriterOfTemporaryTail(std::string_view tail) {
    const std::size_t dash = tail.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kLongestProcessNumber || tail[0] == '0') return 0;
    const std::string_view unique = tail.substr(dash + 1);
    if (unique.size() != kUniqueLength || !std::all_of(unique.begin(), unique.end(), IsAsciiLetterOrDigit)) return 0;
    pid_t pid = 0;
    for (char c : tail.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// The writer of a whole temporary name: "." + a stem of 1 to 200 bytes +
// the marker + the tail; 0 for any other name.
pid_t WriterOfTemporaryName(std::string_view name) {
    const std::size_t marker = name.rfind(kTemporaryMarker);
    if (name.empty() || name.front() != '.' || marker == std::string_view::npos) return 0;
    if (marker < 2 || marker - 1 > kTemporaryNameStem) return 0;
    return WriterOfTemporaryTail(name.substr(marker + kTemporaryMarker.size()));
}

bool ProcessHasEnded(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Earlier versions named their temporary file "." + the file's name + "."
// + six characters from mkstemp (small letters, capitals and digits; mode
// 0600), without the writer's number. Such a file an hour old belongs to no
// save in progress: it was left by a kill. Only a tail that mixes all three
// kinds is taken for one, so that a user's private copy such as
// ".sessions.lst.backup" or ".sessions.lst.copy01" is never removed (an
// earlier temporary file of another mix is left for the user).
constexpr time_t kEarlierTemporaryFileAge = 60 * 60;

bool IsEarlierTemporaryTail(std::string_view tail) {
    if (tail.size() != kUniqueLength) return false;
    bool digit = false, small = false, capital = false;
    for (char c : tail) {
        const bool isDigit = c >= '0' && c <= '9';
        const bool isSmall = c >= 'a' && c <= 'z';
        const bool isCapital = c >= 'A' && c <= 'Z';
        if (!isDigit && !isSmall && !isCapital) return false;
        digit |= isDigit;
        small |= isSmall;
        capital |= isCapital;
    }
    return digit && small && capital;
}

// A file as mkstemp made it for us (ours, mode 0600) and untouched for age.
bool IsOwnPrivateFileOlderThan(int folder, const char* name, time_t age) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & 0777) == 0600 && info.st_uid == ::geteuid() && info.st_mtime + age < ::time(nullptr);
}

bool IsRegularFileIn(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// A temporary file of a rewrite whose process no longer runs: a kill left
// it. One of a process that still runs may be a save in progress.
bool IsStaleTemporaryFile(int folder, const char* name) {
    const pid_t writer = WriterOfTemporaryName(name);
    return writer > 0 && ProcessHasEnded(writer) && IsRegularFileIn(folder, name);
}

// Removes the entries of the folder that `stale` picks; a folder that
// cannot be listed is left alone. Gives the count removed.
template <typename Stale>
int RemoveFromFolder(const std::string& folder, Stale stale) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (stale(::dirfd(listing), entry->d_name) && ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

// Removes the temporary files that earlier rewrites of this file left when
// their process was killed.
void RemoveStaleTemporaryFiles(const std::string& folder, const std::string& stem) {
    const std::string prefix = stem + std::string(kTemporaryMarker);
    const std::string earlierPrefix = stem + ".";
    RemoveFromFolder(folder, [&](int listing, const char* entry) {
        const std::string_view name = entry;
        if (name.compare(0, prefix.size(), prefix) == 0) return IsStaleTemporaryFile(listing, entry);
        return name.compare(0, earlierPrefix.size(), earlierPrefix) == 0 &&
               IsEarlierTemporaryTail(name.substr(earlierPrefix.size())) &&
               IsOwnPrivateFileOlderThan(listing, entry, kEarlierTemporaryFileAge);
    });
}

std::string UniqueLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kUniqueLength] = {};
    static std::atomic<unsigned> counter{0};
    if (!RandomBytes(random, sizeof random)) random[0] = static_cast<unsigned char>(counter++);
    std::string letters;
    for (unsigned char byte : random) letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// One temporary file of a rewrite: its descriptor and, once it has one,
// its name.
struct TemporaryFile {
    int fd = -1;
    std::string name;
    bool unnamed = false;

    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
    }
    void Keep() { name.clear(); }
};

bool OpenUnnamed(const std::string& folder, TemporaryFile& file) {
    file.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file.fd < 0) return false;
    file.unnamed = true;
    return true;
}

// What the new file takes over from the file it replaces: the mode, and the
// owner where this process may give it (a session folder is shared by the
// users of the machine, and the file must stay theirs). A new file is the
// writer's alone, whatever the umask: the files hold passwords.
struct KeptAttributes {
    mode_t mode = 0600;
    bool replacing = false;
    uid_t owner = 0;
    gid_t group = 0;
};

KeptAttributes AttributesOfReplacedFile(const std::string& target) {
    KeptAttributes kept;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        kept.mode = info.st_mode & 07777;
        kept.replacing = true;
        kept.owner = info.st_uid;
        kept.group = info.st_gid;
    }
    return kept;
}

// Root may give the file any owner, another user only one of their own
// groups; where neither is allowed the file stays the writer's.
void KeepOwnerWherePossible(int fd, const KeptAttributes& kept) {
    struct stat own {};
    if (::fstat(fd, &own) != 0 || (own.st_uid == kept.owner && own.st_gid == kept.group)) return;
    if (::fchown(fd, kept.owner, kept.group) != 0 && own.st_gid != kept.group) {
        ::fchown(fd, static_cast<uid_t>(-1), kept.group);
    }
}

// The owner first: a change of owner clears the set-user and set-group
// bits that the mode may then give back.
bool ApplyKeptAttributes(int fd, const KeptAttributes& kept) {
    if (kept.replacing) KeepOwnerWherePossible(fd, kept);
    return ::fchmod(fd, kept.mode) == 0;
}

bool OpenNamed(const std::string& namePrefix, TemporaryFile& file) {
    std::string pattern = namePrefix + "XXXXXX";
    file.fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
    if (file.fd < 0) return false;
    file.name = pattern;
    return true;
}

// Gives the unnamed file its hidden name, for the rename.
bool LinkUnnamed(const std::string& namePrefix, TemporaryFile& file) {
    const std::string descriptor = "/proc/self/fd/" + std::to_string(file.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = namePrefix + UniqueLetters();
        if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.name = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// What the attempts of one rewrite share, worked out before the first: a
// second attempt (the named way after the unnamed one failed) neither lists
// the folder again nor looks at the replaced file again.
struct RewritePlan {
    std::string target;
    std::string folder;
    std::string namePrefix;  // the temporary file's hidden name but its six letters
    KeptAttributes kept;
};

RewritePlan PlanRewrite(const std::string& target) {
    RewritePlan plan;
    plan.target = target;
    plan.folder = FolderOf(target);
    const std::string stem = TemporaryStem(BaseNameOf(target));
    plan.namePrefix = plan.folder + "/" + stem + std::string(kTemporaryMarker) + std::to_string(::getpid()) + "-";
    RemoveStaleTemporaryFiles(plan.folder, stem);
    plan.kept = AttributesOfReplacedFile(target);
    return plan;
}

// One attempt at a rewrite; the temporary file goes on every way out but
// success.
bool RewriteThrough(const RewritePlan& plan, std::string_view contents, bool unnamed, FileError& error) {
    const std::string& target = plan.target;
    const std::string& folder = plan.folder;
    const std::string& namePrefix = plan.namePrefix;
    const KeptAttributes& kept = plan.kept;

    TemporaryFile file;
    if (!RunStep(FileStep::kOpen, error,
                 [&] { return unnamed ? OpenUnnamed(folder, file) : OpenNamed(namePrefix, file); })) {
        return false;
    }
    if (!RunStep(FileStep::kWrite, error, [&] { return WriteAll(file.fd, contents); })) return false;
    if (!RunStep(FileStep::kMode, error, [&] { return ApplyKeptAttributes(file.fd, kept); })) return false;
    if (!RunStep(FileStep::kSync, error, [&] { return ::fsync(file.fd) == 0; })) return false;
    if (file.unnamed && !RunStep(FileStep::kLink, error, [&] { return LinkUnnamed(namePrefix, file); })) return false;
    // close() releases the descriptor even when it reports an error.
    if (!RunStep(FileStep::kClose, error, [&] {
            const int result = ::close(file.fd);
            file.fd = -1;
            return result == 0;
        })) {
        return false;
    }
    if (!RunStep(FileStep::kRename, error, [&] { return ::rename(file.name.c_str(), target.c_str()) == 0; })) {
        return false;
    }
    file.Keep();
    SyncFolder(folder);
    return true;
}

// The file a read may open: a regular file, checked before the open (so
// that no device is opened at all) and again on the descriptor.
bool IsRegular(const struct stat& info) { return S_ISREG(info.st_mode); }

// The failures that say the unnamed way is not available here (EIO, what
// an injected fault gives, is not one of them).
bool UnnamedFileUnsupported(const FileError& failure) {
    if (failure.step == FileStep::kOpen) {
        return failure.code == EOPNOTSUPP || failure.code == EISDIR || failure.code == EINVAL;
    }
    return failure.step == FileStep::kLink && failure.code != EIO;
}

}  // namespace

bool FileError::IsMissing() const { return step == FileStep::kOpen && code == ENOENT; }

std::string FileError::Describe() const {
    std::string text = StepName(step);
    if (code != 0) text += std::string(": ") + std::strerror(code);
    return text;
}

bool RewriteFile(std::string_view path, std::string_view contents, FileError* error) {
    FileError failure;
    bool done = false;
    if (path.empty()) {
        failure = FileError{FileStep::kOpen, ENOENT};
    } else {
        const RewritePlan plan = PlanRewrite(RewriteTarget(path));
        const bool unnamed = unnamedAllowed.load();
        done = RewriteThrough(plan, contents, unnamed, failure);
        // A file system without unnamed files, or a system without
        // /proc/self/fd to name them by: the named way.
        if (!done && unnamed && UnnamedFileUnsupported(failure)) {
            failure = FileError{};
            done = RewriteThrough(plan, contents, false, failure);
        }
    }
    if (error != nullptr) *error = done ? FileError{} : failure;
    return done;
}

bool RewriteFile(std::string_view path, std::string_view contents, std::string* error) {
    FileError failure;
    const bool done = RewriteFile(path, contents, &failure);
    if (!done && error != nullptr) *error = failure.Describe();
    return done;
}

bool RewriteFile(std::string_view path, std::string_view contents) {
    return RewriteFile(path, contents, static_cast<FileError*>(nullptr));
}

bool ReadWholeFile(std::string_view path, std::string& contents, std::size_t maxBytes, FileError* error) {
    auto fail = [&](FileStep step, int code) {
        if (error != nullptr) *error = FileError{step, code};
        return false;
    };
    const std::string name = ToSystemPath(ToSlashes(path));
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return fail(FileStep::kOpen, errno);
    if (!IsRegular(info)) return fail(FileStep::kNotRegularFile, 0);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return fail(FileStep::kTooLarge, 0);
    // Never blocks: a FIFO put in the file's place meanwhile opens at once
    // and is refused below.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(FileStep::kOpen, errno);
    if (::fstat(fd, &info) != 0 || !IsRegular(info)) {
        ::close(fd);
        return fail(FileStep::kNotRegularFile, 0);
    }
    std::string read;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return fail(FileStep::kRead, code);
        }
        if (got == 0) break;
        // A file that grows while it is read is bounded all the same.
        if (read.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            return fail(FileStep::kTooLarge, 0);
        }
        read.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    contents = std::move(read);
    if (error != nullptr) *error = FileError{};
    return true;
}

void SetRewriteFaultHook(RewriteFaultHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    faultHook = std::move(hook);
}

void SetUnnamedTemporaryFilesAllowed(bool allowed) { unnamedAllowed = allowed; }

bool UnnamedTemporaryFilesWork(std::string_view folder) {
    if (!unnamedAllowed) return false;
    const int fd = ::open(ToSystemPath(ToSlashes(folder)).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool IsRewriteTemporaryName(std::string_view name) { return WriterOfTemporaryName(name) > 0; }

int RemoveStaleRewriteTemporaryFiles(std::string_view folder) {
    return RemoveFromFolder(ToSystemPath(ToSlashes(folder)), IsStaleTemporaryFile);
}

}  // namespace kelvara::platform
