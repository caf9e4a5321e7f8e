// A UI bridge without a window system: the thread that makes it is the UI
// thread, and the test pumps its queue. Workers' blocking calls wait until
// the test pumps them; once the bridge is closed ("the window is gone") every
// waiting and every later call gets its preset answer at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/UiBridge.h"

namespace kelvara::testing {

class ThreadBridge : public platform::IUiBridge {
public:
    ThreadBridge() : uiThread_(std::this_thread::get_id()) {}
    // Workers woken by the closing still step out through the bridge: it
    // goes once they have.
    ~ThreadBridge() override {
        Close();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return callsInFlight_ == 0; });
    }

    int CallBlocking(std::function<int()> work, int answerWhenGone) override {
        if (std::this_thread::get_id() == uiThread_) {
            return work();
        }
        auto item = std::make_shared<Item>();
        item->work = std::move(work);
        item->answer = answerWhenGone;
        std::unique_lock<std::mutex> lock(mutex_);
        if (gone_) {
            return answerWhenGone;
        }
        ++callsInFlight_;
        queue_.push_back(item);
        queued_.notify_all();
        finished_.wait(lock, [&] { return item->finished; });
        const int answer = item->answer;
        --callsInFlight_;
        finished_.notify_all();
        return answer;
    }

    void Post(std::function<void()> work) override {
        auto item = std::make_shared<Item>();
        item->work = [w = std::move(work)] {
            w();
            return 0;
        };
        std::lock_guard<std::mutex> lock(mutex_);
        if (!gone_) {
            queue_.push_back(item);
            queued_.notify_all();
        }
    }

    // UI thread: runs queued work until `done()` holds (checked after every
    // item and at least every 10 ms) or `limit` has passed.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            RunOne(std::chrono::milliseconds(10));
        }
        return true;
    }

    // UI thread: runs queued work for `period`.
    void PumpFor(std::chrono::milliseconds period) {
        PumpUntil([] { return false; }, period);
    }

    // Waits, without running anything, until a worker's call is queued.
    bool WaitForQueued(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return queued_.wait_for(lock, limit, [&] { return !queue_.empty(); });
    }

    // UI thread: runs at most one queued item, waiting up to `wait` for one.
    bool RunOne(std::chrono::milliseconds wait) {
        std::shared_ptr<Item> item;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait_for(lock, wait, [&] { return !queue_.empty(); });
            if (queue_.empty()) {
                return false;
            }
            item = queue_.front();
            queue_.pop_front();
        }
        const int answer = item->work();
        std::lock_guard<std::mutex> lock(mutex_);
        item->answer = answer;
        item->finished = true;
        finished_.notify_all();
        return true;
    }

    // The window is gone: waiting calls get their preset answers.
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = true;
        for (auto& item : queue_) {
            item->finished = true;
        }
        queue_.clear();
        finished_.notify_all();
    }

private:
    struct Item {
        std::function<int()> work;
        int answer = 0;
        bool finished = false;
    };
    std::thread::id uiThread_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Item>> queue_;
    bool gone_ = false;
    int callsInFlight_ = 0;
};

// Installs a bridge as the process-wide one for a scope.
class ScopedUiBridge {
public:
    explicit ScopedUiBridge(platform::IUiBridge* bridge) : previous_(platform::UiBridge()) {
        platform::SetUiBridge(bridge);
    }
    ~ScopedUiBridge() { platform::SetUiBridge(previous_); }
    ScopedUiBridge(const ScopedUiBridge&) = delete;
    ScopedUiBridge& operator=(const ScopedUiBridge&) = delete;

private:
    platform::IUiBridge* previous_;
};

}  // namespace kelvara::testing
