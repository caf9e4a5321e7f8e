// The background printer: jobs queued on the UI thread, printed on a thread
// of their own through the parallel port object. A whole run over "LPT1"
// holds the cross-process lock "ProcessMutexPrinter", so two terminals never
// interleave their output. The queue is drained up to its end on every
// wake-up; a job queued while a run goes on is printed in the same run.
// Each queued job is one hand-over of the engine's printer output, and
// belongs to the engine's print job that is open (a host print job or a
// screen print may come in several): a print job given up with nobody to
// ask is dropped whole, queued or still to come, and nothing else is.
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
    // The wait that the answer Yes began is over: the port is ours.
    std::function<void()> waitedForOtherProgram;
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
    // Queues a copy of the bytes in the open print job; false for null data
    // or a negative length. The bytes of a print job given up are dropped.
    bool Enqueue(const std::uint8_t* data, int length);
    // The bytes queued since the last call were one print job.
    void EndPrintJob();
    // Wakes the thread to print what is queued.
    bool Wake();

    bool StopRequested() const { return stop_.load(); }
    bool InJobRun() const { return inRun_.load(); }
    std::size_t QueuedJobs() const;

private:
    struct QueuedJob {
        std::vector<std::uint8_t> bytes;
        std::uint64_t printJob = 0;  // the engine's print job it belongs to
    };

    void ThreadLoop();
    bool PrintPendingJobs();
    bool TakeNextJob(QueuedJob& job);
    // Drops the print job's queued jobs, and its bytes still to come.
    void GiveUpPrintJob(std::uint64_t printJob);

    BgPrinterHooks hooks_;
    mutable std::mutex lock_;
    std::condition_variable wakeUp_;
    std::deque<QueuedJob> jobs_;
    std::uint64_t openPrintJob_ = 1;     // the print job the next bytes belong to
    std::uint64_t givenUpPrintJob_ = 0;  // 0: none
    bool wakePending_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> inRun_{false};
    std::thread thread_;
};

}  // namespace Tessaro
