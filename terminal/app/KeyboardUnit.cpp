#include "terminal/app/KeyboardUnit.h"

#include <atomic>

namespace kelvara::app {
namespace {

constexpr int kKeyboardSetNumLock = 3;
std::atomic<bool> g_numLock{false};

}  // namespace

int KeyboardUnitCommand(int command, void* data) {
    if (command == kKeyboardSetNumLock && data) SetNumLock((*static_cast<const int*>(data) & 1) != 0);
    return 1;
}

void SetNumLock(bool on) { g_numLock.store(on); }

bool RequestedNumLock() { return g_numLock.load(); }

int ActivateImeByFileName(std::string_view) { return -1; }

int ActivateUsKeyboardLayout() { return -1; }

}  // namespace kelvara::app
