// inetutils-telnetd on 127.0.0.1, started through socat for each test, with
// a small script in place of login. The test ends the processes it started.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvara::testing {

constexpr const char* kTelnetd = "/usr/sbin/telnetd";

inline bool TelnetPeerAvailable() {
    return ::access(kTelnetd, X_OK) == 0 && std::system("command -v socat >/dev/null 2>&1") == 0;
}

// A port nobody listens on right now.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool PortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

class TelnetPeer {
public:
    // `script` is the body of the program telnetd runs instead of login.
    explicit TelnetPeer(const std::string& script) {
        char folder[] = "/tmp/kelvara-telnetd-XXXXXX";
        folder_ = ::mkdtemp(folder) != nullptr ? folder : "";
        scriptPath_ = folder_ + "/session.sh";
        std::ofstream(scriptPath_) << "#!/bin/sh\n" << script;
        ::chmod(scriptPath_.c_str(), 0700);
        // A free port may be taken by another process before socat binds it:
        // socat then ends at once, and the peer starts again on another port.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = FreeLoopbackPort();
            pid_ = SpawnSocat();
            if (pid_ > 0 && !WaitUntilListening()) {
                Stop();
            }
        }
    }

    ~TelnetPeer() {
        Stop();
        std::remove(scriptPath_.c_str());
        ::rmdir(folder_.c_str());
    }

    int Port() const { return port_; }
    bool Running() const { return pid_ > 0; }

private:
    pid_t SpawnSocat() {
        const std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork";
        const std::string exec = std::string("EXEC:") + kTelnetd + " -E " + scriptPath_;
        std::vector<std::string> args = {"socat", listen, exec};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, "socat", nullptr, &attributes, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        return pid;
    }

    // True once socat accepts on the port and is still running (a listener
    // of another process answers too, but then socat has ended). The probe
    // is a connection of its own: its telnetd ends when the probe closes,
    // and the script never runs for it.
    bool WaitUntilListening() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (PortAccepts(port_)) {
                return ::waitpid(pid_, nullptr, WNOHANG) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);  // socat and the telnetd processes it forked
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    std::string folder_;
    std::string scriptPath_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kelvara::testing
