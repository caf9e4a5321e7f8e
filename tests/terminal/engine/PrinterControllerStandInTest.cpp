// Host streams through printer-controller mode and ESC ^ for every
// emulation type: what follows the end of the mode or the sequence is on the
// screen again, and the host's reports are answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/TerminalHarness.h"

namespace kelvara::engine {
namespace {

using testing::RecordingPrinter;
using testing::Terminal;
using testing::TerminalSetup;

const std::string ESC = "\x1b";
const std::string CSI = ESC + "[";

// The cursor report each type answers after "AB" on row 1.
std::string CursorQuery(int type) { return type == kEmuTvi925 ? ESC + "?" : CSI + "6n"; }
std::string CursorReply(int type) { return type == kEmuTvi925 ? std::string(" \"\r") : CSI + "01;03R"; }

struct PrinterCase {
    const char* what;
    int type;
    std::string start;    // turns printer-controller mode on
    std::string printed;  // the bytes for the printer, end sequence excluded
    std::string end;
};

const std::string kAllStarts[] = {CSI + "5i", ESC + "{", ESC + "!b", ESC + "z22;1e"};

std::vector<PrinterCase> PrinterCases() {
    std::vector<PrinterCase> cases = {
        {"vt100 MC on / MC off", kEmuVt100, CSI + "5i", "X", CSI + "4i"},
        {"vt100 ends with 8-bit CSI 4 i", kEmuVt100, CSI + "5i", "X", "\x9b" "4i"},
        {"vt220 ESC { ... ESC }", kEmuVt220, ESC + "{", "X", ESC + "}"},
        {"vt220 ESC ~ O ... ESC ~ P", kEmuVt220, ESC + "~O", "X", ESC + "~P"},
        {"xenix ESC ~ b ... ESC ~ p", kEmuXenix, ESC + "~b", "X", ESC + "~p"},
        {"ESC ~ parameters before P", kEmuVt100, ESC + "~O", "X", ESC + "~1;2P"},
        {"ansi ESC ! b ... ESC ! P", kEmuAnsi, ESC + "!b", "X", ESC + "!P"},
        {"vt400 7-bit ESC z 22;1 e ... ESC a", kEmuVt400Bit7, ESC + "z22;1e", "X", ESC + "a"},
        {"vt400 8-bit CSI 5 i ... CSI 4 i", kEmuVt400Bit8, CSI + "5i", "X", CSI + "4i"},
        {"ct100 MC on / MC off", kEmuCt100, CSI + "5i", "X", CSI + "4i"},
        {"ct100 prints ESC a as a font command", kEmuCt100, CSI + "5i", "X" + ESC + "aY", CSI + "4i"},
        {"tvi925 ESC ` ... ESC a", kEmuTvi925, ESC + "`", "X", ESC + "a"},
        {"tvi925 ESC ` ... CSI 4 i", kEmuTvi925, ESC + "`", "X", CSI + "4i"},
        {"reports inside the mode are printer data", kEmuVt100, CSI + "5i", CSI + "6n" + ESC + "Z", CSI + "4i"},
        {"a broken-off end sequence is printed as it came", kEmuVt100, CSI + "5i", "X" + CSI + "3zY" + ESC + ESC + "[5i",
         CSI + "4i"},
        {"ESC ~ R is a printer command, not the end", kEmuVt220, ESC + "{", ESC + "~0;0;0;1R", ESC + "}"},
        {"an unfinished ESC ~ run longer than the hold", kEmuVt220, ESC + "{", ESC + "~" + std::string(40, '1'),
         ESC + "}"},
    };
    // Every start sequence of the types that have it ends with MC off.
    for (int type : {kEmuVt100, kEmuVt220, kEmuVt400Bit7, kEmuCt100, kEmuXenix, kEmuVt400Bit8, kEmuAnsi}) {
        for (const std::string& start : kAllStarts) cases.push_back({"every start, every ANSI-style type", type, start, "X", CSI + "4i"});
    }
    return cases;
}

TEST(PrinterControllerStandIn, TextAfterTheEndSequenceIsShownAndReportsAreAnswered) {
    for (const PrinterCase& c : PrinterCases()) {
        SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(c.type));
        TerminalSetup setup;
        setup.type = c.type;
        Terminal terminal(setup);
        RecordingPrinter printer;
        terminal.engine().host.printer = &printer;

        terminal.Feed("A" + c.start);
        EXPECT_EQ(terminal.engine().status.PrintMode, 2) << "the start sequence was not taken";
        terminal.Feed(c.printed + c.end + "B" + CursorQuery(c.type));

        EXPECT_EQ(terminal.engine().status.PrintMode, 0);
        EXPECT_EQ(terminal.Row(1), "AB");
        EXPECT_EQ(terminal.TakeReplies(), CursorReply(c.type));
        std::string handed;
        for (const std::string& run : printer.handed) handed += run;
        EXPECT_EQ(handed, c.printed);
    }
}

TEST(PrinterControllerStandIn, AutoPrintStillShowsTheText) {
    // Auto print (ESC z 22;2 e) copies to the printer without taking the
    // bytes from the screen; CSI 4 i ends it like the controller mode.
    Terminal terminal;
    terminal.Feed("A" + ESC + "z22;2eB" + CSI + "4iC");
    EXPECT_EQ(terminal.Row(1), "ABC");
    EXPECT_EQ(terminal.engine().status.PrintMode, 0);
}

struct CaretCase {
    const char* what;
    int type;
    std::string bytes;
    std::vector<std::string> rows;
};

TEST(EscCaretState, TakesOneByteAndReturnsToGround) {
    std::vector<CaretCase> cases;
    for (int type : {kEmuVt100, kEmuVt220, kEmuVt400Bit7, kEmuCt100, kEmuXenix, kEmuVt400Bit8, kEmuAnsi}) {
        cases.push_back({"ESC ^ B selects an input method", type, "A" + ESC + "^B1CDE", {"A1CDE"}});
        cases.push_back({"ESC ^ 0 selects the US keyboard", type, "A" + ESC + "^0xy", {"Axy"}});
        cases.push_back({"a control byte ends ESC ^ at once", type, "A" + ESC + "^\r\nB", {"A", "B"}});
    }
    // tvi925 has no ESC ^: like every unassigned ESC x it swallows the text
    // up to the next control byte.
    cases.push_back({"tvi925 ESC ^ is unassigned", kEmuTvi925, "A" + ESC + "^B1CDE\r\nF", {"A", "F"}});
    for (const CaretCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(c.type));
        TerminalSetup setup;
        setup.type = c.type;
        Terminal terminal(setup);
        terminal.Feed(c.bytes);
        for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(terminal.Row(static_cast<int>(i) + 1), c.rows[i]);
        terminal.Feed(CursorQuery(c.type));
        EXPECT_FALSE(terminal.TakeReplies().empty()) << "the next report was not answered";
    }
}

}  // namespace
}  // namespace kelvara::engine
