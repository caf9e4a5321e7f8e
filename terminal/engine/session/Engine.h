// The complete engine: the terminal core, the host road and the session
// services (engine start and session control, the host parameter protocol,
// the IME selection, the key map), one object per terminal. The program
// holds one; every test and fuzz run builds a fresh one and can feed it
// bytes at once. Its constructor fills the core's hooks of the session
// services and the road's (RoadEngine fills the host road's).
//
// The object is large: allocate it on the heap (std::make_unique<Engine>()).
#pragma once

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/road/RoadEngine.h"
#include "terminal/engine/session/HostParameterState.h"
#include "terminal/engine/session/ImeSelection.h"
#include "terminal/engine/session/KeyMapState.h"
#include "terminal/engine/session/SessionPorts.h"

namespace kelvara::engine {

// Engine start: the record the units were last set up from, so that a
// later start compares the newly loaded record with it.
struct SessionControlState {
    SessionParams appliedRecord{};
    bool unitsInitialised = false;
};

struct Engine : RoadEngine {
    Engine();

    HostParameterState hostParameters;
    ImeSelectionState imeSelection;
    KeyMapState keyMap;
    SessionControlState sessionControl;
};

// The engine behind a core or a road the session services' hooks were
// called with: only an Engine fills them.
inline Engine& EngineOf(TerminalCore& core) { return static_cast<Engine&>(core); }
inline Engine& EngineOf(RoadEngine& road) { return static_cast<Engine&>(road); }

}  // namespace kelvara::engine
