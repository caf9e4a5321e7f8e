// The aux pass-through: while a port's pass-through bit is set, host bytes
// go to that port, except the sequences below, which end the route or the
// transparent mode. A sequence that breaks off goes to the port as it came
// and its last byte is looked at again.
//
//   ESC [ <, ESC [ / z, ESC [ % 2 ... L, ESC [ % 4 ... L     close the port
//       (";", blank, "0" and "2" are parameter characters)
//   ESC [ / 5 1 l, and 0x7C while a route is pending          end the pass-through
//   ESC [ 3 =                                                 end transparent mode
//   ESC [ 1 -, ESC [ 2 -                                      end transparent mode when on
//   ESC [ / 1                                                 host profile 11: dropped
//   ESC I                                                     host profile 11: 0x82 instead
//   ESC % A                                                   print redirection: end transparent mode
//   CSI (0x9B) stands for ESC [.
#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/DeviceCommandMatcher.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t kRouteEndBar = 0x7C;

extern const DeviceMatchNode kRoot;

void ToPort(RoadEngine& engine, const std::uint8_t* bytes, int count) {
    if (count > 0) AppendAuxOutput(engine, bytes, static_cast<std::uint32_t>(count));
}

void Restart(RoadEngine& engine) { ResetDeviceMatch(engine.aux.matcher); }

// Root default: the byte is data for the port.
void PassByte(RoadEngine& engine, std::uint8_t byte) { ToPort(engine, &byte, 1); }

// Inside a sequence: the held bytes go to the port and the byte is routed
// again from the root.
void FlushMatchBufferToAux(RoadEngine& engine, std::uint8_t byte) {
    DeviceMatchState& matcher = engine.aux.matcher;
    ToPort(engine, matcher.held, matcher.heldCount);
    Restart(engine);
    MatchDeviceCommandByte(engine, matcher, kRoot, byte);
}

// The whole sequence goes to the port as data.
void PassSequence(RoadEngine& engine, std::uint8_t byte) {
    DeviceMatchState& matcher = engine.aux.matcher;
    ToPort(engine, matcher.held, matcher.heldCount);
    ToPort(engine, &byte, 1);
    Restart(engine);
}

void ClosePort(RoadEngine& engine, std::uint8_t) {
    Restart(engine);
    CloseAuxPort(engine);
}

void EndPassThrough(RoadEngine& engine) {
    Restart(engine);
    engine.aux.pendingRoute = 0;
    const int port = engine.hostRoad.currentAuxPort;
    engine.routing.RoutingFlags = (engine.routing.RoutingFlags & ~RouteBitsOfPort(port).passThrough) | kRouteScreen;
    SelectInputRouter(engine);
}

void EndPassThroughAction(RoadEngine& engine, std::uint8_t) { EndPassThrough(engine); }

void EndTransparent(RoadEngine& engine, std::uint8_t) {
    Restart(engine);
    EndAuxTransparent(engine);
}

void DashEndsTransparent(RoadEngine& engine, std::uint8_t byte) {
    if (engine.routing.RoutingFlags & kRouteTransparent) {
        EndTransparent(engine, byte);
    } else {
        PassSequence(engine, byte);
    }
}

void SlashOne(RoadEngine& engine, std::uint8_t byte) {
    if (ProfileUsesAuxDeviceDialect(Params(engine))) {
        Restart(engine);
    } else {
        PassSequence(engine, byte);
    }
}

void EscI(RoadEngine& engine, std::uint8_t byte) {
    if (ProfileUsesAuxDeviceDialect(Params(engine))) {
        Restart(engine);
        const std::uint8_t start = 0x82;
        ToPort(engine, &start, 1);
    } else {
        PassSequence(engine, byte);
    }
}

void EscPercentA(RoadEngine& engine, std::uint8_t byte) {
    if (Params(engine).SupportBp8901) {
        EndTransparent(engine, byte);
    } else {
        PassSequence(engine, byte);
    }
}

void Bar(RoadEngine& engine, std::uint8_t byte) {
    if (engine.aux.pendingRoute) {
        EndPassThrough(engine);
    } else {
        PassByte(engine, byte);
    }
}

#define KELVARA_NODE(name, ...)                                          \
    const DeviceMatchChild name##Children[] = {__VA_ARGS__};             \
    const DeviceMatchNode name = {name##Children, static_cast<int>(std::size(name##Children)), FlushMatchBufferToAux}

extern const DeviceMatchNode kPercentParameters;
KELVARA_NODE(kPercentParameters, {';', false, nullptr, &kPercentParameters}, {' ', false, nullptr, &kPercentParameters},
             {'0', false, nullptr, &kPercentParameters}, {'2', false, nullptr, &kPercentParameters},
             {'L', true, ClosePort, nullptr});
KELVARA_NODE(kCsiPercent, {'2', false, nullptr, &kPercentParameters}, {'4', false, nullptr, &kPercentParameters});
KELVARA_NODE(kSlash51, {'l', true, EndPassThroughAction, nullptr});
KELVARA_NODE(kSlash5, {'1', false, nullptr, &kSlash51});
KELVARA_NODE(kCsiSlash, {'z', true, ClosePort, nullptr}, {'5', false, nullptr, &kSlash5}, {'1', true, SlashOne, nullptr});
KELVARA_NODE(kCsi3, {'=', true, EndTransparent, nullptr});
KELVARA_NODE(kCsiDash, {'-', true, DashEndsTransparent, nullptr});
KELVARA_NODE(kCsi, {'<', true, ClosePort, nullptr}, {'/', false, nullptr, &kCsiSlash}, {'%', false, nullptr, &kCsiPercent},
             {'3', false, nullptr, &kCsi3}, {'1', false, nullptr, &kCsiDash}, {'2', false, nullptr, &kCsiDash});
KELVARA_NODE(kEscPercent, {'A', true, EscPercentA, nullptr});
KELVARA_NODE(kEsc, {'[', false, nullptr, &kCsi}, {'I', true, EscI, nullptr}, {'%', false, nullptr, &kEscPercent});

#undef KELVARA_NODE

const DeviceMatchChild kRootChildren[] = {
    {ESC, false, nullptr, &kEsc},
    {CSI, false, nullptr, &kCsi},
    {kRouteEndBar, true, Bar, nullptr},
};
const DeviceMatchNode kRoot = {kRootChildren, static_cast<int>(std::size(kRootChildren)), PassByte};

}  // namespace

void AuxPassThroughRouter(TerminalCore& core, std::uint8_t byte) {
    RoadEngine& engine = RoadOf(core);
    MatchDeviceCommandByte(engine, engine.aux.matcher, kRoot, byte);
}

}  // namespace kelvara::engine
