/*
 * Drives the terminal's child view in two set-ups: a real engine fed host bytes, whose drawing is
 * checked pixel by pixel in grabbed images, and a fake engine that records what the view sends it
 * (key words, unmarks, serial reads, redraws). Both fixtures give the view an 800 x 600 size and a
 * session record. The record must outlive the view, which is built with a pointer to it. Pixel
 * checks count pixels of a colour rather than match glyph shapes, so font smoothing does not break
 * them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/KeyWords.h"
#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "terminal/app/ChildView.h"
#include "terminal/app/MainFrame.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "FakeTerminalEngine.h"
#include "ViewFixtures.h"

namespace kelvara::app {
namespace {

using testing::FakeTerminalEngine;

// A real engine drawing into a real view of 800 x 600 (cells 10 x 24).
class EngineOnView : public ::testing::Test {
protected:
    // The record gets its defaults and the test colours before the engine is attached and the view
    // shown, so the first paint already uses them.
    EngineOnView() : engine(std::make_unique<engine::Engine>()), view(&record) {
        SetSessionRecordDefaults(&record);
        testing::UseTestColours(record);
        testing::DrawEngineOnView(*engine, view);
        view.resize(800, 600);
        view.show();
        // Lets the show and resize events run before any test grabs the view.
        QApplication::processEvents();
    }

    // Hands the bytes to the engine as if they came from the host; a test's drawing happens
    // through this call.
    void Feed(const std::string& bytes) {
        engine::ProcessHostBytes(*engine, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
    }
    // Grabbing renders the widget, so any drawing the view still holds is done before the pixels
    // are read.
    QImage Grab() { return view.grab().toImage(); }
    QRect Cell(int row, int column) const {
        const ScreenMetrics& m = view.Renderer().Metrics();
        return QRect(m.CellX(column), m.CellY(row), m.cellWidth, m.cellHeight);
    }
    // QRect's right() and bottom() are the last pixel inside the rectangle, hence the inclusive
    // loops.
    static int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) count += image.pixelColor(x, y) == colour;
        return count;
    }

    // Members are built in declaration order: the record first, then the engine, then the view
    // that points at the record. They are destroyed in reverse, so the view goes before the engine
    // and the record.
    SessionParams record{};
    std::unique_ptr<engine::Engine> engine;
    CChildView view;
};

TEST_F(EngineOnView, Sgr31ShowsRed) {
    // "RED" fills columns 1 to 3, column 4 is a space and column 5 holds 'o' in the default
    // colours. The top-left pixel stays black because only the glyph is red, not the background.
    Feed("\x1b[31mRED\x1b[0m ok");
    const QImage image = Grab();

    for (int column = 1; column <= 3; ++column) {
        EXPECT_GT(CountColour(image, Cell(1, column), Qt::red), 3) << column;
        EXPECT_EQ(image.pixelColor(Cell(1, column).topLeft()), QColor(Qt::black)) << column;
    }
    EXPECT_EQ(CountColour(image, Cell(1, 5), Qt::red), 0);
}

struct SgrColourCase {
    const char* sequence;
    QColor colour;
};

TEST_F(EngineOnView, SgrForegroundColoursShowTheirNames) {
    const SgrColourCase cases[] = {
        {"\x1b[31m", Qt::red},   {"\x1b[32m", Qt::green},   {"\x1b[33m", Qt::yellow},
        {"\x1b[34m", Qt::blue},  {"\x1b[35m", Qt::magenta}, {"\x1b[36m", Qt::cyan},
    };
    int row = 1;
    for (const SgrColourCase& c : cases) {
        // Each colour moves the cursor to the start of its own row first, so one case's pixels
        // never fall in another case's cells.
        Feed(std::string("\x1b[") + std::to_string(row) + ";1H" + c.sequence + "MMMM\x1b[0m");
        EXPECT_GT(CountColour(Grab(), Cell(row, 1), c.colour), 3) << c.sequence;
        ++row;
    }
}

TEST_F(EngineOnView, ReverseAndUnderlineFromTheByteStream) {
    // 'R' lands in column 1, the space in column 2 and 'U' in column 3.
    Feed("\x1b[7mR\x1b[0m \x1b[4mU\x1b[0m");
    const QImage image = Grab();
    // Reverse: the configured foreground becomes the background.
    EXPECT_EQ(image.pixelColor(Cell(1, 1).topLeft()), QColor(0xC0, 0xC0, 0xC0));
    // Underline: the bottom pixel row of the cell in the text colour.
    const QRect underlined = Cell(1, 3);
    // One pixel in from the left edge, so the check does not depend on a glyph touching the cell's
    // border.
    EXPECT_EQ(image.pixelColor(underlined.left() + 1, underlined.bottom()), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(image.pixelColor(underlined.left() + 1, underlined.top()), QColor(Qt::black));
}

struct BackgroundCase {
    const char* sequence;
    QColor colour;
};

TEST_F(EngineOnView, SgrBackgroundsFillTheirCells) {
    const BackgroundCase cases[] = {
        {"\x1b[41m", Qt::red}, {"\x1b[42m", Qt::green}, {"\x1b[44m", Qt::blue}, {"\x1b[46m", Qt::cyan},
    };
    int row = 1;
    for (const BackgroundCase& c : cases) {
        // The two spaces take the background colour; after the reset, the space in column 3 must
        // stay black.
        Feed(std::string("\x1b[") + std::to_string(row) + ";1H" + c.sequence + "  \x1b[0m ");
        const QImage image = Grab();
        for (int column = 1; column <= 2; ++column) {
            EXPECT_EQ(image.pixelColor(Cell(row, column).center()), c.colour) << c.sequence << " column " << column;
        }
        EXPECT_EQ(image.pixelColor(Cell(row, 3).center()), QColor(Qt::black)) << c.sequence;
        ++row;
    }
}

// The engine marks a range of the page it filled; the marked cells show
// with text and background exchanged until the mark is taken away.
TEST_F(EngineOnView, SelectedCellsShowExchangedColoursUntilUnmarked) {
    Feed("abcdef");
    // The arguments are start row and column, then end row and column, so columns 2 to 4 of row 1
    // are marked.
    engine::MarkSelection(*engine, 1, 2, 1, 4);
    QImage image = Grab();
    const QColor grey(0xC0, 0xC0, 0xC0);
    for (int column = 2; column <= 4; ++column) EXPECT_EQ(image.pixelColor(Cell(1, column).topLeft()), grey) << column;
    EXPECT_EQ(image.pixelColor(Cell(1, 1).topLeft()), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(Cell(1, 5).topLeft()), QColor(Qt::black));
    engine::UnmarkSelection(*engine, 1, 2, 1, 4);
    image = Grab();
    for (int column = 2; column <= 4; ++column) {
        EXPECT_EQ(image.pixelColor(Cell(1, column).topLeft()), QColor(Qt::black)) << column;
    }
}

TEST_F(EngineOnView, BlinkingTextFollowsThePhaseWhenTheTimerRedraws) {
    // The manual clock replaces the time source the blink phase reads. It is put back at the end,
    // since EXPECT failures do not return early.
    platform::ManualClock clock;
    platform::SetClock(&clock);
    clock.unixSeconds = 1000000000;  // an even second
    Feed("\x1b[5mBBBB\x1b[0m");
    QImage image = Grab();
    EXPECT_EQ(image.pixelColor(Cell(1, 1).topLeft()), QColor(0, 0, 0x80));       // blink background
    EXPECT_GT(CountColour(image, Cell(1, 1), QColor(0xFF, 0xFF, 0)), 3);          // blink foreground
    clock.unixSeconds += 1;  // odd: the characters vanish into the background
    // A change of phase alone does not repaint; the engine must redraw its timed rows for the odd
    // second to show.
    engine::RedrawTimedRows(*engine);
    image = Grab();
    EXPECT_EQ(image.pixelColor(Cell(1, 1).topLeft()), QColor(Qt::black));
    EXPECT_EQ(CountColour(image, Cell(1, 1), QColor(0xFF, 0xFF, 0)), 0);
    platform::SetClock(nullptr);
}

TEST_F(EngineOnView, DoubleWidthLineDrawsEachCharacterOverTwoCells) {
    // After ESC #6, each of the two characters covers two cells, so columns 1 to 4 are red and
    // column 5 is not.
    Feed("\x1b#6\x1b[31mMM\x1b[0m");
    const QImage image = Grab();
    for (int column = 1; column <= 4; ++column) {
        EXPECT_GT(CountColour(image, Cell(1, column), Qt::red), 3) << column;
    }
    EXPECT_EQ(CountColour(image, Cell(1, 5), Qt::red), 0);
}

TEST_F(EngineOnView, GbkCharacterFromTheHostCoversTwoCells) {
    Feed("\x1b[32m\xD6\xD0\x1b[0m");  // 中
    const QImage image = Grab();
    // The strokes are thin and smoothed: count clearly green pixels.
    auto greenish = [&](const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A threshold rather than an exact colour, because smoothed strokes are blends of
                // green and black.
                count += c.green() > 100 && c.red() < 60 && c.blue() < 60;
            }
        return count;
    };
    EXPECT_GT(greenish(Cell(1, 1)), 3);
    EXPECT_GT(greenish(Cell(1, 2)), 3);
    EXPECT_EQ(greenish(Cell(1, 3)), 0);
}

// With the character map the build installs, the host's line-drawing set
// shows lines: 'q' of the set crosses its whole cell from side to side and
// 'x' (nearly) from top to bottom, where the letters q and x do not.
TEST_F(EngineOnView, LineDrawingWithTheShippedMapShowsLines) {
    // The map file is set before any bytes arrive. ESC ( 0 selects the line-drawing set for "qx",
    // and ESC ( B returns to the plain letters for the second "qx".
    view.SetCharacterMapFile(KELVARA_BINARY_DIR "/bin/conf/g1table.conf");
    Feed("\x1b(0qx\x1b(Bqx");
    const QImage image = Grab();
    const QColor background(Qt::black);
    // The longest run of lit pixels along a row (or a column) of the cell.
    auto longestRun = [&](const QRect& cell, bool horizontal) {
        int longest = 0;
        const int lines = horizontal ? cell.height() : cell.width();
        const int length = horizontal ? cell.width() : cell.height();
        for (int line = 0; line < lines; ++line) {
            int run = 0;
            for (int step = 0; step < length; ++step) {
                const QPoint p = horizontal ? QPoint(cell.left() + step, cell.top() + line)
                                            : QPoint(cell.left() + line, cell.top() + step);
                run = image.pixelColor(p) != background ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    };
    const QRect lineQ = Cell(1, 1), lineX = Cell(1, 2), letterQ = Cell(1, 3), letterX = Cell(1, 4);
    EXPECT_EQ(longestRun(lineQ, true), lineQ.width());
    // With 24-pixel cells, the vertical line needs a run of at least 18 pixels, while the letter x
    // must stay under 12.
    EXPECT_GE(longestRun(lineX, false), lineX.height() * 3 / 4);
    EXPECT_LT(longestRun(letterQ, true), letterQ.width());
    EXPECT_LT(longestRun(letterX, false), letterX.height() / 2);
}

// The colour changes between the lead and the trail byte: the character
// is still drawn whole over its two cells in one look, and the text after
// it starts in the third cell.
TEST_F(EngineOnView, GbkPairSplitByAColourChangeIsDrawnWhole) {
    Feed("\x1b[44m\xD6\x1b[42m\xD0\x1b[41mX\x1b[0m");
    const QImage image = Grab();
    const QColor first = image.pixelColor(Cell(1, 1).topLeft());
    // Either of the two backgrounds may win; the test only requires that one is used for both
    // halves.
    EXPECT_TRUE(first == QColor(Qt::blue) || first == QColor(Qt::green)) << first.name().toStdString();
    EXPECT_EQ(image.pixelColor(Cell(1, 2).topLeft()), first) << "one background under both halves";
    // The record's foreground reference is turned into the colour the glyph is drawn in.
    const QColor foreground = FromColourReference(0xC0C0C0);
    EXPECT_GT(CountColour(image, Cell(1, 1), foreground) + CountColour(image, Cell(1, 2), foreground), 3);
    EXPECT_EQ(image.pixelColor(Cell(1, 3).topLeft()), QColor(Qt::red));
}

TEST_F(EngineOnView, DrawingAfterTheSurfaceIsReleasedDoesNothing) {
    // Closing all units drops the view's surface; later drawing must not create a new one.
    view.ScreenUnitCommand(0, engine::UNIT_CLOSE_ALL, nullptr);
    Feed("\x1b[31mX");
    EXPECT_FALSE(view.Renderer().HasSurface());
}

TEST_F(EngineOnView, ColourCommandReachesTheFramesRecordAndRedraws) {
    Feed("A");
    engine::ColourSchemeBlock block{1, 0x00FFFF, 0x800000};
    view.ScreenUnitCommand(0, engine::UNIT_SETUP, &block);
    EXPECT_EQ(record.BackgroundColor, 0x800000u);
    EXPECT_EQ(record.ForegroundColor, 0x00FFFFu);
    // Cell (20, 40) holds nothing, so it shows only the new background, which proves the redraw
    // happened.
    EXPECT_EQ(Grab().pixelColor(Cell(20, 40).topLeft()), QColor(0, 0, 0x80));
}

// The view with a fake engine: keys, selection, caret.
class ViewWithFakeEngine : public ::testing::Test {
protected:
    ViewWithFakeEngine() : view(&record) {
        // The fake engine stands in for a real one. Focus and an active window are needed for key
        // clicks to reach the view.
        view.SetEngine(&fake);
        view.resize(800, 600);
        view.show();
        view.activateWindow();
        view.setFocus();
        QApplication::processEvents();
    }
    SessionParams record{};
    FakeTerminalEngine fake;
    CChildView view;
};

TEST_F(ViewWithFakeEngine, KeysReachTheEngineAsKeyWords) {
    QTest::keyClick(&view, Qt::Key_F1);
    QTest::keyClick(&view, Qt::Key_Tab);  // not a focus move
    QTest::keyClick(&view, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(fake.keyWords, (std::vector<std::uint16_t>{KEY_F1, 0x1009, 0x4B8}));
}

TEST_F(ViewWithFakeEngine, DragMarksAndAKeyClearsTheHighlight) {
    const ScreenMetrics& m = view.Renderer().Metrics();
    const QPoint start(m.CellX(2) + 1, m.CellY(3) + 1);
    const QPoint end(m.CellX(10) + 1, m.CellY(4) + 1);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&view, end);
    // Sends the move again with the left button in its button state, so the view receives it as a
    // drag with the button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(end), view.mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_NE(view.HighlightCount(), 0);
    const CChildView::Range range = view.CopyRange();
    ASSERT_TRUE(range.valid);
    // Each point is one pixel inside its cell, so the press falls in row 3, column 2 and the
    // release in row 4, column 10.
    EXPECT_EQ((std::vector<int>{range.row1, range.column1, range.row2, range.column2}), (std::vector<int>{3, 2, 4, 10}));
    const int unmarksBefore = fake.unmarks;
    QTest::keyClick(&view, Qt::Key_A);
    EXPECT_EQ(view.HighlightCount(), 0);
    // One key clears the whole highlight with exactly one unmark sent to the engine.
    EXPECT_EQ(fake.unmarks, unmarksBefore + 1);
    EXPECT_TRUE(view.CopyRange().valid);  // the copy range stays
}

TEST_F(ViewWithFakeEngine, DraggingBackwardsOrdersTheEndsInReadingOrder) {
    const ScreenMetrics& m = view.Renderer().Metrics();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(m.CellX(10) + 1, m.CellY(5) + 1));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(m.CellX(3) + 1, m.CellY(5) + 1));
    const CChildView::Range range = view.CopyRange();
    // The press at column 10 and the release at column 3 still give column 3 as the first end.
    EXPECT_EQ((std::vector<int>{range.row1, range.column1, range.row2, range.column2}), (std::vector<int>{5, 3, 5, 10}));
}

TEST_F(ViewWithFakeEngine, CaretRepaintsOnlyWhenItMovesAndTheUnderlineStaysInRow25) {
    view.ScreenCreateCaret(0);
    view.ScreenSetCaretPos(5, 5);
    const int repaints = view.CaretRepaints();
    // Setting the caret to where it already is must not repaint it.
    for (int i = 0; i < 10; ++i) view.ScreenSetCaretPos(5, 5);  // idle-time repeats
    EXPECT_EQ(view.CaretRepaints(), repaints);
    view.ScreenSetCaretPos(5, 6);
    EXPECT_EQ(view.CaretRepaints(), repaints + 1);

    view.ScreenCreateCaret(0x02);  // underline
    view.ScreenSetCaretPos(25, 1);
    const ScreenMetrics& m = view.Renderer().Metrics();
    EXPECT_EQ(view.CaretRect().height(), 2);
    // A two-pixel underline caret in row 25, the last row, stays inside that row's cell and does
    // not run off the bottom.
    EXPECT_LE(view.CaretRect().bottom(), m.CellY(25) + m.cellHeight - 1);
    EXPECT_GE(view.CaretRect().top(), m.CellY(25));
}

TEST_F(ViewWithFakeEngine, HiddenCaretStyleIsNotShown) {
    view.ScreenCreateCaret(0x04);
    view.ScreenSetCaretPos(2, 2);
    EXPECT_FALSE(view.CaretShown());
    view.ScreenCreateCaret(0);
    view.ScreenSetCaretPos(2, 2);
    EXPECT_TRUE(view.CaretShown());
    view.ScreenHideCaret();
    // Hiding an already hidden caret leaves it hidden.
    view.ScreenHideCaret();
    EXPECT_FALSE(view.CaretShown());
}

TEST_F(ViewWithFakeEngine, SerialEventsAreReportedAndDataIsReadIn1024BytePieces) {
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    // Of the 1500 waiting bytes, the first call reads 1024 and returns 0 to be called again; the
    // second reads the remaining 476 and returns 1.
    fake.serialWaiting = std::string(1500, 'x');
    EXPECT_EQ(view.SerialEventArrived(0x01 | 0x40 | 0x04 | 0x80, 2), 0);  // a full piece: deliver again
    EXPECT_EQ(fake.serialReceived.size(), 1024u);
    EXPECT_EQ(view.SerialEventArrived(0x01, 2), 1);
    EXPECT_EQ(fake.serialReceived.size(), 1500u);
    EXPECT_EQ(fake.serialUnits, (std::vector<int>{2, 2}));
    // This event carries no characters, so the received count stays at 1500.
    EXPECT_EQ(view.SerialEventArrived(0x100, 2), 1);  // no characters: nothing read
    std::vector<std::string> texts;
    for (const auto& box : sink.Boxes()) texts.push_back(box.text);
    // The flags of the first call give these four message boxes in this order; the texts are
    // compared exactly as written.
    EXPECT_EQ(texts, (std::vector<std::string>{"Break detected on input.", "A line-status error occurred.",
                                               "All data is send", "Ring detected"}));
}

TEST_F(ViewWithFakeEngine, ResizeRedrawsEveryRowOfTheNewSize) {
    fake.redraws.clear();
    view.resize(1000, 700);
    QApplication::processEvents();
    ASSERT_FALSE(fake.redraws.empty());
    // After a resize, the last redraw the engine is asked for covers rows 1 to 25.
    EXPECT_EQ(fake.redraws.back(), std::make_pair(1, 25));
}

}  // namespace
}  // namespace kelvara::app
