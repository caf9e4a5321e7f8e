// The printer side's background runs and "LPT1": closed after every run,
// unless a host print job keeps it open until the job ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "terminal/app/PrinterSide.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineSession.h"
#include "terminal/engine/HostRoad.h"
#include "tests/support/EngineStandIns.h"

namespace kelvara::app {
namespace {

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
            int length = static_cast<int>(job.size());
            side.NotifyHandlers(reinterpret_cast<std::uint8_t*>(job.data()), &length);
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
