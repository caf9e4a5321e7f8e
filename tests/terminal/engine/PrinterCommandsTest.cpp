// Host streams through printer-controller mode and ESC ^ for every
// emulation type: what follows the end of the mode or the sequence is on the
// screen again, and the host's reports are answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/PrinterCommands.h"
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
    std::string reachesPrinter = "";  // what the printer gets when it is not `printed`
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
        // Terminal fonts at 16 dots: Y is drawn (blank here, no glyph files
        // are open: 10 empty columns) and its line ends with the job.
        {"ct100 takes ESC a as a font command", kEmuCt100, CSI + "5i", "X" + ESC + "aY", CSI + "4i",
         "X" + std::string("\x1b*\x27\x0a\x00", 5) + std::string(30, '\0') + "\r"},
        {"tvi925 ESC ` ... ESC a", kEmuTvi925, ESC + "`", "X", ESC + "a"},
        {"tvi925 ESC ` ... CSI 4 i", kEmuTvi925, ESC + "`", "X", CSI + "4i"},
        {"reports inside the mode are printer data", kEmuVt100, CSI + "5i", CSI + "6n" + ESC + "Z", CSI + "4i"},
        {"a broken-off end sequence is printed as it came", kEmuVt100, CSI + "5i", "X" + CSI + "3zY" + ESC + ESC + "[5i",
         CSI + "4i"},
        {"ESC ~ R is a character-size command, not the end", kEmuVt220, ESC + "{", ESC + "~0;0;0;1R", ESC + "}",
         std::string("\x1cJ\x1bIA\x1cS\x00\x02\x1cU", 11)},
        {"ESC ~ R with its digits left out", kEmuVt220, ESC + "{", ESC + "~1R", ESC + "}",
         std::string("\x1cK\x1bIA\x1cS\x00\x00\x1cU", 11)},
        {"ESC ~ R of double height and width", kEmuVt220, ESC + "{", ESC + "~0;1;1;3R", ESC + "}",
         std::string("\x1cJ\x1bID\x1cS\x00\x06\x1cU", 11)},
        {"an unfinished ESC ~ run longer than the hold", kEmuVt220, ESC + "{", ESC + "~" + std::string(40, '1'),
         ESC + "}"},
    };
    // Every start sequence of the types that have it ends with MC off.
    for (int type : {kEmuVt100, kEmuVt220, kEmuVt400Bit7, kEmuCt100, kEmuXenix, kEmuVt400Bit8, kEmuAnsi}) {
        for (const std::string& start : kAllStarts) cases.push_back({"every start, every ANSI-style type", type, start, "X", CSI + "4i"});
    }
    return cases;
}

TEST(PrinterCommands, TextAfterTheEndSequenceIsShownAndReportsAreAnswered) {
    for (const PrinterCase& c : PrinterCases()) {
        SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(c.type));
        TerminalSetup setup;
        setup.type = c.type;
        Terminal terminal(setup);
        RecordingPrinter printer;
        terminal.engine().host.printer = &printer;

        terminal.Feed("A" + c.start);
        EXPECT_EQ(terminal.engine().status.PrintMode, 2) << "the start sequence was not taken";
        EXPECT_TRUE(IsLptKeptOpen()) << "a host print job keeps the parallel port open";
        terminal.Feed(c.printed + c.end + "B" + CursorQuery(c.type));

        EXPECT_EQ(terminal.engine().status.PrintMode, 0);
        EXPECT_FALSE(IsLptKeptOpen()) << "the job's end lets the port close";
        EXPECT_EQ(terminal.Row(1), "AB");
        EXPECT_EQ(terminal.TakeReplies(), CursorReply(c.type));
        std::string handed;
        for (const std::string& run : printer.handed) handed += run;
        EXPECT_EQ(handed, c.reachesPrinter.empty() ? c.printed : c.reachesPrinter);
    }
}

TEST(PrinterCommands, AutoPrintStillShowsTheText) {
    // Auto print (ESC z 22;2 e) copies to the printer without taking the
    // bytes from the screen; CSI 4 i ends it like the controller mode.
    Terminal terminal;
    terminal.Feed("A" + ESC + "z22;2eB" + CSI + "4iC");
    EXPECT_EQ(terminal.Row(1), "ABC");
    EXPECT_EQ(terminal.engine().status.PrintMode, 0);
}

// The printer trie as a table: every listed sequence walks from the root
// through held nodes to a leaf, and no node lists a byte twice.
struct TriePath {
    const DeviceMatchNode* node;
    std::string bytes;
};

TEST(PrinterTrie, EverySequenceEndsInALeafAndNoByteRepeats) {
    const std::vector<std::string> sequences = {
        ESC + "[4i", "\x9b" "4i", ESC + "[z", "\x9bz", ESC + "%A", ESC + "!P", ESC + "~P", ESC + "~p", ESC + "!b",
        ESC + "~1;2;3;4R", ESC + "~;;0123456P", std::string("\x1b(\0", 3), ESC + "}", ESC + "a", ESC + "d",
        ESC + "f", ESC + "b", ESC + "h", ESC + "g", ESC + "c", ESC + "w\x01", ESC + "W\x01", "\r\n\f", "\r\f",
        "\n\f"};
    for (const std::string& sequence : sequences) {
        SCOPED_TRACE(sequence);
        const DeviceMatchNode* node = &PrinterTrieRoot();
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            ASSERT_NE(node, nullptr);
            const DeviceMatchChild* found = nullptr;
            for (int c = 0; c < node->childCount; ++c) {
                if (node->children[c].byte == static_cast<std::uint8_t>(sequence[i])) found = &node->children[c];
            }
            ASSERT_NE(found, nullptr) << "byte " << i;
            const bool last = i + 1 == sequence.size();
            EXPECT_EQ(found->leaf, last) << "byte " << i;
            EXPECT_EQ(found->leaf, found->handler != nullptr);
            node = found->next;
        }
    }
    std::vector<const DeviceMatchNode*> pending = {&PrinterTrieRoot()}, seen;
    while (!pending.empty()) {
        const DeviceMatchNode* node = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), node) != seen.end()) continue;
        seen.push_back(node);
        ASSERT_NE(node->fallback, nullptr);
        std::set<std::uint8_t> bytes;
        for (int c = 0; c < node->childCount; ++c) {
            EXPECT_TRUE(bytes.insert(node->children[c].byte).second) << "byte " << int(node->children[c].byte);
            if (!node->children[c].leaf) pending.push_back(node->children[c].next);
        }
    }
}

struct PrinterPathCase {
    const char* what;
    int type;
    int profile;
    std::uint8_t gbkDirect;
    std::string inside;    // sent in printer-controller mode (CSI 5 i ... CSI 4 i)
    std::string printed;   // what reaches the printer
    std::uint8_t terminalFonts = 0;
};

// A character drawn with the terminal's fonts at 16 dots when no glyph file
// is open: the graphics command and 10 empty columns.
const std::string kBlankGlyph = std::string("\x1b*\x27\x0a\x00", 5) + std::string(30, '\0');
const std::string kEscParenNul("\x1b(\0", 3);

TEST(PrinterCommands, WhatReachesThePrinter) {
    const std::vector<PrinterPathCase> cases = {
        {"telnet CR NUL: the NUL is dropped", kEmuVt100, 0, 0, std::string("a\r\0b", 4), "a\rb"},
        {"a CR before the end is printed", kEmuVt100, 0, 0, "a\r", "a\r"},
        {"host profile 7 folds CR LF FF", kEmuVt100, 7, 0, "a\r\n\fb\n\fc", "a\fb\fc"},
        {"other profiles print CR LF FF", kEmuVt100, 0, 0, "a\r\n\fb", "a\r\n\fb"},
        {"host profile 1 drops ESC w SOH", kEmuVt100, 1, 0, "a" + ESC + "w\x01" + ESC + "W\x01" "b", "ab"},
        {"other profiles print ESC w SOH", kEmuVt100, 0, 0, "a" + ESC + "w\x01" "b", "a" + ESC + "w\x01" "b"},
        {"ESC ( NUL is printed", kEmuVt100, 4, 0, kEscParenNul + "x", kEscParenNul + "x"},
        {"host profile 4: ESC ( NUL reaches a printer of terminal fonts as it is", kEmuVt100, 4, 0,
         "A" + kEscParenNul + "B", kEscParenNul + kBlankGlyph + kBlankGlyph + "\r", 1},
        {"other profiles draw ESC ( NUL with terminal fonts as it came", kEmuVt100, 0, 0, "A" + kEscParenNul + "B",
         kBlankGlyph + ESC + kBlankGlyph + std::string(1, '\0') + kBlankGlyph + "\r", 1},
        {"host profile 4: a held GBK lead goes out before ESC ( NUL", kEmuVt100, 4, 1, "\x81" + kEscParenNul + "x",
         "\x81" + kEscParenNul + "x"},
        {"ESC ! b is printed", kEmuVt100, 0, 0, ESC + "!bx", ESC + "!bx"},
        {"ESC [ z without a redirection is printed", kEmuVt100, 0, 0, ESC + "[zx", ESC + "[zx"},
        {"font commands outside ct100 are printed", kEmuVt220, 0, 0, ESC + "dx" + ESC + "g", ESC + "dx" + ESC + "g"},
        {"a run longer than the hold goes out whole", kEmuVt100, 0, 0, ESC + "~" + std::string(60, '3') + "P",
         ESC + "~" + std::string(60, '3') + "P"},
        {"GBK direct: a GB2312 pair goes out raw", kEmuVt100, 0, 1, "\xb0\xa1", "\xb0\xa1"},
        {"GBK direct: a lead before a control byte", kEmuVt100, 0, 1, "\x81\x0a", "\x81\x0a"},
    };
    for (const PrinterPathCase& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalSetup setup;
        setup.type = c.type;
        setup.profile = c.profile;
        Terminal terminal(setup);
        Params(terminal.engine()).PrinterGbkDirect = c.gbkDirect;
        Params(terminal.engine()).PrinterUseTerminalFonts = c.terminalFonts;
        Params(terminal.engine()).PrinterFontSize = c.terminalFonts;
        RecordingPrinter printer;
        terminal.engine().host.printer = &printer;
        terminal.Feed(CSI + "5i" + c.inside + CSI + "4iZ");
        std::string handed;
        for (const std::string& run : printer.handed) handed += run;
        EXPECT_EQ(handed, c.printed);
        EXPECT_EQ(terminal.engine().status.PrintMode, 0);
        EXPECT_EQ(terminal.Row(1), "Z");
    }
}

// The printer's jobs as the engine marks them: a job longer than a block is
// handed over in several blocks and ends once, after its last one, so that
// a printer that gives a job up drops all of it and nothing of the next.
// (One host print job, one screen print, one row of auto print each.)
std::vector<std::string> JobsAsEnded(const RecordingPrinter& printer) {
    std::vector<std::string> jobs;
    std::size_t handOver = 0;
    for (std::size_t end : printer.jobEndsAfter) {
        std::string job;
        for (; handOver < end; ++handOver) job += printer.handed[handOver];
        if (!job.empty()) jobs.push_back(job);
    }
    if (handOver < printer.handed.size()) jobs.push_back("(not ended)");
    return jobs;
}

std::string ScreenRow(const std::string& text) { return text + std::string(80 - text.size(), ' ') + "\r\n"; }

TEST(PrintJobs, EachEndsOnceAfterItsLastBlock) {
    const std::string job(1300, 'p');
    std::string page = ScreenRow("AB");
    for (int row = 2; row <= 24; ++row) page += ScreenRow("");
    const struct {
        const char* what;
        std::string stream;
        std::vector<std::string> jobs;
        std::size_t handOvers;
    } cases[] = {
        {"a host print job of three blocks", "AB" + CSI + "5i" + job + CSI + "4i", {job}, 3},
        {"two host print jobs", CSI + "5i" + job + CSI + "4i" + CSI + "5iq" + CSI + "4i", {job, "q"}, 4},
        {"a screen print of four blocks", "AB" + CSI + "i", {page}, 4},
        {"auto print: each row is a job", ESC + "z22;2eAB\r\nC\r\n", {ScreenRow("AB"), ScreenRow("C")}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        RecordingPrinter printer;
        terminal.engine().host.printer = &printer;
        terminal.Feed(c.stream);
        EXPECT_EQ(JobsAsEnded(printer), c.jobs);
        EXPECT_EQ(printer.handed.size(), c.handOvers);
    }
}

TEST(PrinterCommands, Ct100FontCommandsSetTerminalFontsAndGlyphFlags) {
    const struct {
        std::string command;
        std::uint8_t flags;
    } cases[] = {{ESC + "d", 0}, {ESC + "f", 0}, {ESC + "a", 0}, {ESC + "g", 4}, {ESC + "c", 1},
                 {ESC + "b", 5}, {ESC + "h", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TerminalSetup setup;
        setup.type = kEmuCt100;
        Terminal terminal(setup);
        terminal.Feed(CSI + "5i" + c.command);
        EXPECT_EQ(Params(terminal.engine()).PrinterUseTerminalFonts, 1);
        EXPECT_EQ(Params(terminal.engine()).PrinterFontSize, 1);
        EXPECT_EQ(terminal.engine().printer.glyphFlags, c.flags);
        EXPECT_EQ(terminal.engine().status.PrintMode, 2) << "a font command does not end the job";
    }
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
