// A private X server (Xvfb, no window manager) for tests that need windows
// of other programs. It picks a free display number itself, so tests
// running at once never share one.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kelvara::testsupport {

class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = fork();
        if (server_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                   static_cast<char*>(nullptr));
            // A test may have narrowed PATH: the packaged place.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        std::size_t length = 0;
        while (length + 1 < sizeof number) {
            const ssize_t got = read(fds[0], number + length, 1);
            if (got <= 0 || number[length] == '\n') break;
            ++length;
        }
        close(fds[0]);
        number[length] = '\0';
        if (length > 0) name_ = std::string(":") + number;
    }
    ~PrivateDisplay() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    const std::string& Name() const { return name_; }

private:
    pid_t server_ = -1;
    std::string name_;
};

}  // namespace kelvara::testsupport
