/*
 * Runs the background printer's queue and its thread. Enqueue and EndPrintJob tag copied bytes
 * with the open print job's number under `lock_`. Wake sets a pending flag that the thread waits
 * on, and ThreadLoop makes one PrintPendingJobs run per wake-up. A run takes the cross-process
 * port lock, then writes the queue front by front through `writeParallelPort`, popping a job only
 * after its write returns, so bytes queued during the run are printed in the same run. The
 * destructor sets `stop_` and joins; the port-lock wait also reads `stop_` through its predicate.
 */
#include "terminal/devices/BgPrinter.h"

#include <algorithm>
#include <exception>

#include "platform/ProcessMutex.h"
#include "terminal/devices/LogMsg.h"
#include "terminal/devices/PrinterEvents.h"

namespace Tessaro {

CBgPrinter::CBgPrinter(BgPrinterHooks hooks) : hooks_(std::move(hooks)) { LogSink().Log("Bg Printer has been created..."); }

CBgPrinter::~CBgPrinter() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // `stop_` is set under `lock_` so the thread cannot test its wait predicate and then sleep
        // through the notify that follows.
        stop_ = true;
    }
    wakeUp_.notify_all();
    if (thread_.joinable()) thread_.join();
    LogSink().Log("Bg Printer has been destroyed...");
}

void CBgPrinter::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    // Once stop is requested no thread is started, and a second Start does nothing.
    if (thread_.joinable() || stop_) return;
    LogSink().Log("Start listening...");
    thread_ = std::thread([this] { ThreadLoop(); });
}

bool CBgPrinter::Enqueue(const std::uint8_t* data, int length) {
    if (data == nullptr || length < 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    // Once a print job is given up while still open, say job 3, each later Enqueue answers true
    // but queues nothing until EndPrintJob moves the open number to 4.
    if (openPrintJob_ == givenUpPrintJob_) return true;  // the rest of a job given up
    jobs_.push_back({std::vector<std::uint8_t>(data, data + length), openPrintJob_});
    return true;
}

void CBgPrinter::EndPrintJob() {
    std::lock_guard<std::mutex> guard(lock_);
    // Bytes queued after this belong to the next number, so a later give-up never reaches bytes of
    // an earlier print job.
    ++openPrintJob_;
}

void CBgPrinter::GiveUpPrintJob(std::uint64_t printJob) {
    std::lock_guard<std::mutex> guard(lock_);
    givenUpPrintJob_ = printJob;
    // Every queued job carrying the number goes, not only the one at the front.
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                               [printJob](const QueuedJob& job) { return job.printJob == printJob; }),
                jobs_.end());
}

bool CBgPrinter::Wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Several Wake calls before the thread runs fold into one run, and that run drains the
        // whole queue anyway.
        wakePending_ = true;
    }
    wakeUp_.notify_one();
    return true;
}

std::size_t CBgPrinter::QueuedJobs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return jobs_.size();
}

void CBgPrinter::ThreadLoop() {
    for (;;) {
        {
            LogSink().Log("Blocking the printing thread.");
            std::unique_lock<std::mutex> guard(lock_);
            // The predicate covers spurious wake-ups; a stop request wins over a pending wake.
            wakeUp_.wait(guard, [this] { return stop_ || wakePending_; });
            if (stop_) return;
            wakePending_ = false;
            inRun_ = true;
        }
        LogSink().Log("Event signaled.");
        try {
            PrintPendingJobs();
        } catch (const std::exception& failure) {
            // A failed run leaves its jobs for the next wake-up.
            LogSink().Log((std::string("Exception occurred: ") + failure.what()).c_str());
        }
        // The close hook runs after every run, whether it printed, failed, was declined or threw,
        // and before `inRun_` clears.
        if (hooks_.closeLptUnlessKept) hooks_.closeLptUnlessKept();
        inRun_ = false;
    }
}

bool CBgPrinter::TakeNextJob(QueuedJob& job) {
    std::lock_guard<std::mutex> guard(lock_);
    // An empty job prints nothing: it is passed over.
    while (!jobs_.empty() && jobs_.front().bytes.empty()) jobs_.pop_front();
    if (jobs_.empty()) return false;
    // The front is copied and left queued, so the write runs outside `lock_` while Enqueue keeps
    // adding; it is removed only once its result is known.
    job = jobs_.front();
    return true;
}

bool CBgPrinter::PrintPendingJobs() {
    // With nothing queued the run ends before the named process mutex is even created.
    if (QueuedJobs() == 0) return true;
    LogSink().Log("Printing to LPT...\n");
    kelvara::platform::ProcessMutex portLock(hooks_.mutexName);
    // Only a lock that another program already holds leads to the question; without a hook to ask,
    // the run is declined.
    const bool waitsForOtherProgram = portLock.AlreadyExisted();
    if (waitsForOtherProgram && (!hooks_.askWaitForOtherProgram || !hooks_.askWaitForOtherProgram())) {
        return false;  // the jobs stay queued for the next wake-up
    }
    // Lock gives up once stop is requested, leaving the queue as it is.
    if (!portLock.Lock([this] { return !stop_; })) return false;
    if (waitsForOtherProgram && hooks_.waitedForOtherProgram) hooks_.waitedForOtherProgram();
    QueuedJob job;
    while (TakeNextJob(job)) {
        const std::vector<std::uint8_t>& bytes = job.bytes;
        LogSink().Log(std::string(bytes.begin(), bytes.end()).c_str());
        const int result = hooks_.writeParallelPort
                               ? hooks_.writeParallelPort(bytes.data(), static_cast<int>(bytes.size()))
                               : kPrintFailed;
        // A cancel drops every queued job, including those of later print jobs.
        if (result == kPrintCancelled) {
            LogSink().Log("\nWriting cancelled.");
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.clear();
            return false;
        }
        if (result == kPrintJobGivenUp) {
            // Nobody could answer for a printer that took nothing: this print
            // job ends, the ones behind it are printed when the printer takes them.
            LogSink().Log("\nWriting given up.");
            // This removes the front job and any queued siblings of the same print job, so the
            // loop goes on with the next print job's bytes.
            GiveUpPrintJob(job.printJob);
            continue;
        }
        if (result == kPrintQuitting) {
            // No quit is posted when the printer is already being destroyed.
            if (hooks_.postPrintQuit && !stop_) hooks_.postPrintQuit();
            return false;  // the job stays and ends with the process
        }
        // Printed or failed: the job is done with.
        LogSink().Log(result == 0 ? "\nWriting succeeded." : "\nWriting failed.");
        std::lock_guard<std::mutex> guard(lock_);
        // Only this thread removes jobs, so the front is still the job just written.
        if (!jobs_.empty()) jobs_.pop_front();
    }
    return true;
}

}  // namespace Tessaro
