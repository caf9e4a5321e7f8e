#include "terminal/app/KeyboardUnit.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/InputMethods.h"
#include "platform/qt/NumLock.h"

namespace kelvara::app {
namespace {

constexpr int kKeyboardSetNumLock = 3;
// The US layout as the input-method service names it.
constexpr const char* kUsLayoutMethod = "xkb:us::eng";
std::atomic<bool> g_numLock{false};

}  // namespace

int KeyboardUnitCommand(int command, void* data) {
    if (command == kKeyboardSetNumLock && data) SetNumLock((*static_cast<const int*>(data) & 1) != 0);
    return 1;
}

void SetNumLock(bool on) {
    g_numLock.store(on);
    if (!platform::WindowsAreOnX11()) return;
    if (platform::X11NumLockState(nullptr) != (on ? 1 : 0)) platform::SetX11NumLock(nullptr, on);
}

bool RequestedNumLock() { return g_numLock.load(); }

int ActivateImeByFileName(std::string_view fileName) {
    // One listing serves the search and these lines: each asks the
    // input-method service, on the UI thread.
    const platform::InputMethodActivation activation = platform::InputMethods().ListAndActivate(fileName);
    const std::vector<platform::InputMethod>& installed = activation.listed;
    // A plain keyboard layout may be named and taken, but it is no IME: the
    // walk passes the hundreds a stock IBus daemon has without a line.
    for (int i = static_cast<int>(installed.size()) - 1; i >= 0; --i) {
        const platform::InputMethod& method = installed[static_cast<std::size_t>(i)];
        const bool isIme = !method.fileName.empty() && !method.keyboardLayout;
        if (isIme) std::printf("Found the IME %s\n", method.fileName.c_str());
        if (i == activation.match) break;
    }
    return activation.switched ? 0 : -1;
}

int ActivateUsKeyboardLayout() { return platform::InputMethods().Activate(kUsLayoutMethod) ? 0 : -1; }

int KeyboardUnit::ActivateImeByFileName(const char* fileName) {
    return fileName != nullptr ? app::ActivateImeByFileName(fileName) : -1;
}

int KeyboardUnit::ActivateUsKeyboardLayout() { return app::ActivateUsKeyboardLayout(); }

}  // namespace kelvara::app
