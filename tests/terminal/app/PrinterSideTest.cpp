// The printer side: direct printing of the engine's printer output, every
// run ending whatever the printer does; background runs and "LPT1", closed
// after every run unless a host print job keeps it open until the job ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "terminal/app/PaperEndDialog.h"
#include "terminal/app/PrinterSide.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/OutputRouter.h"
#include "terminal/engine/core/StatusLine.h"
#include "tests/support/EngineStandIns.h"
#include "tests/terminal/engine/EngineFakes.h"

namespace kelvara::app {
namespace {

// ---------------------------------------------------------------------------
// Direct printing: the engine hands its printer output over, the printer
// side writes it on "LPT1" at once and asks the operator as the printer
// needs; a job it has to stop goes back to the engine, which cancels
// printing.

struct DirectCase {
    const char* what;
    bool bytePolling;
    std::deque<int> statuses;
    int statusWhenEmpty;
    std::deque<int> answers;  // the paper-end prompt's, in turn; cancel once they run out
    std::deque<int> writeLimits;
    int boxAnswer;
    std::string printed;
    bool cancelled;
    int prompts;
    int boxes;
    int printQuits = 0;  // the quit answer ends the program through the print-quit
};

const DirectCase kDirectCases[] = {
    {"byte mode, printer ready", true, {}, 0, {}, {}, platform::kIdYes, "abc", false, 0, 0},
    {"byte mode, no port access cancels", true, {}, 255, {}, {}, platform::kIdYes, "", true, 0, 0},
    {"byte mode, paper out then continue", true, {3, 3}, 0, {4, 4}, {}, platform::kIdYes, "abc", false, 2, 0},
    {"byte mode, paper out and cancel", true, {0, 3}, 0, {3}, {}, platform::kIdYes, "a", true, 1, 0},
    {"byte mode, paper out and quit", true, {3}, 0, {9}, {}, platform::kIdYes, "", true, 1, 0, 1},
    {"byte mode, paper out with no dialog cancels", true, {3}, 0, {5}, {}, platform::kIdYes, "", true, 1, 0},
    {"byte mode, busy for a while then ready", true, std::deque<int>(50, 1), 0, {}, {}, platform::kIdYes, "abc",
     false, 0, 0},
    {"byte mode, busy for ever is put to the prompt", true, {}, 1, {3}, {}, platform::kIdYes, "", true, 1, 0},
    {"byte mode, busy for ever, continue then ready", true, std::deque<int>(kBusyPrinterPolls + 1, 1), 0, {4}, {},
     platform::kIdYes, "abc", false, 1, 0},
    {"block mode, all at once", false, {}, 0, {}, {}, platform::kIdYes, "abc", false, 0, 0},
    {"block mode, a byte at a time", false, {}, 0, {}, {1, 1, 1}, platform::kIdYes, "abc", false, 0, 0},
    {"block mode, printer takes nothing, user stops", false, {}, 0, {}, std::deque<int>(11, 0), platform::kIdNo, "",
     true, 0, 1},
    {"block mode, printer takes nothing, user goes on", false, {}, 0, {}, std::deque<int>(11, 0), platform::kIdYes,
     "abc", false, 0, 1},
};

TEST(PrinterSideDirect, EveryPrintRunEnds) {
    platform::ManualClock clock;
    platform::SetClock(&clock);
    for (const DirectCase& c : kDirectCases) {
        SCOPED_TRACE(c.what);
        platform::RecordingMessageSink sink(c.boxAnswer);
        platform::ScopedMessageSink scoped(&sink);
        engine::testing::EngineFixture f;
        f.store.stored = engine::testing::SerialRecord();
        f.store.stored.FlagSpecial = c.bytePolling ? 1 : 0;
        PrinterSide side(*f.engine, f.devices);
        std::deque<int> answers = c.answers;
        int prompts = 0;
        int printQuits = 0;
        PrinterSideHooks hooks;
        hooks.postPrintQuit = [&printQuits] { ++printQuits; };
        hooks.waitPaperEnd = [&answers, &prompts] {
            ++prompts;
            if (answers.empty()) return static_cast<int>(kPaperEndCancel);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        side.SetHooks(hooks);
        f.engine->host.printer = &side;
        engine::StartEngine(*f.engine);
        side.RegisterPrinterEvents();
        ASSERT_FALSE(side.Background());
        f.devices.lptStatuses = c.statuses;
        f.devices.lptStatusWhenEmpty = c.statusWhenEmpty;
        f.devices.lptWriteLimits = c.writeLimits;

        const std::uint8_t bytes[] = {'a', 'b', 'c'};
        engine::AppendAuxOutput(*f.engine, bytes, 3);
        engine::FlushAuxOutput(*f.engine);

        EXPECT_EQ(f.devices.lptOutput, c.printed);
        EXPECT_EQ(f.engine->status.PrintCancelled, c.cancelled ? 1 : 0);
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(printQuits, c.printQuits);
        ASSERT_EQ(static_cast<int>(sink.Boxes().size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(sink.Boxes()[0].text, "打印是否继续?");
        }
        EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 0);
        EXPECT_GE(f.devices.Count('L', engine::UNIT_OPEN), 1);
        EXPECT_EQ(f.devices.Count('L', engine::UNIT_CLOSE), 1);
        int printerTraces = 0;
        for (const auto& run : f.trace.runs) printerTraces += run.first == "TOLPT" && run.second == "abc";
        EXPECT_EQ(printerTraces, 1) << "the job goes to the trace once, as it was handed over";
        if (c.cancelled) {
            EXPECT_EQ(f.screen.panes[engine::kPanePrint], "正常打印");
        }
    }
    platform::SetClock(nullptr);
}

// "打印是否继续?" runs the event loop while it shows, and a host hand-over
// already on its way runs inside it: more printer bytes, a full block that
// is flushed and printed at once, before the operator answers.
class HostBytesDuringTheQuestion final : public platform::IMessageSink {
public:
    explicit HostBytesDuringTheQuestion(std::function<void()> handOver) : handOver_(std::move(handOver)) {}
    int Show(std::string_view, std::string_view, unsigned, void*) override {
        ++boxes;
        if (handOver_) std::exchange(handOver_, nullptr)();
        return platform::kIdYes;
    }
    int boxes = 0;

private:
    std::function<void()> handOver_;
};

TEST(PrinterSideDirect, HostBytesWhileTheOperatorIsAskedArePrintedOnce) {
    platform::ManualClock clock;
    platform::SetClock(&clock);
    engine::testing::EngineFixture f;
    f.store.stored = engine::testing::SerialRecord();
    PrinterSide side(*f.engine, f.devices);
    f.engine->host.printer = &side;
    engine::StartEngine(*f.engine);
    side.RegisterPrinterEvents();
    const std::string controllerMode = "\x1b[5i";
    engine::ProcessHostBytes(*f.engine, reinterpret_cast<const std::uint8_t*>(controllerMode.data()),
                             static_cast<int>(controllerMode.size()));
    ASSERT_EQ(f.engine->status.PrintMode, 2);

    // A full block and some: one flush inside the question, the rest waits.
    const std::string block(engine::kAuxOutputFlushThreshold + 488, 'x');
    HostBytesDuringTheQuestion sink([&] {
        engine::ProcessHostBytes(*f.engine, reinterpret_cast<const std::uint8_t*>(block.data()),
                                 static_cast<int>(block.size()));
    });
    platform::ScopedMessageSink scoped(&sink);
    f.devices.lptWriteLimits = std::deque<int>(11, 0);  // the printer takes nothing until the question

    const std::uint8_t job[] = {'a', 'b', 'c'};
    engine::AppendAuxOutput(*f.engine, job, 3);
    engine::FlushAuxOutput(*f.engine);
    engine::FlushAuxOutput(*f.engine);  // what came during the question and still waits

    EXPECT_EQ(sink.boxes, 1);
    EXPECT_EQ(f.engine->status.PrintCancelled, 0);
    const std::string& printed = f.devices.lptOutput;
    EXPECT_EQ(printed.size(), block.size() + 3) << "every byte once";
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 'x'), static_cast<long>(block.size()));
    EXPECT_NE(printed.find("abc"), std::string::npos);
    EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 0);
    platform::SetClock(nullptr);
}

bool RunFinished(PrinterSide& side) {
    for (int i = 0; i < 500; ++i) {
        if (side.BgPrinter().QueuedJobs() == 0 && !side.InJobRun()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PrinterSideLpt, AHostPrintJobKeepsThePortOpenAcrossRuns) {
    const struct {
        const char* what;
        bool keptOpen;
        int closesAfterTwoRuns;
    } cases[] = {
        {"no host print job: closed after each run", false, 2},
        {"inside a host print job: stays open", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Engine engine;
        kelvara::testing::StandInDeviceUnits units;
        engine.host.devices = &units;
        engine::Params(engine).BackgroundPrint = 1;
        PrinterSide side(engine, units);
        side.RegisterPrinterEvents();
        ASSERT_TRUE(side.Background());
        engine::SetLptKeptOpen(c.keptOpen);
        for (std::string job : {"one ", "two"}) {
            EXPECT_EQ(side.PrintOutput(reinterpret_cast<std::uint8_t*>(job.data()), static_cast<int>(job.size())),
                      engine::kPrintDone)
                << "queued: the printer thread's failures are its own";
            ASSERT_TRUE(RunFinished(side));
        }
        EXPECT_EQ(units.lptOutput, "one two");
        EXPECT_EQ(units.Count('L', engine::UNIT_CLOSE), c.closesAfterTwoRuns);

        // Asked again: refused while kept; once the job's end cleared the
        // flag, the port closes.
        EXPECT_EQ(side.CloseLptUnlessKept(), !c.keptOpen);
        const int closes = units.Count('L', engine::UNIT_CLOSE);
        engine::SetLptKeptOpen(false);
        EXPECT_TRUE(side.CloseLptUnlessKept());
        EXPECT_EQ(units.Count('L', engine::UNIT_CLOSE), closes + 1);
    }
}

}  // namespace
}  // namespace kelvara::app
