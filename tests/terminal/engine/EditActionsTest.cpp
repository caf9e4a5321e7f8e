// Inserting, deleting, erasing, filling and copying; margins, page size,
// line attributes and scrolling.
#include <gtest/gtest.h>

#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::testing {
namespace {

const TerminalSetup kVt100{};
const TerminalSetup kCt100{kEmuCt100};
const TerminalSetup kTvi925{kEmuTvi925};
const TerminalSetup kProfile14{kEmuVt100, true, true, 14};

// Local mode is the only mode in which the DEL cases expect DEL to edit the row.
void LocalMode(Terminal& t) { t.params().LocalMode = kLinkLocal; }

const std::string kDigits = "1234567890";

// A count of 0 acts as 1, and large counts are capped at the row end. With 80 x's, ICH 5 at column
// 79 pushes out the last two x's, so the row reads as 78 x's. Expected rows leave out trailing
// blanks.
TEST(CharacterEditing, InsertsDeletesAndErases) {
    // In local mode vt100 DEL removes the cell left of the cursor and steps back (b at column 2,
    // from 3). ct100 removes the cell under the cursor and stays.
    RunCases({
        {"ICH inserts blanks at the cursor", kVt100, "abcdef\x1b[1;3H\x1b[2@", {"ab  cdef"}, {1, 3}, ""},
        {"ICH 0 inserts one", kVt100, "abc\x1b[1;2H\x1b[0@", {"a bc"}, {1, 2}, ""},
        {"ICH pushes cells off the end", kVt100, std::string(80, 'x') + "\x1b[1;79H\x1b[5@",
         {std::string(78, 'x')}, {1, 79}, ""},
        {"ICH 65535 clears to the end of the row", kVt100, "abcdef\x1b[1;3H\x1b[65535@", {"ab"}, {1, 3}, ""},
        {"ct100 ICH always inserts one", kCt100, "abcdef\x1b[1;3H\x1b[4@", {"ab cdef"}, {1, 3}, ""},
        {"0x16 inserts like ICH", kVt100, "abc\x1b[1;2H\x16", {"a bc"}, {1, 2}, ""},
        {"tvi925 0x16 moves down", kTvi925, "abc\x16", {"abc"}, {2, 4}, ""},
        {"tvi925 CSI @ (0x9B without GBK) moves down", TerminalSetup{kEmuTvi925, false}, "abc\x9b" "3@", {"abc"},
         {2, 4}, ""},
        {"0x16 inserts on a type number no emulation has", TerminalSetup{9}, "abc\x1b[1;2H\x16", {"a bc"}, {1, 2},
         ""},
        {"DCH deletes at the cursor", kVt100, "abcdef\x1b[1;2H\x1b[2P", {"adef"}, {1, 2}, ""},
        {"DCH 65535 clears to the end of the row", kVt100, "abcdef\x1b[1;2H\x1b[65535P", {"a"}, {1, 2}, ""},
        {"DCH at the last column", kVt100, std::string(80, 'x') + "\x1b[1;80H\x1b[P", {std::string(79, 'x')}, {1, 80}, ""},
        {"ECH blanks n cells", kVt100, "abcdef\x1b[1;2H\x1b[3X", {"a   ef"}, {1, 2}, ""},
        {"ECH stops at the last column", kVt100, std::string(80, 'x') + "\x1b[1;79H\x1b[300X",
         {std::string(78, 'x')}, {1, 79}, ""},
        {"SUB shows a question mark", kVt100, "a\x1a" "b", {"a?b"}, {1, 4}, ""},
        {"tvi925 SUB clears the page and homes", kTvi925, "abc\r\ndef\x1a", {"", ""}, {1, 1}, ""},
        {"DEL while online does nothing", kVt100, "abc\x7f", {"abc"}, {1, 4}, ""},
        {"DEL in local mode deletes left of the cursor", kVt100, "abc\x1b[1;3H\x7f", {"ac"}, {1, 2}, "", LocalMode},
        {"DEL in local mode at column 1 does nothing", kVt100, "abc\r\x7f", {"abc"}, {1, 1}, "", LocalMode},
        {"ct100 DEL in local mode deletes at the cursor", kCt100, "abc\x1b[1;2H\x7f", {"ac"}, {1, 2}, "", LocalMode},
    });
}

// Lines move only inside the region. With margins 1;4, IL at row 2 drops r4 at the bottom margin
// while r5 stays put. Huge counts are capped at the region, so 65535 just blanks rows 2 to 4.
TEST(LineEditing, InsertsAndDeletesLinesInsideTheRegion) {
    const std::string rows = "r1\r\nr2\r\nr3\r\nr4\r\nr5";
    RunCases({
        {"IL inserts blank lines at the cursor", kVt100, rows + "\x1b[2;1H\x1b[2L", {"r1", "", "", "r2", "r3", "r4"}, {}, ""},
        {"DL deletes lines at the cursor", kVt100, rows + "\x1b[2;1H\x1b[2M", {"r1", "r4", "r5", ""}, {}, ""},
        {"IL stays inside the bottom margin", kVt100, rows + "\x1b[1;4r\x1b[2;1H\x1b[L",
         {"r1", "", "r2", "r3", "r5"}, {}, ""},
        {"DL brings blanks in at the bottom margin", kVt100, rows + "\x1b[1;4r\x1b[2;1H\x1b[M",
         {"r1", "r3", "r4", "", "r5"}, {}, ""},
        {"IL 65535 is capped at the region", kVt100, rows + "\x1b[1;4r\x1b[2;1H\x1b[65535L",
         {"r1", "", "", "", "r5"}, {}, ""},
        {"IL below the bottom margin does nothing", kVt100, rows + "\x1b[1;3r\x1b[5;1H\x1b[L",
         {"r1", "r2", "r3", "r4", "r5"}, {}, ""},
        {"SU scrolls the region up", kVt100, rows + "\x1b[2;4r\x1b[S", {"r1", "r3", "r4", "", "r5"}, {}, ""},
        {"SD scrolls the region down", kVt100, rows + "\x1b[2;4r\x1b[2T", {"r1", "", "", "r2", "r5"}, {}, ""},
        {"SU 65535 is capped at the region", kVt100, rows + "\x1b[2;4r\x1b[65535S", {"r1", "", "", "", "r5"}, {}, ""},
        {"ESC z c scrolls up like SU", kVt100, rows + "\x1b[2;4r\x1bz1c", {"r1", "r3", "r4", "", "r5"}, {}, ""},
        {"ESC z d scrolls down like SD", kVt100, rows + "\x1b[2;4r\x1bz1d", {"r1", "", "r2", "r3", "r5"}, {}, ""},
        {"DECIC inserts a column on every row", kVt100, "abc\r\ndef\x1b[1;2H\x1b[1'}", {"a bc", "d ef"}, {}, ""},
        {"DECDC deletes columns on every row", kVt100, "abc\r\ndef\x1b[1;2H\x1b[2'~", {"a", "d"}, {}, ""},
    });
}

// The page leaves the cursor at (2, 3). ED 1 and EL 1 erase through the cursor cell itself, so
// bbbb becomes three blanks and a b. Profile 14 on 132 columns erases only columns 1 to 52, so 60
// x's keep their last 8.
TEST(Erasing, ClearsTheAreaTheParameterNames) {
    const std::string page = "aaaa\r\nbbbb\r\ncccc\x1b[2;3H";
    RunCases({
        {"ED 0 erases from the cursor", kVt100, page + "\x1b[J", {"aaaa", "bb", ""}, {2, 3}, ""},
        {"ED 1 erases up to the cursor", kVt100, page + "\x1b[1J", {"", "   b", "cccc"}, {2, 3}, ""},
        {"ED 2 erases the page", kVt100, page + "\x1b[2J", {"", "", ""}, {2, 3}, ""},
        {"ED 3 does nothing", kVt100, page + "\x1b[3J", {"aaaa", "bbbb", "cccc"}, {2, 3}, ""},
        {"EL 0 erases to the end of the row", kVt100, page + "\x1b[K", {"aaaa", "bb", "cccc"}, {}, ""},
        {"EL 1 erases from column 1", kVt100, page + "\x1b[1K", {"aaaa", "   b", "cccc"}, {}, ""},
        {"EL 2 erases the row", kVt100, page + "\x1b[2K", {"aaaa", "", "cccc"}, {}, ""},
        {"EL 9 does nothing", kVt100, page + "\x1b[9K", {"aaaa", "bbbb", "cccc"}, {}, ""},
        {"profile 14 ED on 80 columns erases nothing", kProfile14, page + "\x1b[2J", {"aaaa", "bbbb", "cccc"}, {}, ""},
        {"profile 14 ED on 132 columns stops at column 52", kProfile14,
         "\x1b[132$|" + std::string(60, 'x') + "\x1b[1;1H\x1b[J", {std::string(52, ' ') + std::string(8, 'x')}, {}, ""},
    });
}

// Only the selective CSI ? 2 J spares cells written while kCellProtected was in the pen, leaving
// two blanks then CD. The plain ED that follows clears them too.
TEST(Erasing, SelectiveEraseKeepsProtectedCells) {
    Terminal terminal;
    terminal.Feed("ab");
    terminal.engine().screen.attribute = kDefaultAttribute | kCellProtected;
    terminal.Feed("CD");
    terminal.engine().screen.attribute = kDefaultAttribute;
    terminal.Feed("ef\x1b[?2J");
    EXPECT_EQ(terminal.Row(1), "  CD");
    terminal.Feed("\x1b[2J");
    EXPECT_EQ(terminal.Row(1), "");
}

TEST(Erasing, ErasedCellsAreBlankWithTheDefaultAttribute) {
    Terminal terminal;
    // Whatever the pen holds, the erase must write kDefaultAttribute rather than the pen's value.
    terminal.engine().screen.attribute = 0x0180;
    terminal.Feed("abc\x1b[1;1H\x1b[K");
    EXPECT_EQ(terminal.Cell(1, 2).code, kBlankCode);
    EXPECT_EQ(terminal.Cell(1, 2).attribute, kDefaultAttribute);
}

TEST(Erasing, EraseBelowMakesTheRowsBelowSingleWidth) {
    Terminal terminal;
    // Rows 4, 5 and 6 are made double width, then ED 0 runs from row 5 column 1. The cursor's row
    // and the row above keep the attribute, and only row 6 is reset.
    terminal.Feed("\x1b[5;1H\x1b#6\x1b[6;1H\x1b#6\x1b[4;1H\x1b#6\x1b[5;1H\x1b[J");
    EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 4), std::uint32_t{kLineDoubleWidth});
    EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 5), std::uint32_t{kLineDoubleWidth});
    EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 6), 0u);
}

// DECFRA takes a character code then top;left;bottom;right, so 42;1;2;2;4 fills rows 1-2, columns
// 2-4. Code 10 is a control character and is refused. DECCRA takes a source rectangle, a source
// page and a target top-left, so 1;1;2;2;1;3;4 puts ab and gh at row 3, column 4. Overlaps act as
// if the source were read first, so abcd copied to column 3 gives ababcd.
TEST(Rectangles, FillEraseAndCopy) {
    const std::string page = "abcdef\r\nghijkl\r\nmnopqr";
    RunCases({
        {"DECFRA fills the rectangle", kVt100, page + "\x1b[42;1;2;2;4$x", {"a***ef", "g***kl", "mnopqr"}, {}, ""},
        {"DECFRA refuses a control character", kVt100, page + "\x1b[10;1;1;3;3$x", {"abcdef", "ghijkl"}, {}, ""},
        {"DECFRA with 0 corners fills the page", kVt100, page + "\x1b[46$x", {std::string(80, '.')}, {}, ""},
        {"DECERA erases the rectangle", kVt100, page + "\x1b[2;2;3;3$z", {"abcdef", "g  jkl", "m  pqr"}, {}, ""},
        {"DECERA with top below bottom does nothing", kVt100, page + "\x1b[3;1;2;80$z",
         {"abcdef", "ghijkl", "mnopqr"}, {}, ""},
        {"DECERA clamps its corners to the page", kVt100, page + "\x1b[2;5;999;999$z", {"abcdef", "ghij", "mnop"}, {}, ""},
        {"DECCRA copies a rectangle", kVt100, page + "\x1b[1;1;2;2;1;3;4$v", {"abcdef", "ghijkl", "mnoabr", "   gh"}, {}, ""},
        {"DECCRA copies overlapping areas right", kVt100, page + "\x1b[1;1;1;4;1;1;3$v", {"ababcd"}, {}, ""},
        {"DECCRA copies overlapping areas down", kVt100, page + "\x1b[1;1;2;6;1;2;1$v",
         {"abcdef", "abcdef", "ghijkl"}, {}, ""},
        {"DECCRA clips its target to the page", kVt100, page + "\x1b[1;1;3;6;1;23;78$v",
         {"abcdef"}, {}, ""},
    });
}

// Copying rows 1-2 to row 24, column 78 leaves room for one row of three cells. So only abc is
// written, after 77 blanks, and nothing reaches row 23.
TEST(Rectangles, CopyClippedAtTheCornerKeepsTheFittingPart) {
    Terminal terminal;
    terminal.Feed("abcdef\r\nghijkl\x1b[1;1;2;6;1;24;78$v");
    EXPECT_EQ(terminal.Row(24), std::string(77, ' ') + "abc");
    EXPECT_EQ(terminal.Row(23), "");
}

// DECCARA's trailing parameters are renditions for row 1, columns 1-2. 4, 5 and 7 set underline,
// blink and reverse; 24 and 27 clear underline and reverse; 0 clears them all. Renditions 1 and 22
// are checked only through the colour bits.
TEST(Rectangles, ChangeAttributesUsesTheRenditionBits) {
    Terminal terminal;
    terminal.Feed("abcd");
    terminal.Feed("\x1b[1;1;1;2;4;5;7$r");
    EXPECT_EQ(terminal.Cell(1, 1).attribute, kDefaultAttribute | kCellUnderline | kCellBlink | kCellReverse);
    EXPECT_EQ(terminal.Cell(1, 3).attribute, kDefaultAttribute);
    terminal.Feed("\x1b[1;1;1;1;24;27$r");
    EXPECT_EQ(terminal.Cell(1, 1).attribute, kDefaultAttribute | kCellBlink);
    terminal.Feed("\x1b[1;1;1;2;0$r");
    EXPECT_EQ(terminal.Cell(1, 2).attribute, kDefaultAttribute);
    terminal.Feed("\x1b[1;1;1;1;1$r");
    EXPECT_EQ(terminal.Cell(1, 1).attribute & kCellColourMask, 7);
    terminal.Feed("\x1b[1;1;1;1;22$r");
    EXPECT_EQ(terminal.Cell(1, 1).attribute & kCellColourMask, 5);
}

// The two bytes form one double-byte cell: code 0xB0A1 in column 1 and a trail-half marker in
// column 2. Adding reverse must keep both markers.
TEST(Rectangles, ChangeAttributesKeepsDoubleByteHalves) {
    Terminal terminal;
    terminal.Feed("\xb0\xa1\x1b[1;1;1;2;7$r");
    EXPECT_EQ(terminal.Cell(1, 1).code, 0xB0A1);
    EXPECT_TRUE(terminal.Cell(1, 1).attribute & kCellDoubleByte);
    EXPECT_TRUE(terminal.Cell(1, 2).attribute & kCellTrailHalf);
    EXPECT_TRUE(terminal.Cell(1, 2).attribute & kCellReverse);
}

// DECRARA toggles each named bit. Cell 1, already reverse, loses it and gains underline under 7;4,
// while cell 2 gains both.
TEST(Rectangles, ReverseAttributesFlipsTheNamedBits) {
    Terminal terminal;
    terminal.Feed("ab\x1b[1;1;1;1;7$t");
    EXPECT_EQ(terminal.Cell(1, 1).attribute, kDefaultAttribute | kCellReverse);
    terminal.Feed("\x1b[1;1;1;2;7;4$t");
    EXPECT_EQ(terminal.Cell(1, 1).attribute, kDefaultAttribute | kCellUnderline);
    EXPECT_EQ(terminal.Cell(1, 2).attribute, kDefaultAttribute | kCellUnderline | kCellReverse);
}

// Margins 20;99 clamp the bottom to 24, so the first four of six LFs from row 20 reach row 24 and
// the last two scroll. DECSCPP takes 132, refuses 100, reads 0 as 80 and ignores a second
// parameter; CHA 200 shows the last column.
TEST(MarginsAndPageSize, FollowTheParameters) {
    RunCases({
        {"DECSTBM homes the cursor", kVt100, "\x1b[5;5H\x1b[3;10r", {}, {1, 1}, ""},
        {"DECSTBM in origin mode goes to the top margin", kVt100, "\x1b[3;10r", {}, {3, 1}, "",
         [](Terminal& t) { t.engine().motion.originMode = 1; }},
        {"DECSTBM with top below bottom is ignored", kVt100, "\x1b[5;5H\x1b[10;5r", {}, {5, 5}, ""},
        {"DECSTBM bottom beyond the page becomes the last row", kVt100, "\x1b[20;99r\x1b[20;1Hx\n\n\n\n\n\n",
         {}, {24, 2}, ""},
        {"DECSCPP 132 gives 132 columns", kVt100, "\x1b[132$|\x1b[200G", {}, {1, 132}, ""},
        {"DECSCPP 100 is refused", kVt100, "\x1b[100$|\x1b[200G", {}, {1, 80}, ""},
        {"DECSCPP 0 is 80 columns", kVt100, "\x1b[132$|\x1b[0$|\x1b[200G", {}, {1, 80}, ""},
        {"DECSCPP with two parameters is ignored", kVt100, "\x1b[132;1$|\x1b[200G", {}, {1, 80}, ""},
        {"DECSNLS 25 gives 25 rows", kVt100, "\x1b[25*|\x1b[99;1H", {}, {25, 1}, ""},
        {"DECSNLS 30 is ignored", kVt100, "\x1b[30*|\x1b[99;1H", {}, {24, 1}, ""},
    });
}

// Switching to 25 lines sets EditLines25 and moves the bottom margin to 25. Going back to 24 pulls
// a cursor on row 25 up to row 24.
TEST(MarginsAndPageSize, LinesPerScreenWritesTheRecord) {
    Terminal terminal;
    terminal.Feed("\x1b[25*|");
    EXPECT_EQ(terminal.params().EditLines25, 1);
    EXPECT_EQ(terminal.engine().screen.bottomMargin, 25);
    terminal.Feed("\x1b[25;1H\x1b[24*|");
    EXPECT_EQ(terminal.params().EditLines25, 0);
    EXPECT_EQ(terminal.Cursor(), std::make_pair(24, 1));
}

TEST(MarginsAndPageSize, StatusDisplaySavesAndRestoresTheCursor) {
    Terminal terminal(TerminalSetup{kEmuVt100, true, true, 0, 25});
    // CSI 1 $ } saves (3, 7) and moves to (25, 1); CSI 0 $ } brings that position back.
    terminal.Feed("\x1b[3;7H\x1b[1$}");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(25, 1));
    EXPECT_EQ(terminal.engine().motion.statusDisplay, 1);
    terminal.Feed("\x1b[0$}");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(3, 7));
    EXPECT_EQ(terminal.engine().motion.statusDisplay, 0);
}

// Going double width halves the cursor column once, rounding up: 21 becomes 11 and 80 becomes 40.
// A second ESC # 6 or a following ESC # 3 leaves 11. ESC # 1 and # 2 set a height half without
// width, so the column stays at 21.
TEST(LineAttributes, SetTheCursorRow) {
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t attributes;
        int column;
    };
    const Case cases[] = {
        {"ESC # 3 double-height top, double width", "\x1b[1;21H\x1b#3", kLineDoubleHeightTop | kLineDoubleWidth, 11},
        {"ESC # 4 double-height bottom, double width", "\x1b[1;21H\x1b#4", kLineDoubleHeightBottom | kLineDoubleWidth, 11},
        {"ESC # 6 double width", "\x1b[1;80H\x1b#6", kLineDoubleWidth, 40},
        {"ESC # 6 twice halves once", "\x1b[1;21H\x1b#6\x1b#6", kLineDoubleWidth, 11},
        {"ESC # 6 then ESC # 3 halves once", "\x1b[1;21H\x1b#6\x1b#3", kLineDoubleHeightTop | kLineDoubleWidth, 11},
        {"ESC # 5 single width", "\x1b#6\x1b#5", 0, 1},
        {"ESC # 1 top half only", "\x1b[1;21H\x1b#1", kLineDoubleHeightTop, 21},
        {"ESC # 2 bottom half only", "\x1b#2", kLineDoubleHeightBottom, 1},
        {"ESC # 7 does nothing", "\x1b[1;21H\x1b#7", 0, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        terminal.Feed(c.bytes);
        EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 1), c.attributes);
        EXPECT_EQ(terminal.Cursor().second, c.column);
    }
}

TEST(LineAttributes, SingleWidthAgainBlanksTheSecondHalf) {
    Terminal terminal;
    // Single width again keeps the first 40 cells, blanks columns 41 to 80 and clears the per-cell
    // double-width flag.
    terminal.Feed(std::string(80, 'x') + "\x1b[1;1H\x1b#6\x1b#5");
    EXPECT_EQ(terminal.Row(1), std::string(40, 'x'));
    EXPECT_FALSE(terminal.Cell(1, 1).attribute & kCellDoubleWidth);
}

TEST(LineAttributes, AlignmentPatternFillsThePage) {
    Terminal terminal;
    // ESC # 8 fills all 24 rows with E, clears row 3's double width and homes the cursor from (9,
    // 9).
    terminal.Feed("\x1b[3;1H\x1b#6\x1b[9;9H\x1b#8");
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(terminal.Row(row), std::string(80, 'E')) << row;
    EXPECT_EQ(GetRowLineAttributes(terminal.engine().screen, 3), 0u);
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 1));
}

// The report lists each stop as its 1-based column plus a slash, between DCS 2 $ u and ST. On 132
// columns all 17 stops come in one reply, and with no stops the body is empty.
TEST(PresentationStateReport, ListsTheTabStops) {
    RunCases({
        {"80 columns", kVt100, "\x1b[2$w", {}, {}, "\x1bP2$u1/9/17/25/33/41/49/57/65/73/\x1b\\"},
        {"132 columns, sent whole", kVt100, "\x1b[132$|\x1b[2$w", {}, {},
         "\x1bP2$u1/9/17/25/33/41/49/57/65/73/81/89/97/105/113/121/129/\x1b\\"},
        {"no stops", kVt100, "\x1b[3g\x1b[2$w", {}, {}, "\x1bP2$u\x1b\\"},
        {"other parameters give nothing", kVt100, "\x1b[1$w", {}, {}, ""},
    });
}

}  // namespace
}  // namespace kelvara::engine::testing
