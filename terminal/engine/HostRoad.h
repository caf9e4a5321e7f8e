// The host data road as the parser and the actions see it.
#pragma once

#include <cstdint>

namespace kelvara::engine {

struct Engine;

// Sends bytes to the host by the route the link gives (network, serial, or
// looped back onto the screen while local or disconnected). Returns the
// route's result. Defined by the host-road code.
int SendToHost(Engine& engine, const std::uint8_t* data, int length);

// Hands waiting aux output to the routed aux port or the printer.
void FlushAuxOutput(Engine& engine);

}  // namespace kelvara::engine
