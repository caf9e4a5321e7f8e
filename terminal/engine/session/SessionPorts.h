// The ports of the session services: the current session file, the frame's
// local actions and the window's keyboard unit. The program hands them in
// with the core's and the host road's (EngineHost, core/CorePorts.h).
#pragma once

#include "terminal/engine/core/CorePorts.h"

namespace kelvara::engine {

// The current session file: section kinds 1 parameters, 2 function keys.
class ISessionStore {
public:
    virtual ~ISessionStore() = default;
    virtual bool LoadCurrentSessionSettings(int kind) = 0;
    virtual bool SaveCurrentSessionSettings(int kind) = 0;
};

// Local actions of the hot keys that belong to the window.
class IFrameActions {
public:
    virtual ~IFrameActions() = default;
    virtual void OpenCalculator() = 0;
    virtual void PrintScreen() = 0;
};

// The window's keyboard unit: the input-method switches of the host's IME
// selection. Both answer 0 on success, -1 when nothing was switched.
class IKeyboardUnit {
public:
    virtual ~IKeyboardUnit() = default;
    virtual int ActivateImeByFileName(const char* fileName) = 0;
    virtual int ActivateUsKeyboardLayout() = 0;
};

}  // namespace kelvara::engine
