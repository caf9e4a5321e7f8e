// A telnet host on 127.0.0.1 (an ephemeral port) that takes one connection
// at a time and drops each one at a random point: in the middle of option
// negotiation, at its login prompt, or in the middle of output, closing
// cleanly or with a reset. Every connection first gets DO TERMINAL-TYPE; the
// terminal's WILL TERMINAL-TYPE is what shows that the connection came up.
// The drop points come from a seeded generator, so a seed replays the same
// sequence of drops. At the cycles named as checkpoints the host keeps the
// connection up until the test releases it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "support/LoopbackListener.h"

namespace kelvara::testing {

class DroppingTelnetHost {
public:
    enum class DropPoint { kNegotiation, kLoginPrompt, kOutput };

    // What one connection gets before the host drops it.
    struct Drop {
        DropPoint point = DropPoint::kOutput;
        std::string bytes;      // sent, then the connection is dropped
        bool reset = false;     // close with a reset instead of a clean end
        int pauseMs = 0;        // how long the host waits before the drop
        std::string Describe() const {
            static const char* const kPoints[] = {"negotiation", "login prompt", "output"};
            return std::string(kPoints[static_cast<int>(point)]) + ", " + std::to_string(bytes.size()) +
                   " bytes, " + (reset ? "reset" : "clean close") + " after " + std::to_string(pauseMs) + " ms";
        }
    };

    static constexpr std::chrono::seconds kAnswerLimit{10};

    DroppingTelnetHost(std::uint32_t seed, std::set<int> checkpoints)
        : random_(seed), checkpoints_(std::move(checkpoints)) {
        listener_ = ListenOnLoopback(&port_, 4);
        ::pipe2(wake_, O_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }

    ~DroppingTelnetHost() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    DroppingTelnetHost(const DroppingTelnetHost&) = delete;
    DroppingTelnetHost& operator=(const DroppingTelnetHost&) = delete;

    int Port() const { return port_; }

    // Connections whose negotiation answer arrived.
    int Connected() {
        std::lock_guard<std::mutex> lock(mutex_);
        return connected_;
    }

    // Why the host gave up (a connection that did not answer), or empty.
    std::string Failure() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

    // The drop the latest connection got, for a failure report.
    std::string LastDrop() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastDrop_;
    }

    // True once `count` connections came up (or the host gave up).
    bool WaitForConnected(int count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return connected_ >= count || !failure_.empty(); }) &&
               connected_ >= count;
    }

    // The connection of a checkpoint cycle is held until this is called.
    void Release(int cycle) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = std::max(released_, cycle);
        }
        changed_.notify_all();
    }

private:
    static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                                   kSe = 240;
    static constexpr unsigned char kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24, kWindowSize = 31,
                                   kAuthentication = 37, kNewEnvironment = 39;

    static std::string Command(unsigned char verb, unsigned char option) {
        return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
    }

    void Run() {
        while (!Stopping()) {
            pollfd watch[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(watch, 2, 100) <= 0 || !(watch[0].revents & POLLIN)) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd) {
        const int cycle = ++accepted_;
        SendAll(fd, Command(kDo, kTerminalType));
        if (!AwaitBytes(fd, Command(kWill, kTerminalType))) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!stop_) {
                failure_ = "connection " + std::to_string(cycle) + " did not answer DO TERMINAL-TYPE within " +
                           std::to_string(kAnswerLimit.count()) + " s";
            }
            changed_.notify_all();
            return;
        }
        const Drop drop = NextDrop();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++connected_;
            lastDrop_ = drop.Describe();
            changed_.notify_all();
            if (checkpoints_.count(cycle) != 0) changed_.wait(lock, [&] { return stop_ || released_ >= cycle; });
        }
        SendAll(fd, drop.bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(drop.pauseMs));
        if (drop.reset) {
            const linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
    }

    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }

    void SendAll(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size() && !Stopping()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // Reads what the terminal sends until `wanted` is among it.
    bool AwaitBytes(int fd, const std::string& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
        std::string received;
        while (received.find(wanted) == std::string::npos) {
            if (Stopping() || std::chrono::steady_clock::now() >= deadline) return false;
            pollfd watch{fd, POLLIN, 0};
            if (::poll(&watch, 1, 100) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    Drop NextDrop() {
        Drop drop;
        drop.point = static_cast<DropPoint>(Uniform(0, 2));
        switch (drop.point) {
            case DropPoint::kNegotiation: drop.bytes = CutNegotiation(); break;
            case DropPoint::kLoginPrompt: drop.bytes = LoginPrompt(); break;
            case DropPoint::kOutput: drop.bytes = Output(Uniform(1, 32768)); break;
        }
        drop.reset = Uniform(0, 1) == 1;
        drop.pauseMs = Uniform(0, 20);
        return drop;
    }

    // A few negotiation commands, cut at a random byte: the terminal is left
    // inside a command or a subnegotiation when the connection goes.
    std::string CutNegotiation() {
        const std::string commands[] = {
            Command(kDo, kWindowSize),
            Command(kWill, kEcho),
            Command(kWill, kSuppressGoAhead),
            Command(kDo, kSuppressGoAhead),
            Command(kDo, kNewEnvironment),
            Command(kDo, kAuthentication),
            Command(kDont, kEcho),
            Command(kWont, kEcho),
            std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kTerminalType), 1,
                        static_cast<char>(kIac), static_cast<char>(kSe)},
        };
        std::string script;
        for (int i = Uniform(1, 6); i > 0; --i) script += commands[Uniform(0, std::size(commands) - 1)];
        return script.substr(0, static_cast<std::size_t>(Uniform(1, static_cast<int>(script.size()) - 1)));
    }

    // The host's banner and login prompt, all or part of it.
    std::string LoginPrompt() {
        const std::string prompt = "\r\nloopback test host\r\n\r\nlogin: ";
        return prompt.substr(0, static_cast<std::size_t>(Uniform(1, static_cast<int>(prompt.size()))));
    }

    // `length` bytes of ASCII text: lines of printable characters with
    // colour changes and cursor moves, ending wherever the length ends
    // (inside a line or an escape sequence).
    std::string Output(int length) {
        std::string text;
        while (static_cast<int>(text.size()) < length) {
            switch (Uniform(0, 9)) {
                case 0: text += "\x1b[3" + std::to_string(Uniform(0, 7)) + "m"; break;
                case 1: text += "\x1b[" + std::to_string(Uniform(1, 25)) + ";" + std::to_string(Uniform(1, 80)) + "H"; break;
                case 2: text += "\x1b[0m\x1b[K"; break;
                default:
                    for (int i = Uniform(0, 79); i > 0; --i) text += static_cast<char>(Uniform(0x20, 0x7E));
                    text += "\r\n";
            }
        }
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    std::mt19937 random_;
    const std::set<int> checkpoints_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    int accepted_ = 0;  // the host thread's own
    int connected_ = 0;
    int released_ = 0;
    std::string failure_;
    std::string lastDrop_;
};

}  // namespace kelvara::testing
