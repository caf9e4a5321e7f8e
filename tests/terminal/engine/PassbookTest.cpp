// Passbook printers on an aux port: the command filter, the glyph lines and
// the screen print with its status poll.
#include <gtest/gtest.h>

#include <string>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "terminal/engine/road/AuxState.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/Passbook.h"
#include "terminal/engine/road/PrinterCommands.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {
namespace {

// The aux port the passbook printer sits on; status polls and printer output are read from this
// port's writes and input.
constexpr int kPort = 2;

class PassbookFixture : public ::testing::Test {
protected:
    // The fixture installs the manual clock and puts a type 5 printer on kPort before the engine
    // starts. It then clears the port writes made during start-up, so each test sees only its own
    // output.
    PassbookFixture() : sinkScope_(&boxes_) {
        platform::SetClock(&clock_);
        f.store.stored = testing::SerialRecord();
        f.store.stored.PrinterPort = kPort;
        f.store.stored.PrinterType = 5;  // PR50
        StartEngine(*f.engine);
        f.devices.comWrites.clear();
        f.engine->printer.passbook.glyphMode = true;
    }
    ~PassbookFixture() override { platform::SetClock(nullptr); }

    // Feeds the passbook filter one byte at a time, as the printer path does.
    void Put(const std::string& bytes) {
        for (char c : bytes) PassbookPutChar(*f.engine, static_cast<std::uint8_t>(c));
    }
    // Reads what the filter queued for the aux port and resets the count. Each call therefore
    // returns only the bytes since the previous call.
    std::string Output() {
        HostRoadState& road = f.engine->hostRoad;
        std::string out(reinterpret_cast<const char*>(road.auxOutput.data()), static_cast<std::size_t>(road.auxOutputCount));
        road.auxOutputCount = 0;
        return out;
    }
    int Polls() const {
        const std::string& sent = f.devices.comWrites.at(kPort);
        int count = 0;
        // Counts ESC j requests in everything written to the port. The search resumes one byte
        // after each match.
        for (std::size_t at = sent.find("\x1bj"); at != std::string::npos; at = sent.find("\x1bj", at + 1)) ++count;
        return count;
    }

    // boxes_ must be declared before sinkScope_. Members are built in declaration order, and
    // sinkScope_ takes boxes_'s address when it is constructed.
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
    platform::ManualClock clock_;
    testing::EngineFixture f;
};

TEST_F(PassbookFixture, CommandFilterPassesThePrintersOwnCommands) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"no parameters", "\x1b" "O", "\x1b" "O"},
        {"three parameters", "\x1bT070", "\x1bT070"},
        {"flag byte 3 brings 7 more", "\x1b" "1\x03" "abcdefg", "\x1b" "1\x03" "abcdefg"},
        {"flag byte 2 brings 4 more", "\x1b" "1\x02" "abcd" "\x1bO", "\x1b" "1\x02" "abcd" "\x1bO"},
        {"flag byte 0 ends the command", std::string("\x1b" "1\x00" "\x1bO", 5), std::string("\x1b" "1\x00" "\x1bO", 5)},
        {"ESC & keeps two", "\x1b&28", "\x1b&28"},
        {"ESC t runs to GS", "\x1btxyz\x1d", "\x1btxyz\x1d"},
        {"ESC | does not count B", "\x1b|1B234", "\x1b|1B234"},
        {"PR50 ESC k n reaches the printer as ESC l", "\x1bk2", "\x1bl"},
        {"ESC N n n is replaced by ESC l", "\x1bN99", "\x1bl"},
        {"control bytes pass", "\x07", "\x07"},
        {"CR of an empty line passes, twice at scale 2", "\x1bk2\r", "\x1bl\r\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.in);
        EXPECT_EQ(Output(), c.out);
        // "ESC k 2" sets scale 2. The scale is put back to 1 after each case so it cannot double
        // later CRs.
        f.engine->printer.passbook.scale = 1;
    }
    // ESC k is no PR40 command: ESC goes out and k is a character.
    Params(*f.engine).PrinterType = 4;
    // On a type 4 printer ESC k is not a command. ESC is sent alone and 'k' counts as a character
    // on the line.
    Put("\x1bk");
    EXPECT_EQ(Output(), "\x1b");
    EXPECT_EQ(f.engine->printer.passbook.lineCount, 1);
    // Outside glyph mode every byte goes out as it is.
    f.engine->printer.passbook.glyphMode = false;
    Put("\x1bk2 x\r");
    EXPECT_EQ(Output(), "\x1bk2 x\r");
}

TEST_F(PassbookFixture, ALineIsPrintedInTwoPassesOfGlyphColumns) {
    Params(*f.engine).PrinterType = 4;  // PR40
    // On type 4, each blank becomes 8 empty glyph columns, so two blanks give the 16 zero bytes in
    // each pass.
    Put("  \r");
    const std::string out = Output();
    // Two blanks are 16 empty columns in each pass; CR ends without LF on a PR40.
    const std::string pass = "\x1bI00\x1b" "1@" + std::string(16, '\0') + "\x1b" "2\x1b&20";
    EXPECT_EQ(out, pass + "\n" + pass + "\r\x1b&40");
    // 254 characters print without waiting for CR or LF.
    Put(std::string(254, ' '));
    EXPECT_EQ(f.engine->printer.passbook.lineCount, 0);
    EXPECT_FALSE(Output().empty() && f.printer.handed.empty());
}

TEST_F(PassbookFixture, ScreenPrintPollsUntilThePrinterAnswers) {
    // Noise comes before the answer on the port's input. The print must skip "xx" and accept ESC r
    // P after its first request.
    f.devices.comInput[kPort] = "xx\x1brP";
    f.engine->hostRoad.auxOutputCount = 0;
    PrintScreen(*f.engine, 0);
    EXPECT_EQ(Polls(), 1) << "the answer came to the first request";
    const std::string sent = f.devices.comWrites[kPort];
    EXPECT_EQ(sent.find("\x1bl\x7f"), 0u) << "the set-up string comes first";
    EXPECT_NE(sent.find("\x1bl\x1bO"), std::string::npos) << "the passbook is ejected";
}

TEST_F(PassbookFixture, APrinterThatNeverAnswersIsAskedAtMost200Times) {
    PrintScreen(*f.engine, 0);
    // With no input at all, the print gives up after exactly kPassbookStatusPolls requests. The
    // manual clock shows at least 2000 ms passed across them.
    EXPECT_EQ(Polls(), kPassbookStatusPolls);
    EXPECT_GE(clock_.monotonicMs, 200u * 10) << "the polls are spaced";
}

// More than 512 bytes of glyph rows: every block that fills up on the way
// goes to the printer's port too, none to the parallel printer.
TEST_F(PassbookFixture, AGlyphModeScreenPrintGoesWholeToThePrintersPort) {
    for (std::uint8_t type : {std::uint8_t{4}, std::uint8_t{5}}) {  // PR40, PR50
        SCOPED_TRACE(static_cast<int>(type));
        Params(*f.engine).PrinterType = type;
        Params(*f.engine).UserVersion = kProfilePassbookGlyphs;
        f.devices.comWrites.clear();
        f.printer.handed.clear();
        PrintScreen(*f.engine, 0);
        const std::string sent = f.devices.comWrites[kPort];
        int passes = 0;
        // ESC I 0 0 opens each glyph pass, so counting it counts passes.
        for (std::size_t at = sent.find("\x1bI00"); at != std::string::npos; at = sent.find("\x1bI00", at + 1)) ++passes;
        EXPECT_EQ(sent.find("\x1b|1"), 0u) << "glyph mode is asked for first";
        EXPECT_EQ(passes, 48) << "two passes of each of the 24 rows";
        EXPECT_TRUE(f.printer.handed.empty()) << f.printer.handed.size() << " blocks went to the parallel printer";
        EXPECT_EQ(f.engine->hostRoad.currentAuxPort, kNoAuxPort) << "the port is closed after the print";
    }
}

TEST_F(PassbookFixture, ScreenRowsGoOutUpToTheirLastNonBlank) {
    // Type 2 sends no set-up and no polls, so the port receives only row text.
    Params(*f.engine).PrinterType = 2;  // OKI5330: no set-up, no polls
    f.engine->printer.passbook.glyphMode = false;
    const std::string text = "AB \xb0\xa1";
    ProcessHostBytes(*f.engine, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    f.devices.comWrites.clear();
    PrintScreen(*f.engine, 0);
    // Row 1 keeps the inner blank and the GBK pair, and is cut after its last non-blank. Rows 2 to
    // 24 are empty, so each sends only CR LF.
    std::string expected = "AB \xb0\xa1\r\n";
    for (int row = 2; row <= 24; ++row) expected += "\r\n";
    EXPECT_EQ(f.devices.comWrites[kPort], expected);
}

}  // namespace
}  // namespace kelvara::engine
