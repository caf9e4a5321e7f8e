/*
 * Table-driven checks of the connection-name helpers. MakeDefaultConnectionName picks the next
 * numbered 仿真窗口 name, given the names in use. MakeCopyName builds a 复件 name that no existing name
 * takes. IsNameTooLong limits a name by its byte count. Each row's description is streamed into
 * the failure message, so a failing row names itself.
 */
#include "manager/ConnectionNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::manager {
namespace {

// One row: a description, the names already in use, and the name expected back.
struct DefaultNameCase {
    const char* what;
    std::vector<std::string> names;
    std::string expected;
};

// A name counts only if, after trimming the blanks around it, the prefix is followed by nothing
// but digits whose value fits in 32 bits; the result is one above the largest such value, so
// 4294967295 gives 4294967296 without wrapping.
const DefaultNameCase kDefaultNameCases[] = {
    {"empty list offers number 1", {}, "仿真窗口1"},
    {"one above the largest", {"仿真窗口1", "仿真窗口7", "other"}, "仿真窗口8"},
    {"a tail that is not a number does not count", {"仿真窗口x", "仿真窗口3"}, "仿真窗口4"},
    {"a negative tail is not 4294967295", {"仿真窗口-1"}, "仿真窗口1"},
    {"a sign is not a digit", {"仿真窗口+5"}, "仿真窗口1"},
    {"blanks around the name are ignored", {"  仿真窗口12 "}, "仿真窗口13"},
    {"a blank inside the tail does not count", {"仿真窗口 5"}, "仿真窗口1"},
    {"digits with more after them do not count", {"仿真窗口5a"}, "仿真窗口1"},
    {"the prefix alone does not count", {"仿真窗口"}, "仿真窗口1"},
    {"the largest 32-bit number still counts", {"仿真窗口4294967295"}, "仿真窗口4294967296"},
    {"a number beyond 32 bits does not count", {"仿真窗口4294967296", "仿真窗口2"}, "仿真窗口3"},
    {"leading zeros read as the number", {"仿真窗口007"}, "仿真窗口8"},
};

TEST(MakeDefaultConnectionName, Cases) {
    for (const DefaultNameCase& c : kDefaultNameCases) {
        EXPECT_EQ(MakeDefaultConnectionName(c.names), c.expected) << c.what;
    }
}

struct CopyNameCase {
    const char* what;
    std::string name;
    std::vector<std::string> names;
    std::string expected;
};

// The second copy takes counter 2. A name that already carries a counter of 2 or more gets the
// next free counter. A name with a bare 复件 prefix, or with counter 1, gets another prefix instead.
// Names that are taken are compared without ASCII letter case.
const CopyNameCase kCopyNameCases[] = {
    {"first copy takes the prefix", "abc", {"abc"}, "复件 abc"},
    {"second copy takes counter 2", "abc", {"abc", "复件 abc"}, "复件 (2) abc"},
    {"third copy takes counter 3", "abc", {"abc", "复件 abc", "复件 (2) abc"}, "复件 (3) abc"},
    {"a copy of a counted copy takes the next counter", "复件 (3) abc",
     {"abc", "复件 abc", "复件 (2) abc", "复件 (3) abc"}, "复件 (4) abc"},
    {"the next counter skips taken ones", "复件 (3) abc", {"复件 (3) abc", "复件 (4) abc"}, "复件 (5) abc"},
    {"a copy of a copy without counter gets a second prefix", "复件 abc", {"abc", "复件 abc"}, "复件 复件 abc"},
    {"taken names compare without letter case", "abc", {"abc", "复件 ABC"}, "复件 (2) abc"},
    {"letter case counts for every counter", "Abc", {"复件 abc", "复件 (2) ABC"}, "复件 (3) Abc"},
    {"a counter of 1 is no counter", "复件 (1) abc", {}, "复件 复件 (1) abc"},
};

TEST(MakeCopyName, Cases) {
    for (const CopyNameCase& c : kCopyNameCases) {
        EXPECT_EQ(MakeCopyName(c.name, c.names), c.expected) << c.what;
    }
}

#if KELVARA_EXEC_CHARSET_GBK
// Folding touches ASCII letters only: a GBK trail byte that looks like a
// letter ("薇" is 0xDE 0xB1, "甶" 0xAE 0x49 'I') never makes two different
// names equal.
TEST(MakeCopyName, TrailBytesAreNotFolded) {
    // The two names differ only in a trail byte that ASCII folding would map to the same letter;
    // the plain 复件 prefix in the result shows they were not treated as equal.
    const std::string upperTrail = "\xAE\x49";  // trail byte 'I'
    const std::string lowerTrail = "\xAE\x69";  // trail byte 'i', another character
    EXPECT_EQ(MakeCopyName(upperTrail, {"复件 " + lowerTrail}), "复件 " + upperTrail);
}
#endif

TEST(IsNameTooLong, CountsGbkBytes) {
    // The limit falls at 20 bytes. Nine two-byte characters and a letter make 19 bytes and pass;
    // ten characters make 20 and fail, just as 19 and 20 ASCII letters do.
    EXPECT_FALSE(IsNameTooLong("一二三四五六七八九a"));   // 19 bytes
    EXPECT_TRUE(IsNameTooLong("一二三四五六七八九十"));   // 20 bytes, 10 characters
    EXPECT_FALSE(IsNameTooLong(std::string(19, 'a')));
    EXPECT_TRUE(IsNameTooLong(std::string(20, 'a')));
}

}  // namespace
}  // namespace kelvara::manager
