// The client ends of the test's own loopback links, found among this
// process's open descriptors by the address they are connected to, so a
// test can read the options the code under test set on a real socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvara::testing {

// The sockets of this process connected to 127.0.0.1:`port`.
inline std::vector<int> SocketsConnectedTo(int port) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
            peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && ntohs(peer.sin_port) == port) {
            found.push_back(fd);
        }
    }
    return found;
}

// Whether a TCP socket sends each write at once (TCP_NODELAY), rather than
// holding small writes back until the last one is acknowledged.
inline bool SendsWithoutDelay(int fd) {
    int on = 0;
    socklen_t length = sizeof on;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
}

}  // namespace kelvara::testing
