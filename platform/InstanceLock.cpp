#include "platform/InstanceLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvara::platform {
namespace {

// A name becomes one file-name component: letters, digits, '-', '_' and '.'
// stay; every other byte (GBK included) is written %XX, so distinct names
// never share a file and no name can climb out of the folder.
std::string EscapeName(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || (c == '.' && !out.empty());
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out.empty() ? std::string("%") : out;
}

// A window name may be 259 bytes, three times that once escaped: more than
// a file name may hold. A long name keeps a readable head and ends in '~'
// and a 64-bit hash of the whole name ('~' never survives escaping, so a
// short name never looks like a long one).
constexpr std::size_t kMaxEscapedName = 200;  // leaves room for ".holders"
constexpr std::size_t kLongNameHead = kMaxEscapedName - 17;

std::string FileNameFor(std::string_view name) {
    std::string escaped = EscapeName(name);
    if (escaped.size() <= kMaxEscapedName) return escaped;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char tail[18];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    escaped.resize(kLongNameHead);
    return escaped + tail;
}

bool IsUsableFolder(const std::string& path) {
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(path.c_str(), W_OK | X_OK) == 0;
}

// A folder of this user that nobody else may write in: no other user can
// plant a link or hold a lock file there (the /tmp fallback has a name
// anybody can guess and make first).
bool IsPrivateFolder(const std::string& path) {
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(path);
}

std::string EnvironmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The folder in the user's home, for when the shared temporary folder's
// name was taken by somebody else. One per host: a home shared between
// machines must not make windows on two of them exclude each other.
std::string HomeLockFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    const std::string cache = std::string(home) + "/.cache";
    mkdir(cache.c_str(), 0700);  // usually there already; made private if not
    mkdir((cache + "/kelvara").c_str(), 0700);
    return cache + "/kelvara/locks-" + EscapeName(host);
}

int OpenCloseOnExec(const std::string& path, int flags) {
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int FlockRetrying(int fd, int operation) {
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Held while one process counts and joins the holders of a name, so two
// processes starting at once never both count zero.
class NameGuard {
public:
    explicit NameGuard(const std::string& path) : fd_(OpenCloseOnExec(path, O_RDWR | O_CREAT)) {
        if (fd_ >= 0 && FlockRetrying(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~NameGuard() {
        if (fd_ >= 0) close(fd_);  // closing drops the lock
    }
    NameGuard(const NameGuard&) = delete;
    NameGuard& operator=(const NameGuard&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Counts the live holder files in a name's folder; a file whose lock can be
// taken belongs to a process that is gone and is removed.
int CountLiveHolders(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int live = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        const int fd = OpenCloseOnExec(path, O_RDONLY);
        if (fd < 0) continue;  // released meanwhile
        if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) {
            unlink(path.c_str());
        } else if (errno == EWOULDBLOCK) {
            ++live;
        }
        close(fd);
    }
    closedir(dir);
    return live;
}

std::string HolderFileName() {
    static std::atomic<unsigned> sequence{0};
    return std::to_string(getpid()) + "." + std::to_string(sequence.fetch_add(1));
}

// The holder file of an open descriptor (the lock keeps no path of its own).
std::string PathOfDescriptor(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[4096];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string InstanceLock::LockFolder() {
    // Anybody may create a name in a shared folder first, as another user,
    // open to all or as a link: such a folder is passed over, never
    // trusted, so a stranger can neither fake a running window nor hide one.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::string folder = std::string(runtime) + "/kelvara";
        if (IsUsableFolder(runtime) && MakeFolder(folder)) return folder;
    }
    const std::string shared = EnvironmentOr("TMPDIR", "/tmp") + "/kelvara-" + std::to_string(getuid());
    if (MakeFolder(shared)) return shared;
    const std::string home = HomeLockFolder();
    if (!home.empty() && MakeFolder(home)) return home;
    return {};
}

InstanceLock::~InstanceLock() { Release(); }

int InstanceLock::Join(std::string_view name) {
    Release();
    const std::string folder = LockFolder();
    if (folder.empty()) return -1;
    const std::string base = folder + "/" + FileNameFor(name);
    NameGuard guard(base + ".guard");
    if (!guard.Held()) return -1;
    const std::string holders = base + ".holders";
    if (!MakeFolder(holders)) return -1;

    const int before = CountLiveHolders(holders);
    const std::string own = holders + "/" + HolderFileName();
    const int fd = OpenCloseOnExec(own, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) return -1;
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        unlink(own.c_str());
        return -1;
    }
    fd_ = fd;
    return before;
}

bool InstanceLock::TryExclusive(std::string_view name) {
    if (Join(name) == 0) return true;
    Release();
    return false;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    // Unlink first: a counter that opens the file after this sees nothing,
    // one that opened it before still finds it locked until the close.
    const std::string own = PathOfDescriptor(fd_);
    if (!own.empty()) unlink(own.c_str());
    close(fd_);
    fd_ = -1;
}

}  // namespace kelvara::platform
