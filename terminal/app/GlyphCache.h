// What the renderer would otherwise work out again for every cell it
// draws: the faces at each glyph height; for each character and cell width
// the glyph, stretched to the cell's width, in the font that shows it (the
// face itself or the fallback the text layout picks); the character's own
// advance in the face; and the characters of the double-byte codes.
//
// Bound: the cache grows with the distinct characters drawn and stops at the
// characters of the set in use. Per face and size (family, glyph height and
// cell width) it holds one 16-byte entry per character looked up, in pages
// of 256 entries made on first use: all of GB2312 fills 97 pages (388 KB),
// and no text can make more than the 256 pages of the 16-bit characters
// (1 MB). Fonts are kept once per font that shows a character and per
// stretch that fills the cell, so once per distinct advance among the
// characters drawn: GB2312 in the Chinese face takes about 80 (its Greek,
// Cyrillic and symbols are proportional). The font engine keeps the
// rasterised glyphs of these fonts one per glyph drawn, bounded by the same
// set. A change of cell size forgets every face and font, so only the sizes
// of the current cells are held: two families, normal and double height,
// single, double and quadruple width. The characters of the double-byte
// codes are one table of 65536 entries (128 KB), made with the cache.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace kelvara::app {

// The character of a double-byte code (lead << 8 | trail), U+FFFD when the
// code is no GBK character.
char16_t GbkCodeCharacter(std::uint16_t code);

// A character's glyph as the face shows it.
struct CachedGlyph {
    enum class Kind : std::uint8_t {
        kUnknown,  // not looked up yet
        kNone,     // nothing to draw
        kSingle,   // one glyph of one font: drawn from the cache
        kComplex,  // several glyphs or fonts: drawn through the text layout
    };
    Kind kind = Kind::kUnknown;
    int font = -1;            // index of the stretched font (GlyphCache::RawFont)
    std::uint32_t index = 0;  // the glyph in that font
    int natural = 1;          // the character's own advance in the face, pixels
};

// The glyphs of one face at one cell width, in pages of 256 characters
// made on first use.
class GlyphPages {
public:
    CachedGlyph& Slot(char16_t character);
    std::size_t PagesMade() const;
    std::size_t GlyphsLookedUp() const;

private:
    static constexpr int kPageSize = 256;
    std::array<std::unique_ptr<std::array<CachedGlyph, kPageSize>>, 0x10000 / kPageSize> pages_;
};

// One face at one glyph height.
struct CachedFace {
    QFont font;
    QRawFont primary;  // the font the face asks for, before any fallback
    int ascent = 0;
    int descent = 0;
    std::map<int, GlyphPages> byWidth;
};

// What a run of cells draws with: a face and the width of its cells.
struct FaceAtWidth {
    CachedFace* face;
    GlyphPages* glyphs;
    int width;
};

// What a cache holds at one moment.
struct GlyphCacheHoldings {
    std::size_t faces = 0;   // faces at one cell width
    std::size_t pages = 0;   // pages of glyph entries, across the faces
    std::size_t glyphs = 0;  // characters looked up, across the faces
    std::size_t fonts = 0;   // fonts the glyphs are drawn from
};

class GlyphCache {
public:
    GlyphCache();
    // The face of `family` whose line (ascent + descent) fills `height`
    // pixels, for cells `width` pixels wide.
    FaceAtWidth Face(const QString& family, int height, int width);
    // The glyph of `character` stretched to fill the cell width.
    const CachedGlyph& Glyph(const FaceAtWidth& face, char16_t character);
    const QRawFont& RawFont(int index) const { return rawFonts_[static_cast<std::size_t>(index)]; }
    // Drops every face and glyph (the characters of the codes stay).
    void ForgetFaces();
    // GbkCodeCharacter, looked up once per code.
    char16_t DoubleByteCharacter(std::uint16_t code);
    GlyphCacheHoldings Holdings() const;

private:
    struct FaceKey {
        QString family;
        int height;
        bool operator<(const FaceKey& other) const {
            return std::tie(family, height) < std::tie(other.family, other.height);
        }
    };
    void LoadGlyph(CachedFace& face, char16_t character, int width, CachedGlyph& glyph);
    void StretchGlyph(const QRawFont& font, std::uint32_t index, int width, CachedGlyph& glyph);
    qreal DesignAdvance(const QRawFont& font, std::uint32_t index);
    int StretchedFontIndex(const QRawFont& font, int stretch);
    int RawFontIndex(const QRawFont& font);

    // A font's advance widths as its tables hold them; metrics 0 when the
    // font has no usable tables.
    struct AdvanceTable {
        bool read = false;
        int metrics = 0;
        QByteArray widths;
        qreal scale = 0;
    };

    std::map<FaceKey, CachedFace> faces_;
    std::map<int, AdvanceTable> advanceTables_;  // by font
    std::vector<QRawFont> rawFonts_;
    std::map<std::pair<int, int>, int> stretchedFonts_;  // (font, stretch) -> font, -1 none
    std::unique_ptr<char16_t[]> doubleByte_;              // 0: not looked up yet
};

}  // namespace kelvara::app
