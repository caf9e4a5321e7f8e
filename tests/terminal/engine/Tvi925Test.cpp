// The tvi925 escape set and its multi-byte sequences: (sequence) -> screen,
// cursor and replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/terminal/engine/ReplyHarness.h"

namespace kelvara::engine {
namespace {

using harness::Terminal;

// A std::string, so each case can join escape sequences and text with +.
const std::string E = "\x1b";

// Only as many rows as listed are checked. The cursor is 1-based, and `sends` lists each reply
// piece separately.
struct Tvi925Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;  // rows 1.. as text (trailing blanks cut)
    int row, column;                // cursor after
    std::vector<std::string> sends;
};

// The cursor address bytes are offset by space: ' ' is 1, '7' (0x37) is row 24, 'o' (0x6F) is
// column 80. Row byte '9' (row 26) and column byte '~' are refused. The ESC ? report sends the row
// byte, the column byte and CR as three pieces, and ESC / adds the page byte ' ' in front. In
// these cases 0x0C moves the cursor one cell right.
const Tvi925Case kCases[] = {
    // cursor address ESC = r c
    {"ESC = SP SP homes", "ab" + E + "= " + " ", {"ab"}, 1, 1, {}},
    {"ESC = 7 o goes to row 24, column 80", E + "=7o", {}, 24, 80, {}},
    {"row byte 9 (row 26) is refused and the parser is back in ground", "abc" + E + "=9x", {"abcx"}, 1, 5, {}},
    {"column byte ~ is refused", E + "=#%" + E + "=#~", {}, 4, 6, {}},
    {"a control byte aborts the address", E + "=#\r" + "%", {"%"}, 1, 2, {}},
    // reports
    {"ESC ? at row 1, column 1", E + "?", {}, 1, 1, {" ", " ", "\r"}},
    {"ESC ? at row 3, column 10", E + "=\")" + E + "?", {}, 3, 10, {"\"", ")", "\r"}},
    {"ESC / adds the page", E + "=\")" + E + "/", {}, 3, 10, {" ", "\"", ")", "\r"}},
    // erasing
    {"ESC T erases to the end of the row", "abcdef\r\x0c\x0c" + E + "T", {"ab"}, 1, 3, {}},
    {"ESC t too", "abcdef\r\x0c\x0c" + E + "t", {"ab"}, 1, 3, {}},
    {"ESC Y erases to the end of the page", "abc\r\nxyz\r\nqq" + E + "=  \x0c" + E + "Y", {"a", "", ""}, 1, 2, {}},
    {"ESC + clears and homes", "abc\r\nxyz" + E + "+", {"", ""}, 1, 1, {}},
    {"ESC , clears and keeps the cursor", "abc\r\nxyz" + E + ",", {"", ""}, 2, 4, {}},
    // characters and lines
    {"ESC Q inserts a blank", "abc\r" + E + "Q", {" abc"}, 1, 1, {}},
    {"ESC W deletes a cell", "abc\r" + E + "W", {"bc"}, 1, 1, {}},
    {"ESC E inserts a line at the cursor row", "one\r\ntwo" + E + "E", {"one", "", "two"}, 2, 1, {}},
    {"ESC R deletes the cursor row", "one\r\ntwo\r\nthree" + E + "=! " + E + "R", {"one", "three"}, 2, 1, {}},
    {"ESC R in protect mode does nothing", "one\r\ntwo" + E + "&" + E + "R", {"one", "two"}, 2, 4, {}},
    // reverse line feed
    {"ESC j at row 1 with scrolling off", "top" + E + "j", {"top"}, 1, 4, {}},
    {"ESC j at row 1 with scrolling on", "top" + E + "v" + E + "j", {"", "top"}, 1, 4, {}},
    {"ESC j below row 1 moves up", "\r\nx" + E + "j", {"", "x"}, 1, 2, {}},
    // tabs
    {"ESC i from column 1 to 9", E + "i", {}, 1, 9, {}},
    {"ESC 3 then ESC i goes to column 80", E + "3" + E + "i", {}, 1, 80, {}},
    {"ESC 1 sets stops from 9", E + "3" + E + "1" + E + "=  " + E + "i", {}, 1, 9, {}},
    {"ESC 2 clears the stop at the cursor", E + "= (" + E + "2" + E + "=  " + E + "i", {}, 1, 17, {}},
    {"ESC I back to the previous stop", E + "= 3" + E + "I", {}, 1, 17, {}},
    {"ESC I never stops at column 1's stop", E + "= %" + E + "I", {}, 1, 1, {}},
    {"ESC I in protect mode homes", E + "=$3" + E + "&" + E + "I", {}, 1, 1, {}},
    {"ESC i in protect mode stays", E + "&" + E + "i", {}, 1, 1, {}},
    // unassigned escape swallows printable text
    {"ESC K swallows until a control byte", E + "Kabc\rdef", {"def"}, 1, 4, {}},
};

// Replies are compared as a list, so the split into pieces matters, not only the bytes.
TEST(Tvi925, EscapeSet) {
    for (const Tvi925Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(kEmuTvi925);
        terminal.Feed(c.bytes);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(terminal.Row(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
        }
        EXPECT_EQ(terminal.CursorRow(), c.row);
        EXPECT_EQ(terminal.CursorColumn(), c.column);
        EXPECT_EQ(terminal.replies.sends, c.sends);
    }
}

// ESC G B makes row 1 double width first. ESC * then fills both screen corners with NUL codes,
// clears the row's line attributes, and leaves the cursor at column 1.
TEST(Tvi925, ClearToNullsWritesNulCells) {
    Terminal terminal(kEmuTvi925);
    terminal.Feed("abc" + E + "GB" + E + "*");
    EXPECT_EQ(terminal.Cell(1, 1).code & 0xFF, 0);
    EXPECT_EQ(terminal.Cell(24, 80).code & 0xFF, 0);
    EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 1), 0u);
    EXPECT_EQ(terminal.CursorColumn(), 1);
}

// "cd" is written with kCellProtected set in the current attribute word. In protect mode (ESC &)
// the clear ESC + keeps those two cells. After ESC ' the same clear removes them too.
TEST(Tvi925, ProtectModeClearKeepsProtectedCells) {
    Terminal terminal(kEmuTvi925);
    terminal.Feed("ab");
    terminal.engine().screen.attribute |= kCellProtected;
    terminal.Feed("cd");
    terminal.engine().screen.attribute &= static_cast<std::uint16_t>(~kCellProtected);
    terminal.Feed(E + "&" + E + "+");
    EXPECT_EQ(terminal.Row(1), "  cd");
    terminal.Feed(E + "'" + E + "+");
    EXPECT_EQ(terminal.Row(1), "");
}

struct AttributeCase {
    const char* what;
    std::string bytes;
    std::uint16_t word;
};

// Read from the cases: 0x0005 is the plain word, 0x0080 reverse, 0x0008 blink, 0x0100 underline.
// For example, G4 then G3 gives 0x0080 | 0x0008 | 0x0005 = 0x008D. ESC ( sets the word to 0, and a
// later G0 or G2 brings the low part back to 5. ESC G 1 and bytes past the table ('F') leave the
// word unchanged.
const AttributeCase kAttributeCases[] = {
    {"ESC G 4: reverse", E + "G4", 0x0085},
    {"ESC G 4 then 0: plain again", E + "G4" + E + "G0", 0x0005},
    {"ESC G 0 on a zero word gives 5", E + "(" + E + "G0", 0x0005},
    {"ESC G 2 blinks", E + "G2", 0x000D},
    {"ESC G 2 on a zero word gives 13", E + "(" + E + "G2", 0x000D},
    {"ESC G 3 adds blink", E + "G4" + E + "G3", 0x008D},
    {"ESC G 6", E + "G6", 0x008D},
    {"ESC G 8: underline, no reverse or blink", E + "G7" + E + "G8", 0x0105},
    {"ESC G 9", E + "G3" + E + "G9", 0x0105},
    {"ESC G :", E + "G4" + E + "G:", 0x010D},
    {"ESC G =", E + "G=", 0x0185},
    {"ESC G ?", E + "G?", 0x018D},
    {"ESC G 1 does nothing", E + "G4" + E + "G1", 0x0085},
    {"ESC G F is outside the table", E + "G4" + E + "GF", 0x0085},
    {"ESC ( makes white black", E + "(", 0x0000},
    {"ESC ) makes white red", E + ")", 0x0007},
    {"ESC ( leaves red", E + ")" + E + "(", 0x0007},
};

TEST(Tvi925, AttributeByOneByte) {
    for (const AttributeCase& c : kAttributeCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(kEmuTvi925);
        terminal.Feed(c.bytes);
        EXPECT_EQ(terminal.Attribute(), c.word) << std::hex << terminal.Attribute();
    }
}

// ESC G consumes just the one byte after it, so 'x' and 'y' are printed.
TEST(Tvi925, AttributeStateEndsAfterOneByte) {
    Terminal terminal(kEmuTvi925);
    terminal.Feed(E + "G4xy");
    EXPECT_EQ(terminal.Row(1), "xy");
}

// Line attributes are added with OR and removed with AND-NOT: applying an
// attribute twice, or removing one that is not there, changes nothing.
struct LineCase {
    const char* what;
    std::string bytes;
    // Row 1's line attribute bits, from the cases: 4 for double width, 1 for A, 2 for @, so A plus
    // @ is 3.
    std::uint32_t lineAttributes;
    int column;
};

// Adding double width halves the column as (c + 1) / 2: 26 becomes 13 and '*' (column 11) becomes
// 6. Bits already set are not applied again, so a second B or an A on a wide row keeps the column.
const LineCase kLineCases[] = {
    {"ESC G B: double width halves the column", E + "= 9" + E + "GB", 4, 13},
    {"ESC G B twice halves once", E + "= 9" + E + "GB" + E + "GB", 4, 13},
    {"ESC G C removes double width", E + "GB" + E + "GC", 0, 1},
    {"ESC G C on a single row", E + "GC", 0, 1},
    {"ESC G A twice stays top half", E + "GA" + E + "GA", 1, 1},
    {"ESC G A then @ holds both", E + "GA" + E + "G@", 3, 1},
    {"ESC G @ then D removes it", E + "G@" + E + "GD", 0, 1},
    {"ESC G E without top half", E + "G@" + E + "GE", 2, 1},
    // On a row that is double width already the column counts wide cells:
    // adding or removing a height half leaves it where it is.
    {"ESC G A on a double-width row keeps the column", E + "GB" + E + "= 9" + E + "GA", 5, 26},
    {"ESC G B then A halves once", E + "= *" + E + "GB" + E + "GA", 5, 6},
    {"ESC G B then @ halves once", E + "= *" + E + "GB" + E + "G@", 6, 6},
    {"ESC G B, A, then E keeps the column", E + "= *" + E + "GB" + E + "GA" + E + "GE", 4, 6},
    {"ESC G B, @, then D keeps the column", E + "= *" + E + "GB" + E + "G@" + E + "GD", 4, 6},
    {"ESC G A then B halves", E + "= *" + E + "GA" + E + "GB", 5, 6},
};

TEST(Tvi925, LineAttributesOrAndNot) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(kEmuTvi925);
        terminal.Feed(c.bytes);
        EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 1), c.lineAttributes);
        EXPECT_EQ(terminal.CursorColumn(), c.column);
    }
}

// The text after ESC f up to CR goes into the status message buffer with its flag set, and nothing
// is drawn on row 1. ESC h clears the flag and ESC g sets it again.
TEST(Tvi925, StatusLineMessage) {
    Terminal terminal(kEmuTvi925);
    terminal.Feed(E + "fHello host\r");
    EXPECT_EQ(terminal.engine().modes.statusMessageFlag, 1u);
    EXPECT_EQ(std::string(terminal.engine().modes.statusMessage), "Hello host");
    EXPECT_EQ(terminal.Row(1), "");
    terminal.Feed(E + "h");
    EXPECT_EQ(terminal.engine().modes.statusMessageFlag, 0u);
    terminal.Feed(E + "g");
    EXPECT_EQ(terminal.engine().modes.statusMessageFlag, 1u);
}

// 80 bytes are the limit. The 81st byte ('x') drops the whole message: the flag stays 0, 'x' is
// swallowed, and "WXYZ" prints from column 1.
TEST(Tvi925, StatusLineMessageOf85CharactersIsDropped) {
    Terminal terminal(kEmuTvi925);
    const std::string text(80, 'm');
    terminal.Feed(E + "f" + text + "xWXYZ\r");
    EXPECT_EQ(terminal.engine().modes.statusMessageFlag, 0u);
    // The 81st byte is swallowed; the parser is back in ground for the rest.
    EXPECT_EQ(terminal.Row(1), "WXYZ");

    Terminal exact(kEmuTvi925);
    exact.Feed(E + "f" + text + "\r");
    EXPECT_EQ(exact.engine().modes.statusMessageFlag, 1u);
    // Compared over exactly 80 bytes, the full length of the message.
    EXPECT_EQ(std::string(exact.engine().modes.statusMessage, 80), text);
}

TEST(Tvi925, CursorShape) {
    struct Shape { char x; int hidden, steady, underline; };
    // ESC . digit sets the caret flags: '0' hidden, '1' none, '2' steady, '3' underline, '4'
    // steady underline. The 'z' after it shows that only one byte is consumed.
    const Shape kShapes[] = {{'0', 1, 0, 0}, {'1', 0, 0, 0}, {'2', 0, 1, 0}, {'3', 0, 0, 1}, {'4', 0, 1, 1}};
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.x);
        Terminal terminal(kEmuTvi925);
        terminal.Feed(E + "." + std::string(1, s.x) + "z");
        const int flags = terminal.engine().screen.cursor.caretFlags;
        EXPECT_EQ((flags & kCaretHidden) != 0, s.hidden != 0);
        EXPECT_EQ((flags & kCaretSteady) != 0, s.steady != 0);
        EXPECT_EQ((flags & kCaretUnderline) != 0, s.underline != 0);
        EXPECT_EQ(terminal.Row(1), "z");
    }
}

struct SwitchCase {
    const char* what;
    std::string bytes;
    int type;
};

// Only ESC [ / n F switches. n = 0, 1 and 4 choose another emulation and 5 keeps tvi925. n = 6, a
// missing '/' or a final 'G' are refused, and EmulationType stays tvi925.
const SwitchCase kSwitchCases[] = {
    {"ESC [ / 5 F stays tvi925", E + "[/5F", kEmuTvi925},
    {"ESC [ / 0 F switches to vt100", E + "[/0F", kEmuVt100},
    {"ESC [ / 1 F vt400 7-bit", E + "[/1F", kEmuVt400Bit7},
    {"ESC [ / 4 F vt400 8-bit", E + "[/4F", kEmuVt400Bit8},
    {"ESC [ / 6 F is refused", E + "[/6F", kEmuTvi925},
    {"ESC [ 0 F is refused", E + "[0F", kEmuTvi925},
    {"ESC [ / 0 G is refused", E + "[/0G", kEmuTvi925},
};

TEST(Tvi925, EmulationSwitch) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(kEmuTvi925);
        terminal.Feed(c.bytes);
        EXPECT_EQ(terminal.Record().EmulationType, c.type);
    }
}

// After the switch, ANSI cursor positioning and the ANSI cursor report work, and the report pads
// row and column to two digits (5;6 gives 05;06).
TEST(Tvi925, AfterTheSwitchTheAnsiTableApplies) {
    Terminal terminal(kEmuTvi925);
    terminal.Feed(E + "[/0F" + "\x1b[5;6H" + "\x1b[6n");
    EXPECT_EQ(terminal.replies.All(), "\x1b[05;06R");
}

// ESC B sets the link local and ESC l online again. ESC # and ESC " lock and unlock the keyboard.
// Between ESC U and ESC X the ESC Z bytes are shown as text, while ESC X itself ends monitor mode
// and is not shown.
TEST(Tvi925, LinkStateKeyboardAndMonitor) {
    Terminal terminal(kEmuTvi925);
    terminal.Feed(E + "B");
    EXPECT_EQ(terminal.Record().LocalMode, kLinkLocal);
    terminal.Feed(E + "l");
    EXPECT_EQ(terminal.Record().LocalMode, kLinkOnLine);
    terminal.Feed(E + "#");
    EXPECT_EQ(terminal.engine().status.KeyboardLocked, 1);
    terminal.Feed(E + "\"");
    EXPECT_EQ(terminal.engine().status.KeyboardLocked, 0);
    terminal.Feed(E + "U" + "a\x1b" "Zb" + E + "X" + "c");
    EXPECT_EQ(terminal.Record().MonitorControl, 0);
    EXPECT_EQ(terminal.Row(1), "a\x1bZbc");
}

// ESC P sends the answerback text only while AutoAnswer is 0. With AutoAnswer 1 it sends nothing.
TEST(Tvi925, PrintScreenSendsTheAnswerbackWhenNotAutomatic) {
    Terminal terminal(kEmuTvi925);
    std::strcpy(terminal.Record().AcknowledgeMessage, "TERM07");
    terminal.Record().AutoAnswer = 0;
    terminal.Feed(E + "P");
    EXPECT_EQ(terminal.replies.All(), "TERM07");

    Terminal automatic(kEmuTvi925);
    std::strcpy(automatic.Record().AcknowledgeMessage, "TERM07");
    automatic.Record().AutoAnswer = 1;
    automatic.Feed(E + "P");
    EXPECT_EQ(automatic.replies.All(), "");
}

// Restart applies the edited record (auto wrap on, 24 rows). ESC = 7 SP goes to row 24, column 1.
// The LF after "last" scrolls exactly once, so "last" ends on row 23, row 24 is blank and the
// cursor stays on row 24.
TEST(Tvi925, LineFeedOnTheLastRowScrollsOnce) {
    Terminal terminal(kEmuTvi925);
    terminal.Record().LineFeed = 1;
    terminal.Record().EditLines25 = 0;
    terminal.Restart();
    terminal.Feed("first" + E + "=7 " + "last\n");
    EXPECT_EQ(terminal.Row(22), "");
    EXPECT_EQ(terminal.Row(23), "last");
    EXPECT_EQ(terminal.Row(24), "");
    EXPECT_EQ(terminal.CursorRow(), 24);
}

}  // namespace
}  // namespace kelvara::engine
