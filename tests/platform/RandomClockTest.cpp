/*
 * Tests that random bytes fill large buffers, and that a manual clock can be installed and
 * removed.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/Clock.h"
#include "platform/Random.h"

namespace kelvara::platform {
namespace {

TEST(RandomBytes, FillsLargeBuffersAndDiffersBetweenCalls) {
    std::array<unsigned char, 4096> a{}, b{};
    ASSERT_TRUE(RandomBytes(a.data(), a.size()));
    ASSERT_TRUE(RandomBytes(b.data(), b.size()));
    // Two 4096-byte fills matching would almost surely mean the bytes are not random.
    EXPECT_NE(a, b);
}

TEST(Clock, ManualClockStepsOnSleepAndCanBeInstalled) {
    ManualClock manual;
    manual.monotonicMs = 1000;
    SetClock(&manual);
    // Sleeping on the manual clock advances it, so 1000 plus 250 reads 1250.
    Clock().SleepMilliseconds(250);
    EXPECT_EQ(Clock().MonotonicMilliseconds(), 1250u);
    SetClock(nullptr);
    EXPECT_NE(&Clock(), static_cast<IClock*>(&manual));
}

}  // namespace
}  // namespace kelvara::platform
