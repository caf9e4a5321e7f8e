// A serial port device that only records: the line states and time-outs a
// COM unit sets (a pty drops 7-bit and parity settings, so the mapping of a
// port block is read here), and the bytes written. Reads find nothing; a
// wait for events ends by its stop token, or reports "received" once for
// each event the test raised: with a read answer other than 0 that is a
// device whose line says "data" and whose reads then fail.
#pragma once

#include <poll.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SerialDevice.h"

namespace kelvara::testing {

struct SerialDeviceLog {
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<platform::SerialLineState> states;
    platform::SerialTimeouts timeouts;
    std::string written;
    bool failOpen = false;
    std::atomic<int> eventsToReport{0};
    std::atomic<std::int32_t> readAnswer{platform::kSerialOk};

    platform::SerialLineState LastState() {
        std::lock_guard<std::mutex> lock(mutex);
        return states.empty() ? platform::SerialLineState{} : states.back();
    }
};

class RecordingSerialDevice final : public platform::ISerialDevice {
public:
    explicit RecordingSerialDevice(std::shared_ptr<SerialDeviceLog> log) : log_(std::move(log)) {}

    static platform::SerialDeviceFactory Factory(std::shared_ptr<SerialDeviceLog> log) {
        return [log] { return std::make_unique<RecordingSerialDevice>(log); };
    }

    std::int32_t Open(const std::string& portName) override {
        std::lock_guard<std::mutex> lock(log_->mutex);
        if (log_->failOpen) return platform::kErrorFileNotFound;
        log_->opened.push_back(portName);
        open_ = true;
        state_ = {};
        return platform::kSerialOk;
    }
    bool IsOpen() const override { return open_; }
    void Close() override { open_ = false; }
    std::int32_t GetState(platform::SerialLineState* state) override {
        if (!open_) return platform::kErrorInvalidHandle;
        *state = state_;
        return platform::kSerialOk;
    }
    std::int32_t SetState(const platform::SerialLineState& state) override {
        if (!open_) return platform::kErrorInvalidHandle;
        state_ = state;
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->states.push_back(state);
        return platform::kSerialOk;
    }
    std::int32_t GetTimeouts(platform::SerialTimeouts* timeouts) override {
        std::lock_guard<std::mutex> lock(log_->mutex);
        *timeouts = log_->timeouts;
        return open_ ? platform::kSerialOk : platform::kErrorInvalidHandle;
    }
    std::int32_t SetTimeouts(const platform::SerialTimeouts& timeouts) override {
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->timeouts = timeouts;
        return open_ ? platform::kSerialOk : platform::kErrorInvalidHandle;
    }
    std::int32_t SetQueueSizes(std::uint32_t, std::uint32_t) override { return platform::kSerialOk; }
    std::int32_t Read(std::uint8_t*, int, int* count, std::uint32_t) override {
        if (count) *count = 0;
        return open_ ? log_->readAnswer.load() : platform::kErrorInvalidHandle;
    }
    std::int32_t Write(const std::uint8_t* data, int length, int* count, std::uint32_t) override {
        if (!open_) return platform::kErrorInvalidHandle;
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->written.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        if (count) *count = length;
        return platform::kSerialOk;
    }
    std::int32_t WaitEvent(std::uint32_t, std::uint32_t* events, const platform::SerialStopToken* stop,
                           std::uint32_t) override {
        if (events) *events = 0;
        while (stop && !stop->Stopped()) {
            int left = log_->eventsToReport.load();
            if (left > 0 && log_->eventsToReport.compare_exchange_strong(left, left - 1)) {
                if (events) *events = platform::kEventReceived;
                return platform::kSerialOk;
            }
            // The stop token's handle wakes the wait at once; the test's
            // events are looked for every few milliseconds.
            pollfd stopped{stop->PollHandle(), POLLIN, 0};
            poll(&stopped, 1, 5);
        }
        return platform::kErrorOperationAborted;
    }
    std::int32_t SetBreak(bool) override { return open_ ? platform::kSerialOk : platform::kErrorInvalidHandle; }
    std::int32_t ClearErrors(std::uint32_t* errors) override {
        if (errors) *errors = 0;
        return platform::kSerialOk;
    }

private:
    std::shared_ptr<SerialDeviceLog> log_;
    std::atomic<bool> open_{false};
    platform::SerialLineState state_;
};

}  // namespace kelvara::testing
