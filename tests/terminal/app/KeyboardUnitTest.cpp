#include <gtest/gtest.h>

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

TEST(KeyboardUnit, LayoutSwitchesReportThatNothingChanged) {
    EXPECT_EQ(ActivateImeByFileName("PINTLGNT.IME"), -1);
    EXPECT_EQ(ActivateUsKeyboardLayout(), -1);
}

}  // namespace
}  // namespace kelvara::app
