// The background printer: jobs queued on the UI thread, printed on a thread
// of their own through the parallel port object. A whole run over "LPT1"
// holds the cross-process lock "ProcessMutexPrinter", so two terminals never
// interleave their output. The queue is drained up to its end on every
// wake-up; a job queued while a run goes on is printed in the same run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tessaro {

struct BgPrinterHooks {
    // CParallelPort::Write of the one port object (a PrintAction or 0).
    std::function<int(const std::uint8_t*, int)> writeParallelPort;
    // Another program prints: "wait for it?" (true: Yes).
    std::function<bool()> askWaitForOtherProgram;
    // The answer was "quitting": the frame closes.
    std::function<void()> postPrintQuit;
    // After a run: the port is closed unless a host job keeps it open.
    std::function<void()> closeLptUnlessKept;
    std::string mutexName = "ProcessMutexPrinter";
};

class CBgPrinter {
public:
    explicit CBgPrinter(BgPrinterHooks hooks);
    // Stops the thread (a run in progress ends at its next byte) and joins it.
    ~CBgPrinter();
    CBgPrinter(const CBgPrinter&) = delete;
    CBgPrinter& operator=(const CBgPrinter&) = delete;

    // Starts the thread once.
    void Start();
    // Queues a copy of the bytes; false for null data or a negative length.
    bool Enqueue(const std::uint8_t* data, int length);
    // Wakes the thread to print what is queued.
    bool Wake();

    bool StopRequested() const { return stop_.load(); }
    bool InJobRun() const { return inRun_.load(); }
    std::size_t QueuedJobs() const;

private:
    void ThreadLoop();
    bool PrintPendingJobs();
    bool TakeNextJob(std::vector<std::uint8_t>& job);

    BgPrinterHooks hooks_;
    mutable std::mutex lock_;
    std::condition_variable wakeUp_;
    std::deque<std::vector<std::uint8_t>> jobs_;
    bool wakePending_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> inRun_{false};
    std::thread thread_;
};

}  // namespace Tessaro
