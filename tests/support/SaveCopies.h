// Temporary copies of the safe rewrite as a killed save leaves them, for
// the tests of the sweeps that remove them: the name a writer gives its
// copy, and writers that have ended or still run.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kelvara::testing {

// "." + the file's name + ".kvtmp-" + the writer's process number + "-" +
// six letters or digits.
inline std::string SaveCopyName(const std::string& fileName, pid_t writer, const std::string& unique = "k1l2m3") {
    return "." + fileName + ".kvtmp-" + std::to_string(writer) + "-" + unique;
}

// The number of a process that has ended: forked, exited and reaped.
inline pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) _exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return child;
}

// A process that runs while the object lives: a writer whose save may be
// in progress.
class RunningProcess {
public:
    RunningProcess() : pid_(::fork()) {
        if (pid_ == 0) {
            ::pause();
            _exit(0);
        }
    }
    ~RunningProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    pid_t Id() const { return pid_; }

private:
    pid_t pid_;
};

}  // namespace kelvara::testing
