// Control characters, cursor motion, tab stops and cursor save/restore.
#include <gtest/gtest.h>

#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::testing {
namespace {

const TerminalSetup kVt100{};
const TerminalSetup kXenix{kEmuXenix};
const TerminalSetup kTvi925{kEmuTvi925};
// Only the LF-on-the-last-row case uses this; by that case's name, the false third field is what
// makes the LF home instead of scroll.
const TerminalSetup kTvi925NoWrap{kEmuTvi925, true, false};

// Pre-actions write engine or parameter state directly, so a case can start in a mode without
// sending the sequence that sets it.
void OriginMode(Terminal& t) { t.engine().motion.originMode = 1; }
void NewLineMode(Terminal& t) { t.params().PinpadNewline = 1; }
// Puts the cursor at (row, column) before the bytes.
std::function<void(Terminal&)> At(int row, int column) {
    // Row and column are captured by value, so the action stays valid when RunCases runs it after
    // At has returned.
    return [row, column](Terminal& t) { MoveCursorTo(t.engine(), row, column); };
}

// Parameters are clamped, not rejected, and are kept to 16 bits. So 65536 wraps to 0, which then
// counts as 1, and 65536;3 lands on (1, 3). In origin mode rows count from the top margin, so 3;4
// with margins 5;20 gives row 5 + 3 - 1 = 7. On a double-width row the column is halved rounding
// up, so 21 becomes 11.
TEST(CursorMotion, MovesAndClampsAsTheHostAsks) {
    // Each case gives a name, a setup, the bytes fed, the expected leading rows, the expected
    // 1-based cursor as {row, column}, the expected reply to the host and an optional pre-action.
    RunCases({
        {"CUU stops at row 1", kVt100, "\x1b[5;5H\x1b[9A", {}, {1, 5}, ""},
        {"CUD stops at the last row", kVt100, "\x1b[30B", {}, {24, 1}, ""},
        {"CUF 300 stops at the last column", kVt100, "ABC\x1b[300C", {"ABC"}, {1, 80}, ""},
        {"CUB stops at column 1", kVt100, "\x1b[1;9H\x1b[65535D", {}, {1, 1}, ""},
        {"CUF 0 counts as 1", kVt100, "\x1b[0C", {}, {1, 2}, ""},
        {"CUP 256;1 goes to the last row, not row 0", kVt100, "\x1b[256;1H", {}, {24, 1}, ""},
        {"CUP 65535;65535 goes to the last cell", kVt100, "\x1b[65535;65535H", {}, {24, 80}, ""},
        {"CUP with a parameter of 65536 wraps to 0 and counts as 1", kVt100, "\x1b[65536;3H", {}, {1, 3}, ""},
        {"CUP 5;0 goes to column 1", kVt100, "\x1b[1;9H\x1b[5;0H", {}, {5, 1}, ""},
        {"CUP 5 goes to column 1", kVt100, "\x1b[1;9H\x1b[5H", {}, {5, 1}, ""},
        {"HVP is CUP", kVt100, "\x1b[7;12f", {}, {7, 12}, ""},
        {"CHA goes to the column", kVt100, "\x1b[3;3H\x1b[40G", {}, {3, 40}, ""},
        {"CHA 200 stops at the last column", kVt100, "\x1b[200G", {}, {1, 80}, ""},
        {"CUU stops at the top margin from inside the region", kVt100, "\x1b[5;20r\x1b[10;1H\x1b[20A", {}, {5, 1}, ""},
        {"CUU from above the region stops at row 1", kVt100, "\x1b[5;20r\x1b[3;1H\x1b[20A", {}, {1, 1}, ""},
        {"CUD stops at the bottom margin", kVt100, "\x1b[5;20r\x1b[10;1H\x1b[20B", {}, {20, 1}, ""},
        {"CUD from below the region stops at the last row", kVt100, "\x1b[5;20r\x1b[22;1H\x1b[20B", {}, {24, 1}, ""},
        {"origin mode offsets CUP by the top margin", kVt100, "\x1b[5;20r\x1b[3;4H", {}, {7, 4}, "", OriginMode},
        {"origin mode limits CUP to the bottom margin", kVt100, "\x1b[5;20r\x1b[30;1H", {}, {20, 1}, "", OriginMode},
        {"CUP on a double-width row halves the column", kVt100, "\x1b[3;1H\x1b#6\x1b[3;21H", {}, {3, 11}, ""},
        {"CUF on a double-width row stops at half the width", kVt100, "\x1b#6\x1b[100C", {}, {1, 40}, ""},
    });
}

// After 80 x's the cursor sits on column 80 with a wrap pending. BS drops the pending wrap and
// moves to 79, so Y overwrites the 79th x. BEL only settles the wrap, so Y overwrites column 80
// instead of wrapping.
TEST(FormatEffectors, ActOnTheCursor) {
    // In the VT and FF case each line feed keeps the column, so a, b and c land in columns 1, 2
    // and 3 of rows 1 to 3, and the cursor ends at (3, 4).
    RunCases({
        {"CR goes to column 1", kVt100, "abc\r", {"abc"}, {1, 1}, ""},
        {"LF keeps the column", kVt100, "abc\n", {"abc"}, {2, 4}, ""},
        {"VT and FF are line feeds", kVt100, "a\x0b" "b\x0c" "c", {"a", " b", "  c"}, {3, 4}, ""},
        {"LF at the bottom margin scrolls the region", kVt100, "\x1b[2;3r\x1b[1;1Htop\x1b[2;1Ha\r\nb\r\nc",
         {"top", "b", "c"}, {3, 2}, ""},
        {"LF below the region at the last row does not scroll", kVt100, "\x1b[2;3rx\x1b[24;1H\n", {"x"}, {24, 1}, ""},
        {"BS moves left", kVt100, "abc\b\bX", {"aXc"}, {1, 3}, ""},
        {"BS stops at column 1", kVt100, "\b\bX", {"X"}, {1, 2}, ""},
        {"BS after the last column clears the pending wrap", kVt100,
         std::string(80, 'x') + "\bY", {std::string(78, 'x') + "Yx"}, {1, 80}, ""},
        {"BEL at the last column settles the pending wrap", kVt100,
         std::string(80, 'x') + "\aY", {std::string(79, 'x') + "Y"}, {1, 80}, ""},
        {"IND scrolls at the bottom margin", kVt100, "\x1b[1;2rone\x1b[2;1Htwo\x1b" "D", {"two", ""}, {2, 4}, ""},
        {"NEL goes to column 1 of the next row", kVt100, "ab\x1b" "Ec", {"ab", "c"}, {2, 2}, ""},
        {"RI scrolls down at the top margin", kVt100, "one\x1b[1;1H\x1bMtwo", {"two", "one"}, {1, 4}, ""},
        {"RI above the region moves up", kVt100, "\x1b[5;9r\x1b[3;1H\x1bM", {}, {2, 1}, ""},
        {"new-line mode makes LF a CR LF", kVt100, "abc\nd", {"abc", "d"}, {2, 2}, "", NewLineMode},
    });
}

// The same bytes change meaning by emulation. On tvi925 VT goes up and FF goes right. Type 9,
// which no emulation has, treats VT as a line feed and ignores RS and US.
TEST(FormatEffectors, Tvi925HasItsOwnMeanings) {
    RunCases({
        {"VT moves up one row", kTvi925, "\x0b", {}, {4, 5}, "", At(5, 5)},
        {"FF moves right one column", kTvi925, "\x0c\x0c", {}, {1, 3}, ""},
        {"RS homes the cursor", kTvi925, "\x1e", {}, {1, 1}, "", At(9, 9)},
        {"US is a new line", kTvi925, "ab\x1f", {"ab"}, {2, 1}, ""},
        {"LF on the last row without auto wrap homes", kTvi925NoWrap, "x\n", {}, {1, 1}, "", At(24, 1)},
        {"LF on the last row with auto wrap scrolls once", kTvi925, "last\n", {}, {24, 5}, "", At(24, 1)},
        {"US on the last row with auto wrap scrolls once", kTvi925, "last\x1f", {}, {24, 1}, "", At(24, 1)},
        {"RS does nothing on vt100", kVt100, "ab\x1e", {"ab"}, {1, 3}, ""},
        {"a type number no emulation has: VT is a line feed, RS and US nothing", TerminalSetup{9},
         "a\x0b" "b\x1e\x1f", {"a", " b"}, {2, 3}, ""},
    });
}

// One scroll brings row 2's text to row 1 and leaves a blank row 24. A second scroll would push
// two off the page and last to row 22, failing the first two checks.
TEST(FormatEffectors, Tvi925LineFeedScrollsExactlyOnce) {
    Terminal terminal(kTvi925);
    terminal.Feed("one\r\ntwo");
    MoveCursorTo(terminal.engine(), 24, 1);
    terminal.Feed("last\n");
    EXPECT_EQ(terminal.Row(1), "two");
    EXPECT_EQ(terminal.Row(23), "last");
    EXPECT_EQ(terminal.Row(24), "");
}

// Default stops fall every eight columns from column 1 (1, 9, 17, ...), so HT from column 3 goes
// to 9. With every stop cleared, HT still goes to column 80, even on 132 columns. CBT 2 from
// column 20 passes 17 and lands on 9.
TEST(TabStops, FollowTheStopBitmap) {
    RunCases({
        {"HT goes to the next stop", kVt100, "ab\tc", {"ab      c"}, {1, 10}, ""},
        {"HT at column 130 on 132 columns goes to the last column", kVt100, "\x1b[132$|\x1b[1;130H\t", {}, {1, 132}, ""},
        {"HT at the last column does nothing", kVt100, "\x1b[1;80H\t", {}, {1, 80}, ""},
        {"HT with every stop cleared goes to column 80", kVt100, "\x1b[3g\t", {}, {1, 80}, ""},
        {"HT with no stops goes to column 80 on 132 columns too", kVt100, "\x1b[132$|\x1b[3g\t", {}, {1, 80}, ""},
        {"HTS sets a stop", kVt100, "\x1b[3g\x1b[1;5H\x1bH\r\t", {}, {1, 5}, ""},
        {"C1 HTS sets a stop", TerminalSetup{kEmuVt100, false}, "\x1b[3g\x1b[1;7H\x88\r\t", {}, {1, 7}, ""},
        {"TBC 0 clears the stop at the cursor", kVt100, "\x1b[1;9H\x1b[g\r\t", {}, {1, 17}, ""},
        {"TBC 62 leaves no stop at column 1", kVt100, "\x1b[1;5H\x1b[62g\x1b[2Z", {}, {1, 1}, ""},
        {"TBC with another value does nothing", kVt100, "\x1b[5g\t", {}, {1, 9}, ""},
        {"CBT goes back to the previous stop", kVt100, "\x1b[1;20H\x1b[Z", {}, {1, 17}, ""},
        {"CBT 2 goes back two stops", kVt100, "\x1b[1;20H\x1b[2Z", {}, {1, 9}, ""},
        {"CBT with fewer stops goes to column 1", kVt100, "\x1b[1;20H\x1b[3g\x1b[Z", {}, {1, 1}, ""},
        {"CBT at column 1 stays", kVt100, "\x1b[Z", {}, {1, 1}, ""},
    });
}

// CSI s and CSI u save and restore only on xenix. On vt100 and on type 9 the cursor stays where
// the last CUP put it, (20, 20).
TEST(SaveRestore, KeepsPositionAttributesAndModes) {
    RunCases({
        {"ESC 8 without ESC 7 homes", kVt100, "\x1b[5;5H\x1b" "8", {}, {1, 1}, ""},
        {"ESC 7 / ESC 8 restores the position", kVt100, "\x1b[3;7H\x1b" "7\x1b[20;20H\x1b" "8", {}, {3, 7}, ""},
        {"xenix CSI s / CSI u save and restore", kXenix, "\x1b[3;7H\x1b[s\x1b[20;20H\x1b[u", {}, {3, 7}, ""},
        {"CSI s is nothing on vt100", kVt100, "\x1b[3;7H\x1b[s\x1b[20;20H\x1b[u", {}, {20, 20}, ""},
        {"CSI s is nothing on a type number no emulation has", TerminalSetup{9},
         "\x1b[3;7H\x1b[s\x1b[20;20H\x1b[u", {}, {20, 20}, ""},
    });
}

TEST(SaveRestore, KeepsOriginModeAndAutoWrapTogether) {
    Terminal terminal;
    terminal.engine().motion.originMode = 1;  // and auto wrap on
    terminal.Feed("\x1b" "7");
    // The flags change between save and restore, so the checks can only pass if ESC 8 brings back
    // the values held when ESC 7 ran.
    terminal.params().LineFeed = 0;
    terminal.engine().motion.originMode = 0;
    terminal.Feed("\x1b" "8");
    EXPECT_EQ(terminal.params().LineFeed, 1);
    EXPECT_EQ(terminal.engine().motion.originMode, 1);
}

// With no ESC 7 before it, ESC 8 must replace the black-on-black pen and the line-drawing GL with
// their reset values. It also homes, so the x lands on (1, 1) as plain x with kDefaultAttribute.
TEST(SaveRestore, RestoreWithNothingSavedGivesTheResetState) {
    Terminal terminal;
    terminal.engine().screen.attribute = 0;  // black on black
    terminal.engine().charsets.fields.glInUse = terminal.engine().charsets.fields.glLocked = kCharsetLineDrawing;
    terminal.Feed("\x1b[4;4H\x1b" "8x");
    EXPECT_EQ(terminal.engine().screen.attribute, kDefaultAttribute);
    EXPECT_EQ(terminal.Cell(1, 1).code, 'x');  // ASCII again, not line drawing
    EXPECT_EQ(terminal.Cell(1, 1).attribute, kDefaultAttribute);
}

// ESC % 1 and ESC % 0 switch pages. The save at (9, 9) on page 2 must not overwrite page 1's save
// at (3, 3), which ESC 8 still returns after switching back.
TEST(SaveRestore, EachPageHasItsOwnRecord) {
    Terminal terminal;
    terminal.Feed("\x1b[3;3H\x1b" "7");   // page 1
    terminal.Feed("\x1b%1");               // page 2
    terminal.Feed("\x1b[9;9H\x1b" "7\x1b[1;1H\x1b" "8");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(9, 9));
    terminal.Feed("\x1b%0\x1b[20;20H\x1b" "8");  // back on page 1
    EXPECT_EQ(terminal.Cursor(), std::make_pair(3, 3));
}

// ESC [ 3 g clears every stop, so without the reset HT would go to column 80. After ResetParser
// the stop at 9 is back, and G1 is line drawing again.
TEST(Reset, RestoresTabStopsAndLineDrawingG1) {
    Terminal terminal;
    terminal.Feed("\x1b[3g");
    terminal.engine().charsets.g[1] = kCharsetAscii;
    ResetParser(terminal.engine());
    EXPECT_EQ(terminal.engine().charsets.g[1], kCharsetLineDrawing);
    terminal.Feed("\t");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 9));
}

}  // namespace
}  // namespace kelvara::engine::testing
