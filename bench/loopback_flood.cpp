// A host on the loopback interface that floods the first terminal that
// connects with the mixed GBK screen stream, then asks for a device status
// report and waits for the answer: the answer leaves the terminal only
// after it has taken in every byte before it, so the time from the
// connection to the answer is the time the terminal needed to show the
// stream. Prints the listening port on the first line of its output (for
// the session file), then the figure. kelv_end_to_end.sh drives it.
//
//   loopback_flood [megabytes [timeout-seconds]]   (default 50 MB, 600 s)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchStreams.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kStatusRequest[] = "\x1b[5n";

int ListenOnLoopback() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free port
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

// The status answer, 7-bit or 8-bit introducer, somewhere in what the
// terminal sent (its telnet option talk comes first).
bool HoldsStatusAnswer(const std::string& received) {
    return received.find("\x1b[0n") != std::string::npos || received.find("\x9b" "0n") != std::string::npos;
}

// Sends everything while taking in what the terminal says (so that neither
// side can block on a full buffer) until the status answer is in. False on a broken connection or
// when the deadline passes.
bool Exchange(int fd, const std::string& out, std::string& received, Clock::time_point deadline) {
    std::size_t sent = 0;
    char buffer[4096];
    while (sent < out.size() || !HoldsStatusAnswer(received)) {
        if (Clock::now() > deadline) return false;
        pollfd poller{fd, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
        if (poll(&poller, 1, 1000) < 0) return false;
        if (poller.revents & POLLIN) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        if ((poller.revents & POLLOUT) && sent < out.size()) {
            const ssize_t put = send(fd, out.data() + sent, std::min<std::size_t>(out.size() - sent, 1 << 16), MSG_NOSIGNAL);
            if (put < 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        if (poller.revents & (POLLERR | POLLHUP)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
    const int timeoutSeconds = argc > 2 ? std::atoi(argv[2]) : 600;
    if (megabytes <= 0 || timeoutSeconds <= 0) {
        std::fprintf(stderr, "usage: loopback_flood [megabytes [timeout-seconds]]\n");
        return 2;
    }
    std::string stream = kelvara::bench::MixedGbkScreen(static_cast<std::size_t>(megabytes * 1e6));
    stream += kStatusRequest;

    const int listener = ListenOnLoopback();
    if (listener < 0) {
        std::perror("listen on 127.0.0.1");
        return 1;
    }
    std::printf("%d\n", PortOf(listener));
    std::fflush(stdout);

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, timeoutSeconds * 1000) <= 0) {
        std::fprintf(stderr, "no terminal connected\n");
        return 1;
    }
    const int connection = accept(listener, nullptr, nullptr);
    close(listener);
    if (connection < 0) {
        std::perror("accept");
        return 1;
    }
    const Clock::time_point start = Clock::now();
    std::string received;
    const bool answered = Exchange(connection, stream, received, deadline);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(connection);
    if (!answered) {
        std::fprintf(stderr, "the terminal did not answer the status request after the stream\n");
        return 1;
    }
    std::printf("%.1f MB in %.2f s: %.1f MB/s\n", static_cast<double>(stream.size()) / 1e6, seconds,
                static_cast<double>(stream.size()) / seconds / 1e6);
    return 0;
}
