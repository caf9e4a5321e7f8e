// "LPT1" as a FIFO of the test: the test holds the reading end, so the
// terminal can always open it. Made full, it is a printer that takes
// nothing (every write waits and comes back empty); drained by a thread of
// its own, it is a printer that takes everything. The test switches between
// the two as often as it likes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace kelvara::app::testing {

class FifoPrinter {
public:
    explicit FifoPrinter(std::string path) : path_(std::move(path)) {
        ::mkfifo(path_.c_str(), 0600);
        readEnd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ::fcntl(readEnd_, F_SETPIPE_SZ, kPipeSize);
    }
    ~FifoPrinter() {
        StopDraining();
        if (readEnd_ >= 0) ::close(readEnd_);
    }
    FifoPrinter(const FifoPrinter&) = delete;
    FifoPrinter& operator=(const FifoPrinter&) = delete;

    // Fills the pipe to the brim with `filler`; the count written.
    std::size_t Fill(char filler) {
        const int writeEnd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        std::size_t written = 0;
        const std::string chunk(256, filler);
        for (;;) {
            const ssize_t n = ::write(writeEnd, chunk.data(), chunk.size());
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::close(writeEnd);
        return written;
    }

    void StartDraining() {
        if (drain_.joinable()) return;
        stop_ = false;
        drain_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                const ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    printed_.append(buffer, static_cast<std::size_t>(n));
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }

    // The printer takes nothing more once this returns (until the pipe's
    // room is used up by what is already on its way).
    void StopDraining() {
        stop_ = true;
        if (drain_.joinable()) drain_.join();
    }

    // Everything read so far.
    std::string Printed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return printed_;
    }

private:
    static constexpr int kPipeSize = 4096;
    std::string path_;
    int readEnd_ = -1;
    std::thread drain_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string printed_;
};

}  // namespace kelvara::app::testing
