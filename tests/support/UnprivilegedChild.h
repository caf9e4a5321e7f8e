// Runs a piece of a test in a child process as a user whom the system's
// permission checks apply to. The tests may run as root, and root passes
// every check on permission bits: then the child takes the ids of the
// unprivileged user "nobody" (65534) first. A test run as any other user
// keeps its own ids, which the checks apply to already.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kelvara::testing {

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

inline UnprivilegedUser UnprivilegedIds() {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) return {kNobody, static_cast<gid_t>(kNobody)};
    return {::geteuid(), ::getegid()};
}

// The exit code of body run as that user; kCannotDropPrivileges when the
// ids could not be taken, -1 when the child did not exit by itself.
inline constexpr int kCannotDropPrivileges = 98;

inline int ExitCodeAsUnprivilegedUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0) {
            const UnprivilegedUser user = UnprivilegedIds();
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                ::setresuid(user.uid, user.uid, user.uid) != 0 || ::geteuid() == 0) {
                _exit(kCannotDropPrivileges);
            }
        }
        _exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kelvara::testing
