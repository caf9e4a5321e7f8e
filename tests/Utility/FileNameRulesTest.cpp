/*
 * Table-driven tests for the file-name rules. They cover trimming blanks and dots, checking a name
 * for device names, forbidden characters, length and double-byte characters, recognizing reserved
 * device names, and reading and incrementing the copy counter that follows the copy prefix. Each
 * case carries its own description so that a failure names the case.
 */
#include <gtest/gtest.h>

#include <string>

#include "Utility/FileNameRules.h"

namespace Tessaro {
namespace {

#if KELVARA_EXEC_CHARSET_GBK
// Built only when the execution character set is GBK, where the prefix can be compared with the
// literal.
TEST(CopyPrefix, IsTheGbkTextWithItsBlank) { EXPECT_EQ(kCopyPrefix, "复件 "); }
#endif

// A std::string copy of the prefix so that the cases below can build names with +.
const std::string kPrefix(kCopyPrefix);

// Leading blanks and trailing blanks and dots are removed. The result is false only when nothing
// is left after the leading blanks, so "..." is true with an empty name.
TEST(TrimFileNameText, Cases) {
    struct Case {
        const char* name;
        bool result;
        const char* trimmed;
    } const cases[] = {
        {"  name. . ", true, "name"},
        {"a.b", true, "a.b"},
        {" .hidden", true, ".hidden"},
        {"...", true, ""},  // something was left after the leading blanks
        {"   ", false, ""},
        {"", false, ""},
        {"\tx", true, "\tx"},  // only blanks count
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(TrimFileNameText(name), c.result) << '"' << c.name << '"';
        EXPECT_EQ(name, c.trimmed) << '"' << c.name << '"';
    }
}

// The offending text is the device name, or the first forbidden character. It is empty when the
// name is accepted, is empty after trimming, or is too long.
TEST(CheckFileName, Cases) {
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
        std::string offending;
    } const cases[] = {
        {"device name with an extension", "con.txt", false, "con"},
        {"longer word that starts like a device", "console", true, ""},
        {"bar", "a|b", false, "|"},
        {"leading dot", ".abc", false, "."},
        {"leading dot after blanks", "  .abc", false, "."},
        {"first forbidden character is named", "a?b*c", false, "?"},
        {"backslash", "a\\b", false, "\\"},
        {"control character", std::string("a\x01" "b"), false, std::string("\x01")},
        {"device name in capitals", "LPT1", false, "LPT1"},
        {"device name with blanks before the dot", "nul  .txt", false, "nul"},
        {"clock$ is the longest device name", "clock$.x", false, "clock$"},
        {"com0 is no device", "com0", true, ""},
        {"only blanks", "   ", false, ""},
        {"only dots", "...", false, ""},
        {"trailing dots are trimmed before the checks", "name...", true, ""},
        {"217 characters", std::string(217, 'a'), true, ""},
        {"218 characters", std::string(218, 'a'), false, ""},
        {"Chinese name", "\xB7\xC2\xD5\xE6\xB4\xB0\xBF\xDA" "1", true, ""},
        // Trail bytes 0x5C and 0x7C are parts of characters, not '\' or '|'.
        {"trail byte 0x5C", "\x81\x5C" "a", true, ""},
        {"trail byte 0x7C", "\x81\x7C", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from "stale" shows that CheckFileName always overwrites the offending text,
        // also when it accepts the name.
        std::string offending = "stale";
        EXPECT_EQ(CheckFileName(c.name, offending), c.accepted);
        EXPECT_EQ(offending, c.offending);
    }
}

TEST(IsReservedDeviceName, Cases) {
    for (const char* name : {"aux", "AUX", "Com1", "com9", "con", "lpt1", "LPT9", "nul", "prn", "clock$", "CLOCK$"}) {
        EXPECT_TRUE(IsReservedDeviceName(name)) << name;
    }
    // Neither a leading blank nor a trailing digit outside 1 to 9 makes a device name.
    for (const char* name : {"", "com", "com10", "lpt0", "console", "clock", " con", "\xB0\x41UX"}) {
        EXPECT_FALSE(IsReservedDeviceName(name)) << name;
    }
}

// The result says only whether the prefix is present. The counter is 0 without the prefix and 1
// when no usable counter directly follows it; overflow and an unclosed bracket also give 1.
TEST(ParseCopyPrefix, Cases) {
    struct Case {
        const char* what;
        std::string name;
        bool result;
        int counter;
    } const cases[] = {
        {"counter three", kPrefix + "(3)x", true, 3},
        {"no counter", kPrefix + "x", true, 1},
        {"counter one counts as none", kPrefix + "(1)x", true, 1},
        {"counter zero counts as none", kPrefix + "(0)x", true, 1},
        {"unclosed counter", kPrefix + "(3x", true, 1},
        {"counter must follow the prefix directly", kPrefix + " (3)x", true, 1},
        {"counter too large for a number", kPrefix + "(99999999999)x", true, 1},
        {"no prefix", "(3)x", false, 0},
        {"prefix without its blank", kPrefix.substr(0, 4) + "x", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int counter = -1;
        EXPECT_EQ(ParseCopyPrefix(c.name, counter), c.result);
        EXPECT_EQ(counter, c.counter);
    }
}

// The counter is rewritten in place without leading zeros, so "(007)" becomes "(8)". Zero, an
// absent counter or a missing prefix return false and leave the name unchanged; so does INT_MAX,
// which would wrap.
TEST(IncrementCopyCounter, Cases) {
    struct Case {
        const char* what;
        std::string name;
        bool result;
        std::string after;
    } const cases[] = {
        {"three to four", kPrefix + "(3)x", true, kPrefix + "(4)x"},
        {"one to two", kPrefix + "(1)x", true, kPrefix + "(2)x"},
        {"nine to ten", kPrefix + "(9) a b", true, kPrefix + "(10) a b"},
        {"leading zeros", kPrefix + "(007)x", true, kPrefix + "(8)x"},
        {"zero is no counter", kPrefix + "(0)x", false, kPrefix + "(0)x"},
        {"no counter", kPrefix + "x", false, kPrefix + "x"},
        {"no prefix", "(3)x", false, "(3)x"},
        {"largest counter is not wrapped", kPrefix + "(2147483647)x", false, kPrefix + "(2147483647)x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.name;
        EXPECT_EQ(IncrementCopyCounter(name), c.result);
        EXPECT_EQ(name, c.after);
    }
}

}  // namespace
}  // namespace Tessaro
