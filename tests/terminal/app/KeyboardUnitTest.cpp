#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FakeInputMethods.h"
#include "terminal/app/KeyboardUnit.h"

namespace kelvara::app {
namespace {

TEST(KeyboardUnit, Command3SetsNumLockFromBit0AndOthersDoNothing) {
    int on = 3, off = 2;
    EXPECT_EQ(KeyboardUnitCommand(3, &on), 1);
    EXPECT_TRUE(RequestedNumLock());
    EXPECT_EQ(KeyboardUnitCommand(1, &off), 1);
    EXPECT_TRUE(RequestedNumLock());
    EXPECT_EQ(KeyboardUnitCommand(3, &off), 1);
    EXPECT_FALSE(RequestedNumLock());
    EXPECT_EQ(KeyboardUnitCommand(3, nullptr), 1);
}

TEST(KeyboardUnit, WithoutAnInputMethodServiceNothingSwitches) {
    EXPECT_EQ(ActivateImeByFileName("PINTLGNT.IME"), -1);
    EXPECT_EQ(ActivateUsKeyboardLayout(), -1);
}

TEST(KeyboardUnit, InputMethodsAreMatchedFromTheLastIgnoringCase) {
    kelvara::testing::FakeInputMethods methods;
    kelvara::testing::ScopedInputMethods scoped(&methods);
    methods.methods = {{"pinyin", "first"}, {"xkb:us::eng", "US"}, {"PinYin", "second"}, {"anthy", "other"}};
    EXPECT_EQ(ActivateImeByFileName("PINYIN"), 0);
    EXPECT_EQ(methods.activated, std::vector<std::string>{"PinYin"});
    EXPECT_EQ(ActivateImeByFileName("missing.ime"), -1);
    methods.switchSucceeds = false;
    EXPECT_EQ(ActivateImeByFileName("anthy"), -1);
    methods.switchSucceeds = true;
    EXPECT_EQ(ActivateUsKeyboardLayout(), 0);
    EXPECT_EQ(methods.activated.back(), "xkb:us::eng");
}

}  // namespace
}  // namespace kelvara::app
