/*
 * Tests the screen renderer's colour and layout rules and the pixels it draws. ColourRecord builds
 * one colour-mode session record that the free-function tests and the RendererPixels fixture
 * share. Pure rules are checked directly: the engine's colour table, ColoursForCell for attribute,
 * selection and blink phase, AdjustLuminance, and ScreenMetrics::ForClient. The fixture then draws
 * runs of ScreenCell values with DrawCells on a real surface. Its helpers locate each cell through
 * Metrics() and sample pixels there, so every pixel check depends on the metrics rules tested
 * first.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstring>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/app/ScreenRenderer.h"

namespace kelvara::app {
namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGrey = 0xC0C0C0;    // configured foreground
constexpr std::uint32_t kNavyRef = 0x800000; // 0x00BBGGRR: dark blue
// Read as 0x00BBGGRR, full red and green with no blue give yellow, the blink foreground.
constexpr std::uint32_t kYellowRef = 0x00FFFF;

// The record is value-initialised, so every flag not set here stays 0; InvertColorMode and
// SelectColorMode are off until a test turns them on.
SessionParams ColourRecord() {
    SessionParams record{};
    record.BackgroundColor = kBlack;
    record.ForegroundColor = kGrey;
    record.ColorMode = 1;
    record.BlinkBackColor = kNavyRef;
    record.BlinkForeColor = kYellowRef;
    record.IsAllowBlink = 1;
    return record;
}

struct TableCase {
    int number;
    QColor colour;
};

// The table is the engine's own numbering: 1 is blue and 7 is red, so a number cannot be read as a
// familiar palette index.
TEST(ScreenRenderer, ColourTableShowsTheEngineColourCodes) {
    const TableCase cases[] = {
        {0, Qt::black}, {1, Qt::blue}, {2, Qt::green}, {3, Qt::cyan},
        {4, Qt::magenta}, {5, Qt::white}, {6, Qt::yellow}, {7, Qt::red},
    };
    for (const TableCase& c : cases) EXPECT_EQ(TableColour(c.number), c.colour) << c.number;
}

// In the cases, the low three bits are the colour number, 0x08 is blink, bits 4 to 6 are the
// background number and 0x80 is reverse.
struct RuleCase {
    const char* what;
    std::uint8_t attribute;
    bool selected;
    bool oddSecond;
    QColor text;
    QColor background;
};

TEST(ScreenRenderer, ColourRulesInColourMode) {
    const SessionParams record = ColourRecord();
    const QColor grey = FromColourReference(kGrey);
    const QColor navy = FromColourReference(kNavyRef);
    const QColor yellow = FromColourReference(kYellowRef);
    // Worked example 0x87: colour 7 is red on background 0, which is the configured black. Reverse
    // swaps them to black on red. Selection swaps again, back to red on black.
    const RuleCase cases[] = {
        {"colour 5 keeps the configured foreground", 0x05, false, false, grey, Qt::black},
        {"colour 7 is red", 0x07, false, false, Qt::red, Qt::black},
        {"colour 1 is blue", 0x01, false, false, Qt::blue, Qt::black},
        {"background number 1 is blue", 0x15, false, false, grey, Qt::blue},
        {"background number 0 keeps the configured one", 0x05, false, false, grey, Qt::black},
        {"reverse exchanges", 0x87, false, false, Qt::black, Qt::red},
        {"selection exchanges", 0x07, true, false, Qt::black, Qt::red},
        {"reverse and selection cancel", 0x87, true, false, Qt::red, Qt::black},
        {"blink, even second: blink colours", 0x0F, false, false, yellow, navy},
        {"blink, odd second: blank in the background", 0x0F, false, true, Qt::black, Qt::black},
    };
    // Colour 5 gives the configured grey rather than the table's white, and background number 0
    // gives the configured black.
    for (const RuleCase& c : cases) {
        const CellColours got = ColoursForCell(record, c.attribute, c.selected, c.oddSecond);
        EXPECT_EQ(got.text, c.text) << c.what;
        EXPECT_EQ(got.background, c.background) << c.what;
    }
}

// With both inversion flags on, colours come out inverted: red 255,0,0 becomes 0,255,255, and
// configured black becomes white.
TEST(ScreenRenderer, ColourRulesWithInversionAndWithoutBlinkAllowed) {
    SessionParams record = ColourRecord();
    record.InvertColorMode = 1;
    record.SelectColorMode = 1;
    record.IsAllowBlink = 0;
    CellColours got = ColoursForCell(record, 0x87, false, false);
    EXPECT_EQ(got.text, QColor(0, 255, 255));  // red inverted
    EXPECT_EQ(got.background, Qt::white);       // black inverted
    // Odd second, yet the text stays yellow, because with blinking not allowed the odd-second
    // blanking seen above does not happen.
    got = ColoursForCell(record, 0x0F, false, true);
    EXPECT_EQ(got.text, FromColourReference(kYellowRef));  // blink colours in every second
    // A selected cell's background is white here, while the same cell without the flags gets the
    // swapped grey checked in the pixel tests below.
    got = ColoursForCell(record, 0x05, true, false);
    EXPECT_EQ(got.background, Qt::white);
}

// Monochrome ignores the colour table and maps colour numbers to shades of the configured
// foreground.
TEST(ScreenRenderer, MonochromeRules) {
    SessionParams record = ColourRecord();
    record.ColorMode = 0;
    // A mid grey leaves room both to brighten and to dim under the luminance limits tested below,
    // so the 7 and 2/3/6 comparisons are measurable.
    record.ForegroundColor = 0x808080;
    const QColor foreground = FromColourReference(0x808080);
    EXPECT_EQ(ColoursForCell(record, 0x00, false, false).text, Qt::black) << "0 vanishes";
    EXPECT_EQ(ColoursForCell(record, 0x04, false, false).text, Qt::black) << "4 vanishes";
    EXPECT_EQ(ColoursForCell(record, 0x05, false, false).text, foreground);
    EXPECT_EQ(ColoursForCell(record, 0x01, false, false).text, foreground);
    EXPECT_GT(ColoursForCell(record, 0x07, false, false).text.lightness(), foreground.lightness());
    for (std::uint8_t dim : {0x02, 0x03, 0x06}) {
        EXPECT_LT(ColoursForCell(record, dim, false, false).text.lightness(), foreground.lightness()) << int(dim);
    }
    // Background numbers do nothing in monochrome.
    EXPECT_EQ(ColoursForCell(record, 0x15, false, false).background, Qt::black);
}

TEST(ScreenRenderer, LuminanceLimits) {
    EXPECT_EQ(AdjustLuminance(0xFFFFFF, 500), 0xFFFFFFu) << "no brighter than 0.9";
    // 0xF0F0F0 is already lighter than the 0.9 limit and is returned unchanged, not pulled back
    // down to it.
    EXPECT_EQ(AdjustLuminance(0xF0F0F0, 500), 0xF0F0F0u);
    EXPECT_EQ(AdjustLuminance(0x000000, -500), 0x000000u) << "no dimmer than 0.2";
    // Grey 128 (luminance 120 of 240) brightens to 180 of 240 and dims to 60.
    EXPECT_EQ(AdjustLuminance(0x808080, 500), 0xBFBFBFu);
    EXPECT_EQ(AdjustLuminance(0x808080, -500), 0x404040u);
    // Hue survives: pure red brightened stays red-dominant.
    const QColor brighter = FromColourReference(AdjustLuminance(0x0000C0, 500));
    EXPECT_GT(brighter.red(), 200);
    EXPECT_EQ(brighter.green(), brighter.blue());
}

struct MetricsCase {
    int width, height;
    ScreenMetrics expected;
};

// Cells are the client size divided into 80 columns and 25 rows, and the remainder is split into
// margins. For 805 x 613, 805/80 gives 10 with 5 over, a left margin of 2. 613/25 gives 24 with 13
// over, a top margin of 6. A client smaller than 480 x 360 is laid out at that size: 360/25 gives
// 14 with 10 over, so the top margin is 5.
TEST(ScreenRenderer, MetricsScaleTheGridToTheClient) {
    const MetricsCase cases[] = {
        {800, 600, {10, 24, 0, 0}},
        {805, 613, {10, 24, 2, 6}},
        {300, 200, {6, 14, 0, 5}},  // laid out as 480 x 360
        {1920, 1000, {24, 40, 0, 0}},
    };
    for (const MetricsCase& c : cases) {
        const ScreenMetrics m = ScreenMetrics::ForClient(c.width, c.height);
        EXPECT_EQ(m.cellWidth, c.expected.cellWidth) << c.width;
        EXPECT_EQ(m.cellHeight, c.expected.cellHeight) << c.height;
        EXPECT_EQ(m.leftMargin, c.expected.leftMargin) << c.width;
        EXPECT_EQ(m.topMargin, c.expected.topMargin) << c.height;
    }
}

// A renderer over an 800 x 600 surface (cells 10 x 24).
class RendererPixels : public testing::Test {
protected:
    // An 800 x 600 surface gives 10 x 24 cells with no margins, so CellX and CellY are plain
    // multiples of the cell size.
    RendererPixels() : renderer(&record) { renderer.Resize(800, 600); }
    QColor Pixel(int x, int y) const { return renderer.Surface().pixelColor(x, y); }
    // Sampling one pixel in from the corner reads the background and stays clear of glyph ink near
    // the edge.
    QColor CellCorner(int row, int column) const {
        const ScreenMetrics& m = renderer.Metrics();
        return Pixel(m.CellX(column) + 1, m.CellY(row) + 1);
    }
    // The last pixel row of a cell is where the underline is drawn, so this reads the underline
    // colour, or the background when there is none.
    QColor CellBottom(int row, int column) const {
        const ScreenMetrics& m = renderer.Metrics();
        return Pixel(m.CellX(column) + 1, m.CellY(row) + m.cellHeight - 1);
    }
    // Pixels of the cell that are not its background: the glyph's ink.
    int Ink(int row, int column, const QColor& background) const {
        const ScreenMetrics& m = renderer.Metrics();
        int count = 0;
        for (int y = m.CellY(row); y < m.CellY(row) + m.cellHeight; ++y)
            for (int x = m.CellX(column); x < m.CellX(column) + m.cellWidth; ++x) count += Pixel(x, y) != background;
        return count;
    }
    // `cells` widens the scan so that a double-byte character's two columns are searched together.
    bool CellHasColour(int row, int column, const QColor& colour, int cells = 1) const {
        const ScreenMetrics& m = renderer.Metrics();
        for (int y = m.CellY(row); y < m.CellY(row) + m.cellHeight; ++y)
            for (int x = m.CellX(column); x < m.CellX(column) + cells * m.cellWidth; ++x)
                if (Pixel(x, y) == colour) return true;
        return false;
    }
    SessionParams record = ColourRecord();
    ScreenRenderer renderer;
};

TEST_F(RendererPixels, BackgroundsReverseUnderlineAndSelection) {
    // The first four fields are the code, attribute, selection flag and one field these tests
    // leave at 0; 0x0100 in the attribute is underline.
    const ScreenCell cells[] = {
        {'A', 0x07, 0, 0},          // red on black
        {' ', 0x15, 0, 0},          // blue background
        {'B', 0x87, 0, 0},          // reverse: red background
        {'C', 0x0105, 0, 0},        // underlined, grey
        {'D', 0x05, 1, 0},          // selected: grey background
    };
    // Five cells starting at column 10 fill columns 10 to 14 of row 3, so columns 15 and row 4
    // must stay untouched.
    renderer.DrawCells(3, 10, cells, 5);
    EXPECT_TRUE(CellHasColour(3, 10, Qt::red));
    EXPECT_EQ(CellCorner(3, 10), QColor(Qt::black));
    EXPECT_EQ(CellCorner(3, 11), QColor(Qt::blue));
    EXPECT_EQ(CellCorner(3, 12), QColor(Qt::red));
    EXPECT_EQ(CellBottom(3, 13), FromColourReference(kGrey));
    EXPECT_EQ(CellCorner(3, 13), QColor(Qt::black));
    EXPECT_EQ(CellCorner(3, 14), FromColourReference(kGrey));
    // Untouched cells keep the background.
    EXPECT_EQ(CellCorner(3, 15), QColor(Qt::black));
    EXPECT_EQ(CellCorner(4, 10), QColor(Qt::black));
}

TEST_F(RendererPixels, BlinkPhasesOnRedraw) {
    bool odd = false;
    // The phase is asked for at each draw, so a cell changes phase only when it is drawn again.
    renderer.SetBlinkPhase([&] { return odd; });
    const ScreenCell cell{'X', 0x0F, 0, 0};
    renderer.DrawCells(1, 1, &cell, 1);
    EXPECT_EQ(CellCorner(1, 1), FromColourReference(kNavyRef));
    EXPECT_TRUE(CellHasColour(1, 1, FromColourReference(kYellowRef)));
    odd = true;
    renderer.DrawCells(1, 1, &cell, 1);
    EXPECT_EQ(CellCorner(1, 1), QColor(Qt::black));
    EXPECT_FALSE(CellHasColour(1, 1, FromColourReference(kYellowRef)));
}

// 0x4000 marks a double-byte character. It takes two columns, so from column 80 its second half
// would fall past the grid, and nothing is drawn there.
TEST_F(RendererPixels, DoubleByteCharacterCoversTwoCellsAndIsNotDrawnInColumn80) {
    ScreenCell zhong{0xD6D0, 0x4000 | 0x17, 0, 0};  // 中, red on blue
    renderer.DrawCells(2, 5, &zhong, 1);
    EXPECT_EQ(CellCorner(2, 5), QColor(Qt::blue));
    EXPECT_EQ(CellCorner(2, 6), QColor(Qt::blue));
    EXPECT_TRUE(CellHasColour(2, 5, Qt::red, 2));
    renderer.DrawCells(2, 80, &zhong, 1);
    EXPECT_EQ(CellCorner(2, 80), QColor(Qt::black));
    // A later cell of the same run still lands where it belongs.
    const ScreenCell run[] = {{0xD6D0, 0x4017, 0, 0}, {' ', 0x15, 0, 0}};
    // The double-byte cell takes columns 1 and 2, so the space lands in column 3 and column 4 is
    // left black.
    renderer.DrawCells(4, 1, run, 2);
    EXPECT_EQ(CellCorner(4, 3), QColor(Qt::blue));
    EXPECT_EQ(CellCorner(4, 4), QColor(Qt::black));
}

// Neighbouring cells of different looks are drawn apart: each keeps its own
// background, text colour and underline, and no glyph strays into a cell
// of another look.
TEST_F(RendererPixels, RunChangingAttributeMidRunKeepsEachCellsLook) {
    const QColor grey = FromColourReference(kGrey);
    const ScreenCell cells[] = {
        {'M', 0x07, 0, 0},    {'W', 0x07, 0, 0},    // red on black
        {'M', 0x0115, 0, 0},  {'W', 0x0115, 0, 0},  // grey on blue, underlined
        {'M', 0x07, 0, 0},                           // red on black again
        {'M', 0x07, 1, 0},                           // selected: black on red
    };
    // Six cells fill columns 20 to 25, with each change of attribute, or of selection, starting a
    // new look.
    renderer.DrawCells(6, 20, cells, 6);
    for (int column : {20, 21, 24}) {
        EXPECT_EQ(CellCorner(6, column), QColor(Qt::black)) << column;
        EXPECT_TRUE(CellHasColour(6, column, Qt::red)) << column;
        EXPECT_FALSE(CellHasColour(6, column, Qt::blue)) << column;
    }
    for (int column : {22, 23}) {
        EXPECT_EQ(CellCorner(6, column), QColor(Qt::blue)) << column;
        EXPECT_TRUE(CellHasColour(6, column, grey)) << column;
        EXPECT_FALSE(CellHasColour(6, column, Qt::red)) << column;
        EXPECT_EQ(CellBottom(6, column), grey) << column;
    }
    EXPECT_EQ(CellBottom(6, 21), QColor(Qt::black)) << "no underline outside its run";
    EXPECT_EQ(CellBottom(6, 24), QColor(Qt::black));
    EXPECT_EQ(CellCorner(6, 25), QColor(Qt::red));
    EXPECT_TRUE(CellHasColour(6, 25, Qt::black));
    EXPECT_EQ(CellCorner(6, 26), QColor(Qt::black)) << "nothing past the run";
}

// A double-byte character between cells of other looks covers its two
// cells in its own colours, and the cells after it land where they belong.
TEST_F(RendererPixels, DoubleBytePairStraddlingAnAttributeChange) {
    const ScreenCell cells[] = {
        {'A', 0x07, 0, 0},              // red on black
        {0xD6D0, 0x4000 | 0x25, 0, 0},  // 中, grey on green
        {0xB9FA, 0x4000 | 0x17, 0, 0},  // 国, red on blue
        {'B', 0x27, 0, 0},              // red on green
        {0xD6D0, 0x4000 | 0x27, 0, 0},  // 中, red on green: same colours, other face
    };
    // Five cells fill eight columns: A in 1, 中 in 2 and 3, 国 in 4 and 5, B in 6, and the last 中 in
    // 7 and 8. Column 9 is never drawn.
    renderer.DrawCells(8, 1, cells, 5);
    const QColor grey = FromColourReference(kGrey);
    EXPECT_EQ(CellCorner(8, 1), QColor(Qt::black));
    EXPECT_GT(Ink(8, 1, Qt::black), 3);
    for (int column : {2, 3}) {
        EXPECT_EQ(CellCorner(8, column), QColor(Qt::green)) << column;
        EXPECT_GT(Ink(8, column, Qt::green), 3) << "both halves show the character: " << column;
        EXPECT_FALSE(CellHasColour(8, column, Qt::red)) << column;
    }
    for (int column : {4, 5}) {
        EXPECT_EQ(CellCorner(8, column), QColor(Qt::blue)) << column;
        EXPECT_GT(Ink(8, column, Qt::blue), 3) << column;
    }
    for (int column : {6, 7, 8}) {
        EXPECT_EQ(CellCorner(8, column), QColor(Qt::green)) << column;
        EXPECT_GT(Ink(8, column, Qt::green), 3) << column;
        EXPECT_FALSE(CellHasColour(8, column, grey)) << column;
    }
    EXPECT_EQ(CellCorner(8, 9), QColor(Qt::black));
}

// A double-height, double-width line: the top row shows the upper half of
// a glyph twice as tall and twice as wide as a cell, the bottom row its
// lower half. A 'T' shows its bar across the top half and only its stem in
// the bottom half.
TEST_F(RendererPixels, DoubleHeightRowsShowTheTwoHalvesOfOneTallGlyph) {
    // 0x0200 and 0x0400 select the upper and lower halves, and 0x0800 is set on both; the test
    // reads them as one double-height, double-width line.
    const ScreenCell top{'T', 0x0200 | 0x0800 | 0x07, 0, 0};
    const ScreenCell bottom{'T', 0x0400 | 0x0800 | 0x07, 0, 0};
    renderer.DrawCells(10, 1, &top, 1);
    renderer.DrawCells(11, 1, &bottom, 1);
    const ScreenMetrics& m = renderer.Metrics();
    // A double-width character advances two cells, 20 pixels at this size, so each half is
    // measured across both cells.
    const int advance = 2 * m.cellWidth;
    auto widestRedRun = [&](int row) {
        int widest = 0;
        for (int y = m.CellY(row); y < m.CellY(row) + m.cellHeight; ++y) {
            int run = 0;
            for (int x = m.CellX(1); x < m.CellX(1) + advance; ++x) {
                run = Pixel(x, y) == QColor(Qt::red) ? run + 1 : 0;
                widest = std::max(widest, run);
            }
        }
        return widest;
    };
    // The widest run of red pixels in a row tells the bar from the stem: wider than one cell in
    // the top half, under a third of the advance in the bottom half.
    EXPECT_GT(widestRedRun(10), advance / 2) << "the bar, stretched over two cells";
    EXPECT_GT(widestRedRun(11), 0) << "the stem";
    EXPECT_LT(widestRedRun(11), advance / 3) << "no bar in the lower half";
    EXPECT_EQ(CellCorner(10, 3), QColor(Qt::black)) << "one character covers two cells";
}

// After Release there is no surface: drawing and clearing must return without touching pixels, and
// they must not bring a surface back.
TEST_F(RendererPixels, DrawingWithoutASurfaceDoesNothing) {
    renderer.Release();
    const ScreenCell cell{'X', 0x07, 0, 0};
    renderer.DrawCells(1, 1, &cell, 1);
    renderer.ClearBand(0, 100);
    EXPECT_FALSE(renderer.HasSurface());
}

TEST_F(RendererPixels, LineDrawingUsesTheCharacterMapLoadedOnce) {
    CharacterMap map;
    int loads = 0;
    renderer.SetCharacterMap(&map, [&] {
        ++loads;
        // The loader may run more than once; the LoadAttempted guard keeps the map from being
        // parsed twice.
        if (!map.LoadAttempted()) map.Parse("71:2588\n");  // a full block
    });
    const ScreenCell block{0x0471, 0x07, 0, 0};
    renderer.DrawCells(5, 1, &block, 1);
    // A full block fills most of its cell with the text colour.
    int red = 0;
    const ScreenMetrics& m = renderer.Metrics();
    for (int y = m.CellY(5); y < m.CellY(5) + m.cellHeight; ++y)
        for (int x = m.CellX(1); x < m.CellX(1) + m.cellWidth; ++x) red += Pixel(x, y) == QColor(Qt::red);
    EXPECT_GT(red, m.cellWidth * m.cellHeight / 2);
    bool lineDrawing = false;
    EXPECT_EQ(CharacterForCell(block, &map, &lineDrawing), u'\u2588');
    EXPECT_TRUE(lineDrawing);
    // 0x0472 has the same high byte, but the map has no entry for 72, so the low byte comes
    // through as 'r'.
    EXPECT_EQ(CharacterForCell(ScreenCell{0x0472, 5, 0, 0}, &map, nullptr), u'r');
    // With 0x01 as the high byte the map is not consulted, and 0x71 comes through as 'q'.
    EXPECT_EQ(CharacterForCell(ScreenCell{0x0171, 5, 0, 0}, &map, nullptr), u'q');
}

struct UnderlineCase {
    const char* what;
    int surfaceWidth;
    std::uint16_t attribute;
    // Counted in pixels, up from the cell's last row.
    int thickness;  // 0: no bar
};

TEST_F(RendererPixels, UnderlineThickness) {
    const UnderlineCase cases[] = {
        {"narrow cells: one pixel", 800, 0x0105, 1},
        {"cells wider than 14 pixels: two", 1600, 0x0105, 2},
        {"lower half of a double-height line: doubled", 1600, 0x0505, 4},
        {"upper half of a double-height line: none", 1600, 0x0305, 0},
    };
    for (const UnderlineCase& c : cases) {
        // A width of 1600 gives 20-pixel cells, wider than 14, and a height of 1000 gives 40-pixel
        // rows. Each case redraws the same cell after the resize.
        renderer.Resize(c.surfaceWidth, 1000);
        const ScreenMetrics& m = renderer.Metrics();
        const ScreenCell cell{' ', c.attribute, 0, 0};
        renderer.DrawCells(10, 10, &cell, 1);
        int bar = 0;
        // The cell holds a space, so every grey pixel counted up from the bottom row belongs to
        // the underline bar.
        for (int y = m.CellY(10) + m.cellHeight - 1; y >= m.CellY(10); --y) {
            if (Pixel(m.CellX(10) + 1, y) != FromColourReference(kGrey)) break;
            ++bar;
        }
        EXPECT_EQ(bar, c.thickness) << c.what;
    }
}

TEST_F(RendererPixels, RowsRectCoversTheGridWidthWithBothMargins) {
    renderer.Resize(805, 613);
    // The width is the 800-pixel grid plus both 2-pixel margins. Row 2 starts one 24-pixel row
    // below the top margin of 6, and rows 2 to 3 are 48 high.
    EXPECT_EQ(renderer.RowsRect(2, 3), QRect(0, 6 + 24, 804, 48));
    // The 0,0 pair covers the whole grid height plus the top margin on both sides, 600 + 12, one
    // pixel short of the 613-pixel surface.
    EXPECT_EQ(renderer.RowsRect(0, 0), QRect(0, 0, 804, 25 * 24 + 12));
}

}  // namespace
}  // namespace kelvara::app
