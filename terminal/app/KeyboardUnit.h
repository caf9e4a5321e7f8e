// The keyboard unit the engine reaches through (unit, command, data), and the
// input-method operations of the engine's IME selection. Num Lock is set
// through XKB where the windows are on X11; elsewhere the state asked for is
// only recorded. Input methods are the platform's (IBus in the program, a
// fake in tests).
#pragma once

#include <string_view>

#include "terminal/engine/session/SessionPorts.h"

namespace kelvara::app {

// Command 3 makes the Num Lock state bit 0 of the int at data; returns 1.
int KeyboardUnitCommand(int command, void* data);
// Records the state and, on X11, locks or unlocks Num Lock when it differs.
void SetNumLock(bool on);
// The Num Lock state last asked for.
bool RequestedNumLock();

// Walks the installed input methods from the last to the first, writing
// "Found the IME %s\n" for each (plain keyboard layouts excepted) to
// standard output, and activates the first whose file name equals fileName
// ignoring case. 0, or -1 when none matches or the switch fails.
int ActivateImeByFileName(std::string_view fileName);
// Switches to the US keyboard layout: 0, or -1 when it cannot.
int ActivateUsKeyboardLayout();

// The engine's view of the above.
class KeyboardUnit final : public engine::IKeyboardUnit {
public:
    int ActivateImeByFileName(const char* fileName) override;
    int ActivateUsKeyboardLayout() override;
};

}  // namespace kelvara::app
