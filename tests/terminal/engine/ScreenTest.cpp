// Screen pages and cells: output routines, double-byte pairs, wrap, pages,
// scrolling, drawing, blink flags and the selection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/ScreenChecks.h"
#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::testing {
namespace {

const TerminalSetup kVt100{};
const TerminalSetup kNoWrap{kEmuVt100, true, false};
const TerminalSetup kXenix{kEmuXenix};
const TerminalSetup kAnsi{kEmuAnsi};
const TerminalSetup kAnsiProfile6{kEmuAnsi, true, true, 6};

class DrawRecorder : public IScreenUnit {
public:
    int ScreenUnitCommand(int, DeviceUnitCommand, void*) override { return 1; }
    void ScreenDrawCells(int row, int column, const ScreenCell* cells, int count) override {
        drawn.push_back({row, column, std::vector<ScreenCell>(cells, cells + count)});
    }
    void ScreenBlitRows(int first, int last) override { blits.emplace_back(first, last); }
    void ScreenCreateCaret(int style) override { carets.push_back(style); }
    void ScreenHideCaret() override {}
    void ScreenSetCaretPos(int row, int column) override { caret = {row, column}; }
    int SetStatusPaneText(int, int, const char*) override { return 1; }

    struct Draw {
        int row;
        int column;
        std::vector<ScreenCell> cells;
    };
    std::vector<Draw> drawn;
    std::vector<std::pair<int, int>> blits;
    std::vector<int> carets;
    std::pair<int, int> caret{0, 0};
};

TEST(Wrap, FollowsAutoWrapAndTheEmulation) {
    const std::string line(80, 'x');
    RunCases({
        {"the 81st character wraps", kVt100, line + "y", {line, "y"}, {2, 2}, ""},
        {"the cursor waits on the last column", kVt100, line, {line}, {1, 80}, ""},
        {"without auto wrap the last cell is overwritten", kNoWrap, line + "yz", {std::string(79, 'x') + "z", ""},
         {1, 80}, ""},
        {"xenix wraps at once", kXenix, line, {line}, {2, 1}, ""},
        {"ansi wraps at once", kAnsi, line, {line}, {2, 1}, ""},
        {"ansi with profile 6 waits", kAnsiProfile6, line, {line}, {1, 80}, ""},
        {"CR clears the pending wrap", kVt100, line + "\ry", {"y" + std::string(79, 'x'), ""}, {1, 2}, ""},
        {"a wrap below the region scrolls the whole page", kVt100,
         "top\x1b[1;3r\x1b[24;1H" + line + "y", {""}, {24, 2}, ""},
    });
}

TEST(Wrap, WrapAtTheBottomMarginScrollsTheRegionOnly) {
    Terminal terminal;
    terminal.Feed("top\x1b[2;4r\x1b[4;1H" + std::string(80, 'x') + "y");
    EXPECT_EQ(terminal.Row(1), "top");
    EXPECT_EQ(terminal.Row(3), std::string(80, 'x'));
    EXPECT_EQ(terminal.Row(4), "y");
}

TEST(InsertMode, ShiftsTheRowRight) {
    Terminal terminal;
    terminal.params().InsertState = 1;
    terminal.Feed(std::string(80, 'x') + "\x1b[1;1Hab");
    EXPECT_EQ(terminal.Row(1), "ab" + std::string(78, 'x'));
}

TEST(DoubleByte, PairsJoinAndSplitAsTheBytesArrive) {
    Terminal terminal;
    terminal.Feed("a\xb0");
    EXPECT_EQ(terminal.engine().screen.leadPending, 1);
    terminal.Feed("\xa1" "b");  // the trail byte in the next chunk
    EXPECT_EQ(terminal.Row(1), "a\xb0\xa1" "b");
    EXPECT_EQ(terminal.Cell(1, 2).code, 0xB0A1);
    EXPECT_EQ(terminal.Cell(1, 3).code, 0xB0A1);
    EXPECT_EQ(terminal.Cell(1, 2).attribute & 0x7000, kCellLeadHalf | kCellDoubleByte);
    EXPECT_EQ(terminal.Cell(1, 3).attribute & 0x7000, kCellTrailHalf | kCellDoubleByte);
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 5));
}

TEST(DoubleByte, GbkTrailBytesBelow0xA0JoinOnlyWithGbk) {
    Terminal gbk;
    gbk.Feed("\x81\x40");
    EXPECT_EQ(gbk.Cell(1, 1).code, 0x8140);
    Terminal gb(TerminalSetup{kEmuVt100, false});
    gb.Feed("\xb0\xa1");
    EXPECT_EQ(gb.Cell(1, 1).code, 0xB0A1);
}

TEST(DoubleByte, LeadInTheLastColumnCompletesOnTheNextRow) {
    Terminal terminal;
    terminal.Feed(std::string(79, 'x') + "\xb0\xa1z");
    EXPECT_EQ(terminal.Cell(1, 80).code, 0xB0A1);
    EXPECT_EQ(terminal.Cell(2, 1).code, 0xB0A1);
    EXPECT_TRUE(terminal.Cell(2, 1).attribute & kCellTrailHalf);
    EXPECT_EQ(terminal.Row(2), "\xa1z");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(2, 3));
}

TEST(DoubleByte, OrphanHalvesDrawAsSpaces) {
    Terminal terminal;
    DrawRecorder screen;
    terminal.engine().host.screen = &screen;
    terminal.Feed("\xb0\xa1\xb0\xa1\x1b[1;3HZ");  // overwrite the second pair's lead
    RedrawDirtyRows(terminal.engine());
    ASSERT_FALSE(screen.drawn.empty());
    const auto& cells = screen.drawn.front().cells;
    EXPECT_EQ(cells[0].code, 0xB0A1);              // a whole pair is one entry
    EXPECT_EQ(cells[1].code, 'Z');
    EXPECT_EQ(cells[2].code, kBlankCode);          // the trail without its lead
    EXPECT_FALSE(cells[2].attribute & kCellDoubleByte);
}

TEST(DoubleByte, WithScreenMemoryALeadJoinsTheTrailAlreadyThere) {
    Terminal terminal;
    terminal.params().ChineseUseVram = 1;
    terminal.Feed("\xb0\xa1\x1b[1;1H\xb1");
    EXPECT_EQ(terminal.Cell(1, 1).code, 0xB1A1);
    EXPECT_EQ(terminal.Cell(1, 2).code, 0xB1A1);
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 2));
    terminal.Feed("\x1b[1;3Hab\x1b[1;3H\xb2");  // no trail to its right: a new lead
    EXPECT_EQ(terminal.Cell(1, 3).code, 0xB200);
    EXPECT_EQ(terminal.engine().screen.leadPending, 1);
}

TEST(TypedCodes, ComposeGbCharactersFromTypedKeys) {
    Terminal cnc;
    cnc.params().ChineseCommunicationCode = 3;
    SelectOutputMode(cnc.engine().screen, 3);
    cnc.Feed("G0G");
    EXPECT_EQ(cnc.Cell(1, 1).code, 0xA1A1);
    EXPECT_EQ(cnc.Cell(1, 2).code, 0xA1A1);
    EXPECT_EQ(cnc.Cursor(), std::make_pair(1, 3));

    Terminal idcode;
    idcode.params().ChineseCommunicationCode = 2;
    idcode.params().ChineseLeadingCode = '~';
    SelectOutputMode(idcode.engine().screen, 2);
    idcode.Feed(" ~\xb0\xa1");
    EXPECT_EQ(idcode.Cell(1, 1).code, kBlankCode);  // a space is never held
    EXPECT_EQ(idcode.Cell(1, 2).code, 0xB0A1);
    EXPECT_EQ(idcode.Cell(1, 3).code, 0xB0A1);
}

TEST(TypedCodes, AFailedComposeShiftsTheHeldCharacters) {
    Terminal cnc;
    SelectOutputMode(cnc.engine().screen, 3);
    cnc.Feed("a0Gz0G");  // "a0G" is no code; "0Gz" neither; "Gz0"... then "z0G"
    EXPECT_EQ(cnc.engine().screen.composition.held, 0);
}

TEST(Pages, SwitchKeepsEachPagesCursorAndText) {
    Terminal terminal;
    terminal.Feed("one\x1b%1two\x1b[5;5H");
    EXPECT_EQ(terminal.engine().screen.page, 2);
    EXPECT_EQ(terminal.Row(1), "two");
    terminal.Feed("\x1b%0");
    EXPECT_EQ(terminal.Row(1), "one");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(1, 4));
    terminal.Feed("\x1b%7");  // 7 mod 6 + 1 = page 2
    EXPECT_EQ(terminal.Cursor(), std::make_pair(5, 5));
}

TEST(Pages, SwitchRefusesPageZeroAndPagesAboveSix) {
    Terminal terminal;
    SwitchPage(terminal.engine(), 0);
    EXPECT_EQ(terminal.engine().screen.page, 1);
    SwitchPage(terminal.engine(), 7);
    EXPECT_EQ(terminal.engine().screen.page, 1);
}

TEST(Pages, LoadedCursorRowIsClampedToTheRowCount) {
    Terminal terminal(TerminalSetup{kEmuVt100, true, true, 0, 25});
    terminal.Feed("\x1b%1\x1b[25;3H\x1b%0");
    SetRowCount(terminal.engine().screen, 24);
    terminal.Feed("\x1b%1");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(24, 3));
    EXPECT_EQ(terminal.engine().screen.bottomMargin, 24);
}

TEST(Pages, EscBangQSelectsPages) {
    Terminal terminal;
    terminal.Feed("\x1b!10Q");
    EXPECT_EQ(terminal.engine().screen.page, 3);
    terminal.Feed("\x1b!0;1Q");
    EXPECT_EQ(terminal.engine().screen.page, 1);
}

TEST(RowCount, ShrinkingMovesTheCursorUp) {
    Terminal terminal(TerminalSetup{kEmuVt100, true, true, 0, 25});
    terminal.Feed("\x1b[25;9H");
    SetRowCount(terminal.engine().screen, 24);
    EXPECT_EQ(terminal.Cursor(), std::make_pair(24, 9));
}

TEST(Scrolling, MovesRowPointersNotCells) {
    Terminal terminal;
    terminal.Feed("first\r\nsecond");
    const ScreenCell* secondCells = RowRecord(terminal.engine().screen, 2).cells;
    ScrollUp(terminal.engine().screen, 1, 24);
    EXPECT_EQ(RowRecord(terminal.engine().screen, 1).cells, secondCells);
    EXPECT_EQ(terminal.Row(1), "second");
    EXPECT_EQ(terminal.Row(24), "");
}

// Scrolls of a region one after another leave every row of it marked for
// redrawing, however the scrolls, the regions, the pages and the rows drawn
// between them come, and move the records as one rotation each.
TEST(Scrolling, EveryRowOfAScrolledRegionIsMarkedForRedrawingWhateverWasDrawnBetween) {
    struct Region { int first, last; };
    const Region kRegions[] = {{1, 24}, {5, 20}, {23, 24}, {1, 12}, {5, 24}};
    Terminal terminal;
    Engine& engine = terminal.engine();
    std::uint32_t state = 7;
    auto next = [&](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % bound);
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (next(8)) {
            case 0: RedrawDirtyRows(engine); break;
            case 1: RedrawRows(engine, 1 + next(24), 1 + next(24)); break;
            case 2: SwitchPage(engine, 1 + next(2)); break;
            case 3: ScrollDown(engine.screen, 5, 20); break;
            default: {
                const Region region = kRegions[next(5)];
                ScreenCell* before[kMaxRows + 1] = {};
                for (int row = region.first; row <= region.last; ++row) before[row] = RowRecord(engine.screen, row).cells;
                ScrollUp(engine.screen, region.first, region.last);
                for (int row = region.first; row <= region.last; ++row) {
                    ASSERT_EQ(RowRecord(engine.screen, row).dirty, 1) << "row " << row;
                    const int from = row == region.last ? region.first : row + 1;
                    ASSERT_EQ(RowRecord(engine.screen, row).cells, before[from]) << "row " << row;
                }
            }
        }
    }
}

// A scroll blanks only the columns in use; whatever left cells past column
// 80 must have widened them first, so the row a scroll frees is blank in
// all 132 cells, as when every scroll blanked them all.
TEST(Scrolling, TheFreedRowIsBlankInAll132CellsWhateverWroteThem) {
    struct Case {
        const char* what;
        std::function<void(Terminal&)> write;
    };
    const Case kCases[] = {
        {"text in 80 columns", [](Terminal& t) { t.Feed("text"); }},
        {"text at column 120 written in 132 columns, then back to 80",
         [](Terminal& t) {
             SetColumnCount(t.engine().screen, 132);
             t.Feed("\x1b[1;120Hwide");
             SetColumnCount(t.engine().screen, 80);
         }},
        {"a double-height row marks all 132 cells", [](Terminal& t) { t.Feed("\x1b#3tall"); }},
        {"a selection runs through the cells past column 80",
         [](Terminal& t) { MarkSelection(t.engine(), 1, 70, 2, 10); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        c.write(terminal);
        const ScreenCell* freed = RowRecord(terminal.engine().screen, 1).cells;
        ScrollUp(terminal.engine().screen, 1, 24);
        for (int column = 0; column < kMaxColumns; ++column) {
            ASSERT_EQ(freed[column].code, kBlankCode) << "column " << column + 1;
            ASSERT_EQ(freed[column].attribute, kBlankAttribute) << "column " << column + 1;
            ASSERT_EQ(freed[column].selected, 0) << "column " << column + 1;
        }
        EXPECT_EQ(-1, ::kelvara::testing::FirstCellInUsePastColumnsInUse(terminal.engine()));
    }
}

TEST(BlinkRows, AreFlaggedByRowMinusOneWhenAnyCellBlinks) {
    Terminal terminal(TerminalSetup{kEmuVt100, true, true, 0, 25});
    terminal.Feed("\x1b[25;5H");
    terminal.engine().screen.attribute = kDefaultAttribute | kCellBlink;
    terminal.Feed("b");  // not the first cell of the row
    RedrawDirtyRows(terminal.engine());
    EXPECT_EQ(terminal.engine().status.BlinkRowFlags[24], 1);
    EXPECT_EQ(terminal.engine().status.BlinkRowFlags[0], 0);
    terminal.engine().screen.attribute = kDefaultAttribute;
    terminal.Feed("\x1b[25;5Hx");
    RedrawDirtyRows(terminal.engine());
    EXPECT_EQ(terminal.engine().status.BlinkRowFlags[24], 0);
}

TEST(BlinkRows, TheTimerRedrawsOnlyFlaggedRows) {
    Terminal terminal;
    DrawRecorder screen;
    terminal.engine().host.screen = &screen;
    terminal.Feed("\x1b[4;1H");
    terminal.engine().screen.attribute = kDefaultAttribute | kCellBlink;
    terminal.Feed("blink");
    RedrawDirtyRows(terminal.engine());
    screen.drawn.clear();
    RedrawTimedRows(terminal.engine());
    ASSERT_EQ(screen.drawn.size(), 1u);
    EXPECT_EQ(screen.drawn[0].row, 4);
}

TEST(Drawing, OnlyDirtyRowsAreDrawnThenTheScreenIsBlitted) {
    Terminal terminal;
    DrawRecorder screen;
    terminal.engine().host.screen = &screen;
    RedrawDirtyRows(terminal.engine());  // everything is dirty after the start
    screen.drawn.clear();
    screen.blits.clear();
    terminal.Feed("\x1b[3;1Hx");
    RedrawDirtyRows(terminal.engine());
    ASSERT_EQ(screen.drawn.size(), 1u);
    EXPECT_EQ(screen.drawn[0].row, 3);
    ASSERT_EQ(screen.blits.size(), 1u);
    EXPECT_EQ(screen.blits[0], std::make_pair(0, 0));
    RedrawDirtyRows(terminal.engine());
    EXPECT_EQ(screen.drawn.size(), 1u);  // nothing new to draw
}

// A row with pairs is drawn from entries kept for its cells; any change to
// the cells (a character, an attribute, a selection mark) or to the row's
// width must be drawn, and a scroll that only moves the row draws the same.
TEST(Drawing, EntriesKeptForARowOfPairsFollowEveryChangeOfItsCells) {
    Terminal terminal;
    DrawRecorder screen;
    terminal.engine().host.screen = &screen;
    terminal.Feed("\xb0\xa1xz\r\n");
    const auto drawRow = [&](int row) {
        screen.drawn.clear();
        RedrawRows(terminal.engine(), row, row);
        return screen.drawn.at(0).cells;
    };
    std::vector<ScreenCell> row = drawRow(1);
    ASSERT_EQ(row.size(), 79u);  // the pair is one entry
    EXPECT_EQ(row[0].code, 0xB0A1);
    EXPECT_EQ(row[1].code & 0xFF, 'x');

    terminal.Feed("\x1b[1;3Hy");
    EXPECT_EQ(drawRow(1)[1].code & 0xFF, 'y');
    terminal.Feed("\x1b[1;4H\x1b[7mw\x1b[m");
    EXPECT_TRUE(drawRow(1)[2].attribute & kCellReverse);
    MarkSelection(terminal.engine(), 1, 3, 1, 3);
    EXPECT_EQ(drawRow(1)[1].selected, 1);
    const std::vector<ScreenCell> before = drawRow(1);
    ScrollDown(terminal.engine().screen, 1, 24);
    const std::vector<ScreenCell> moved = drawRow(2);
    ASSERT_EQ(moved.size(), before.size());
    EXPECT_EQ(0, std::memcmp(moved.data(), before.data(), sizeof(ScreenCell) * moved.size()));
    terminal.Feed("\x1b[2;1H\x1b#6");
    EXPECT_EQ(drawRow(2).size(), 39u);  // the first half of a double-width row
}

// The draw entries of a row by their rule, one cell at a time: a lead half
// followed by its own trail (same code, trail bit and double-byte bit) is
// one entry with the lead's attribute and the trail's bit 0x40; any other
// half is a space without the double-byte bits.
std::vector<ScreenCell> EntriesByTheRule(const ScreenCell* cells, int width) {
    std::vector<ScreenCell> entries;
    for (int column = 0; column < width; ++column) {
        ScreenCell entry = cells[column];
        if (entry.attribute & kCellDoubleByte) {
            const bool lead = !(entry.attribute & kCellTrailHalf);
            const ScreenCell* next = column + 1 < width ? &cells[column + 1] : nullptr;
            if (lead && next != nullptr && (next->attribute & kCellTrailHalf) &&
                (next->attribute & kCellDoubleByte) && next->code == entry.code) {
                entry.attribute = static_cast<std::uint16_t>(entry.attribute | (next->attribute & 0x0040));
                ++column;
            } else {
                entry.code = kBlankCode;
                entry.attribute &= ~(kCellDoubleByte | kCellLeadHalf | kCellTrailHalf);
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

TEST(Drawing, EntriesOfRowsOfEveryMixFollowThePairRule) {
    // Rows of random runs: single-byte text, whole pairs, pairs whose trail
    // has another code or lacks a bit, lone leads and trails, on 80- and
    // 132-column screens and on double-width rows.
    std::uint32_t state = 7;
    const auto next = [&](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int trial = 0; trial < 400; ++trial) {
        Terminal terminal;
        Engine& engine = terminal.engine();
        if (trial % 3 == 1) terminal.Feed("[?3h");
        if (trial % 5 == 2) SetLineAttributes(engine.screen, 1, kLineDoubleWidth);
        ScreenCell* cells = RowRecord(engine.screen, 1).cells;
        for (int column = 0; column < kMaxColumns;) {
            // Blinking cells in some rows only, so that the row's blink flag
            // is seen both ways.
            const std::uint16_t blink = trial % 4 == 0 ? 0xFF : 0xF7;
            const std::uint16_t attribute = static_cast<std::uint16_t>((next(0x100) & blink) | 0x8000);
            const std::uint16_t code = static_cast<std::uint16_t>(0xB0A1 + next(64));
            switch (next(6)) {
                case 0:
                case 1:
                    for (int k = next(9); k >= 0 && column < kMaxColumns; --k)
                        cells[column++] = ScreenCell{static_cast<std::uint16_t>('a' + next(26)), attribute, 0, 0};
                    break;
                case 2:
                case 3:
                    cells[column++] = ScreenCell{code, static_cast<std::uint16_t>(attribute | 0x5000), 0, 0};
                    if (column < kMaxColumns) {
                        const std::uint16_t trailCode = next(8) == 0 ? static_cast<std::uint16_t>(code + 1) : code;
                        const std::uint16_t trailBits = next(8) == 0 ? 0x2000 : 0x6000;
                        cells[column++] = ScreenCell{trailCode, static_cast<std::uint16_t>(next(0x100) | trailBits), 0, 0};
                    }
                    break;
                case 4:
                    cells[column++] = ScreenCell{code, static_cast<std::uint16_t>(attribute | 0x5000), 0, 0};
                    break;
                default:
                    cells[column++] = ScreenCell{code, static_cast<std::uint16_t>(attribute | 0x6000), 1, 0};
                    break;
            }
        }
        MarkRowDirty(engine.screen, 1);
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int width = (RowRecord(engine.screen, 1).lineAttributes & kLineDoubleWidth) ? engine.screen.columnCount / 2
                                                                                     : engine.screen.columnCount;
        const std::vector<ScreenCell> expected = EntriesByTheRule(cells, width);
        // Built afresh, then again from the entries kept for the same cells.
        for (int look = 0; look < 2; ++look) {
            ScreenCell built[kMaxColumns];
            const int count = BuildDrawRow(engine, 1, built);
            ASSERT_EQ(static_cast<std::size_t>(count), expected.size());
            ASSERT_EQ(0, std::memcmp(built, expected.data(), sizeof(ScreenCell) * expected.size()));
        }
        bool blinks = false;
        for (const ScreenCell& entry : expected) blinks = blinks || (entry.attribute & kCellBlink);
        RedrawDirtyRows(engine);
        EXPECT_EQ(engine.status.BlinkRowFlags[0], blinks ? 1 : 0);
    }
}

TEST(Drawing, DoubleWidthRowsDrawTheirFirstHalfAndPlaceTheCaretOnTheWideCell) {
    Terminal terminal;
    DrawRecorder screen;
    terminal.engine().host.screen = &screen;
    terminal.Feed("\x1b#6abc");
    RedrawDirtyRows(terminal.engine());
    EXPECT_EQ(screen.drawn[0].cells.size(), 40u);
    UpdateCaretPosition(terminal.engine());
    EXPECT_EQ(screen.caret, std::make_pair(1, 7));
}

TEST(Selection, MarksAndCopiesTheStream) {
    Terminal terminal;
    terminal.Feed("ab\xb0\xa1" "cd\r\nef");
    EXPECT_EQ(MarkSelection(terminal.engine(), 1, 1, 1, 4), 4);
    EXPECT_EQ(terminal.Cell(1, 4).selected, 1);
    EXPECT_EQ(terminal.Cell(1, 5).selected, 0);
    EXPECT_EQ(UnmarkSelection(terminal.engine(), 1, 4, 1, 1), 4);
    EXPECT_EQ(terminal.Cell(1, 1).selected, 0);

    char text[512];
    CopySelectionText(terminal.engine(), 1, 1, 1, 6, text, sizeof(text));
    EXPECT_STREQ(text, "ab\xb0\xa1" "cd");
    CopySelectionText(terminal.engine(), 1, 4, 1, 6, text, sizeof(text));
    EXPECT_STREQ(text, " cd");  // starts on the trail half
    CopySelectionText(terminal.engine(), 1, 1, 1, 3, text, sizeof(text));
    EXPECT_STREQ(text, "ab ");  // ends on the lead half
    EXPECT_EQ(MarkSelection(terminal.engine(), 0, 1, 1, 3), 0);
}

TEST(Selection, CopyNeverWritesPastTheBuffer) {
    Terminal terminal;
    terminal.Feed(std::string(80, 'x'));
    char text[8];
    std::memset(text, '#', sizeof(text));
    CopySelectionText(terminal.engine(), 1, 1, 1, 80, text, 5);
    EXPECT_STREQ(text, "xxxx");
    EXPECT_EQ(text[5], '#');
}

TEST(Reading, RowsJoinPairsAndCursorCellKindsNameTheHalves) {
    Terminal terminal;
    terminal.Feed("a\xb0\xa1" "b\x1b[1;2H");
    std::uint16_t characters[kMaxColumns];
    std::uint16_t attributes[kMaxColumns];
    std::uint32_t lineAttributes = 9;
    EXPECT_EQ(ReadScreenRow(terminal.engine().screen, 1, characters, attributes, &lineAttributes), 79);
    EXPECT_EQ(characters[1], 0xB0A1);
    EXPECT_EQ(characters[2], 'b');
    EXPECT_EQ(lineAttributes, 0u);
    EXPECT_EQ(GetCursorCellKind(terminal.engine().screen, 0), 2);
    EXPECT_EQ(GetCursorCellKind(terminal.engine().screen, 1), 3);
    EXPECT_EQ(GetCursorCellKind(terminal.engine().screen, -1), 1);
    EXPECT_EQ(GetCursorCellKind(terminal.engine().screen, -5), 0);
}

TEST(Monitor, CellsCarryTheMonitorSetAndControlsAreShown) {
    Terminal terminal;
    terminal.params().MonitorControl = 1;
    SelectInputRouter(terminal.engine());
    terminal.Feed("a\x1b[2J\n");
    EXPECT_EQ(terminal.Cell(1, 1).code, kCharsetMonitor | 'a');
    EXPECT_EQ(terminal.Cell(1, 2).code, kCharsetMonitor | 0x1B);
    EXPECT_EQ(terminal.Row(1).substr(2), "[2J\n");
    EXPECT_EQ(terminal.Cursor(), std::make_pair(2, 1));
}

TEST(Monitor, Tvi925LeavesMonitorModeOnEscX) {
    Terminal terminal(TerminalSetup{kEmuTvi925});
    terminal.params().MonitorControl = 1;
    SelectInputRouter(terminal.engine());
    terminal.Feed("\x1b" "a\x1bXb");
    EXPECT_EQ(terminal.params().MonitorControl, 0);
    EXPECT_EQ(terminal.Row(1), "\x1b" "ab");
}

TEST(Caret, StyleFollowsTheRecordAndIsHandedOverOnChange) {
    Terminal terminal;
    DrawRecorder screen;
    terminal.engine().host.screen = &screen;
    terminal.params().CursorLineShape = 1;
    terminal.params().CursorHide = 1;
    InitScreen(terminal.engine());
    ASSERT_FALSE(screen.carets.empty());
    EXPECT_EQ(screen.carets.back(), kCaretUnderline | kCaretHidden);
    const std::size_t calls = screen.carets.size();
    SetCaretFlags(terminal.engine(), 0, 0, 0);  // same style: no new caret
    EXPECT_EQ(screen.carets.size(), calls);
    SetCaretFlags(terminal.engine(), 1, 1, 1);
    EXPECT_EQ(screen.carets.back(), kCaretSteady);
}

}  // namespace
}  // namespace kelvara::engine::testing
