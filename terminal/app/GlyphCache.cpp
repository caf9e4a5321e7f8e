#include "terminal/app/GlyphCache.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Gbk.h"

namespace kelvara::app {
namespace {

constexpr std::size_t kDoubleByteCodes = 0x10000;
constexpr int kMaximumStretch = 4000;  // the most a font takes
// Font tables: the count of full horizontal metrics in "hhea", and the
// entries of "hmtx" (advance width, left side bearing; 16 bits each).
constexpr int kHheaMetricsCount = 34;
constexpr int kHmtxEntrySize = 4;

int BigEndian16(const QByteArray& bytes, int offset) {
    return static_cast<unsigned char>(bytes[offset]) << 8 | static_cast<unsigned char>(bytes[offset + 1]);
}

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

CachedGlyph& GlyphPages::Slot(char16_t character) {
    auto& page = pages_[character / kPageSize];
    if (!page) page = std::make_unique<std::array<CachedGlyph, kPageSize>>();
    return (*page)[character % kPageSize];
}

std::size_t GlyphPages::PagesMade() const {
    return static_cast<std::size_t>(
        std::count_if(pages_.begin(), pages_.end(), [](const auto& page) { return page != nullptr; }));
}

std::size_t GlyphPages::GlyphsLookedUp() const {
    std::size_t count = 0;
    for (const auto& page : pages_) {
        if (!page) continue;
        count += static_cast<std::size_t>(std::count_if(page->begin(), page->end(), [](const CachedGlyph& glyph) {
            return glyph.kind != CachedGlyph::Kind::kUnknown;
        }));
    }
    return count;
}

FaceAtWidth GlyphCache::Face(const QString& family, int height, int width) {
    const FaceKey key{family, height};
    auto found = faces_.find(key);
    if (found == faces_.end()) {
        CachedFace face;
        face.font = QFont(family);
        face.font.setPixelSize(PixelSizeForLineHeight(family, height));
        face.font.setWeight(QFont::Normal);
        face.font.setStyleStrategy(QFont::PreferDefault);
        const QFontMetrics metrics(face.font);
        face.ascent = metrics.ascent();
        face.descent = metrics.descent();
        found = faces_.emplace(key, std::move(face)).first;
    }
    CachedFace& face = found->second;
    return {&face, &face.byWidth[width], width};
}

const CachedGlyph& GlyphCache::Glyph(const FaceAtWidth& face, char16_t character) {
    CachedGlyph& glyph = face.glyphs->Slot(character);
    if (glyph.kind == CachedGlyph::Kind::kUnknown) LoadGlyph(*face.face, character, face.width, glyph);
    return glyph;
}

void GlyphCache::LoadGlyph(CachedFace& face, char16_t character, int width, CachedGlyph& glyph) {
    const QString text(QChar(static_cast<ushort>(character)));
    if (!face.primary.isValid()) face.primary = QRawFont::fromFont(face.font);
    // A character of the face itself is found by its character map, without
    // laying out text.
    if (face.primary.supportsCharacter(QChar(static_cast<ushort>(character)))) {
        const QList<quint32> indexes = face.primary.glyphIndexesForString(text);
        if (indexes.size() == 1) {
            StretchGlyph(face.primary, indexes.front(), width, glyph);
            return;
        }
    }
    // Else the text layout picks the font that has the character (a
    // fallback), exactly as drawing the character as text would.
    QTextLayout layout(text, face.font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    glyph.kind = CachedGlyph::Kind::kNone;
    if (runs.isEmpty()) return;
    const QGlyphRun& run = runs.front();
    if (runs.size() != 1 || run.glyphIndexes().size() != 1 || run.positions().front().x() != 0) {
        glyph.kind = CachedGlyph::Kind::kComplex;
        glyph.natural = std::max(1, QFontMetrics(face.font).horizontalAdvance(text));
        return;
    }
    StretchGlyph(run.rawFont(), run.glyphIndexes().front(), width, glyph);
}

// The glyph `index` of `font` in the font stretched so that the glyph's own
// advance fills `width` pixels.
void GlyphCache::StretchGlyph(const QRawFont& font, std::uint32_t index, int width, CachedGlyph& glyph) {
    const qreal natural = DesignAdvance(font, index);
    glyph.index = index;
    glyph.natural = std::max(1, qRound(natural));
    const int stretch =
        std::clamp(static_cast<int>(std::lround(100.0 * width / std::max<qreal>(natural, 1))), 1, kMaximumStretch);
    glyph.font = StretchedFontIndex(font, stretch);
    glyph.kind = glyph.font >= 0 ? CachedGlyph::Kind::kSingle : CachedGlyph::Kind::kComplex;
}

// The advance the font's own metrics table gives the glyph, in pixels. Asking
// the font engine instead loads and hints the glyph's outline, which costs
// as much as drawing it.
qreal GlyphCache::DesignAdvance(const QRawFont& font, std::uint32_t index) {
    AdvanceTable& table = advanceTables_[RawFontIndex(font)];
    if (!table.read) {
        table.read = true;
        const QByteArray header = font.fontTable("hhea");
        table.metrics = header.size() >= kHheaMetricsCount + 2 ? BigEndian16(header, kHheaMetricsCount) : 0;
        table.widths = font.fontTable("hmtx");
        if (table.widths.size() < table.metrics * kHmtxEntrySize || font.unitsPerEm() <= 0) table.metrics = 0;
        table.scale = table.metrics > 0 ? font.pixelSize() / font.unitsPerEm() : 0;
    }
    if (table.metrics == 0) return font.advancesForGlyphIndexes({index}, QRawFont::UseDesignMetrics).front().x();
    // Glyphs past the last full entry share its advance.
    const int entry = static_cast<int>(std::min<std::uint32_t>(index, static_cast<std::uint32_t>(table.metrics - 1)));
    return BigEndian16(table.widths, entry * kHmtxEntrySize) * table.scale;
}

// The same font stretched: the same file, so the same glyph numbers. -1 when
// the font cannot be had again by its names.
int GlyphCache::StretchedFontIndex(const QRawFont& font, int stretch) {
    const auto key = std::make_pair(RawFontIndex(font), stretch);
    auto found = stretchedFonts_.find(key);
    if (found != stretchedFonts_.end()) return found->second;
    QFont query(font.familyName());
    query.setStyleName(font.styleName());
    query.setPixelSize(std::max(1, qRound(font.pixelSize())));
    query.setWeight(static_cast<QFont::Weight>(font.weight()));
    query.setStyle(font.style());
    query.setHintingPreference(font.hintingPreference());
    query.setStyleStrategy(QFont::NoFontMerging);
    query.setStretch(stretch);
    const QRawFont stretched = QRawFont::fromFont(query);
    const bool same = stretched.isValid() && stretched.familyName() == font.familyName() &&
                      stretched.styleName() == font.styleName();
    return stretchedFonts_[key] = same ? RawFontIndex(stretched) : -1;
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

void GlyphCache::ForgetFaces() {
    faces_.clear();
    advanceTables_.clear();
    stretchedFonts_.clear();
    rawFonts_.clear();
}

GlyphCacheHoldings GlyphCache::Holdings() const {
    GlyphCacheHoldings holdings;
    for (const auto& [key, face] : faces_) {
        for (const auto& [width, glyphs] : face.byWidth) {
            ++holdings.faces;
            holdings.pages += glyphs.PagesMade();
            holdings.glyphs += glyphs.GlyphsLookedUp();
        }
    }
    holdings.fonts = rawFonts_.size();
    return holdings;
}

char16_t GlyphCache::DoubleByteCharacter(std::uint16_t code) {
    char16_t& known = doubleByte_[code];
    if (known == 0) known = GbkCodeCharacter(code);
    return known;
}

}  // namespace kelvara::app
