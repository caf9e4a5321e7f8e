/*
 * Pins the string helpers to tables of cases. These cover trimming with the full C whitespace set,
 * and prefix, suffix and lower-case handling that respect two-byte GBK characters. They also cover
 * blank collapsing, name matching, stream and text line splitting, fixed-field copying, decimal
 * formatting and key:value lookup. Each row runs under SCOPED_TRACE or carries a message, so a
 * failing row is named.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Utility/StringHelpers.h"

namespace Tessaro {
namespace {

// Trim, TrimLeft and TrimRight drop space, tab, LF, vertical tab, form feed and CR. The GBK pair
// in the last row holds no blank byte and stays whole.
TEST(StringHelpers, TrimUsesTheWholeWhitespaceSet) {
    struct Case {
        const char* text;
        const char* both;
        const char* left;
        const char* right;
    } const cases[] = {
        {" \t\v\r\f\nab c\n\f\r\v\t ", "ab c", "ab c\n\f\r\v\t ", " \t\v\r\f\nab c"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"\xD6\xD0 ", "\xD6\xD0", "\xD6\xD0 ", "\xD6\xD0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Trim(c.text), c.both);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
    }
}

// A match must begin or end on a character boundary. In "a\x81\x5C" the 0x5C is the second byte of
// a character, so a backslash is no suffix there. After the character, a real backslash is. A lone
// byte of the pair "\xD6\xD0" matches neither end.
TEST(StringHelpers, StartsAndEndsWithWholeCharactersOnly) {
    struct Case {
        const char* what;
        std::string text;
        std::string piece;
        bool starts;
        bool ends;
    } const cases[] = {
        {"plain", "abc", "ab", true, false},
        {"suffix", "abc", "bc", false, true},
        {"whole text", "abc", "abc", true, true},
        {"empty piece", "abc", "", true, true},
        {"longer piece", "ab", "abc", false, false},
        // 81 5C is one character whose trail byte is a backslash.
        {"trail byte is not a trailing backslash", "a\x81\x5C", "\\", false, false},
        {"real trailing backslash", "\x81\x5C\\", "\\", false, true},
        {"prefix may not end inside a character", "\xD6\xD0x", "\xD6", false, false},
        {"suffix may not begin on a trail byte", "\xD6\xD0", "\xD0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StartsWith(c.text, c.piece), c.starts);
        EXPECT_EQ(EndsWith(c.text, c.piece), c.ends);
    }
}

// Bytes following a GBK lead byte are passed over, so the 0x41 of B0 41 keeps its case.
// EqualsIgnoreCase folds plain letters but compares such trail bytes exactly.
TEST(StringHelpers, LowerCasingLeavesGbkTrailBytesAlone) {
    // B0 41 and B0 5A have the trail bytes 'A' and 'Z'.
    EXPECT_EQ(ToLowerCase("Host \xB0\x41\xB0\x5A NAME"), "host \xB0\x41\xB0\x5A name");
    EXPECT_TRUE(EqualsIgnoreCase("SESSION_File", "session_file"));
    EXPECT_TRUE(EqualsIgnoreCase("\xB0\x41X", "\xB0\x41x"));
    EXPECT_FALSE(EqualsIgnoreCase("\xB0\x41", "\xB0\x61"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
}

// CollapseBlanks trims and turns each run of whitespace into one space. NamesMatch compares two
// names after that collapsing and regardless of case, checked in both argument orders. Blanks
// alone count as empty, and a missing blank between words makes a different name.
TEST(StringHelpers, CollapseBlanksAndNamesMatch) {
    EXPECT_EQ(CollapseBlanks("  Display \t Fonts\r\n Chinese  "), "Display Fonts Chinese");
    EXPECT_EQ(CollapseBlanks(" \t "), "");
    struct Case {
        const char* a;
        const char* b;
        bool match;
    } const cases[] = {
        {"Display Fonts Chinese", "display   fonts\tCHINESE", true},
        {"  Global Parameters ", "global parameters", true},
        {"", "   ", true},
        {"", "x", false},
        {"x", " ", false},
        {"Host Name", "HostName", false},
        {"\xB0\x41", "\xB0\x61", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesMatch(c.a, c.b), c.match) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(NamesMatch(c.b, c.a), c.match) << "symmetric";
    }
}

// ReadStreamLine ends a line at LF only, keeping any CR. It returns true for a last line with no
// LF and false once the stream is used up.
TEST(StringHelpers, ReadStreamLineEndsAtTheEndOfTheStream) {
    std::istringstream stream("first\r\n\nlast");
    std::string line;
    ASSERT_TRUE(ReadStreamLine(stream, line));
    EXPECT_EQ(line, "first\r");
    ASSERT_TRUE(ReadStreamLine(stream, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(ReadStreamLine(stream, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ReadStreamLine(stream, line));
}

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
};

// Unlike ReadStreamLine, SplitLines drops one CR right before each LF and adds no line after a
// final line end. So "a\rb\r\r\n" loses only its last CR.
const SplitCase kSplitCases[] = {
    {"empty text has no line", "", {}},
    {"last line without a line end", "a\nb", {"a", "b"}},
    {"a final line end adds no empty line", "a\r\nb\r\n", {"a", "b"}},
    {"empty lines in between stay", "\n\r\nx", {"", "", "x"}},
    {"only the CR right before LF goes", "a\rb\r\r\n", {"a\rb\r"}},
    {"a NUL is part of its line", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
};

TEST(StringHelpers, SplitLines) {
    for (const SplitCase& c : kSplitCases) {
        // The views point into c.text in the static table, which outlives them, and are copied
        // into strings for the comparison.
        const std::vector<std::string_view> lines = SplitLines(c.text);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.what;
    }
}

// CopyTextToField writes the text, then NULs to the end of the field. The text and its NUL must
// fit in size, so five bytes fit in six while six do not. On refusal the field is left all zeros.
TEST(StringHelpers, CopyTextToFieldZeroesAndRefusesWhatDoesNotFit) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    ASSERT_TRUE(CopyTextToField("abc", field, sizeof field));
    EXPECT_EQ(std::string(field, sizeof field), std::string("abc\0\0\0", 6));

    ASSERT_TRUE(CopyTextToField("abcde", field, sizeof field));  // five and the NUL fit
    EXPECT_EQ(std::string(field, sizeof field), std::string("abcde\0", 6));

    std::memset(field, 'x', sizeof field);
    EXPECT_FALSE(CopyTextToField("abcdef", field, sizeof field));
    EXPECT_EQ(std::string(field, sizeof field), std::string(6, '\0'));

    EXPECT_FALSE(CopyTextToField("a", nullptr, 4));
    EXPECT_FALSE(CopyTextToField("", field, 0));
}

TEST(StringHelpers, NumberToStringIsDecimal) {
    std::string text;
    ASSERT_TRUE(NumberToString(0, text));
    EXPECT_EQ(text, "0");
    // 4294967295 is the largest 32-bit unsigned value, so no digit may be lost at the top of the
    // range.
    ASSERT_TRUE(NumberToString(4294967295u, text));
    EXPECT_EQ(text, "4294967295");
}

// FindKeyedValue scans ';'-separated key:value pairs, skipping separators and whitespace before a
// pair, with blanks allowed around the key. The key must be a whole pair key, and the value is
// copied raw up to the next ';' or the end. It returns the value buffer. It returns null when the
// key is absent, when the value's length is not below size, or when an argument is null, empty or
// zero.
TEST(StringHelpers, FindKeyedValue) {
    struct Case {
        const char* what;
        const char* text;
        const char* key;
        std::size_t size;
        const char* value;  // null: not found
    } const cases[] = {
        {"raw value keeps its leading blank", " bpv : 1.3;x:2", "bpv", 16, " 1.3"},
        {"a longer key is a different key", "bpvx:1;bpv:2", "bpv", 16, "2"},
        {"value runs to the end", "a:1;bpv:1.2", "bpv", 16, "1.2"},
        {"separators before a pair are skipped", ";;\r\n\t\v bpv:7", "bpv", 16, "7"},
        {"empty value", "bpv:;x:1", "bpv", 16, ""},
        {"key only inside a value does not count", "x:bpv:1", "bpv", 16, nullptr},
        {"pair without colon", "bpv;x:1", "bpv", 16, nullptr},
        {"absent", "x:1;y:2", "bpv", 16, nullptr},
        {"case matters", "BPV:1", "bpv", 16, nullptr},
        {"value exactly fills the buffer less its NUL", "bpv:123", "bpv", 4, "123"},
        {"value length not below size", "bpv:1234", "bpv", 4, nullptr},
        {"empty text", "", "bpv", 16, nullptr},
        {"empty key", "bpv:1", "", 16, nullptr},
        {"zero size", "bpv:1", "bpv", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char value[16];
        // Filling with 'z' means a value copied without its NUL would fail the STREQ comparison.
        std::memset(value, 'z', sizeof value);
        const char* found = FindKeyedValue(c.text, c.key, value, c.size);
        if (c.value == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_EQ(found, value);
            EXPECT_STREQ(found, c.value);
        }
    }
    char value[8];
    EXPECT_EQ(FindKeyedValue(nullptr, "bpv", value, 8), nullptr);
    EXPECT_EQ(FindKeyedValue("bpv:1", nullptr, value, 8), nullptr);
    EXPECT_EQ(FindKeyedValue("bpv:1", "bpv", nullptr, 8), nullptr);
}

}  // namespace
}  // namespace Tessaro
