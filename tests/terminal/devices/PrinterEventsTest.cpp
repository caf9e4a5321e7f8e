// Printer events: the checkers' answers, the byte-by-byte writer against
// scripted printer states, the background printer's queue and thread, and
// two processes printing at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessMutex.h"
#include "terminal/devices/BgPrinter.h"
#include "terminal/devices/LogMsg.h"
#include "terminal/devices/PrinterEvents.h"

namespace Tessaro {
namespace {

TEST(PrinterCheckers, MapEveryStatus) {
    int uiAnswer = 0;
    CPrinterEventChecker prompting([] { return 0; }, [&] { return uiAnswer; });
    CPrinterEventCheckerNoPrompt silent([] { return 0; });
    const struct {
        int status, prompting, silent;
    } cases[] = {{0, 2, 2}, {1, 4, 4}, {2, -1, 4}, {3, -1, 4}, {4, -1, 4}, {255, 5, 5}, {7, 5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(silent.MapStatus(c.status), c.silent);
        if (c.prompting >= 0) {
            EXPECT_EQ(prompting.MapStatus(c.status), c.prompting);
            continue;
        }
        // Asked on the UI side: its answer, and "failed" when none came.
        for (int answer : {4, 3, 9}) {
            uiAnswer = answer;
            EXPECT_EQ(prompting.MapStatus(c.status), answer);
        }
        // An answer of 0 stands for no answer, which the checker turns into kPrintFailed.
        uiAnswer = 0;
        EXPECT_EQ(prompting.MapStatus(c.status), kPrintFailed);
    }
}

// A printer whose states come from a script (the last one repeats), with
// every byte it took recorded.
struct ScriptedPrinter {
    // The mutex guards the plain fields, because ReadStatus and WriteBytes run on the background
    // printer's thread while tests read Printed or replace statuses.
    std::mutex lock;
    // Each read takes one queued status; once the queue is empty, lastStatus repeats. For example,
    // {1, 1, 3, 4, 0} is followed by 0 for every later read.
    std::deque<int> statuses;
    int lastStatus = 0;
    int statusReads = 0;
    int acceptFailures = 0;  // byte writes that take nothing
    std::string printed;
    // These counters are atomic because the hooks that bump them run on the printing thread while
    // the test reads them.
    std::atomic<int> askContinueCalls{0};
    int continueAnswer = kPrintCancelled;  // "打印是否继续?": the operator's No
    std::atomic<int> continueSettled{0};   // the question's retry went through

    // Every call is counted, so tests can check how many times the writer polled between bytes.
    int ReadStatus() {
        std::lock_guard<std::mutex> guard(lock);
        ++statusReads;
        if (!statuses.empty()) {
            lastStatus = statuses.front();
            statuses.pop_front();
        }
        return lastStatus;
    }
    // While acceptFailures is positive, each call takes nothing and returns 0, counting as one
    // refused write. After that, every byte offered is appended.
    int WriteBytes(const std::uint8_t* bytes, int length) {
        std::lock_guard<std::mutex> guard(lock);
        if (acceptFailures > 0) {
            --acceptFailures;
            return 0;
        }
        printed.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return length;
    }
    std::string Printed() {
        std::lock_guard<std::mutex> guard(lock);
        return printed;
    }
};

struct WriterFixture {
    ScriptedPrinter printer;
    CPrinterEventManager manager;
    // The silent checker reads the scripted printer, but the manager consults it only after a test
    // calls AddChecker.
    CPrinterEventCheckerNoPrompt silent{[this] { return printer.ReadStatus(); }};
    std::atomic<bool> stop{false};
    // alsoStop stays empty unless BgFixture sets it; the stop hook tests that it is non-empty
    // before calling it.
    std::function<bool()> alsoStop;  // the background printer's stop
    // The hooks are positional. After the first they are: the byte write, the status check through
    // the manager, the continue question, the stop test, a 1 ms sleep per wait, and the notice
    // that a Yes's retry went through.
    CParallelPort port{ParallelPortHooks{
        [] {}, [this](const std::uint8_t* b, int n) { return printer.WriteBytes(b, n); },
        [this] { return manager.CheckPrinter(); },
        [this] {
            // This counts each "打印是否继续?" question and returns the scripted answer.
            ++printer.askContinueCalls;
            return printer.continueAnswer;
        },
        [this] { return stop.load() || (alsoStop && alsoStop()); },
        [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
        [this] { ++printer.continueSettled; }}};
    int Write(const std::string& text) {
        return port.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    }
};

// With no checker, CheckPrinter gives -1, and Write returns that same -1 without printing
// anything; empty text still returns 1.
TEST(ParallelPortWrite, NoCheckerWritesNothing) {
    WriterFixture f;
    EXPECT_EQ(f.manager.CheckPrinter(), -1);
    EXPECT_EQ(f.Write("abc"), -1);
    EXPECT_EQ(f.printer.Printed(), "");
    EXPECT_EQ(f.Write(""), 1);
}

TEST(ParallelPortWrite, OneStatusReadPerByteAndWaitsWhileBusy) {
    WriterFixture f;
    f.manager.AddChecker(&f.silent);
    // A null entry beside the real checker must not stop the write from succeeding.
    f.manager.AddChecker(nullptr);
    f.printer.statuses = {1, 1, 3, 4, 0};
    EXPECT_EQ(f.Write("abc"), 0);
    EXPECT_EQ(f.printer.Printed(), "abc");
    // The first byte waits through four statuses (1, 1, 3, 4) and goes out on the fifth read (0).
    // Each later byte needs one read of the repeated 0, so 4 waits plus 3 bytes gives 7 reads.
    EXPECT_EQ(f.printer.statusReads, 4 + 3);
}

// Eleven failed writes in a row ask "打印是否继续?"; the answer ends the job
// or goes on from the same byte, and a Yes whose retry goes through settles
// the question once.
TEST(ParallelPortWrite, RepeatedFailedWritesAsk) {
    // Refused writes are counted from the first byte. Ten bring no question, eleven bring one, and
    // twenty-two bring two, so the question comes after each run of eleven. Only one settle is
    // counted even after two Yes answers.
    const struct {
        const char* what;
        int failedWrites;
        int answer;
        int result;
        const char* printed;
        int asked;
        int settled;
    } cases[] = {
        {"No cancels", 11, kPrintCancelled, kPrintCancelled, "", 1, 0},
        {"a No that nobody gave gives the job up", 11, kPrintJobGivenUp, kPrintJobGivenUp, "", 1, 0},
        {"Yes goes on from the same byte", 11, kPrintWriteNow, kPrintDone, "abc", 1, 1},
        {"Yes twice, then the retry goes through", 22, kPrintWriteNow, kPrintDone, "abc", 2, 1},
        {"ten failed writes ask nothing", 10, kPrintCancelled, kPrintDone, "abc", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriterFixture f;
        f.manager.AddChecker(&f.silent);
        f.printer.acceptFailures = c.failedWrites;
        f.printer.continueAnswer = c.answer;
        EXPECT_EQ(f.Write("abc"), c.result);
        EXPECT_EQ(f.printer.Printed(), c.printed);
        EXPECT_EQ(f.printer.askContinueCalls, c.asked);
        EXPECT_EQ(f.printer.continueSettled, c.settled);
    }
}

// Status 255 ends the write with kPrintFailed. Then, with status 1 repeating, setting stop is the
// only way the wait loop can end, and it ends with kPrintQuitting.
TEST(ParallelPortWrite, NoPortAccessFailsAndStopEndsAWait) {
    WriterFixture f;
    f.manager.AddChecker(&f.silent);
    f.printer.statuses = {255};
    EXPECT_EQ(f.Write("abc"), kPrintFailed);
    f.printer.statuses = {1};
    f.stop = true;
    EXPECT_EQ(f.Write("abc"), kPrintQuitting) << "a busy printer must not hold a stopping program";
}

// The background printer over the scripted printer.
struct BgFixture : WriterFixture {
    std::atomic<int> quits{0};
    std::atomic<int> closes{0};
    std::atomic<int> otherProgramQuestions{0};
    std::atomic<bool> waitForOtherProgram{true};  // the answer to the question
    std::atomic<int> waitsOver{0};
    std::unique_ptr<CBgPrinter> bg;

    // The process-lock name carries the pid so that test runs on one machine do not contend for
    // one name.
    explicit BgFixture(const std::string& mutexName = "KelvaraTestPrinter" + std::to_string(::getpid())) {
        manager.AddChecker(&silent);
        BgPrinterHooks hooks;
        // Background jobs go through the same CParallelPort, so they meet the scripted statuses,
        // refusals and questions.
        hooks.writeParallelPort = [this](const std::uint8_t* b, int n) { return port.Write(b, n); };
        hooks.askWaitForOtherProgram = [this] {
            ++otherProgramQuestions;
            return waitForOtherProgram.load();
        };
        hooks.waitedForOtherProgram = [this] { ++waitsOver; };
        hooks.postPrintQuit = [this] { ++quits; };
        hooks.closeLptUnlessKept = [this] { ++closes; };
        hooks.mutexName = mutexName;
        bg = std::make_unique<CBgPrinter>(hooks);
        // alsoStop is assigned before Start is called, so the port's waits also end once the
        // background printer is asked to stop.
        alsoStop = [this] { return bg->StopRequested(); };
        bg->Start();
    }
    void Queue(const std::string& text) {
        ASSERT_TRUE(bg->Enqueue(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size())));
    }
    // This polls up to 500 times, 10 ms apart (about five seconds), and returns false if done
    // never held.
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(BgPrinter, PrintsQueuedJobsInOrderOnAWake) {
    BgFixture f;
    f.Queue("one ");
    // The empty job is accepted (Queue asserts true), while a null buffer with length 3 is
    // refused.
    f.Queue("");
    f.Queue("two ");
    EXPECT_FALSE(f.bg->Enqueue(nullptr, 3));
    // The 30 ms pause gives the thread time in which it would have printed had it not waited for
    // Wake.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(f.printer.Printed(), "") << "nothing prints before the wake-up";
    f.bg->Wake();
    ASSERT_TRUE(f.WaitFor([&] { return f.printer.Printed() == "one two " && f.closes > 0; }));
    EXPECT_EQ(f.bg->QueuedJobs(), 0u);
}

TEST(BgPrinter, AJobQueuedDuringARunIsPrintedToo) {
    BgFixture f;
    // Status 1 repeats, so the first job stalls in its wait loop and InJobRun stays true while the
    // second job is queued.
    f.printer.statuses = {1};  // busy until the second job is queued
    f.Queue("first ");
    f.bg->Wake();
    ASSERT_TRUE(f.WaitFor([&] { return f.bg->InJobRun(); }));
    f.Queue("second");
    f.bg->Wake();
    {
        // The lock is needed because the background thread reads statuses at the same time.
        std::lock_guard<std::mutex> guard(f.printer.lock);
        f.printer.statuses = {0};
    }
    ASSERT_TRUE(f.WaitFor([&] { return f.printer.Printed() == "first second"; }));
}

TEST(BgPrinter, CancelDropsEveryJobAndQuitKeepsThem) {
    BgFixture f;
    // A thousand refused writes keep bringing the continue question; its default answer,
    // kPrintCancelled, drops both queued jobs.
    f.printer.acceptFailures = 1000;
    f.Queue("a");
    f.Queue("b");
    f.bg->Wake();
    ASSERT_TRUE(f.WaitFor([&] { return f.bg->QueuedJobs() == 0 && !f.bg->InJobRun(); }));
    EXPECT_GE(f.printer.askContinueCalls, 1);

    BgFixture quitting;
    // Status 2 is one that the prompting checker hands to its UI, whose answer here is
    // kPrintQuitting. The quit hook then runs once and the job stays queued.
    quitting.printer.statuses = {2};
    CPrinterEventChecker prompting([&] { return quitting.printer.ReadStatus(); }, [] { return kPrintQuitting; });
    // The silent checker is removed first so that only the prompting one is consulted.
    quitting.manager.RemoveChecker(&quitting.silent);
    quitting.manager.AddChecker(&prompting);
    quitting.Queue("job");
    quitting.bg->Wake();
    ASSERT_TRUE(quitting.WaitFor([&] { return quitting.quits == 1 && !quitting.bg->InJobRun(); }));
    EXPECT_EQ(quitting.bg->QueuedJobs(), 1u);
}

// A print job given up with nobody to ask: its queued jobs go, and so do
// its bytes still to come, up to its end; the next print job prints.
TEST(BgPrinter, AJobGivenUpIsDroppedWholeAndTheNextPrints) {
    BgFixture f;
    // Eleven refused writes bring exactly one question, answered kPrintJobGivenUp. The counter is
    // then used up, so the later jobs' writes all go through.
    f.printer.acceptFailures = 11;
    f.printer.continueAnswer = kPrintJobGivenUp;
    f.Queue("a1 ");
    f.Queue("a2 ");
    f.bg->Wake();
    ASSERT_TRUE(f.WaitFor([&] { return f.printer.askContinueCalls == 1 && !f.bg->InJobRun(); }));
    EXPECT_EQ(f.bg->QueuedJobs(), 0u) << "the job's second hand-over is dropped too";
    // Because EndPrintJob has not been called yet, a3 belongs to the given-up job and is dropped
    // as it is queued.
    f.Queue("a3 ");  // still the same print job
    EXPECT_EQ(f.bg->QueuedJobs(), 0u);
    f.bg->EndPrintJob();
    f.Queue("b1 ");
    f.Queue("b2");
    f.bg->EndPrintJob();
    f.bg->Wake();
    ASSERT_TRUE(f.WaitFor([&] { return f.printer.Printed() == "b1 b2" && !f.bg->InJobRun(); }))
        << f.printer.Printed();
    EXPECT_EQ(f.printer.askContinueCalls, 1);
}

// A print job given up behind another: only its own jobs go.
TEST(BgPrinter, GivingUpAJobKeepsTheJobsQueuedBehindIt) {
    BgFixture f;
    f.printer.acceptFailures = 11;
    f.printer.continueAnswer = kPrintJobGivenUp;
    f.Queue("a1 ");
    // Ending the print job after a1 makes b1 and b2 a separate job, which survives the give-up.
    f.bg->EndPrintJob();
    f.Queue("b1 ");
    f.Queue("b2");
    f.bg->Wake();
    ASSERT_TRUE(f.WaitFor([&] { return f.printer.Printed() == "b1 b2" && !f.bg->InJobRun(); }))
        << f.printer.Printed();
    EXPECT_EQ(f.printer.askContinueCalls, 1);
}

// Keeps every line the printer side logs, from any thread.
class RecordingLog : public ILogMsg {
public:
    // The sink is installed on construction and removed on destruction, so each case records only
    // its own fixture's lifetime.
    RecordingLog() { InstallLogSink(this); }
    ~RecordingLog() override { InstallLogSink(nullptr); }
    void Log(const char* text) override {
        // The lock is needed because lines arrive from the printing thread as well as the test
        // thread.
        std::lock_guard<std::mutex> guard(lock_);
        lines_.emplace_back(text);
    }
    void Flush() override {}
    const char* GetName() const override { return "recording"; }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

TEST(PrinterLog, TheProgramSinkIsNamelessAndQuiet) {
    CLogNothing sink;
    sink.Log("anything");
    sink.Flush();
    EXPECT_STREQ(sink.GetName(), "");
    // LogSink() returns the nameless do-nothing sink whenever no other sink is installed.
    EXPECT_STREQ(LogSink().GetName(), "") << "the do-nothing sink is in place from the start";
}

TEST(PrinterLog, OneBackgroundPrintLogsItsStepsInOrder) {
    const struct {
        const char* what;
        int status;
        // With the default continueAnswer of kPrintCancelled, these refusals end the job as
        // cancelled.
        int refusedWrites;  // the cancel question is answered No
        const char* outcome;
    } cases[] = {
        {"printed", 0, 0, "\nWriting succeeded."},
        {"no port access", 255, 0, "\nWriting failed."},
        {"cancelled", 0, 1000, "\nWriting cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLog log;
        {
            BgFixture f;
            f.printer.statuses = {c.status};
            f.printer.acceptFailures = c.refusedWrites;
            f.Queue("abc");
            f.bg->Wake();
            ASSERT_TRUE(f.WaitFor([&] { return f.bg->QueuedJobs() == 0 && !f.bg->InJobRun(); }));
        }
        // The job's bytes, "abc", appear as a line of their own between the "Printing to LPT"
        // header and the outcome.
        const std::vector<std::string> expected = {
            "Bg Printer has been created...", "Start listening...", "Blocking the printing thread.",
            "Event signaled.", "Printing to LPT...\n", "abc", c.outcome, "Blocking the printing thread.",
            "Bg Printer has been destroyed..."};
        EXPECT_EQ(log.Lines(), expected);
    }
    EXPECT_STREQ(LogSink().GetName(), "") << "the recording sink is gone again";
}

// Another program holds the port: the question is asked, and a wait that
// the answer began is over only once the port is ours (the question then
// settled, so a console that answers by itself never counts it again).
TEST(BgPrinter, AWaitForAnotherProgramIsOverOnceThePortIsOurs) {
    const struct {
        const char* what;
        bool otherProgramPrints;
        bool wait;  // the answer
        int questions;
        int waitsOver;
        const char* printed;
    } cases[] = {
        {"nobody else prints", false, true, 0, 0, "job"},
        {"waited for", true, true, 1, 1, "job"},
        {"not waited for: the job stays queued", true, false, 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "KelvaraOtherProgram" + std::to_string(::getpid());
        // A ProcessMutex under the same name as the fixture's mutexName stands for the other
        // program; holding it before the fixture starts makes the port look taken.
        auto other = std::make_unique<kelvara::platform::ProcessMutex>(name);
        if (c.otherProgramPrints) {
            ASSERT_TRUE(other->Lock());
        } else {
            // Releasing it before the fixture is built leaves the name free, so no question is
            // asked.
            other.reset();
        }
        BgFixture f(name);
        f.waitForOtherProgram = c.wait;
        f.Queue("job");
        f.bg->Wake();
        if (c.otherProgramPrints) {
            ASSERT_TRUE(f.WaitFor([&] { return f.otherProgramQuestions == 1; }));
            // Fifty more milliseconds with the lock held show that the wait is not reported over,
            // and nothing is printed, before the port is had.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(f.waitsOver, 0) << "over before the port was had";
            EXPECT_EQ(f.printer.Printed(), "");
            other.reset();  // the other program ends its print
        }
        // When the answer is not to wait, the job stays queued, so one job remains.
        ASSERT_TRUE(f.WaitFor([&] { return f.bg->QueuedJobs() == (c.wait ? 0u : 1u) && !f.bg->InJobRun(); }));
        EXPECT_EQ(f.otherProgramQuestions, c.questions);
        EXPECT_EQ(f.waitsOver, c.waitsOver);
        EXPECT_EQ(f.printer.Printed(), c.printed);
        EXPECT_EQ(f.bg->QueuedJobs(), c.wait ? 0u : 1u);
    }
}

TEST(BgPrinter, DestructorStopsAThreadWaitingForABusyPrinter) {
    auto f = std::make_unique<BgFixture>();
    f->printer.statuses = {1};
    f->Queue("never");
    f->bg->Wake();
    // This waits until the thread is inside its run, so the destructor meets a thread stuck in the
    // busy wait.
    ASSERT_TRUE(f->WaitFor([&] { return f->bg->InJobRun(); }));
    f.reset();  // joins: the run ends at its next status read
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two processes print 60 bytes each, slowly, to one file: the lock keeps
// each run whole, and the second one is asked whether to wait.
TEST(BgPrinter, TwoProcessesDoNotInterleave) {
    // mkstemp both makes the file and fills in its name; the descriptor is closed because the
    // children reopen the path in append mode.
    char pattern[] = "/tmp/kelvara-print-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = pattern;
    const std::string mutexName = "KelvaraTwoProcesses" + std::to_string(::getpid());
    std::vector<pid_t> children;
    for (char letter : {'A', 'B'}) {
        // Each child runs its own CBgPrinter under the shared mutexName, so the process lock
        // decides which one writes first.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::atomic<int> asked{0};
            BgPrinterHooks hooks;
            // Bytes go out one at a time, each flushed and followed by a 2 ms sleep, so a 60-byte
            // run lasts at least 120 ms; unlocked runs would interleave in the file.
            hooks.writeParallelPort = [&](const std::uint8_t* bytes, int length) {
                std::ofstream out(path, std::ios::binary | std::ios::app);
                for (int i = 0; i < length; ++i) {
                    out.put(static_cast<char>(bytes[i]));
                    out.flush();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return 0;
            };
            hooks.askWaitForOtherProgram = [&] {
                ++asked;
                return true;
            };
            hooks.mutexName = mutexName;
            {
                CBgPrinter bg(hooks);
                bg.Start();
                const std::string job(60, letter);
                bg.Enqueue(reinterpret_cast<const std::uint8_t*>(job.data()), 60);
                bg.Wake();
                // The child polls up to 1000 times, 5 ms apart, until the queue is empty and no
                // run is in progress.
                for (int i = 0; i < 1000 && (bg.QueuedJobs() > 0 || bg.InJobRun()); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // Held a little longer, so the other process meets the name.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ::_exit(0);
        }
        children.push_back(child);
        // A 20 ms gap makes the first child likely to take the lock first, though the check
        // accepts either order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // Each child leaves through _exit(0), so any other exit, or a signal, fails the test.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string printed = ReadFile(path);
    ::unlink(path.c_str());
    const std::string a(60, 'A'), b(60, 'B');
    // Either order passes; what is checked is that each 60-byte run stays whole.
    EXPECT_TRUE(printed == a + b || printed == b + a) << printed;
}

}  // namespace
}  // namespace Tessaro
