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
    platform::IInputMethods& methods = platform::InputMethods();
    const std::vector<platform::InputMethod> installed = methods.List();
    const platform::InputMethod* match = platform::FindInputMethod(installed, fileName);
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
        if (it->fileName.empty()) continue;
        std::printf("Found the IME %s\n", it->fileName.c_str());
        if (&*it == match) break;
    }
    if (match == nullptr) return -1;
    return methods.Activate(match->fileName) ? 0 : -1;
}

int ActivateUsKeyboardLayout() { return platform::InputMethods().Activate(kUsLayoutMethod) ? 0 : -1; }

int KeyboardUnit::ActivateImeByFileName(const char* fileName) {
    return fileName != nullptr ? app::ActivateImeByFileName(fileName) : -1;
}

int KeyboardUnit::ActivateUsKeyboardLayout() { return app::ActivateUsKeyboardLayout(); }

}  // namespace kelvara::app
