#include "terminal/app/GlyphCache.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/Gbk.h"

namespace kelvara::app {
namespace {

constexpr std::size_t kDoubleByteCodes = 0x10000;
constexpr int kMaximumStretch = 4000;  // the most a font takes

// Font pixel size whose line (ascent + descent) fills `height` pixels.
int PixelSizeForLineHeight(const QString& family, int height) {
    QFont probe(family);
    probe.setPixelSize(100);
    const QFontMetrics metrics(probe);
    const int line = std::max(1, metrics.ascent() + metrics.descent());
    return std::max(1, height * 100 / line);
}

}  // namespace

GlyphCache::GlyphCache() : doubleByte_(new char16_t[kDoubleByteCodes]()) {}

CachedFace& GlyphCache::Face(const QString& family, int height) {
    const FaceKey key{family, height};
    auto found = faces_.find(key);
    if (found != faces_.end()) return found->second;
    CachedFace face;
    face.font = QFont(family);
    face.font.setPixelSize(PixelSizeForLineHeight(family, height));
    face.font.setWeight(QFont::Normal);
    face.font.setStyleStrategy(QFont::PreferDefault);
    const QFontMetrics metrics(face.font);
    face.ascent = metrics.ascent();
    face.descent = metrics.descent();
    return faces_.emplace(key, std::move(face)).first->second;
}

const CachedGlyph& GlyphCache::Glyph(CachedFace& face, char16_t character, int width) {
    const std::uint32_t key = character | static_cast<std::uint32_t>(width) << 16;
    auto found = face.glyphs.find(key);
    if (found != face.glyphs.end()) return found->second;

    const QString text(QChar(static_cast<ushort>(character)));
    CachedGlyph glyph;
    glyph.natural = std::max(1, QFontMetrics(face.font).horizontalAdvance(text));
    const int stretch = std::clamp(static_cast<int>(std::lround(100.0 * width / glyph.natural)), 1, kMaximumStretch);
    // The text layout picks the font that has the character (the face or a
    // fallback), exactly as drawing the character as text would.
    QTextLayout layout(text, StretchedFont(face, stretch));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs.front().glyphIndexes().size() == 1 && runs.front().positions().front().x() == 0) {
        glyph.kind = CachedGlyph::Kind::kSingle;
        glyph.font = RawFontIndex(runs.front().rawFont());
        glyph.index = runs.front().glyphIndexes().front();
    } else if (!runs.isEmpty()) {
        glyph.kind = CachedGlyph::Kind::kComplex;
    }
    return face.glyphs.emplace(key, glyph).first->second;
}

const QFont& GlyphCache::StretchedFont(CachedFace& face, int stretch) {
    auto found = face.stretched.find(stretch);
    if (found == face.stretched.end()) {
        QFont font = face.font;
        font.setStretch(stretch);
        found = face.stretched.emplace(stretch, font).first;
    }
    return found->second;
}

int GlyphCache::RawFontIndex(const QRawFont& font) {
    const auto found = std::find(rawFonts_.begin(), rawFonts_.end(), font);
    if (found != rawFonts_.end()) return static_cast<int>(found - rawFonts_.begin());
    rawFonts_.push_back(font);
    return static_cast<int>(rawFonts_.size() - 1);
}

char16_t GbkCodeCharacter(std::uint16_t code) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const std::u16string text = platform::GbkToUtf16(std::string_view(bytes, 2));
    return text.size() == 1 ? text[0] : u'\uFFFD';
}

char16_t GlyphCache::DoubleByteCharacter(std::uint16_t code) {
    char16_t& known = doubleByte_[code];
    if (known == 0) known = GbkCodeCharacter(code);
    return known;
}

}  // namespace kelvara::app
