/*
 * Tests BringUpTopLevelWindow against a private X server. Each test points DISPLAY at that server,
 * then makes mapped top-level windows through its own XCB connection, which stands in for another
 * client. It then reads the server's input focus to see which window was raised. A window is
 * looked for by one of the given titles, set here as the UTF-8 _NET_WM_NAME property, or by the
 * process id set as _NET_WM_PID. TearDown puts DISPLAY back as it was, so later tests start from
 * the same environment.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/qt/DesktopWindows.h"
#include "support/PrivateDisplay.h"

namespace kelvara::platform {
namespace {

class DesktopWindowsTest : public ::testing::Test {
protected:
    // BringUpTopLevelWindow takes no display argument and, as NoDisplayFindsNothing shows, goes by
    // DISPLAY. So DISPLAY must name the private server as well as the connection made here.
    void SetUp() override {
        ASSERT_FALSE(display_.Name().empty()) << "Xvfb did not start";
        const char* old = std::getenv("DISPLAY");
        hadDisplay_ = old != nullptr;
        if (old) oldDisplay_ = old;
        setenv("DISPLAY", display_.Name().c_str(), 1);
        connection_ = xcb_connect(display_.Name().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        // The first screen's root is the parent of every window made here, which makes each of
        // them top-level.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    void TearDown() override {
        if (connection_) xcb_disconnect(connection_);
        if (hadDisplay_) setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    // A mapped top-level window of another client, titled in UTF-8.
    xcb_window_t MakeWindow(const std::string& title, std::uint32_t pid = 0) {
        const xcb_window_t window = xcb_generate_id(connection_);
        // Depth, visual and class are taken from the parent, and no attributes are set (value mask
        // 0).
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        if (pid) xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection_, window);
        // Waits until the server has handled the map and the properties before the code under test
        // looks for the window.
        Sync();
        return window;
    }
    xcb_window_t Focus() {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> reply(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &free);
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    }
    xcb_atom_t Atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
            &free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    // Requests are handled in order, so once this reply arrives every earlier request has been
    // processed. The reply itself is only freed.
    void Sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    testsupport::PrivateDisplay display_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

TEST_F(DesktopWindowsTest, AWindowWithOneOfTheTitlesIsBroughtUp) {
    const xcb_window_t other = MakeWindow("Editor");
    // Titles are UTF-8 on the desktop, whatever the program's own text is.
    const std::string chinese = u8"计算器";
    // Before the window exists no title matches, and the unrelated Editor window must not have
    // been given focus.
    EXPECT_FALSE(BringUpTopLevelWindow({"Calculator", chinese}));
    EXPECT_NE(Focus(), other);
    const xcb_window_t calculator = MakeWindow(chinese);
    EXPECT_TRUE(BringUpTopLevelWindow({"Calculator", chinese}));
    EXPECT_EQ(Focus(), calculator);
}

TEST_F(DesktopWindowsTest, AWindowOfTheGivenProcessIsBroughtUpWhateverItsTitle) {
    MakeWindow("Editor", 4242);
    const xcb_window_t started = MakeWindow("galculator", 4343);
    // No window has pid 4444 or the title Calculator, so nothing is found. With pid 4343,
    // galculator is raised although its title is in no list.
    EXPECT_FALSE(BringUpTopLevelWindow({"Calculator"}, 4444));
    EXPECT_TRUE(BringUpTopLevelWindow({"Calculator"}, 4343));
    EXPECT_EQ(Focus(), started);
}

TEST(DesktopWindows, NoDisplayFindsNothing) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    // DISPLAY is restored afterwards only if it was set before.
    EXPECT_FALSE(BringUpTopLevelWindow({"Calculator"}));
    if (old) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace kelvara::platform
