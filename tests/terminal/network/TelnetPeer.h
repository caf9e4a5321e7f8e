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
        // The probe below is a connection of its own: its telnetd ends when
        // the probe closes, and the script never runs for it.
        port_ = FreeLoopbackPort();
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
        if (::posix_spawnp(&pid_, "socat", nullptr, &attributes, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        for (int k = 0; k < 100 && pid_ > 0 && !PortAccepts(port_); ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    ~TelnetPeer() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);  // socat and the telnetd processes it forked
            ::waitpid(pid_, nullptr, 0);
        }
        std::remove(scriptPath_.c_str());
        ::rmdir(folder_.c_str());
    }

    int Port() const { return port_; }
    bool Running() const { return pid_ > 0; }

private:
    std::string folder_;
    std::string scriptPath_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kelvara::testing
