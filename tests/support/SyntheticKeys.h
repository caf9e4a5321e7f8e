// Keys pressed in another program's window on an X display, as a user at
// that display would press them: a key press and release sent to the
// program's viewable top-level window (found by the process id the window
// carries), which the program reads like any typed key.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kelvara::testsupport {

constexpr std::uint32_t kKeysymReturn = 0xFF0D;

class SyntheticKeys {
public:
    explicit SyntheticKeys(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (Usable()) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~SyntheticKeys() { xcb_disconnect(connection_); }
    SyntheticKeys(const SyntheticKeys&) = delete;
    SyntheticKeys& operator=(const SyntheticKeys&) = delete;

    bool Usable() const { return xcb_connection_has_error(connection_) == 0; }

    // Presses and releases the key that types `keysym` in the window of
    // process `owner`; false while that process shows no window.
    bool Press(std::uint32_t keysym, std::uint32_t owner) {
        const xcb_window_t window = WindowOf(owner);
        const xcb_keycode_t keycode = KeycodeOf(keysym);
        if (window == XCB_WINDOW_NONE || keycode == 0) return false;
        xcb_key_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.detail = keycode;
        event.root = root_;
        event.event = window;
        event.child = XCB_WINDOW_NONE;
        event.same_screen = 1;
        event.response_type = XCB_KEY_PRESS;
        xcb_send_event(connection_, 1, window, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&event));
        event.response_type = XCB_KEY_RELEASE;
        xcb_send_event(connection_, 1, window, XCB_EVENT_MASK_KEY_RELEASE, reinterpret_cast<const char*>(&event));
        // A round trip: the server has delivered both before this returns.
        Reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return true;
    }

private:
    template <typename T>
    static std::unique_ptr<T, decltype(&std::free)> Reply(T* reply) {
        return std::unique_ptr<T, decltype(&std::free)>(reply, &std::free);
    }

    xcb_atom_t Atom(const char* name) {
        auto reply = Reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // Without a window manager the program's windows are the root's children.
    xcb_window_t WindowOf(std::uint32_t owner) {
        const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
        auto tree = Reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            auto attributes = Reply(
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            auto pid = Reply(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (pid && xcb_get_property_value_length(pid.get()) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) == owner) {
                return children[i];
            }
        }
        return XCB_WINDOW_NONE;
    }

    xcb_keycode_t KeycodeOf(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        auto mapping = Reply(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(first),
                                                  static_cast<std::uint8_t>(count)),
            nullptr));
        if (!mapping || mapping->keysyms_per_keycode == 0) return 0;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
        for (int i = 0; i < length; ++i) {
            if (keysyms[i] == keysym) return static_cast<xcb_keycode_t>(first + i / mapping->keysyms_per_keycode);
        }
        return 0;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace kelvara::testsupport
