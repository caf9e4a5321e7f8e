// The keyboard unit the engine reaches through (unit, command, data), and the
// input-method operations of the engine's IME selection. Qt offers no way to
// set a lock key or switch the system's keyboard layout, so these keep what
// was asked and report what they could not do.
#pragma once

#include <string_view>

namespace kelvara::app {

// Command 3 makes the Num Lock state bit 0 of the int at data; returns 1.
int KeyboardUnitCommand(int command, void* data);
// The Num Lock state last asked for (the window system's own lock state is
// not changed from here).
void SetNumLock(bool on);
bool RequestedNumLock();

// Activating an input method by its file name, or the US layout: there is no
// list of keyboard layouts to choose from here, so both report -1.
int ActivateImeByFileName(std::string_view fileName);
int ActivateUsKeyboardLayout();

}  // namespace kelvara::app
