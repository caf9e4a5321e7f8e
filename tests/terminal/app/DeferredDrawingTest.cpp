// The renderer keeps the engine's draw calls and rasterises them when the
// surface is read. Whatever the engine draws between two reads, the pixels
// must be those of drawing every call at once: these tests read the surface
// after every call on one side ("at once") and only at the end on the other
// ("kept"), and compare every pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/app/PendingRows.h"
#include "terminal/app/ScreenRenderer.h"
#include "terminal/engine/road/HostRoad.h"
#include "ViewFixtures.h"

namespace kelvara::app {
namespace {

// One cell per byte of the text, all with the same attribute and selection flag; the last field is
// always 0.
std::vector<ScreenCell> Cells(const std::string& text, std::uint16_t attribute, std::uint8_t selected = 0) {
    std::vector<ScreenCell> cells;
    for (unsigned char c : text) cells.push_back({c, attribute, selected, 0});
    return cells;
}

// --- what is kept ----------------------------------------------------------

struct KeptCase {
    const char* what;
    struct Call {
        int column, left, right;
    };
    // Each call gives a column and the left and right pixel bounds it paints.
    std::vector<Call> calls;  // all on row 7
    // The number of calls the rows should still hold for row 7 after every call of the case is
    // recorded.
    int kept;
};

// A call pushes out earlier calls that lie wholly inside its pixel span. A call whose left equals
// its right paints no pixel and is never kept.
TEST(PendingRows, ACallKeepsOnlyWhatItDoesNotPaintOver) {
    const KeptCase cases[] = {
        {"a row drawn fifty times is kept once", std::vector<KeptCase::Call>(50, {1, 0, 800}), 1},
        {"a later part of the row is kept beside the whole row", {{1, 0, 800}, {10, 90, 120}}, 2},
        {"the whole row again covers both", {{1, 0, 800}, {10, 90, 120}, {1, 0, 800}}, 1},
        {"a narrower call covers nothing wider", {{1, 0, 800}, {1, 0, 400}}, 2},
        {"two parts side by side stay", {{1, 0, 100}, {11, 100, 200}}, 2},
        {"a call that fills no pixel is not kept", {{81, 800, 800}}, 0},
    };
    const ScreenCell cell{'x', 5, 0, 0};
    for (const KeptCase& c : cases) {
        PendingRows rows;
        for (const KeptCase::Call& call : c.calls) rows.Record(7, call.column, &cell, 1, call.left, call.right, false);
        EXPECT_EQ(rows.KeptFor(7), c.kept) << c.what;
        // `Empty()` is true exactly when no call is kept.
        EXPECT_EQ(rows.Empty(), c.kept == 0) << c.what;
    }
}

TEST(PendingRows, DrainHandsEachRowsCallsInOrderAndOnlyTheRowsAsked) {
    PendingRows rows;
    const ScreenCell a{'a', 5, 0, 0}, b{'b', 5, 0, 0}, c{'c', 5, 0, 0};
    rows.Record(3, 1, &a, 1, 0, 100, false);
    rows.Record(3, 20, &b, 1, 190, 200, true);
    rows.Record(9, 1, &c, 1, 0, 100, false);
    rows.Record(0, 1, &c, 1, 0, 100, false);   // no such row
    rows.Record(26, 1, &c, 1, 0, 100, false);  // no such row
    std::string seen;
    // Drain hands over only rows 1 to 5. Rows 0 and 26 were never kept, and row 9 waits; the '+'
    // marks a call recorded with the odd-second flag.
    rows.Drain(1, 5, [&](int row, const PendingDraw& draw) {
        seen += std::to_string(row) + static_cast<char>(draw.cells[0].code) + (draw.oddSecond ? "+" : "") + " ";
    });
    EXPECT_EQ(seen, "3a 3b+ ");
    EXPECT_FALSE(rows.Empty()) << "row 9 waits for its own paint";
    rows.Drain(1, 25, [&](int row, const PendingDraw& draw) {
        seen += std::to_string(row) + static_cast<char>(draw.cells[0].code) + " ";
    });
    EXPECT_EQ(seen, "3a 3b+ 9c ");
    EXPECT_TRUE(rows.Empty());
}

// --- the renderer: kept calls against calls drawn at once -------------------

SessionParams TestColours() {
    // The record starts zero-filled and gets only the test colours, without session defaults.
    SessionParams record{};
    testing::UseTestColours(record);
    return record;
}

// One renderer over an 800 x 600 surface with its own record and blink phase.
struct Side {
    // The record is declared before the renderer, so it exists when the renderer takes its
    // address.
    SessionParams record = TestColours();
    bool oddSecond = false;
    ScreenRenderer renderer{&record};
    CharacterMap map;
    Side() {
        renderer.Resize(800, 600);
        // The blink phase is read through this flag, so a step can turn it to odd between two
        // draws.
        renderer.SetBlinkPhase([this] { return oddSecond; });
        // The loader parses a small map only if no load has been attempted, so no file is read. It
        // gives 0x71 ('q') and 0x78 ('x') their line-drawing values.
        renderer.SetCharacterMap(&map, [this] {
            if (!map.LoadAttempted()) map.Parse("71:2500\n78:2502\n");
        });
    }
};

using Step = std::function<void(Side&)>;

// Captures the cells by value, so the same step can be played on both sides.
Step Draw(int row, int column, std::vector<ScreenCell> cells) {
    return [=](Side& side) {
        side.renderer.DrawCells(row, column, cells.data(), static_cast<int>(cells.size()));
    };
}

struct SequenceCase {
    const char* what;
    std::vector<Step> steps;
};

std::vector<SequenceCase> Sequences() {
    std::vector<Step> manyDraws;
    for (int i = 0; i < 50; ++i) {
        // Fifty full-width draws of row 5 with changing letters and attributes; only the last
        // should show.
        manyDraws.push_back(Draw(5, 1, Cells(std::string(80, static_cast<char>('A' + i % 26)), 0x07 + (i % 3) * 0x10)));
    }
    std::vector<Step> pieces;
    // Columns 1, 5, ..., 77 give twenty two-cell pieces, each with a gap of two untouched cells.
    for (int column = 1; column <= 80; column += 4) {
        pieces.push_back(Draw(18, column, Cells("ab", 0x07 + column % 7 * 0x10)));
    }
    return {
        {"a row drawn fifty times", manyDraws},
        {"a row drawn in twenty pieces side by side", pieces},
        {"a part drawn over the whole row, then another part",
         {Draw(3, 1, Cells(std::string(80, 'W'), 0x05)), Draw(3, 30, Cells("red", 0x17)),
          Draw(3, 31, Cells("x", 0x0125))}},
        {"a whole row over a part", {Draw(3, 30, Cells("part", 0x17)), Draw(3, 1, Cells("whole", 0x05))}},
        {"double-height and double-width rows",
         {Draw(10, 1, Cells("Tall", 0x0A07)), Draw(11, 1, Cells("Tall", 0x0C07)), Draw(10, 1, Cells("Top", 0x0A15)),
          Draw(12, 1, Cells(std::string(40, 'w'), 0x0805)), Draw(13, 1, Cells("under", 0x0D05))}},
        {"GBK pairs, one in column 80",
         {Draw(2, 1, {{0xD6D0, 0x4017, 0, 0}, {0xB9FA, 0x4025, 0, 0}, {'a', 0x07, 0, 0}}),
          Draw(2, 80, {{0xD6D0, 0x4017, 0, 0}}), Draw(2, 79, {{0xB9FA, 0x4007, 0, 0}, {'z', 0x05, 0, 0}})}},
        {"selection marks come and go",
         {Draw(4, 1, Cells("selected text", 0x05, 1)), Draw(4, 1, Cells("selected text", 0x05, 0)),
          Draw(4, 5, Cells("cted", 0x87, 1))}},
        {"the blink phase of the moment of drawing",
         {Draw(6, 1, Cells("blink", 0x0F)), [](Side& side) { side.oddSecond = true; },
          Draw(6, 10, Cells("blink", 0x0F))}},
        {"a colour change of the record between two calls",
         {Draw(8, 1, Cells("before", 0x05)),
          [](Side& side) {
              side.record.ForegroundColor = 0x00FF00;
              side.record.BackgroundColor = 0x404040;
          },
          Draw(9, 1, Cells("after", 0x05))}},
        {"a band cleared between calls",
         {Draw(14, 1, Cells("gone", 0x17)), [](Side& side) { side.renderer.ClearBand(0, 600); },
          Draw(15, 1, Cells("kept", 0x17))}},
        {"line-drawing characters", {Draw(16, 1, {{0x0471, 0x07, 0, 0}, {0x0478, 0x07, 0, 0}, {0x0471, 0x15, 0, 0}})}},
        {"a resize drops the old surface's calls",
         {Draw(17, 1, Cells("old", 0x07)), [](Side& side) { side.renderer.Resize(805, 613); },
          Draw(17, 1, Cells("new", 0x07))}},
    };
}

TEST(DeferredDrawing, KeptCallsGiveThePixelsOfCallsDrawnAtOnce) {
    for (const SequenceCase& c : Sequences()) {
        Side atOnce, kept;
        for (const Step& step : c.steps) {
            step(atOnce);
            // Reading the surface rasterises every kept call, so this side draws each call at
            // once.
            atOnce.renderer.Surface();  // rasterised after every call
            step(kept);
        }
        // QImage equality compares every pixel of the two surfaces.
        EXPECT_TRUE(kept.renderer.Surface() == atOnce.renderer.Surface()) << c.what;
    }
}

TEST(DeferredDrawing, ManyDrawsOfARowBetweenTwoReadsLookLikeTheLastAlone) {
    Side many, once;
    std::string text = "the last of fifty covers the whole row";
    text.resize(80, ' ');
    const std::vector<ScreenCell> last = Cells(text, 0x0117);
    // Forty-nine full-row draws in another text and attribute, then the last one. The result must
    // equal drawing the last one alone.
    for (int i = 0; i < 49; ++i) Draw(12, 1, Cells(std::string(80, 'M'), 0x27))(many);
    Draw(12, 1, last)(many);
    Draw(12, 1, last)(once);
    EXPECT_TRUE(many.renderer.Surface() == once.renderer.Surface());
}

TEST(DeferredDrawing, APaintedAreaDrawsOnlyItsRows) {
    Side side;
    Draw(3, 1, Cells("row three", 0x07))(side);
    Draw(20, 1, Cells("row twenty", 0x07))(side);
    const ScreenMetrics& m = side.renderer.Metrics();
    // Reading only the band of row 3 drains the calls of the rows inside that area and leaves row
    // 20 kept.
    const QImage& shown = side.renderer.Surface(QRect(0, m.CellY(3), 800, m.cellHeight));
    auto rowHasRed = [&](const QImage& image, int row) {
        for (int y = m.CellY(row); y < m.CellY(row) + m.cellHeight; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red)) return true;
        return false;
    };
    EXPECT_TRUE(rowHasRed(shown, 3));
    EXPECT_FALSE(rowHasRed(shown, 20)) << "row 20 is not in the painted area";
    // Reading the whole surface drains every remaining row, so row 20 now shows.
    EXPECT_TRUE(rowHasRed(side.renderer.Surface(), 20)) << "reading the whole surface draws it";
}

// --- a real engine on two views: receives, blits, selection -----------------

class TwoViews : public ::testing::Test {
protected:
    // Each terminal pairs a real engine with its own record and view, set up like the single-view
    // fixture.
    struct Terminal {
        SessionParams record{};
        std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
        CChildView view{&record};
        Terminal() {
            SetSessionRecordDefaults(&record);
            testing::UseTestColours(record);
            testing::DrawEngineOnView(*engine, view);
            view.resize(800, 600);
            view.show();
        }
        void Feed(const std::string& bytes) {
            engine::ProcessHostBytes(*engine, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
        }
    };
    // Both terminals are built and shown before this body runs, so their show events are processed
    // together.
    TwoViews() { QApplication::processEvents(); }

    // Hands `stream` to both in receives of `piece` bytes; the one drawn at
    // once reads its surface after every receive and every selection call.
    void FeedBoth(const std::string& stream, std::size_t piece) {
        // The last chunk may be shorter than `piece` when the stream length is not a multiple of
        // it.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const std::string chunk = stream.substr(at, piece);
            atOnce.Feed(chunk);
            atOnce.view.Renderer().Surface();
            kept.Feed(chunk);
        }
    }
    void Both(const std::function<void(Terminal&)>& step) {
        step(atOnce);
        atOnce.view.Renderer().Surface();
        step(kept);
    }
    // Compares the grabbed widgets, which include anything the views draw beyond the renderer's
    // surface.
    bool SameImages() { return atOnce.view.grab().toImage() == kept.view.grab().toImage(); }

    Terminal atOnce, kept;
};

std::string FloodOfRows(int rows) {
    std::string stream;
    for (int i = 0; i < rows; ++i) {
        // Each row gets its own foreground (30 to 37 in turn) and a GBK pair. 120 rows in a 25-row
        // page force the screen to scroll many times.
        stream += "\x1b[3" + std::to_string(i % 8) + "m" + "row " + std::to_string(i) + " \xd6\xd0\xb9\xfa";
        stream += "\x1b[0m plain text that scrolls\r\n";
    }
    return stream;
}

TEST_F(TwoViews, AFloodInSmallReceivesWithBlitsBetweenLooksTheSame) {
    // Receives of 7 bytes split escape sequences and GBK pairs across receive boundaries.
    FeedBoth(FloodOfRows(120), 7);
    EXPECT_TRUE(SameImages());
    // A blit of a few rows between the engine's draws and the paint.
    Both([](Terminal& t) { t.view.ScreenBlitRows(3, 5); });
    FeedBoth("\x1b[4;1H\x1b[44mover\x1b[0m", 3);
    Both([](Terminal& t) { t.view.ScreenBlitRows(0, 0); });
    QApplication::processEvents();
    EXPECT_TRUE(SameImages());
}

TEST_F(TwoViews, DoubleWidthAndHeightLinesAndSelectionLookTheSame) {
    // ESC #3 and ESC #4 give the top and bottom halves of a double-height line; ESC #6 gives a
    // double-width line holding a GBK pair. All of it arrives in 5-byte receives.
    FeedBoth("\x1b[2J\x1b[1;1H\x1b#3\x1b[31mTall\r\n\x1b#4Tall\r\n\x1b#6Wide \xd6\xd0\r\n\x1b[0mplain", 5);
    Both([](Terminal& t) { engine::MarkSelection(*t.engine, 3, 1, 4, 3); });
    FeedBoth("\x1b[5;1Hmore", 2);
    EXPECT_TRUE(SameImages());
    Both([](Terminal& t) { engine::UnmarkSelection(*t.engine, 3, 1, 4, 3); });
    EXPECT_TRUE(SameImages());
}

}  // namespace
}  // namespace kelvara::app
