// The host data road as the parser and the actions see it.
#pragma once

#include <cstdint>

#include "terminal/engine/road/RoadEngine.h"
#include "terminal/engine/road/OutputRouter.h"

namespace kelvara::engine {

// Sends bytes to the host by the route the link gives (network, serial, or
// looped back onto the screen while local or disconnected). Returns the
// route's result. Defined by the host-road code.
int SendToHost(RoadEngine& engine, const std::uint8_t* data, int length);
// Sends bytes on `route` whatever the link state says: an answer to a
// request goes back the way the request came in. Traced as SendToHost's;
// returns the route's result (0 for no bytes).
int SendToHostOn(RoadEngine& engine, HostRoute route, const std::uint8_t* data, int length);

// A receive of TCP unit `unit`, as it came off the socket: clears
// Connecting, writes the bytes to the trace under "NETPRO" and notes that
// network data has come. A length of 0 or less is the end of the connection
// ("断开", the unit closed, the host profiles' answers). Returns true when
// the bytes are host data: the wiring then hands them to the protocol layer
// and its plain bytes to ProcessHostBytes. The engine never calls the
// protocol layer.
bool OnNetworkData(RoadEngine& engine, int unit, const std::uint8_t* data, int length);
// Bytes read from COM unit `unit`: the host line (unit 0 of a serial
// session) or an aux device.
void OnSerialData(RoadEngine& engine, int unit, const std::uint8_t* data, int length);
// COM unit `unit` lost its line (its far end hung up, or the port failed)
// and was closed. The host line of an online serial session ends as a
// closed network connection does: "断开", and "联机" opens the port again.
void OnSerialLineLost(RoadEngine& engine, int unit);
// Feeds host bytes through the parser, redraws, writes waiting aux output
// and runs the auto-login matcher. `receivedOn` is the route the bytes came
// in on: the network host's plain bytes unless the caller says otherwise
// (the serial host line, local echo). Returns length.
int ProcessHostBytes(RoadEngine& engine, const std::uint8_t* data, int length,
                     HostRoute receivedOn = HostRoute::kNetwork);
// Looks for the login and password prompts in the text received since the
// connection started and answers them.
void MatchAutoLogin(RoadEngine& engine, const std::uint8_t* data, int length);

}  // namespace kelvara::engine
