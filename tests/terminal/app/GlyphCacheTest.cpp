#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRawFont>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "platform/qt/QtFonts.h"
#include "terminal/app/GlyphCache.h"

namespace kelvara::app {
namespace {

struct AdvanceCase {
    const char* family;
    char16_t character;
};

// The advance read from the font's tables is the one the font engine
// reports (within rounding), and the stretched glyph fills its cell.
TEST(GlyphCache, GlyphsAreStretchedFromTheirOwnAdvanceToTheCellWidth) {
    const AdvanceCase cases[] = {
        {platform::kLatinMonoFamily, u'M'},   {platform::kLatinMonoFamily, u'i'},
        {platform::kChineseMonoFamily, u'M'}, {platform::kChineseMonoFamily, u'\u4E2D'},
        {platform::kChineseMonoFamily, u'\u2500'},
    };
    GlyphCache cache;
    for (const AdvanceCase& c : cases) {
        for (int height : {14, 24, 48}) {
            for (int width : {6, 10, 20, 40}) {
                const FaceAtWidth face = cache.Face(c.family, height, width);
                const CachedGlyph& glyph = cache.Glyph(face, c.character);
                const std::string what = std::string(c.family) + " " + std::to_string(int(c.character)) + " at " +
                                         std::to_string(height) + "/" + std::to_string(width);
                ASSERT_EQ(glyph.kind, CachedGlyph::Kind::kSingle) << what;
                const int engine = QFontMetrics(face.face->font).horizontalAdvance(QChar(c.character));
                EXPECT_LE(std::abs(glyph.natural - engine), 1) << what;
                const QRawFont& stretched = cache.RawFont(glyph.font);
                const qreal filled = stretched.advancesForGlyphIndexes({glyph.index}).front().x();
                EXPECT_NEAR(filled, width, std::max(1.0, width * 0.03)) << what;
            }
        }
    }
}

TEST(GlyphCache, ACharacterTheFaceLacksComesFromAFallbackFont) {
    GlyphCache cache;
    const FaceAtWidth face = cache.Face(platform::kLatinMonoFamily, 24, 20);
    const CachedGlyph& glyph = cache.Glyph(face, u'\u4E2D');
    ASSERT_EQ(glyph.kind, CachedGlyph::Kind::kSingle);
    EXPECT_NE(cache.RawFont(glyph.font).familyName(), QString(platform::kLatinMonoFamily));
    EXPECT_GT(glyph.index, 0u);
    EXPECT_EQ(cache.Glyph(face, u' ').kind, CachedGlyph::Kind::kSingle);
    EXPECT_EQ(&cache.Glyph(face, u'\u4E2D'), &glyph) << "looked up once";
}

// After a resize the renderer forgets its faces; glyphs found again name
// fonts that exist.
TEST(GlyphCache, ForgottenFacesAreFoundAgain) {
    GlyphCache cache;
    const CachedGlyph first = cache.Glyph(cache.Face(platform::kChineseMonoFamily, 24, 20), u'\u4E2D');
    cache.Glyph(cache.Face(platform::kLatinMonoFamily, 30, 12), u'M');
    cache.ForgetFaces();
    const CachedGlyph& again = cache.Glyph(cache.Face(platform::kChineseMonoFamily, 24, 20), u'\u4E2D');
    ASSERT_EQ(again.kind, CachedGlyph::Kind::kSingle);
    EXPECT_EQ(again.index, first.index);
    EXPECT_EQ(cache.RawFont(again.font).familyName(), QString(platform::kChineseMonoFamily));
}

struct CodeCase {
    std::uint16_t code;
    char16_t character;
};

TEST(GlyphCache, DoubleByteCodesBecomeTheirCharactersOnceEach) {
    const CodeCase cases[] = {
        {0xD6D0, u'\u4E2D'},  // 中
        {0xB0A1, u'\u554A'},  // 啊, the first GB2312 hanzi
        {0x8140, u'\u4E02'},  // the first GBK extension character
        {0xA1A1, u'\u3000'},  // ideographic space
        {0x8120, u'\uFFFD'},  // no trail byte below 0x40
    };
    GlyphCache cache;
    for (int pass = 0; pass < 2; ++pass) {
        for (const CodeCase& c : cases) {
            EXPECT_EQ(cache.DoubleByteCharacter(c.code), c.character) << std::hex << c.code;
            EXPECT_EQ(GbkCodeCharacter(c.code), c.character) << std::hex << c.code;
        }
    }
}

// The characters of the GB2312 area (lead and trail bytes 0xA1-0xFE, leads
// up to 0xF7), without codes that have none or only a private-use one.
std::vector<char16_t> Gb2312AreaCharacters(GlyphCache& cache) {
    std::vector<char16_t> characters;
    for (int lead = 0xA1; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char16_t character = cache.DoubleByteCharacter(static_cast<std::uint16_t>(lead << 8 | trail));
            const bool privateUse = character >= 0xE000 && character <= 0xF8FF;
            if (character != u'\uFFFD' && !privateUse) characters.push_back(character);
        }
    }
    return characters;
}

void LookUp(GlyphCache& cache, const FaceAtWidth& face, const std::vector<char16_t>& characters) {
    for (char16_t character : characters) cache.Glyph(face, character);
}

// Random hanzi bursts on one face and size: the cache takes one entry per
// distinct character, in pages made only where the characters fall, and
// stops growing once the set is drawn; a new cell size replaces the old
// faces instead of adding to them.
TEST(GlyphCache, GrowsWithTheCharactersDrawnUpToTheSetAndNoFurther) {
    GlyphCache cache;
    const std::vector<char16_t> set = Gb2312AreaCharacters(cache);
    const std::set<char16_t> distinct(set.begin(), set.end());
    std::set<int> pages;
    for (char16_t character : distinct) pages.insert(character / 256);
    ASSERT_GE(distinct.size(), 7445u) << "GB2312 holds 7445 characters";

    const FaceAtWidth face = cache.Face(platform::kChineseMonoFamily, 24, 20);
    std::vector<char16_t> burst = set;
    std::mt19937 random(2312);
    std::shuffle(burst.begin(), burst.end(), random);
    burst.resize(1000);
    LookUp(cache, face, burst);
    const GlyphCacheHoldings partway = cache.Holdings();
    EXPECT_EQ(partway.glyphs, std::set<char16_t>(burst.begin(), burst.end()).size());

    LookUp(cache, face, set);
    const GlyphCacheHoldings full = cache.Holdings();
    EXPECT_EQ(full.faces, 1u);
    EXPECT_EQ(full.glyphs, distinct.size());
    EXPECT_EQ(full.pages, pages.size());
    std::printf("GB2312 area: %zu characters in %zu pages, %zu fonts\n", full.glyphs, full.pages, full.fonts);

    for (int pass = 0; pass < 3; ++pass) {
        std::shuffle(burst.begin(), burst.end(), random);
        LookUp(cache, face, burst);
        LookUp(cache, face, set);
    }
    const GlyphCacheHoldings again = cache.Holdings();
    EXPECT_EQ(again.glyphs, full.glyphs);
    EXPECT_EQ(again.pages, full.pages);
    EXPECT_EQ(again.fonts, full.fonts);

    cache.ForgetFaces();
    LookUp(cache, cache.Face(platform::kChineseMonoFamily, 30, 25), set);
    const GlyphCacheHoldings resized = cache.Holdings();
    EXPECT_EQ(resized.faces, 1u);
    EXPECT_EQ(resized.glyphs, full.glyphs);
    EXPECT_EQ(resized.pages, full.pages);
}

}  // namespace
}  // namespace kelvara::app
