/*
 * Turns the engine's screen cells into pixels on an off-screen RGB32 image. DrawCells does not
 * paint: it records each call with its pixel span and blink phase in the pending store.
 * DrawPendingRows later drains that store, splitting each call into runs of cells that look alike.
 * For each run it fills the background, draws glyphs batched per font and adds the underline.
 * Colours and fonts come from drawnWith_, a byte copy of the session record that FollowRecord
 * refreshes. Resize rebuilds the surface and drops whatever is pending.
 */
#include "terminal/app/ScreenRenderer.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/qt/QtFonts.h"

namespace kelvara::app {
namespace {

// HLS components run 0..240 and RGB channels 0..255; every conversion rounds by adding half the
// divisor.
constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

// The background number; the other attribute bits are the cell's own
// (ScreenCell.h).
constexpr std::uint8_t kAttrBackgroundMask = 0x70;
// The nibble of a single-byte cell's code that selects its character set; 0x0400 marks line
// drawing.
constexpr std::uint16_t kCharsetNibbleMask = 0x0F00;
constexpr std::uint16_t kCharsetNibbleLineDrawing = 0x0400;

struct Hls {
    int hue, luminance, saturation;
};

// Integer RGB to HLS. For pure red (255,0,0): luminance is (255*240+255)/510 = 120. Saturation
// takes the low-half branch, (255*240+127)/255 = 240. Hue is bNorm - gNorm = 40 - 40 = 0.
Hls ToHls(int r, int g, int b) {
    const int maxValue = std::max({r, g, b});
    const int minValue = std::min({r, g, b});
    Hls hls{};
    hls.luminance = ((maxValue + minValue) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    if (maxValue == minValue) {
        hls.hue = kHlsMax * 2 / 3;  // undefined hue of a grey
        hls.saturation = 0;
        return hls;
    }
    const int diff = maxValue - minValue;
    const int sum = maxValue + minValue;
    // The divisor is max+min in the darker half and 510-(max+min) in the brighter half, so full
    // saturation comes out 240 either way.
    if (hls.luminance <= kHlsMax / 2) {
        hls.saturation = (diff * kHlsMax + sum / 2) / sum;
    } else {
        hls.saturation = (diff * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    }
    const int rNorm = ((maxValue - r) * (kHlsMax / 6) + diff / 2) / diff;
    const int gNorm = ((maxValue - g) * (kHlsMax / 6) + diff / 2) / diff;
    const int bNorm = ((maxValue - b) * (kHlsMax / 6) + diff / 2) / diff;
    if (r == maxValue) hls.hue = bNorm - gNorm;
    else if (g == maxValue) hls.hue = kHlsMax / 3 + rNorm - bNorm;
    else hls.hue = 2 * kHlsMax / 3 + gNorm - rNorm;
    // Brings hue back into 0..240 after the subtraction or the added thirds.
    if (hls.hue < 0) hls.hue += kHlsMax;
    if (hls.hue > kHlsMax) hls.hue -= kHlsMax;
    return hls;
}

// Interpolates one channel between m1 and m2 across the sixths of the hue circle, after wrapping
// hue once into range.
int HueToValue(int hue, int m1, int m2) {
    if (hue < 0) hue += kHlsMax;
    if (hue > kHlsMax) hue -= kHlsMax;
    if (hue < kHlsMax / 6) return m1 + ((m2 - m1) * hue + kHlsMax / 12) / (kHlsMax / 6);
    if (hue < kHlsMax / 2) return m2;
    if (hue < kHlsMax * 2 / 3) return m1 + ((m2 - m1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
    return m1;
}

// Inverse of ToHls. Red back from (0,120,240): m2 = (120*480+120)/240 = 240 and m1 = 0. The red
// channel at hue 80 gives m2, which scales to 255. Green at hue 0 gives m1, and blue at hue -80
// wraps to 160 and gives m1.
QColor FromHls(const Hls& hls) {
    if (hls.saturation == 0) {
        const int grey = (hls.luminance * kRgbMax + kHlsMax / 2) / kHlsMax;
        return QColor(grey, grey, grey);
    }
    const int m2 = hls.luminance <= kHlsMax / 2
                       ? (hls.luminance * (kHlsMax + hls.saturation) + kHlsMax / 2) / kHlsMax
                       : hls.luminance + hls.saturation - (hls.luminance * hls.saturation + kHlsMax / 2) / kHlsMax;
    const int m1 = 2 * hls.luminance - m2;
    auto channel = [&](int hue) {
        return std::clamp((HueToValue(hue, m1, m2) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
    };
    return QColor(channel(hls.hue + kHlsMax / 3), channel(hls.hue), channel(hls.hue - kHlsMax / 3));
}

QColor Inverted(const QColor& colour) {
    return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
}

// The blink phase: odd local seconds are the "off" half.
bool LocalSecondIsOdd() { return platform::Clock().LocalTime().tm_sec % 2 == 1; }

}  // namespace

// Sizes below the minimum are treated as the minimum. Pixels left over after whole cells are split
// evenly between the two margins, the odd pixel going to the far side.
ScreenMetrics ScreenMetrics::ForClient(int width, int height) {
    const int effectiveWidth = std::max(width, kMinimumClientWidth);
    const int effectiveHeight = std::max(height, kMinimumClientHeight);
    ScreenMetrics m;
    m.cellWidth = effectiveWidth / kGridColumns;
    m.cellHeight = effectiveHeight / kGridRows;
    m.leftMargin = (effectiveWidth % kGridColumns) / 2;
    m.topMargin = (effectiveHeight % kGridRows) / 2;
    return m;
}

// References hold red in the low byte: 0x00BBGGRR.
QColor FromColourReference(std::uint32_t reference) {
    return QColor(reference & 0xFF, (reference >> 8) & 0xFF, (reference >> 16) & 0xFF);
}

std::uint32_t ToColourReference(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

// Only the low three bits of the number are used, so any int picks a table entry.
QColor TableColour(int colourNumber) {
    // Written 0xRRGGBB.
    static const std::uint32_t kTable[8] = {
        0x000000,  // 0 black
        0x0000FF,  // 1 blue
        0x00FF00,  // 2 green
        0x00FFFF,  // 3 cyan
        0xFF00FF,  // 4 magenta
        0xFFFFFF,  // 5 white
        0xFFFF00,  // 6 yellow
        0xFF0000,  // 7 red
    };
    const std::uint32_t rgb = kTable[colourNumber & 7];
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The amount is in thousandths: +500 multiplies luminance by 1.5, so 0.5 becomes 0.75, or 180 on
// the 240 scale. The result is clamped to 0.2..0.9, so a luminance of 0.1 raised by any positive
// amount lands at 0.2. A colour already at the limit in the requested direction comes back
// unchanged.
std::uint32_t AdjustLuminance(std::uint32_t reference, int amount) {
    const QColor colour = FromColourReference(reference);
    Hls hls = ToHls(colour.red(), colour.green(), colour.blue());
    double luminance = static_cast<double>(hls.luminance) / kHlsMax;
    if ((luminance >= 0.9 && amount > 0) || (luminance <= 0.2 && amount < 0)) return reference & 0xFFFFFF;
    luminance = std::clamp(luminance * (1.0 + amount * 0.001), 0.2, 0.9);
    hls.luminance = static_cast<int>(std::lround(luminance * kHlsMax));
    return ToColourReference(FromHls(hls));
}

// Builds the colours in four steps, each working on the last: colour mode, blink, reverse,
// selection. Reverse and selection in swap mode therefore cancel, so a reversed cell that is
// selected shows its plain colours.
CellColours ColoursForCell(const SessionParams& record, std::uint8_t attribute, bool selected, bool oddSecond) {
    const std::uint32_t foreground = record.ForegroundColor & 0xFFFFFF;
    const std::uint32_t background = record.BackgroundColor & 0xFFFFFF;
    CellColours colours{FromColourReference(foreground), FromColourReference(background)};
    const int colourNumber = attribute & kCellColourMask;
    const int backgroundNumber = (attribute & kAttrBackgroundMask) >> 4;

    if (record.ColorMode == 0) {
        if (colourNumber == 7) colours.text = FromColourReference(AdjustLuminance(foreground, 500));
        else if (attribute & 0x02) colours.text = FromColourReference(AdjustLuminance(foreground, -500));
        else if (attribute & 0x01) {}  // the foreground as it stands
        else colours.text = colours.background;  // colour numbers 0 and 4 vanish
    } else {
        // Number 5 keeps the record's foreground, and background number 0 keeps the record's
        // background.
        if (colourNumber != 5) colours.text = TableColour(colourNumber);
        if (backgroundNumber != 0) colours.background = TableColour(backgroundNumber);
    }

    if (attribute & kCellBlink) {
        // In the odd second both colours become the record's background, even where a table
        // background was chosen, so the cell shows blank.
        if (record.IsAllowBlink && oddSecond) {
            colours.text = colours.background = FromColourReference(background);
        } else {
            colours.text = FromColourReference(record.BlinkForeColor & 0xFFFFFF);
            colours.background = FromColourReference(record.BlinkBackColor & 0xFFFFFF);
        }
    }
    if (attribute & kCellReverse) {
        if (record.InvertColorMode) colours = {Inverted(colours.text), Inverted(colours.background)};
        else std::swap(colours.text, colours.background);
    }
    if (selected) {
        if (record.SelectColorMode) colours = {Inverted(colours.text), Inverted(colours.background)};
        else std::swap(colours.text, colours.background);
    }
    return colours;
}

// Double-byte cells decode through GbkCodeCharacter. Single-byte line-drawing cells go through the
// map when Lookup finds the byte, and fall back to the raw byte otherwise.
char16_t CharacterForCell(const ScreenCell& cell, const CharacterMap* map, bool* lineDrawing) {
    if (lineDrawing) *lineDrawing = false;
    if (cell.attribute & kCellDoubleByte) return GbkCodeCharacter(cell.code);
    const std::uint8_t low = cell.code & 0xFF;
    if ((cell.code & kCharsetNibbleMask) != kCharsetNibbleLineDrawing) return low;
    if (lineDrawing) *lineDrawing = true;
    std::uint16_t mapped = 0;
    if (map && map->Lookup(low, mapped)) return mapped;
    return low;
}

// By default the blink phase is read from the local clock at each DrawCells.
ScreenRenderer::ScreenRenderer(const SessionParams* record) : record_(record), oddSecond_(LocalSecondIsOdd) {}

void ScreenRenderer::Resize(int width, int height) {
    const ScreenMetrics metrics = ScreenMetrics::ForClient(width, height);
    // Glyphs of the old cell size are not drawn again until the size comes
    // back: a window dragged through many sizes keeps only the current one.
    if (metrics.cellWidth != metrics_.cellWidth || metrics.cellHeight != metrics_.cellHeight) glyphs_.ForgetFaces();
    metrics_ = metrics;
    pending_.Clear();  // drawn on the old surface, which goes
    // The surface is at least 1×1 so that a zero-sized client still has a surface.
    surface_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    surface_.fill(FromColourReference(record_->BackgroundColor & 0xFFFFFF));
}

// With the surface null, DrawCells and ClearBand return at once and pending draws are discarded.
void ScreenRenderer::Release() {
    pending_.Clear();
    surface_ = QImage();
}

void ScreenRenderer::SetCharacterMap(CharacterMap* map, std::function<void()> loadMap) {
    map_ = map;
    loadMap_ = std::move(loadMap);
}

const QString& ScreenRenderer::FamilyFor(bool doubleByte) const {
    const char* face = doubleByte ? drawnWith_.DisplayFontsChinese : drawnWith_.DisplayFonts;
    const std::size_t size = doubleByte ? sizeof drawnWith_.DisplayFontsChinese : sizeof drawnWith_.DisplayFonts;
    // strnlen bounds the read by the array size, so a name filling the whole array needs no
    // terminator.
    const std::string stored(face, strnlen(face, size));
    bool wide = doubleByte;
    // A face name with any byte at or above 0x80 is resolved as a wide face even for single-byte
    // text.
    for (unsigned char c : stored) wide = wide || c >= 0x80;
    // Resolving a face searches the installed families: once per face, not
    // once per cell drawn.
    auto found = families_.find({stored, wide});
    if (found == families_.end()) {
        found = families_.emplace(std::make_pair(stored, wide), platform::FamilyForStoredFace(stored, wide)).first;
    }
    return found->second;
}

// Two cells join one run only when these three values match.
ScreenRenderer::RunLook ScreenRenderer::LookOf(const ScreenCell& cell) {
    // The half and protected bits do not change how a cell looks.
    const std::uint16_t attribute = cell.attribute & ~(kCellLeadHalf | kCellTrailHalf | kCellProtected);
    const bool lineDrawing =
        !(attribute & kCellDoubleByte) && (cell.code & kCharsetNibbleMask) == kCharsetNibbleLineDrawing;
    return {attribute, cell.selected != 0, lineDrawing};
}

char16_t ScreenRenderer::CharacterOf(const ScreenCell& cell) const {
    if (cell.attribute & kCellDoubleByte) return glyphs_.DoubleByteCharacter(cell.code);
    return CharacterForCell(cell, map_, nullptr);
}

// The span recorded is [CellX(column), RightOfCells). Because the blink phase is captured here, a
// cell drawn in an odd second blinks "off" even when it is painted later.
void ScreenRenderer::DrawCells(int row, int column, const ScreenCell* cells, int count) {
    if (surface_.isNull() || !cells || count <= 0) return;
    if (row < 1 || row > kGridRows || column < 1) return;
    FollowRecord();
    const bool oddSecond = oddSecond_ ? oddSecond_() : false;
    pending_.Record(row, column, cells, count, metrics_.CellX(column), RightOfCells(column, cells, count), oddSecond);
    // A row drawn in many pieces that never cover each other (a view that
    // is not painted for long) keeps a bounded number of them.
    constexpr int kMostKeptPerRow = 8;
    // Pieces that never cover one another would otherwise pile up; past eight, the row is
    // rasterised at once and its store emptied.
    if (pending_.KeptFor(row) > kMostKeptPerRow) DrawPendingRows(row, row);
}

void ScreenRenderer::FollowRecord() {
    // Compared and copied as bytes, so the padding cannot make two equal
    // records look different.
    if (std::memcmp(&drawnWith_, record_, sizeof drawnWith_) == 0) return;
    // DrawPending runs while drawnWith_ still holds the old record, before the new record is
    // copied in.
    DrawPending();
    std::memcpy(&drawnWith_, record_, sizeof drawnWith_);
}

// Sums cell advances from the column's left edge, skipping any that would pass GridRight. For a
// cell width of 10, a double-byte double-width cell advances 40.
int ScreenRenderer::RightOfCells(int column, const ScreenCell* cells, int count) const {
    int x = metrics_.CellX(column);
    for (int i = 0; i < count; ++i) {
        const std::uint16_t attr = cells[i].attribute;
        const int advance =
            metrics_.cellWidth * ((attr & kCellDoubleByte) ? 2 : 1) * ((attr & kCellDoubleWidth) ? 2 : 1);
        if (x + advance <= metrics_.GridRight()) x += advance;
    }
    return x;
}

void ScreenRenderer::DrawPendingRows(int first, int last) const {
    if (pending_.Empty()) return;
    // Without a surface nothing can be drawn, so what is kept is dropped rather than left to
    // accumulate.
    if (surface_.isNull()) {
        pending_.Clear();
        return;
    }
    QPainter painter(&surface_);
    pending_.Drain(first, last, [&](int row, const PendingDraw& draw) { RasteriseCells(painter, row, draw); });
}

void ScreenRenderer::RasteriseCells(QPainter& painter, int row, const PendingDraw& draw) const {
    const ScreenCell* cells = draw.cells.data();
    const int count = static_cast<int>(draw.cells.size());
    int x = metrics_.CellX(draw.column);
    const int top = metrics_.CellY(row);
    // x carries on from each run's right edge, so the runs lie side by side.
    for (int first = 0; first < count;) {
        const RunLook look = LookOf(cells[first]);
        int end = first + 1;
        while (end < count && LookOf(cells[end]) == look) ++end;
        x = DrawRun(painter, look, cells + first, end - first, x, top, draw.oddSecond);
        first = end;
    }
}

int ScreenRenderer::DrawRun(QPainter& painter, const RunLook& look, const ScreenCell* cells, int count, int x, int top,
                            bool oddSecond) const {
    const ScreenMetrics& m = metrics_;
    const std::uint16_t attr = look.attribute;
    const int advance = m.cellWidth * ((attr & kCellDoubleByte) ? 2 : 1) * ((attr & kCellDoubleWidth) ? 2 : 1);
    // A cell that would pass the right edge is not drawn and x stays; every
    // later cell of the run is as wide, so none of them fits either.
    const int fitting = std::min(count, std::max(0, (m.GridRight() - x) / advance));
    if (fitting == 0) return x;

    const QRect run(x, top, fitting * advance, m.cellHeight);
    const CellColours colours = ColoursForCell(drawnWith_, attr & 0xFF, look.selected, oddSecond);
    painter.fillRect(run, colours.background);
    // The map loader runs before line-drawing text is looked up, once for each line-drawing run.
    if (look.lineDrawing && loadMap_) loadMap_();
    DrawRunText(painter, look, cells, run, advance, colours.text);
    // The top half of a double-height line shows no underline, and the bottom half draws it twice
    // as thick at the cell's lower edge.
    if ((attr & kCellUnderline) && !(attr & kCellDoubleHeightTop)) {
        int thickness = m.cellWidth > 14 ? 2 : 1;
        if (attr & kCellDoubleHeightBottom) thickness *= 2;
        painter.fillRect(QRect(run.left(), top + m.cellHeight - thickness, run.width(), thickness), colours.text);
    }
    return run.right() + 1;
}

void ScreenRenderer::DrawRunText(QPainter& painter, const RunLook& look, const ScreenCell* cells, const QRect& run,
                                 int advance, const QColor& colour) const {
    const ScreenMetrics& m = metrics_;
    const std::uint16_t attr = look.attribute;
    const bool doubleHeight = attr & (kCellDoubleHeightTop | kCellDoubleHeightBottom);
    // Double-height text takes a face twice the cell height; the run's clip shows only the half
    // that belongs to this row.
    const FaceAtWidth face = glyphs_.Face(FamilyFor(attr & kCellDoubleByte), m.cellHeight * (doubleHeight ? 2 : 1), advance);
    const int ascent = face.face->ascent;
    // Line-drawing characters stand centred in the cell; the lower half of a
    // double-height line shows the bottom of a glyph one cell higher.
    int textTop = run.top();
    if (look.lineDrawing) textTop += (m.cellHeight - (ascent + face.face->descent)) / 2;
    else if (attr & kCellDoubleHeightBottom) textTop -= m.cellHeight;

    // Glyphs come stretched to fill their cells; those of one font go out as
    // one glyph run.
    struct Batch {
        int font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    std::vector<Batch> batches;
    // This equals the number of fitting cells DrawRun computed.
    const int cellsInRun = run.width() / advance;
    for (int i = 0; i < cellsInRun; ++i) {
        const char16_t character = CharacterOf(cells[i]);
        // Spaces and zero codes draw nothing, because the background is already filled.
        if (character == u' ' || character == 0) continue;
        const CachedGlyph& glyph = glyphs_.Glyph(face, character);
        const int cellLeft = run.left() + i * advance;
        // Complex glyphs are drawn one by one at once; only kSingle glyphs are batched, and any
        // other kind draws nothing.
        if (glyph.kind == CachedGlyph::Kind::kComplex) {
            DrawComplexCell(painter, *face.face, character, QRect(cellLeft, run.top(), advance, run.height()), textTop,
                            glyph.natural, colour);
        }
        if (glyph.kind != CachedGlyph::Kind::kSingle) continue;
        auto batch = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) { return b.font == glyph.font; });
        if (batch == batches.end()) batch = batches.insert(batches.end(), Batch{glyph.font, {}, {}});
        batch->indexes.append(glyph.index);
        batch->positions.append(QPointF(cellLeft, textTop + ascent));
    }
    if (batches.empty()) return;

    // The clip keeps stretched and double-height glyphs inside the run; it is dropped again after
    // the batches.
    painter.setClipRect(run);
    painter.setPen(colour);
    for (const Batch& batch : batches) {
        QGlyphRun glyphs;
        glyphs.setRawFont(glyphs_.RawFont(batch.font));
        glyphs.setGlyphIndexes(batch.indexes);
        glyphs.setPositions(batch.positions);
        painter.drawGlyphRun(QPointF(0, 0), glyphs);
    }
    painter.setClipping(false);
}

// A character the text layout shows with more than one glyph: drawn as
// text, stretched to its cell and clipped to it.
void ScreenRenderer::DrawComplexCell(QPainter& painter, const CachedFace& face, char16_t character, const QRect& cell,
                                     int textTop, int natural, const QColor& colour) const {
    // The transform and clip are saved and restored so they do not leak into later runs.
    painter.save();
    painter.setClipRect(cell);
    painter.setFont(face.font);
    painter.setPen(colour);
    painter.translate(cell.left(), textTop);
    // Only the width is stretched: the glyph's natural width is scaled to the cell width.
    painter.scale(static_cast<double>(cell.width()) / natural, 1.0);
    painter.drawText(0, face.ascent, QString(QChar(static_cast<ushort>(character))));
    painter.restore();
}

// The band spans the surface's full width and is filled with the current record's background.
void ScreenRenderer::ClearBand(int top, int bottom) {
    if (surface_.isNull() || bottom <= top) return;
    DrawPending();  // the band covers what was kept only in part, perhaps
    QPainter painter(&surface_);
    painter.fillRect(QRect(0, top, surface_.width(), bottom - top),
                     FromColourReference(record_->BackgroundColor & 0xFFFFFF));
}

// (0,0) asks for the whole grid with its margins. Otherwise the rows are clamped and last is
// raised to first, so first 3 and last 1 gives row 3 alone.
QRect ScreenRenderer::RowsRect(int first, int last) const {
    const ScreenMetrics& m = metrics_;
    const int width = m.GridRight() + m.leftMargin;
    if (first == 0 && last == 0) return QRect(0, 0, width, kGridRows * m.cellHeight + 2 * m.topMargin);
    first = std::clamp(first, 1, kGridRows);
    last = std::clamp(last, first, kGridRows);
    return QRect(0, m.CellY(first), width, (last - first + 1) * m.cellHeight);
}

}  // namespace kelvara::app
