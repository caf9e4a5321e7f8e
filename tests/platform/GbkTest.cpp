/*
 * Tests the GBK conversion and scanning helpers against code page 936. Conversions are checked in
 * both directions through UTF-16 and UTF-8, across the whole double-byte table, and on input that
 * has no GBK or UTF-8 form. The byte helpers measure, find, cut and lower-case text one character
 * at a time, so a trail byte equal to an ASCII character never counts as that character.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Gbk.h"

namespace kelvara::platform {
namespace {

#if KELVARA_EXEC_CHARSET_GBK
// Built only when narrow literals are compiled as GBK; the literals must come out as exactly these
// bytes.
TEST(GbkLiterals, NarrowLiteralsAreGbkBytes) {
    EXPECT_EQ(std::string("中文"), std::string("\xD6\xD0\xCE\xC4"));
    EXPECT_EQ(std::string("复件 "), std::string("\xB8\xB4\xBC\xFE\x20"));
}
#endif

struct RoundTripCase {
    const char* what;
    std::string gbk;
    std::u16string unicode;
};

// Besides ASCII and common text, the cases cover single bytes above 0x7F, user-defined blocks
// mapped to private-use code points, and trail bytes equal to ASCII characters.
const RoundTripCase kRoundTripCases[] = {
    {"ASCII", "Ab1\\", u"Ab1\\"},
    {"common Chinese", "\xD6\xD0\xCE\xC4", u"中文"},
    {"single-byte euro of code page 936", "\x80", u"\u20AC"},
    {"first user-defined code AAA1", "\xAA\xA1", u"\uE000"},
    {"second user-defined block F8A1", "\xF8\xA1", u"\uE234"},
    {"last user-defined code FEFE", "\xFE\xFE", u"\uE4C5"},
    {"third user-defined block A140", "\xA1\x40", u"\uE4C6"},
    {"trail byte 0x5C", "\x81\x5C", u"乗"},
    {"letter trail byte", "\xB0\x41", u"癆"},
    {"code page 936 maps the lone byte FF", "\xFF", u"\uF8F5"},
};

TEST(GbkConversion, RoundTripsThroughUnicode) {
    for (const auto& c : kRoundTripCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GbkToUtf16(c.gbk), c.unicode);
        // ok starts false, so a pass shows the conversion set it to true.
        bool ok = false;
        EXPECT_EQ(Utf16ToGbk(c.unicode, &ok), c.gbk);
        EXPECT_TRUE(ok);
        const std::string utf8 = GbkToUtf8(c.gbk);
        EXPECT_EQ(Utf8ToGbk(utf8, &ok), c.gbk);
        EXPECT_TRUE(ok);
    }
}

// Walks leads 0x81 to 0xFE and trails 0x40 to 0xFE without 0x7F: 126 × 190 = 23940 pairs. Each
// must decode to exactly one UTF-16 unit, and no pair may come back as U+FFFD.
TEST(GbkConversion, EveryDoubleByteCodeIsOneCharacterAndRoundTrips) {
    std::string all;
    int unmapped = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            all += pair;
            const std::u16string unicode = GbkToUtf16(pair);
            ASSERT_EQ(unicode.size(), 1u) << std::hex << lead << ' ' << trail;
            if (unicode[0] == u'\uFFFD') {
                ++unmapped;
                continue;
            }
            bool ok = false;
            EXPECT_EQ(Utf16ToGbk(unicode, &ok), pair) << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_EQ(unmapped, 0) << "code page 936 assigns the whole double-byte range";
    // The whole table in one text: one unit per pair, and back again.
    const std::u16string text = GbkToUtf16(all);
    // Decoding all 47880 bytes at once must give 23940 units, so no lead ever pairs with the next
    // pair's byte.
    EXPECT_EQ(text.size(), all.size() / 2);
    EXPECT_EQ(Utf16ToGbk(text), all);
}

TEST(GbkConversion, Utf8OfChineseIsTheStandardEncoding) {
    // The user-defined code AAA1 comes out as the UTF-8 form of U+E000.
    EXPECT_EQ(GbkToUtf8("\xD6\xD0"), std::string("\xE4\xB8\xAD"));
    EXPECT_EQ(GbkToUtf8("\xAA\xA1"), std::string("\xEE\x80\x80"));
}

TEST(GbkConversion, BytesThatAreNotGbkBecomeReplacementCharacters) {
    // A lead byte before a byte that cannot follow it: the lead alone is
    // replaced, the blank after it survives.
    EXPECT_EQ(GbkToUtf16("a\x81 b"), u"a\uFFFD b");
    // A lead byte with nothing after it also becomes one replacement character.
    const std::u16string cutLead = GbkToUtf16("a\x81");
    ASSERT_EQ(cutLead.size(), 2u);
    EXPECT_EQ(cutLead[1], u'\uFFFD');
}

// Output is empty with ok false even when part of the input, like the "a", could convert; ok
// starts true to prove it is cleared.
TEST(GbkConversion, CharactersWithoutGbkFormFail) {
    struct Case {
        const char* what;
        std::u16string text;
    } const cases[] = {
        {"emoji outside the BMP", u"a\U0001F600"},
        {"Thai letter", u"\u0E01"},
        {"lone surrogate", std::u16string(1, char16_t(0xD800))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = true;
        EXPECT_EQ(Utf16ToGbk(c.text, &ok), "");
        EXPECT_FALSE(ok);
    }
}

TEST(GbkConversion, MalformedUtf8Fails) {
    // Each case breaks a different UTF-8 rule, and every one must give empty output with ok false.
    const char* const cases[] = {"\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\x80"};
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        bool ok = true;
        EXPECT_EQ(Utf8ToGbk(bytes, &ok), "");
        EXPECT_FALSE(ok);
    }
}

TEST(GbkConversion, EmptyTextConvertsToEmpty) {
    bool ok = false;
    // Empty input counts as success, not failure.
    EXPECT_EQ(Utf8ToGbk("", &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(GbkToUtf16(""), u"");
}

// A lead byte gives length 2 only when a valid trail byte follows it; at the end of the text,
// before '/' or before 0x7F it counts as one byte.
TEST(GbkHelpers, CharLengthNeedsAValidTrailByte) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t pos;
        std::size_t length;
    } const cases[] = {
        {"ASCII", "ab", 0, 1},
        {"double-byte", "\xD6\xD0", 0, 2},
        {"trail byte 0x5C", "\x81\x5C", 0, 2},
        {"lead byte at the very end", "a\xD6", 1, 1},
        {"lead byte before a separator", "\xD6/", 0, 1},
        {"lead byte before 0x7F", "\xD6\x7F", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GbkCharLength(c.text, c.pos), c.length);
    }
}

TEST(GbkHelpers, LowerCasingTouchesAsciiLettersOnly) {
    // B0 41 and 81 5C are characters whose trail bytes are 'A' and '\'.
    EXPECT_EQ(GbkToLower("AB\xB0\x41Z\x81\x5C"), "ab\xB0\x41z\x81\x5C");
    EXPECT_EQ(GbkToLower("\xC4\xE3"), "\xC4\xE3");
    EXPECT_TRUE(GbkEqualsIgnoreCase("Con\xB0\x41", "cON\xB0\x41"));
    // Trail bytes 0x41 and 0x61 differ, so these two characters are not equal.
    EXPECT_FALSE(GbkEqualsIgnoreCase("\xB0\x41", "\xB0\x61"));
    EXPECT_FALSE(GbkEqualsIgnoreCase("ab", "abc"));
}

// In "a\x81\x5C\\b\\" the offsets are a=0, the pair 1–2, backslashes at 3 and 5, so first is 3 and
// last is 5. Searching from 1, inside a character, skips that trail byte and finds 2.
TEST(GbkHelpers, FindSkipsTrailBytes) {
    struct Case {
        const char* what;
        std::string text;
        char c;
        std::size_t from;
        std::size_t first;
        std::size_t last;
    } const cases[] = {
        {"trail 0x5C is not a backslash", "\x81\x5C", '\\', 0, std::string::npos, std::string::npos},
        {"backslash after a 0x5C trail", "a\x81\x5C\\b\\", '\\', 0, 3, 5},
        {"letter trail is not a letter", "\xB0\x41" "A", 'A', 0, 2, 2},
        {"search from inside a character", "\x81\x5C\\", '\\', 1, 2, 2},
        {"absent", "abc", 'x', 0, std::string::npos, std::string::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GbkFind(c.text, c.c, c.from), c.first);
        EXPECT_EQ(GbkFindLast(c.text, c.c), c.last);
    }
}

// Gives the longest prefix of at most max bytes that ends between characters: "a\xD6\xD0" with max
// 2 cuts to 1, since 2 would split the pair.
TEST(GbkHelpers, CutLengthNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t max;
        std::size_t cut;
    } const cases[] = {
        {"abc", 5, 3}, {"abc", 2, 2}, {"a\xD6\xD0", 2, 1}, {"a\xD6\xD0", 3, 3}, {"\xD6\xD0\xCE\xC4", 3, 2}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkCutLength(c.text, c.max), c.cut) << c.text.size() << " bytes, max " << c.max;
    }
}

}  // namespace
}  // namespace kelvara::platform
