#include "terminal/app/ScreenRenderer.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/qt/QtFonts.h"

namespace kelvara::app {
namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

// The background number; the other attribute bits are the cell's own
// (ScreenCell.h).
constexpr std::uint8_t kAttrBackgroundMask = 0x70;
constexpr std::uint16_t kCharsetNibbleMask = 0x0F00;
constexpr std::uint16_t kCharsetNibbleLineDrawing = 0x0400;

struct Hls {
    int hue, luminance, saturation;
};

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
    if (hls.hue < 0) hls.hue += kHlsMax;
    if (hls.hue > kHlsMax) hls.hue -= kHlsMax;
    return hls;
}

int HueToValue(int hue, int m1, int m2) {
    if (hue < 0) hue += kHlsMax;
    if (hue > kHlsMax) hue -= kHlsMax;
    if (hue < kHlsMax / 6) return m1 + ((m2 - m1) * hue + kHlsMax / 12) / (kHlsMax / 6);
    if (hue < kHlsMax / 2) return m2;
    if (hue < kHlsMax * 2 / 3) return m1 + ((m2 - m1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
    return m1;
}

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

bool LocalSecondIsOdd() { return platform::Clock().LocalTime().tm_sec % 2 == 1; }

// Font pixel size whose line (ascent + descent) fills `height` pixels.
int PixelSizeForLineHeight(const QString& family, int height) {
    QFont probe(family);
    probe.setPixelSize(100);
    const QFontMetrics metrics(probe);
    const int line = std::max(1, metrics.ascent() + metrics.descent());
    return std::max(1, height * 100 / line);
}

}  // namespace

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

QColor FromColourReference(std::uint32_t reference) {
    return QColor(reference & 0xFF, (reference >> 8) & 0xFF, (reference >> 16) & 0xFF);
}

std::uint32_t ToColourReference(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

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

std::uint32_t AdjustLuminance(std::uint32_t reference, int amount) {
    const QColor colour = FromColourReference(reference);
    Hls hls = ToHls(colour.red(), colour.green(), colour.blue());
    double luminance = static_cast<double>(hls.luminance) / kHlsMax;
    if ((luminance >= 0.9 && amount > 0) || (luminance <= 0.2 && amount < 0)) return reference & 0xFFFFFF;
    luminance = std::clamp(luminance * (1.0 + amount * 0.001), 0.2, 0.9);
    hls.luminance = static_cast<int>(std::lround(luminance * kHlsMax));
    return ToColourReference(FromHls(hls));
}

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
        if (colourNumber != 5) colours.text = TableColour(colourNumber);
        if (backgroundNumber != 0) colours.background = TableColour(backgroundNumber);
    }

    if (attribute & kCellBlink) {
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

char16_t CharacterForCell(const ScreenCell& cell, const CharacterMap* map, bool* lineDrawing) {
    if (lineDrawing) *lineDrawing = false;
    if (cell.attribute & kCellDoubleByte) {
        const char bytes[2] = {static_cast<char>(cell.code >> 8), static_cast<char>(cell.code & 0xFF)};
        const std::u16string text = platform::GbkToUtf16(std::string_view(bytes, 2));
        return text.size() == 1 ? text[0] : u'\uFFFD';
    }
    const std::uint8_t low = cell.code & 0xFF;
    if ((cell.code & kCharsetNibbleMask) != kCharsetNibbleLineDrawing) return low;
    if (lineDrawing) *lineDrawing = true;
    std::uint16_t mapped = 0;
    if (map && map->Lookup(low, mapped)) return mapped;
    return low;
}

ScreenRenderer::ScreenRenderer(const SessionParams* record) : record_(record), oddSecond_(LocalSecondIsOdd) {}

void ScreenRenderer::Resize(int width, int height) {
    metrics_ = ScreenMetrics::ForClient(width, height);
    surface_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    surface_.fill(FromColourReference(record_->BackgroundColor & 0xFFFFFF));
}

void ScreenRenderer::Release() { surface_ = QImage(); }

void ScreenRenderer::SetCharacterMap(CharacterMap* map, std::function<void()> loadMap) {
    map_ = map;
    loadMap_ = std::move(loadMap);
}

const QFont& ScreenRenderer::FontFor(const QString& family, int height) {
    const FontKey key{family, height};
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
        QFont font(family);
        font.setPixelSize(PixelSizeForLineHeight(family, height));
        font.setWeight(QFont::Normal);
        font.setStyleStrategy(QFont::PreferDefault);
        found = fonts_.emplace(key, font).first;
    }
    return found->second;
}

const QString& ScreenRenderer::FamilyFor(bool doubleByte) {
    const char* face = doubleByte ? record_->DisplayFontsChinese : record_->DisplayFonts;
    const std::size_t size = doubleByte ? sizeof record_->DisplayFontsChinese : sizeof record_->DisplayFonts;
    const std::string stored(face, strnlen(face, size));
    bool wide = doubleByte;
    for (unsigned char c : stored) wide = wide || c >= 0x80;
    // Resolving a face searches the installed families: once per face, not
    // once per cell drawn.
    auto found = families_.find({stored, wide});
    if (found == families_.end()) {
        found = families_.emplace(std::make_pair(stored, wide), platform::FamilyForStoredFace(stored, wide)).first;
    }
    return found->second;
}

void ScreenRenderer::DrawCells(int row, int column, const ScreenCell* cells, int count) {
    if (surface_.isNull() || !cells || count <= 0) return;
    if (row < 1 || row > kGridRows || column < 1) return;
    QPainter painter(&surface_);
    const ScreenMetrics& m = metrics_;
    int x = m.CellX(column);
    const int top = m.CellY(row);
    const bool oddSecond = oddSecond_ ? oddSecond_() : false;

    for (int i = 0; i < count; ++i) {
        const ScreenCell& cell = cells[i];
        const std::uint16_t attr = cell.attribute;
        const bool doubleByte = attr & kCellDoubleByte;
        const bool doubleWidth = attr & kCellDoubleWidth;
        const bool upperHalf = attr & kCellDoubleHeightTop;
        const bool lowerHalf = attr & kCellDoubleHeightBottom;

        int advance = m.cellWidth * (doubleByte ? 2 : 1) * (doubleWidth ? 2 : 1);
        if (x + advance > m.GridRight()) continue;  // would pass the right edge: not drawn

        const CellColours colours = ColoursForCell(*record_, attr & 0xFF, cell.selected != 0, oddSecond);
        const QRect rect(x, top, advance, m.cellHeight);
        painter.fillRect(rect, colours.background);

        bool lineDrawing = false;
        if ((cell.code & kCharsetNibbleMask) == kCharsetNibbleLineDrawing && !doubleByte && loadMap_) loadMap_();
        const char16_t character = CharacterForCell(cell, map_, &lineDrawing);
        if (character != u' ' && character != 0) {
            const int glyphHeight = m.cellHeight * ((upperHalf || lowerHalf) ? 2 : 1);
            const QFont& font = FontFor(FamilyFor(doubleByte), glyphHeight);
            const QFontMetrics metrics(font);
            const QString text(QChar(static_cast<ushort>(character)));
            const int natural = std::max(1, metrics.horizontalAdvance(text));
            const double scaleX = static_cast<double>(advance) / natural;
            painter.save();
            painter.setClipRect(rect);
            painter.setFont(font);
            painter.setPen(colours.text);
            const int textTop = lowerHalf ? top - m.cellHeight : top;
            if (lineDrawing) {
                // Centred in the cell both ways.
                const int textHeight = metrics.ascent() + metrics.descent();
                painter.translate(x, top + (m.cellHeight - textHeight) / 2);
            } else {
                painter.translate(x, textTop);
            }
            painter.scale(scaleX, 1.0);
            painter.drawText(0, metrics.ascent(), text);
            painter.restore();
        }

        if ((attr & kCellUnderline) && !upperHalf) {
            int thickness = m.cellWidth > 14 ? 2 : 1;
            if (lowerHalf) thickness *= 2;
            painter.fillRect(QRect(x, top + m.cellHeight - thickness, advance, thickness), colours.text);
        }
        x += advance;
    }
}

void ScreenRenderer::ClearBand(int top, int bottom) {
    if (surface_.isNull() || bottom <= top) return;
    QPainter painter(&surface_);
    painter.fillRect(QRect(0, top, surface_.width(), bottom - top),
                     FromColourReference(record_->BackgroundColor & 0xFFFFFF));
}

QRect ScreenRenderer::RowsRect(int first, int last) const {
    const ScreenMetrics& m = metrics_;
    const int width = m.GridRight() + m.leftMargin;
    if (first == 0 && last == 0) return QRect(0, 0, width, kGridRows * m.cellHeight + 2 * m.topMargin);
    first = std::clamp(first, 1, kGridRows);
    last = std::clamp(last, first, kGridRows);
    return QRect(0, m.CellY(first), width, (last - first + 1) * m.cellHeight);
}

}  // namespace kelvara::app
