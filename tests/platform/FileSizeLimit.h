// Runs a piece of a test in a child process that may write at most a given
// number of bytes per file, so that writes fail for real (EFBIG) instead of
// by an injected fault.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace kelvara::testing {

// The exit code of body run under the limit; kNoLimit when the limit could
// not be set, -1 when the child did not exit by itself.
inline constexpr int kNoLimit = 99;

inline int ExitCodeUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kNoLimit);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kelvara::testing
