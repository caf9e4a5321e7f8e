// Num Lock through XKB on a private X server, read back from the server.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include "platform/qt/NumLock.h"
#include "support/PrivateDisplay.h"

namespace kelvara::platform {
namespace {

TEST(NumLock, LocksAndUnlocksOnAnX11Display) {
    testsupport::PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const char* name = display.Name().c_str();
    // The server resets its state when its last client leaves: this one
    // stays, as the program's own windows would.
    xcb_connection_t* stays = xcb_connect(name, nullptr);
    ASSERT_EQ(xcb_connection_has_error(stays), 0);
    ASSERT_TRUE(SetX11NumLock(name, true));
    EXPECT_EQ(X11NumLockState(name), 1);
    ASSERT_TRUE(SetX11NumLock(name, false));
    EXPECT_EQ(X11NumLockState(name), 0);
    xcb_disconnect(stays);
}

TEST(NumLock, NoDisplayIsReportedNotSet) {
    EXPECT_FALSE(SetX11NumLock(":4711", true));
    EXPECT_EQ(X11NumLockState(":4711"), -1);
    EXPECT_FALSE(WindowsAreOnX11()) << "the tests run offscreen";
}

}  // namespace
}  // namespace kelvara::platform
