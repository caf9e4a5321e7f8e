// The terminal core with the host road on it: the road's state (received
// and sent bytes, aux output and auto-login, the aux ports and PIN pads,
// the printer side of the parser) beside the core's. Its constructor fills
// the core's hooks of the host road (FloorHooks); Engine (session/Engine.h)
// completes it with the session services.
#pragma once

#include "terminal/engine/core/TerminalCore.h"
#include "terminal/engine/road/AuxState.h"
#include "terminal/engine/road/HostRoadState.h"
#include "terminal/engine/road/PrinterState.h"
#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::engine {

struct RoadEngine : TerminalCore {
    RoadEngine();

    HostRoadState hostRoad;
    AuxState aux;
    PrinterState printer;

    // What the floor above keeps for one connection and forgets with the
    // road's (ResetSessionState): the session services fill it.
    void (*forgetSessionState)(RoadEngine&) = nullptr;
};

// The road's engine behind a core the road's hooks were called with: only a
// RoadEngine fills them, so the core is one.
inline RoadEngine& RoadOf(TerminalCore& core) { return static_cast<RoadEngine&>(core); }
inline const RoadEngine& RoadOf(const TerminalCore& core) { return static_cast<const RoadEngine&>(core); }

}  // namespace kelvara::engine
