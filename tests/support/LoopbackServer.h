// A TCP server on 127.0.0.1 (an ephemeral port) for the network tests: it
// counts connections, closes each at once or keeps it and records what the
// client sends, and lets the test send bytes to the latest client.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace kelvara::testing {

class LoopbackServer {
public:
    enum class Mode { kCloseAtOnce, kKeep };

    explicit LoopbackServer(Mode mode, int receiveBuffer = 0) : mode_(mode) {
        listener_ = ListenOnLoopback(&port_, 16, receiveBuffer);
        ::pipe2(wake_, O_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }

    ~LoopbackServer() {
        stop_ = true;
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        for (int fd : clients_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    int Port() const { return port_; }

    int Connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(accepted_);
    }

    bool WaitForConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return static_cast<int>(accepted_) >= count; });
    }

    // Everything the latest client sent.
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.empty() ? std::string() : received_.back();
    }

    bool WaitForReceived(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit,
                                 [&] { return !received_.empty() && received_.back().size() >= count; });
    }

    bool WaitForPeerClose(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return peerClosed_; });
    }

    // Sends under the lock: the server thread closes a client that hung up,
    // and a closed descriptor's number may already belong to another file.
    void SendToClient(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int fd = clients_.empty() ? -1 : clients_.back();
        if (fd >= 0) {
            (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }

    void CloseClient() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!clients_.empty() && clients_.back() >= 0) {
            ::shutdown(clients_.back(), SHUT_RDWR);
        }
    }

    // Stops reading from the latest client (its receive window fills).
    void PauseReading() { paused_ = true; }
    void ResumeReading() { paused_ = false; }

private:
    void Run() {
        while (!stop_) {
            std::vector<pollfd> watch = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // The client watched in this pass; an accept in the same pass
            // adds a newer one, so it is kept by its place in the list.
            int client = -1;
            std::size_t clientIndex = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!clients_.empty()) {
                    clientIndex = clients_.size() - 1;
                    client = clients_[clientIndex];
                }
            }
            if (client >= 0 && !paused_) {
                watch.push_back({client, POLLIN, 0});
            }
            if (::poll(watch.data(), watch.size(), 100) <= 0) {
                continue;
            }
            if (watch[0].revents & POLLIN) {
                Accept();
            }
            if (watch.size() > 2 && (watch[2].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                std::lock_guard<std::mutex> lock(mutex_);
                if (n > 0) {
                    received_[clientIndex].append(buffer, static_cast<std::size_t>(n));
                } else {
                    ::close(client);
                    clients_[clientIndex] = -1;
                    if (clientIndex + 1 == clients_.size()) {
                        peerClosed_ = true;  // the latest client hung up
                    }
                }
                changed_.notify_all();
            }
        }
    }

    void Accept() {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++accepted_;
        received_.emplace_back();
        peerClosed_ = false;
        if (mode_ == Mode::kCloseAtOnce) {
            ::close(fd);
            clients_.push_back(-1);
        } else {
            clients_.push_back(fd);
        }
        changed_.notify_all();
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t accepted_ = 0;
    std::vector<int> clients_;
    std::vector<std::string> received_;
    bool peerClosed_ = false;
};

}  // namespace kelvara::testing
