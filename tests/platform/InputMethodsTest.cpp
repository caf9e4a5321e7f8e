// The input-method interface: the empty backend a process starts with, the
// search order that activation uses, and installing a backend.
#include <gtest/gtest.h>

#include "platform/InputMethods.h"
#include "support/FakeInputMethods.h"

namespace kelvara::platform {
namespace {

// With no backend installed, the list is empty and every activation fails.
TEST(InputMethodsTest, TheProcessStartsWithNoMethods) {
    EXPECT_TRUE(InputMethods().List().empty());
    EXPECT_FALSE(InputMethods().Activate("pinyin"));
}

// All methods are scanned and the last match kept, so "pinyin" matches both "Pinyin" and "PINYIN"
// and returns "last". Case folding skips trail bytes, and an empty name never matches.
TEST(InputMethodsTest, FindTakesTheLastMatchIgnoringAsciiCase) {
    const std::vector<InputMethod> methods = {
        {"Pinyin", "first"}, {"", "plain layout"}, {"wubi", "w"}, {"PINYIN", "last"}, {"\xc6\x41", "GBK name"},
    };
    struct Case {
        const char* what;
        const char* name;
        const char* description;  // null: no match
    };
    const Case cases[] = {
        {"the last of two matches", "pinyin", "last"},
        {"exact case", "wubi", "w"},
        {"a GBK name", "\xc6\x41", "GBK name"},
        {"a GBK trail byte is not a letter to fold", "\xc6\x61", nullptr},
        {"no such name", "zhuyin", nullptr},
        {"an empty name never matches a plain layout", "", nullptr},
    };
    for (const Case& c : cases) {
        const InputMethod* found = FindInputMethod(methods, c.name);
        if (c.description == nullptr) {
            EXPECT_EQ(found, nullptr) << c.what;
        } else {
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(found->description, c.description) << c.what;
        }
    }
}

// ScopedInputMethods installs the fake only for its block. Activate passes on the stored name, so
// "PINYIN" is recorded as "pinyin", and it reports the backend's failure once switchSucceeds is
// false.
TEST(InputMethodsTest, AnInstalledBackendServesUntilRemoved) {
    testing::FakeInputMethods fake;
    fake.methods = {{"pinyin", "Pinyin"}};
    {
        testing::ScopedInputMethods installed(&fake);
        EXPECT_EQ(InputMethods().List().size(), 1u);
        EXPECT_TRUE(InputMethods().Activate("PINYIN"));
        fake.switchSucceeds = false;
        EXPECT_FALSE(InputMethods().Activate("pinyin"));
        EXPECT_EQ(fake.activated, (std::vector<std::string>{"pinyin", "pinyin"}));
    }
    EXPECT_TRUE(InputMethods().List().empty());
}

}  // namespace
}  // namespace kelvara::platform
