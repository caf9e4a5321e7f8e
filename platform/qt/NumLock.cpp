#include "platform/qt/NumLock.h"

#include <QGuiApplication>

// After Qt: the X11 headers define macros (None, Bool, Status) that Qt's
// headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kelvara::platform {
namespace {

// One connection for one call: Num Lock is set seldom.
class DisplayConnection {
public:
    explicit DisplayConnection(const char* name) {
        int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
        display_ = XkbOpenDisplay(const_cast<char*>(name), nullptr, nullptr, &major, &minor, &reason);
    }
    ~DisplayConnection() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    Display* Get() const { return display_; }
    // The real modifier bits that Num Lock locks; 0 when it has none.
    unsigned NumLockMask() const { return display_ ? XkbKeysymToModifiers(display_, XK_Num_Lock) : 0; }

private:
    Display* display_ = nullptr;
};

}  // namespace

bool WindowsAreOnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool SetX11NumLock(const char* displayName, bool on) {
    DisplayConnection connection(displayName);
    const unsigned mask = connection.NumLockMask();
    if (mask == 0) return false;
    if (!XkbLockModifiers(connection.Get(), XkbUseCoreKbd, mask, on ? mask : 0)) return false;
    XSync(connection.Get(), False);
    return true;
}

int X11NumLockState(const char* displayName) {
    DisplayConnection connection(displayName);
    const unsigned mask = connection.NumLockMask();
    if (mask == 0) return -1;
    XkbStateRec state{};
    if (XkbGetState(connection.Get(), XkbUseCoreKbd, &state) != Success) return -1;
    return (state.locked_mods & mask) != 0 ? 1 : 0;
}

}  // namespace kelvara::platform
