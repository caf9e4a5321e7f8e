// The host road's network connections: each one the engine starts gets the
// next generation, and a new one waits until the worker of the one before
// has ended completely; and the per-connection state every start clears.
#pragma once

#include <cstdint>

#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::engine {

struct RoadEngine;

// A network session that is to be online.
inline bool WantsNetworkLink(const SessionParams& record) {
    return record.CommunicationMode == 1 && record.LocalMode == kLinkOnLine;
}

// Clears the per-connection state: aux output, auto-login (its text buffer
// exists whenever auto-login is on), the print-cancelled flag and the aux
// routing, and what the session services keep for a connection
// (RoadEngine::forgetSessionState).
void ResetSessionState(RoadEngine& engine);

// Asks for a network connection of the live record: started at once, or as
// soon as the previous connection has ended. Resets the session state and
// the parser when it starts.
void RequestNetworkSession(RoadEngine& engine);

// The generation of the last network connection the engine started. The
// TCP unit tags its worker with it and reports the worker's complete end
// (after the protocol layer's clean-up) through OnNetworkSessionEnded.
std::uint32_t NetworkGeneration(const RoadEngine& engine);

// Called on the UI thread once the connection of `generation` has ended
// completely. A reconnect that waited for it starts now; the end of any
// other generation is ignored.
void OnNetworkSessionEnded(RoadEngine& engine, std::uint32_t generation);

}  // namespace kelvara::engine
