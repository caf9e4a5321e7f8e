#include "platform/qt/DesktopWindows.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvara::platform {
namespace {

// Replies of xcb are malloc'd.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// A window title can be long; no title we look for is.
constexpr std::uint32_t kMaxPropertyWords = 1024;

class Desktop {
public:
    Desktop() {
        // Without a display there is no desktop to search (and xcb would
        // try a default one).
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return;
        int screenNumber = 0;
        connection_ = xcb_connect(display, &screenNumber);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem > 0) root_ = screens.data->root;
    }
    ~Desktop() {
        if (connection_) xcb_disconnect(connection_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Usable() const { return connection_ && !xcb_connection_has_error(connection_) && root_ != XCB_WINDOW_NONE; }

    xcb_atom_t Atom(const char* name) {
        auto reply = Owned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // The raw bytes of a window property of the given format (8 or 32).
    std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format) {
        auto reply = Owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, kMaxPropertyWords), nullptr));
        if (!reply || reply->format != format) return {};
        const int length = xcb_get_property_value_length(reply.get());
        if (length <= 0) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
    }

    // The window manager's list of client windows; without a window
    // manager, the children of the root window.
    std::vector<xcb_window_t> TopLevelWindows() {
        const std::string list = Property(root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32);
        std::vector<xcb_window_t> windows(list.size() / sizeof(xcb_window_t));
        if (!windows.empty()) {
            std::memcpy(windows.data(), list.data(), windows.size() * sizeof(xcb_window_t));
            managed_ = true;
            return windows;
        }
        auto tree = Owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree) return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
    }

    std::string Title(xcb_window_t window) {
        const std::string title = Property(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8);
        return !title.empty() ? title : Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8);
    }

    std::int64_t OwnerPid(xcb_window_t window) {
        const std::string pid = Property(window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32);
        std::uint32_t value = 0;
        if (pid.size() < sizeof value) return 0;
        std::memcpy(&value, pid.data(), sizeof value);
        return value;
    }

    // With a window manager the request goes through it (it also restores
    // a minimised window); without one the window is mapped, raised and
    // given the keyboard directly.
    void BringUp(xcb_window_t window) {
        if (managed_) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = Atom("_NET_ACTIVE_WINDOW");
            message.data.data32[0] = 2;  // the request comes from a pager-like tool: honoured as the user's
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection_, 0, root_,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        } else {
            xcb_map_window(connection_, window);
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            // Fails harmlessly (the error is dropped) for a window not yet viewable.
            xcb_discard_reply(connection_, xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window,
                                                                        XCB_CURRENT_TIME).sequence);
        }
        xcb_flush(connection_);
        // Round trip: the requests have reached the server before we return.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    bool managed_ = false;
};

}  // namespace

bool BringUpTopLevelWindow(const std::vector<std::string>& titles, std::int64_t ownerPid) {
    Desktop desktop;
    if (!desktop.Usable()) return false;
    for (xcb_window_t window : desktop.TopLevelWindows()) {
        const std::string title = desktop.Title(window);
        const bool titled = !title.empty() && std::find(titles.begin(), titles.end(), title) != titles.end();
        if (titled || (ownerPid > 0 && desktop.OwnerPid(window) == ownerPid)) {
            desktop.BringUp(window);
            return true;
        }
    }
    return false;
}

}  // namespace kelvara::platform
