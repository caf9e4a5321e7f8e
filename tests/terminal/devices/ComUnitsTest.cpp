// The COM units: the port-block mapping and reads that fail through a
// recording device, and the receive road, the write retries and a far end
// that goes away against a socat pty pair.
#include "terminal/devices/ComUnits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "support/RecordingSerialDevice.h"
#include "support/SocatPty.h"
#include "support/ThreadBridge.h"

namespace kelvara::devices {
namespace {

using namespace std::chrono_literals;
using engine::UNIT_CLOSE;
using engine::UNIT_GATE;
using engine::UNIT_INIT;
using engine::UNIT_OPEN;
using engine::UNIT_SETUP;
using platform::kLineDisable;
using platform::kLineHandshake;
using testing::PtyEnd;
using testing::RecordingSerialDevice;
using testing::ScopedUiBridge;
using testing::SerialDeviceLog;
using testing::SocatPty;
using testing::ThreadBridge;

// The hooks of a test: the view's serial handler, the live record and the
// line-lost hook.
ComUnitHooks Hooks(std::function<int(std::uint32_t, int)> view, const SessionParams* record,
                   std::function<void(int)> lineLost = {}) {
    // The record getter always returns the same `record` pointer, so a test's changes to that
    // record are seen live.
    return {std::move(view), [record]() -> const SessionParams* { return record; }, std::move(lineLost)};
}

class ScopedClock {
public:
    explicit ScopedClock(platform::IClock* clock) { platform::SetClock(clock); }
    // Clears the injected clock when the scope ends.
    ~ScopedClock() { platform::SetClock(nullptr); }
};

ComPortBlock Block(int speed, int dataBit, int stopBit, int checkMode, int protocol) {
    // Each field is narrowed to one byte, so out-of-range codes such as 255 can still be built.
    ComPortBlock block{};
    block.ComSpeed = static_cast<std::uint8_t>(speed);
    block.DataBit = static_cast<std::uint8_t>(dataBit);
    block.StopBit = static_cast<std::uint8_t>(stopBit);
    block.CheckMode = static_cast<std::uint8_t>(checkMode);
    block.ComProtocol = static_cast<std::uint8_t>(protocol);
    return block;
}

class ComUnitsRecordingTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the log comes before the units whose
    // device factory shares it, so the test can read what the device recorded. UNIT_INIT runs
    // before any unit is opened.
    ComUnitsRecordingTest() : units_(RecordingSerialDevice::Factory(log_)), sinkScope_(&boxes_) {
        platform::SetClock(&clock_);
        units_.SetHooks(Hooks(nullptr, &record_));
        units_.ComUnitCommand(0, UNIT_INIT, nullptr);
    }
    ~ComUnitsRecordingTest() override {
        // The units are closed while the manual clock is still installed.
        units_.CloseAll();
        platform::SetClock(nullptr);
    }

    std::shared_ptr<SerialDeviceLog> log_ = std::make_shared<SerialDeviceLog>();
    SessionParams record_{};
    platform::ManualClock clock_;
    ComUnits units_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
};

struct MappingCase {
    const char* what;
    ComPortBlock block;
    std::uint32_t baud;
    std::uint8_t byteSize, parity, stopBits;
    bool parityCheck;
    bool ctsOut, xonOut, xonIn;
    std::uint8_t dtr;
};

TEST_F(ComUnitsRecordingTest, PortBlockMapsToLineSettings) {
    const MappingCase cases[] = {
        {"defaults: 9600 8N1, no flow control", Block(0, 0, 0, 0, 0), 9600, 8, 0, 0, false, false, false, false, kLineDisable},
        {"speed code 1 is 1200", Block(1, 0, 0, 0, 0), 1200, 8, 0, 0, false, false, false, false, kLineDisable},
        {"speed code 7 is 115200", Block(7, 0, 0, 0, 0), 115200, 8, 0, 0, false, false, false, false, kLineDisable},
        {"DataBit 1 gives 7 data bits", Block(2, 1, 0, 0, 0), 2400, 7, 0, 0, false, false, false, false, kLineDisable},
        {"StopBit 1 gives two stop bits", Block(3, 0, 1, 0, 0), 4800, 8, 0, 2, false, false, false, false, kLineDisable},
        {"CheckMode 2: even parity, checked", Block(4, 1, 0, 2, 0), 19200, 7, 2, 0, true, false, false, false, kLineDisable},
        {"CheckMode 1: odd parity, checked", Block(5, 0, 0, 1, 0), 38400, 8, 1, 0, true, false, false, false, kLineDisable},
        {"ComProtocol 1: XOFF on input only, DTR/RTS handshake", Block(6, 0, 0, 0, 1), 57600, 8, 0, 0, false, false, false, true, kLineHandshake},
        {"ComProtocol 2: hardware flow control", Block(0, 0, 0, 0, 2), 9600, 8, 0, 0, false, true, false, false, kLineHandshake},
    };
    for (const MappingCase& c : cases) {
        ComPortBlock block = c.block;
        // Unit 1 opens port "com2:", and reopening it only applies the new block.
        EXPECT_EQ(units_.ComUnitCommand(1, UNIT_OPEN, &block), 1) << c.what;
        const platform::SerialLineState state = log_->LastState();
        EXPECT_EQ(state.baudRate, c.baud) << c.what;
        EXPECT_EQ(state.byteSize, c.byteSize) << c.what;
        EXPECT_EQ(state.parity, c.parity) << c.what;
        EXPECT_EQ(state.stopBits, c.stopBits) << c.what;
        EXPECT_EQ(state.parityCheck, c.parityCheck) << c.what;
        EXPECT_EQ(state.outxCtsFlow, c.ctsOut) << c.what;
        EXPECT_EQ(state.outX, c.xonOut) << c.what;
        EXPECT_EQ(state.inX, c.xonIn) << c.what;
        EXPECT_EQ(state.dtrControl, c.dtr) << c.what;
        // RTS follows the same control value as DTR in every case.
        EXPECT_EQ(state.rtsControl, c.dtr) << c.what;
    }
    // The port was opened once; later opens only applied the settings.
    EXPECT_EQ(log_->opened, std::vector<std::string>{"com2:"});
}

TEST_F(ComUnitsRecordingTest, OutOfRangeBlockBytesAreRefused) {
    // Speed codes run from 0 to 7 in the table above, CheckMode from 0 to 2 and ComProtocol from 0
    // to 2; each block here breaks one of these ranges.
    const ComPortBlock bad[] = {Block(8, 0, 0, 0, 0), Block(255, 0, 0, 0, 0), Block(0, 0, 0, 3, 0), Block(0, 0, 0, 0, 3)};
    for (ComPortBlock block : bad) {
        const std::size_t before = log_->states.size();
        EXPECT_EQ(units_.ComUnitCommand(2, UNIT_OPEN, &block), 0);
        EXPECT_EQ(units_.ComUnitCommand(2, UNIT_SETUP, &block), 0);
        // Nothing but the opening defaults reached the line.
        EXPECT_LE(log_->states.size() - before, 2u);
        const ComPortBlock good = Block(0, 0, 0, 0, 0);
        // After a refusal a valid block is still taken, so a bad block leaves the unit usable.
        EXPECT_EQ(units_.ComUnitCommand(2, UNIT_SETUP, const_cast<ComPortBlock*>(&good)), 1);
    }
}

TEST_F(ComUnitsRecordingTest, AuxUnitsWaitForReadsAndTheHostLineDoesNot) {
    ComPortBlock block = Block(0, 0, 0, 0, 0);
    ASSERT_EQ(units_.ComUnitCommand(0, UNIT_OPEN, &block), 1);
    // Unit 0, the host line, gets a read interval of the largest value, while aux unit 3 below
    // waits up to kAuxReadWaitMs.
    EXPECT_EQ(log_->timeouts.readInterval, platform::kMaxDword);  // the host line reads what is queued
    ASSERT_EQ(units_.ComUnitCommand(3, UNIT_OPEN, &block), 1);
    EXPECT_EQ(log_->timeouts.readInterval, 0u);
    EXPECT_EQ(log_->timeouts.readTotalConstant, kAuxReadWaitMs);
    EXPECT_EQ(log_->timeouts.writeTotalMultiplier, 10u);
    EXPECT_EQ(log_->timeouts.writeTotalConstant, 10u);
}

TEST_F(ComUnitsRecordingTest, UnitNumbersWrapAndNegativeOnesDoNothing) {
    ComPortBlock block = Block(0, 0, 0, 0, 0);
    // Unit 7 lands on unit 1, as the port name and ComUnitIsOpen(1) show.
    ASSERT_EQ(units_.ComUnitCommand(7, UNIT_OPEN, &block), 1);
    EXPECT_EQ(log_->opened, std::vector<std::string>{"com2:"});
    EXPECT_EQ(units_.ComUnitIsOpen(1), 1);
    // A negative unit opens nothing.
    EXPECT_EQ(units_.ComUnitCommand(-1, UNIT_OPEN, &block), 0);
    EXPECT_EQ(units_.ComUnitWrite(1, reinterpret_cast<const std::uint8_t*>("ab"), 2), 2);
    EXPECT_EQ(log_->written, "ab");
}

TEST_F(ComUnitsRecordingTest, APortThatCannotOpenShowsWhyAndFailsWritesAtOnce) {
    log_->failOpen = true;
    ComPortBlock block = Block(0, 0, 0, 0, 0);
    EXPECT_EQ(units_.ComUnitCommand(0, UNIT_OPEN, &block), 0);
    ASSERT_FALSE(boxes_.Boxes().empty());
    // The box carries the device's own open error text.
    EXPECT_EQ(boxes_.Boxes()[0].text, "CSerial::Open - Unable to open port\n");
    EXPECT_EQ(units_.ComUnitIsOpen(0), 0);
    const std::uint64_t before = clock_.monotonicMs;
    EXPECT_EQ(units_.ComUnitWrite(0, reinterpret_cast<const std::uint8_t*>("x"), 1), 0);
    // A port that never opened fails the write without any retry pause on the clock.
    EXPECT_EQ(clock_.monotonicMs, before);  // no retry pauses
    std::uint8_t byte = 0;
    EXPECT_EQ(units_.ComUnitRead(0, &byte, 1), 0);
}

// The recording device behind units that hand over to a view, with the
// test's thread as the UI thread.
class ComUnitsHandOverTest : public ComUnitsRecordingTest {
protected:
    ComUnitsHandOverTest() : bridgeScope_(&bridge_) {
        units_.SetHooks(Hooks(
            [this](std::uint32_t, int unit) {
                std::uint8_t piece[1024];
                units_.ComUnitRead(unit, piece, sizeof piece);
                ++viewCalls_;
                return 1;
            },
            &record_, [this](int unit) { lost_.push_back(unit); }));
    }
    // The listeners end before the bridge they hand over through.
    ~ComUnitsHandOverTest() override {
        bridge_.Close();
        units_.CloseAll();
    }

    ThreadBridge bridge_;
    ScopedUiBridge bridgeScope_;
    int viewCalls_ = 0;
    std::vector<int> lost_;
};

struct ReadFailureCase {
    const char* what;
    std::int32_t readAnswer;
    bool endsTheLine;
};

// A device whose line says "data" and whose reads then fail would be read
// again for ever.
TEST_F(ComUnitsHandOverTest, AReadThatFindsTheLineFailedEndsIt) {
    // The first two read answers are failures that end the line. kSerialOk with nothing read
    // leaves the line open.
    const ReadFailureCase cases[] = {
        {"the device fails the read", platform::kErrorGenFailure, true},
        {"the line went under the read", platform::kErrorDeviceNotConnected, true},
        {"the read found nothing", kSerialOk, false},
    };
    ComPortBlock block = Block(0, 0, 0, 0, 0);
    for (const ReadFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        viewCalls_ = 0;
        lost_.clear();
        // Unit 1 is reopened each round because a failing read closed it in the round before.
        ASSERT_EQ(units_.ComUnitCommand(1, UNIT_OPEN, &block), 1);
        log_->readAnswer = c.readAnswer;
        // The device reports one event, so the listener hands over exactly once.
        log_->eventsToReport = 1;
        ASSERT_TRUE(bridge_.PumpUntil([&] { return viewCalls_ == 1; }));
        // A further 50 ms shows that no second hand-over followed.
        bridge_.PumpFor(50ms);
        EXPECT_EQ(viewCalls_, 1);
        EXPECT_EQ(lost_, c.endsTheLine ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(units_.ComUnitIsOpen(1), c.endsTheLine ? 0 : 1);
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// Against a pty pair, with the test's thread as the UI thread.
class ComUnitsPtyTest : public ::testing::Test {
protected:
    ComUnitsPtyTest()
        : socat_(std::in_place, SocatPty::PairArguments(), 2), bridgeScope_(&bridge_), sinkScope_(&boxes_) {
        if (socat_->Ready()) {
            // Points the port that unit 2 opens at socat's first pty; the second pty is the far
            // end the test writes to and reads from.
            setenv("KELVARA_COM3", socat_->Name(0).c_str(), 1);
            far_ = std::make_unique<PtyEnd>(socat_->Name(1));
        }
        units_.SetHooks(Hooks([this](std::uint32_t wParam, int unit) { return View(wParam, unit); }, &record_,
                              [this](int unit) { lost_.push_back(unit); }));
        units_.ComUnitCommand(0, UNIT_INIT, nullptr);
    }
    ~ComUnitsPtyTest() override {
        bridge_.Close();
        units_.CloseAll();
        unsetenv("KELVARA_COM3");
    }
    void SetUp() override {
        // The check is made in SetUp because a constructor cannot ASSERT; a socat that did not
        // start stops the test here.
        ASSERT_TRUE(socat_->Ready()) << "socat did not start";
        ComPortBlock block = Block(7, 0, 0, 0, 0);
        record_.UserVersion = 11;  // the aux unit reads what is queued, like the host line
        ASSERT_EQ(units_.ComUnitCommand(2, UNIT_OPEN, &block), 1);
    }

    // The view's serial handler: reads a piece of up to 1024 bytes.
    int View(std::uint32_t wParam, int unit) {
        EXPECT_EQ(unit, 2);
        ++viewCalls_;
        // Events without the received flag are only acknowledged.
        if (!(wParam & platform::kEventReceived)) return 1;
        std::uint8_t piece[1024];
        const int read = units_.ComUnitRead(unit, piece, sizeof piece);
        if (read > 0) pieces_.emplace_back(reinterpret_cast<char*>(piece), static_cast<std::size_t>(read));
        // A full 1024-byte piece returns 0, asking to be called again because more may be queued;
        // a shorter one returns 1.
        return read == 1024 ? 0 : 1;
    }
    std::string Received() const {
        std::string all;
        for (const std::string& piece : pieces_) all += piece;
        return all;
    }

    std::optional<SocatPty> socat_;
    std::unique_ptr<PtyEnd> far_;
    ThreadBridge bridge_;
    ScopedUiBridge bridgeScope_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
    SessionParams record_{};
    ComUnits units_;
    std::vector<std::string> pieces_;
    int viewCalls_ = 0;
    std::vector<int> lost_;  // units the line-lost hook was told of
};

TEST_F(ComUnitsPtyTest, ABurstArrivesInOrderInPiecesOfAtMost1024) {
    std::string burst;
    // 3000 bytes cycling A to Z need at least three pieces, and the cycling letters show the order
    // they arrived in.
    for (int i = 0; i < 3000; ++i) burst.push_back(static_cast<char>('A' + i % 26));
    ASSERT_TRUE(far_->Write(burst));
    EXPECT_TRUE(bridge_.PumpUntil([&] { return Received().size() >= burst.size(); }));
    EXPECT_EQ(Received(), burst);
    for (const std::string& piece : pieces_) EXPECT_LE(piece.size(), 1024u);
}

TEST_F(ComUnitsPtyTest, AClosedGateHoldsDataBack) {
    std::int32_t closed = 0;
    // A gate value of 0 closes the gate, and 1 opens it again below.
    ASSERT_EQ(units_.ComUnitCommand(2, UNIT_GATE, &closed), 1);
    ASSERT_TRUE(far_->Write("held"));
    // 200 ms gives held data time to arrive if the gate had let it through.
    bridge_.PumpFor(200ms);
    EXPECT_TRUE(pieces_.empty());
    std::int32_t open = 1;
    units_.ComUnitCommand(2, UNIT_GATE, &open);
    EXPECT_TRUE(bridge_.PumpUntil([&] { return Received() == "held"; }));
}

TEST_F(ComUnitsPtyTest, WritesReachTheFarEnd) {
    const std::string text = "hello over the line";
    EXPECT_EQ(units_.ComUnitWrite(2, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size())),
              static_cast<int>(text.size()));
    EXPECT_EQ(far_->Read(text.size()), text);
}

TEST_F(ComUnitsPtyTest, ClosingFromInsideItsOwnHandOverDoesNotHang) {
    units_.SetHooks(Hooks(
        [this](std::uint32_t, int unit) {
            // The hand-over closes its own unit from inside the call the unit's listener made.
            units_.ComUnitCommand(unit, UNIT_CLOSE, nullptr);
            pieces_.push_back("closed");
            return 1;
        },
        &record_));
    ASSERT_TRUE(far_->Write("x"));
    EXPECT_TRUE(bridge_.PumpUntil([&] { return !pieces_.empty(); }));
    EXPECT_EQ(units_.ComUnitIsOpen(2), 0);
    // Opens again with a listener of its own.
    ComPortBlock block = Block(0, 0, 0, 0, 0);
    // A new open after that close succeeds.
    EXPECT_EQ(units_.ComUnitCommand(2, UNIT_OPEN, &block), 1);
}

TEST_F(ComUnitsPtyTest, ClosingAUnitWhoseHandOverWaitsForTheUiThreadDoesNotHang) {
    SocatPty second(SocatPty::PairArguments(), 2);
    ASSERT_TRUE(second.Ready());
    // Unit 3 opens the port named by KELVARA_COM4, the second pair's first pty.
    setenv("KELVARA_COM4", second.Name(0).c_str(), 1);
    PtyEnd secondFar(second.Name(1));
    ComPortBlock block = Block(7, 0, 0, 0, 0);
    ASSERT_EQ(units_.ComUnitCommand(3, UNIT_OPEN, &block), 1);
    // Unit 2's hand-over, on the UI thread, waits until unit 3's listener has
    // queued its own hand-over, then closes unit 3 (as a host sequence on the
    // host line closes an aux port whose device is talking).
    bool closed = false;
    units_.SetHooks(Hooks(
        [&](std::uint32_t, int unit) {
            if (unit == 2 && !closed) {
                secondFar.Write("pin");
                // Blocks the UI thread until unit 3's listener has queued a hand-over, so the
                // close below has to stop a listener that is itself waiting on the UI thread.
                bridge_.WaitForQueued(2s);
                units_.ComUnitCommand(3, UNIT_CLOSE, nullptr);
                closed = true;
            }
            std::uint8_t piece[64];
            units_.ComUnitRead(unit, piece, sizeof piece);
            return 1;
        },
        &record_));
    ASSERT_TRUE(far_->Write("x"));
    // The pump returning at all shows that the close did not hang.
    EXPECT_TRUE(bridge_.PumpUntil([&] { return closed; }));
    EXPECT_EQ(units_.ComUnitIsOpen(3), 0);
    // The stopped listener's queued hand-over runs and does nothing.
    bridge_.PumpFor(100ms);
    unsetenv("KELVARA_COM4");
}

TEST_F(ComUnitsPtyTest, AGoneWindowEndsTheRepeatedHandOver) {
    // A view that always asks for more would be called for ever.
    int calls = 0;
    units_.SetHooks(Hooks(
        [&calls](std::uint32_t, int) {
            ++calls;
            return 0;
        },
        &record_));
    ASSERT_TRUE(far_->Write("x"));
    EXPECT_TRUE(bridge_.PumpUntil([&] { return calls >= 3; }));
    // Closing the bridge ends the hand-overs, after which the listener can leave.
    bridge_.Close();
    // The listener leaves; closing joins it without waiting for ever.
    units_.ComUnitCommand(2, UNIT_CLOSE, nullptr);
    EXPECT_EQ(units_.ComUnitIsOpen(2), 0);
}

// socat ends: the unit's pty hangs up, reports "readable" and reads 0.
TEST_F(ComUnitsPtyTest, AFarEndThatGoesAwayClosesTheUnitAndTellsTheHookOnce) {
    // The far end is dropped first, then socat is ended, which hangs up the unit's pty.
    far_.reset();
    socat_.reset();
    EXPECT_TRUE(bridge_.PumpUntil([&] { return !lost_.empty(); }));
    bridge_.PumpFor(200ms);  // a listener that went on would hand over more
    EXPECT_EQ(lost_, std::vector<int>{2});
    // A hang-up that reads 0 bytes is not handed to the view.
    EXPECT_EQ(viewCalls_, 0) << "a gone line is no data";
    EXPECT_EQ(units_.ComUnitIsOpen(2), 0);
    EXPECT_TRUE(boxes_.Boxes().empty());
    // After the loss the unit is closed, so writes fail.
    EXPECT_EQ(units_.ComUnitWrite(2, reinterpret_cast<const std::uint8_t*>("x"), 1), 0);
}

// The pauses between writes that move nothing are the injected clock's: the
// program waits 500 ms each, a test nothing.
TEST_F(ComUnitsPtyTest, AWriteThatFlowControlHoldsPausesNineTimesThenGivesUp) {
    platform::ManualClock clock;
    ScopedClock scopedClock(&clock);
    // Software handshaking makes the XOFF below stop writes.
    ASSERT_EQ(units_.Unit(2)->SetupHandshaking(CSerial::EHandshakeSoftware), kSerialOk);
    ASSERT_TRUE(far_->Write("\x13"));  // XOFF
    // Gives the XOFF time to reach the unit before writing.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(units_.ComUnitWrite(2, reinterpret_cast<const std::uint8_t*>("held"), 4), 0);
    // kComWriteAttempts - 1 pauses of kComWriteRetryMs each: with the nine pauses of 500 ms named
    // in the test, 4500 ms pass on the manual clock.
    EXPECT_EQ(clock.monotonicMs.load(), (kComWriteAttempts - 1) * std::uint64_t{kComWriteRetryMs});
    // Nothing of the held write reached the far end.
    EXPECT_EQ(far_->Read(4, 200ms), "");

    ASSERT_TRUE(far_->Write("\x11"));  // XON
    std::this_thread::sleep_for(100ms);
    const std::uint64_t before = clock.monotonicMs;
    EXPECT_EQ(units_.ComUnitWrite(2, reinterpret_cast<const std::uint8_t*>("free"), 4), 4);
    // A write that goes through makes no pause at all.
    EXPECT_EQ(clock.monotonicMs.load(), before);
    EXPECT_EQ(far_->Read(4), "free");
}

}  // namespace
}  // namespace kelvara::devices
