// The renderer of the terminal view: draws runs of screen cells into a
// memory surface the size of the view's client area, as a fixed grid of 80
// columns by 25 rows scaled to it. Colours and faces come from the main
// frame's copy of the session record. The engine's draw calls are kept
// and rasterised when the surface is read (the view's paint, a test, a
// screen print), so rows drawn many times between two paints cost one.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/app/CharacterMap.h"
#include "terminal/app/GlyphCache.h"
#include "terminal/app/PendingRows.h"
#include "terminal/engine/core/ScreenCell.h"

class QPainter;

namespace kelvara::app {

constexpr int kGridColumns = 80;
constexpr int kGridRows = 25;
constexpr int kMinimumClientWidth = 480;
constexpr int kMinimumClientHeight = 360;

struct ScreenMetrics {
    int cellWidth = 6;
    int cellHeight = 14;
    int leftMargin = 0;
    int topMargin = 0;

    // A client area smaller than 480 x 360 is laid out as if it were that size.
    static ScreenMetrics ForClient(int width, int height);
    int CellX(int column) const { return (column - 1) * cellWidth + leftMargin; }  // 1-based
    int CellY(int row) const { return (row - 1) * cellHeight + topMargin; }
    int GridRight() const { return kGridColumns * cellWidth + leftMargin; }
    // The cell under a point, 1-based (may lie outside the grid).
    int ColumnAt(int x) const { return (x - leftMargin) / cellWidth + 1; }
    int RowAt(int y) const { return (y - topMargin) / cellHeight + 1; }
};

// Colour references are 0x00BBGGRR as the record stores them.
QColor FromColourReference(std::uint32_t reference);
std::uint32_t ToColourReference(const QColor& colour);

// The eight colours of the engine's colour codes: 0 black, 1 blue, 2 green,
// 3 cyan, 4 magenta, 5 white, 6 yellow, 7 red.
QColor TableColour(int colourNumber);

// Brightens (+500) or dims (-500) a colour through its luminance on the
// 0-240 hue/luminance/saturation scale.
std::uint32_t AdjustLuminance(std::uint32_t reference, int amount);

struct CellColours {
    QColor text;
    QColor background;
};

// The colour rules of one cell: attribute low byte, selection mark, and the
// blink phase (true in an odd second).
CellColours ColoursForCell(const SessionParams& record, std::uint8_t attribute, bool selected, bool oddSecond);

// The character a cell shows (UTF-16), the line-drawing set through the map.
char16_t CharacterForCell(const ScreenCell& cell, const CharacterMap* map, bool* lineDrawing);

class ScreenRenderer {
public:
    // `record` is the frame's copy, read at every draw; `oddSecond` tells the
    // blink phase (the clock's local second).
    explicit ScreenRenderer(const SessionParams* record);

    void Resize(int width, int height);  // a new surface, cleared to the background
    void Release();                      // drawing without a surface does nothing
    bool HasSurface() const { return !surface_.isNull(); }
    // The surface with every draw call made so far on it.
    const QImage& Surface() const {
        DrawPending();
        return surface_;
    }
    // The surface with the draw calls on it that fall in `area` (a paint
    // shows only its area: the other rows wait for their own paint).
    const QImage& Surface(const QRect& area) const {
        DrawPendingRows(metrics_.RowAt(area.top()), metrics_.RowAt(area.bottom()));
        return surface_;
    }
    // Rasterises the kept draw calls now; before anything they depend on
    // (the character map) changes.
    void DrawPending() const { DrawPendingRows(1, kGridRows); }
    const ScreenMetrics& Metrics() const { return metrics_; }

    void SetCharacterMap(CharacterMap* map, std::function<void()> loadMap);
    void SetBlinkPhase(std::function<bool()> oddSecond) { oddSecond_ = std::move(oddSecond); }

    // Draws `count` cells from (row, column), 1-based: kept, and on the
    // surface when it is next read, in the colours and blink phase of now.
    void DrawCells(int row, int column, const ScreenCell* cells, int count);
    // Fills the band between two y positions with the configured background.
    void ClearBand(int top, int bottom);
    // The rectangle of rows first..last with both margins; (0, 0) the whole
    // grid height from the top.
    QRect RowsRect(int first, int last) const;

private:
    // Cells drawn alike: the same attribute bits that matter to drawing,
    // selection mark and character kind.
    struct RunLook {
        std::uint16_t attribute;
        bool selected;
        bool lineDrawing;
        bool operator==(const RunLook& other) const {
            return attribute == other.attribute && selected == other.selected && lineDrawing == other.lineDrawing;
        }
        bool operator!=(const RunLook& other) const { return !(*this == other); }
    };
    static RunLook LookOf(const ScreenCell& cell);
    // The x where the cells drawn from `column` end: a cell that would pass
    // the right edge is left out and x stays.
    int RightOfCells(int column, const ScreenCell* cells, int count) const;
    void DrawPendingRows(int first, int last) const;
    void RasteriseCells(QPainter& painter, int row, const PendingDraw& draw) const;
    // Draws a run of cells of one look from x; returns the x after it.
    int DrawRun(QPainter& painter, const RunLook& look, const ScreenCell* cells, int count, int x, int top,
                bool oddSecond) const;
    void DrawRunText(QPainter& painter, const RunLook& look, const ScreenCell* cells, const QRect& run, int advance,
                     const QColor& colour) const;
    void DrawComplexCell(QPainter& painter, const CachedFace& face, char16_t character, const QRect& cell,
                         int textTop, int natural, const QColor& colour) const;
    char16_t CharacterOf(const ScreenCell& cell) const;
    const QString& FamilyFor(bool doubleByte) const;
    // Kept calls are drawn with the record as it was when they were made:
    // a change of the record first rasterises what was kept under the old one.
    void FollowRecord();

    const SessionParams* record_;
    SessionParams drawnWith_{};  // the record the kept calls are drawn with
    // The surface is the rasterised form of the kept calls: reading it
    // draws them, so it and what drawing caches change under const.
    mutable QImage surface_;
    mutable PendingRows pending_;
    ScreenMetrics metrics_;
    CharacterMap* map_ = nullptr;
    std::function<void()> loadMap_;
    std::function<bool()> oddSecond_;
    mutable GlyphCache glyphs_;
    mutable std::map<std::pair<std::string, bool>, QString> families_;  // stored face, wide -> family
};

}  // namespace kelvara::app
