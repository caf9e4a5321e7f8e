/*
 * The constructor joins a presence InstanceLock under the name and works out a lock file path in
 * the same lock folder; Lock opens that file and polls a non-blocking exclusive flock on it;
 * Unlock, also run by the destructor, closes the descriptor to drop it.
 */
#include "platform/ProcessMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"

namespace kelvara::platform {
namespace {

constexpr int kLockRetryMs = 20;

// The lock file's name: the name's letters and digits, other bytes as %XX.
std::string LockFileName(std::string_view name) {
    // For example "Port-1" becomes "Port%2D1.mutex"; each byte outside A-Z, a-z and 0-9, GBK bytes
    // included, takes three characters.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out + ".mutex";
}

}  // namespace

ProcessMutex::ProcessMutex(std::string_view name) {
    // Join gives -1 when no lock folder exists, which leaves alreadyExisted_ false; lockPath_ then
    // stays empty and Lock fails.
    alreadyExisted_ = presence_.Join(name) > 0;
    const std::string folder = InstanceLock::LockFolder();
    if (!folder.empty()) lockPath_ = folder + "/" + LockFileName(name);
}

ProcessMutex::~ProcessMutex() { Unlock(); }

bool ProcessMutex::Lock(const std::function<bool()>& keepWaiting) {
    // A second Lock while held succeeds at once without opening the file again.
    if (lockFd_ >= 0) return true;
    if (lockPath_.empty()) return false;
    const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFd_ = fd;
            return true;
        }
        // An interrupted try is retried like a busy lock; any other flock error gives up.
        const bool busy = errno == EWOULDBLOCK || errno == EINTR;
        if (!busy || (keepWaiting && !keepWaiting())) break;
        Clock().SleepMilliseconds(kLockRetryMs);
    }
    ::close(fd);
    return false;
}

void ProcessMutex::Unlock() {
    if (lockFd_ < 0) return;
    ::close(lockFd_);  // closing drops the lock
    lockFd_ = -1;
}

}  // namespace kelvara::platform
