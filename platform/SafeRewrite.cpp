#include "platform/SafeRewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Paths.h"

namespace kelvara::platform {
namespace {

std::mutex hookMutex;
RewriteFaultHook faultHook;

bool InjectedFault(std::string_view step) {
    RewriteFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = faultHook;
    }
    return hook && hook(step);
}

// Runs one step: an injected fault counts as a failure with EIO.
template <typename Step>
bool RunStep(std::string_view name, Step step) {
    if (InjectedFault(name)) {
        errno = EIO;
        return false;
    }
    return step();
}

void Report(std::string* error, std::string_view step, int code) {
    if (error == nullptr) return;
    *error = std::string(step) + ": " + std::strerror(code);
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

// Longest piece of the file name that goes into the temporary name, which
// must stay within the system's limit for one name.
constexpr std::size_t kTemporaryNameStem = 200;

}  // namespace

bool RewriteFile(std::string_view path, std::string_view contents, std::string* error) {
    if (path.empty()) {
        Report(error, "open", ENOENT);
        return false;
    }
    const std::string target = RewriteTarget(path);
    const std::size_t slash = target.rfind('/');
    const std::string baseName = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = FolderOf(target) + "/." + baseName.substr(0, kTemporaryNameStem) + ".XXXXXX";

    int fd = -1;
    if (!RunStep("open", [&] {
            fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
            return fd >= 0;
        })) {
        Report(error, "open", errno);
        return false;
    }

    auto abandon = [&](std::string_view step) {
        const int code = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        Report(error, step, code);
        return false;
    };

    if (!RunStep("write", [&] { return WriteAll(fd, contents); })) return abandon("write");
    if (!RunStep("fsync", [&] { return ::fsync(fd) == 0; })) return abandon("fsync");
    // close() releases the descriptor even when it reports an error.
    if (!RunStep("close", [&] {
            const int result = ::close(fd);
            fd = -1;
            return result == 0;
        })) {
        return abandon("close");
    }
    if (!RunStep("rename", [&] { return ::rename(temporary.c_str(), target.c_str()) == 0; })) {
        return abandon("rename");
    }
    SyncFolder(FolderOf(target));
    return true;
}

bool ReadWholeFile(std::string_view path, std::string& contents) {
    const std::string name = ToSystemPath(ToSlashes(path));
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string read;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        read.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    contents = std::move(read);
    return true;
}

void SetRewriteFaultHook(RewriteFaultHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    faultHook = std::move(hook);
}

}  // namespace kelvara::platform
