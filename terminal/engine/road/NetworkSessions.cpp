#include "terminal/engine/road/NetworkSessions.h"

#include <memory>

#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/RoadEngine.h"

namespace kelvara::engine {
namespace {

// Starts the network connection of the live record now; the old one has
// ended.
void BeginNetworkSession(RoadEngine& engine) {
    HostRoadState& road = engine.hostRoad;
    road.connectPending = false;
    ResetSessionState(engine);
    ResetParser(engine);
    ++road.networkGeneration;
    if (engine.host.network) engine.host.network->NetworkSessionStart();
    // A connect command the unit refused leaves the link disconnected with
    // no worker behind it: nothing to wait for.
    road.connectionEnding = engine.host.network && Params(engine).LocalMode == kLinkOnLine;
}

}  // namespace

void ResetSessionState(RoadEngine& engine) {
    AssertOnUiThread(engine);
    HostRoadState& road = engine.hostRoad;
    road.auxOutputCount = 0;
    road.autoLoginState = kAutoLoginWaitLogin;
    road.autoLoginFill = 0;
    engine.status.PrintCancelled = 0;
    ResetAuxRouting(engine);
    if (engine.forgetSessionState) engine.forgetSessionState(engine);
    if (Params(engine).AutoLogin == 1 && !road.autoLoginText) {
        road.autoLoginText = std::make_unique<char[]>(kAutoLoginTextSize + 1);
    }
    if (road.autoLoginText) road.autoLoginText[0] = '\0';
}

void RequestNetworkSession(RoadEngine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (road.connectionEnding) {
        // The previous connection's worker has not finished its clean-up:
        // the new one starts when it reports its end.
        road.connectPending = true;
        engine.status.Connecting = 1;
        RefreshStatusLine(engine);
        return;
    }
    BeginNetworkSession(engine);
}

std::uint32_t NetworkGeneration(const RoadEngine& engine) { return engine.hostRoad.networkGeneration; }

void OnNetworkSessionEnded(RoadEngine& engine, std::uint32_t generation) {
    AssertOnUiThread(engine);
    HostRoadState& road = engine.hostRoad;
    if (!road.connectionEnding || generation != road.networkGeneration) return;
    road.connectionEnding = false;
    if (!road.connectPending) return;
    road.connectPending = false;
    if (WantsNetworkLink(Params(engine))) {
        BeginNetworkSession(engine);
    } else {
        engine.status.Connecting = 0;
        RefreshStatusLine(engine);
    }
}

}  // namespace kelvara::engine
