// Real serial peers for tests: socat started by the test, with the pty
// names parsed from its stderr ("... PTY is /dev/pts/N"). A pair of linked
// ptys stands for a null-modem cable; a pty with a program behind it stands
// for a host. socat is stopped and reaped when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvara::testing {

class SocatPty {
public:
    // Two linked raw ptys.
    static std::vector<std::string> PairArguments() {
        return {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"};
    }
    // Two linked raw ptys reached through the links `first` and `second` as
    // well: a pair started again on the same links stands for a cable
    // plugged in again (socat removes the links when it ends).
    static std::vector<std::string> LinkedPairArguments(const std::string& first, const std::string& second) {
        return {"socat", "-d", "-d", "pty,raw,echo=0,link=" + first, "pty,raw,echo=0,link=" + second};
    }
    // One raw pty whose far end is `command` on a pty of its own.
    static std::vector<std::string> ProgramArguments(const std::string& command) {
        return {"socat", "-d", "-d", "pty,raw,echo=0", "EXEC:" + command + ",pty,setsid,ctty,stderr"};
    }

    SocatPty(const std::vector<std::string>& arguments, int ptyCount) {
        int errPipe[2];
        if (pipe2(errPipe, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(errPipe[1], 2);
            std::vector<char*> argv;
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(errPipe[1]);
        errFd_ = errPipe[0];
        ReadNames(ptyCount);
    }
    ~SocatPty() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (errFd_ >= 0) close(errFd_);
    }
    SocatPty(const SocatPty&) = delete;
    SocatPty& operator=(const SocatPty&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Name(int i) const { return names_.at(i); }

private:
    void ReadNames(int ptyCount) {
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            pollfd fd{errFd_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char chunk[512];
            const ssize_t got = read(errFd_, chunk, sizeof chunk);
            if (got <= 0) return;
            text.append(chunk, static_cast<std::size_t>(got));
            ParseNames(text);
            if (static_cast<int>(names_.size()) >= ptyCount &&
                text.find("starting data transfer loop") != std::string::npos) {
                ready_ = true;
                return;
            }
        }
    }
    void ParseNames(const std::string& text) {
        names_.clear();
        const std::string marker = "PTY is ";
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            const std::size_t start = at + marker.size();
            const std::size_t stop = text.find_first_of("\r\n", start);
            if (stop == std::string::npos) break;
            names_.push_back(text.substr(start, stop - start));
        }
    }

    pid_t pid_ = -1;
    int errFd_ = -1;
    bool ready_ = false;
    std::vector<std::string> names_;
};

// The far end of a pty pair as a test drives it: raw, non-blocking reads
// with a limit, whole writes.
class PtyEnd {
public:
    explicit PtyEnd(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        termios tio{};
        tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    ~PtyEnd() {
        if (fd_ >= 0) close(fd_);
    }
    PtyEnd(const PtyEnd&) = delete;
    PtyEnd& operator=(const PtyEnd&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const std::string& bytes) {
        std::size_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done < bytes.size() && std::chrono::steady_clock::now() < end) {
            const ssize_t put = write(fd_, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else {
                pollfd fd{fd_, POLLOUT, 0};
                poll(&fd, 1, 50);
            }
        }
        return done == bytes.size();
    }
    // Reads until `count` bytes came or `limit` passed.
    std::string Read(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, count - got.size()));
            if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
};

}  // namespace kelvara::testing
