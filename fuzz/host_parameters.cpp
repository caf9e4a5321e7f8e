// The host parameter protocol after a valid header: the first input byte
// picks the mode (set, set without apply, query), the body length and the
// route the request comes in on (network, serial host line, local echo),
// where a set is answered; the rest goes to HostParamByte as the host's
// characters. Once a step has ended, the bytes reach the screen road, where
// they may start another step. Checks memory safety and, after every byte,
// that the route is in one of its states.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/Des.h"
#include "platform/MessageBox.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/session/HostParameters.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "tests/support/EngineStandIns.h"

namespace {

using namespace kelvara::engine;
using kelvara::crypto::DesEncryptBlock;
using kelvara::crypto::kDesBlockSize;

void Feed(Engine& engine, const std::string& bytes, HostRoute receivedOn) {
    ProcessHostBytes(engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                     receivedOn);
}

// What the route may be in: ended (the routing bit clear, nothing held);
// collecting the header of a set or a query (no body yet); or collecting the
// body of a set whose header announced 1 .. limit bytes, with room for
// exactly those and the two sum bytes, and nibbles still to come.
bool RouteInOneOfItsStates(const Engine& engine) {
    const HostParameterState& state = engine.hostParameters;
    const bool routed = (engine.routing.RoutingFlags & kRouteHostParameters) != 0;
    if (state.mode == 0) return !routed && state.body.empty() && state.headerCount == 0 && state.nibbleCount == 0;
    if (!routed || state.mode > kHostParamQuery) return false;
    if (state.headerCount < kHostParamHeaderSize) return state.body.empty() && state.nibbleCount == 0;
    if (state.headerCount != kHostParamHeaderSize || state.mode == kHostParamQuery) return false;
    return state.bodyLength >= 1 && state.bodyLength <= kHostParamBodyLimit &&
           state.body.size() == static_cast<std::size_t>(state.bodyLength) + 2 && state.nibbleCount >= 0 &&
           static_cast<std::size_t>(state.nibbleCount) < 2 * state.body.size();
}

std::string NibbleHex(const std::uint8_t* bytes, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += static_cast<char>(0x30 | (bytes[i] >> 4));
        text += static_cast<char>(0x30 | (bytes[i] & 0x0F));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static kelvara::platform::RecordingMessageSink sink;
    static kelvara::platform::ScopedMessageSink scopedSink(&sink);
    auto engine = std::make_unique<Engine>();
    // An online serial session (the zero record); the network and the
    // serial line take what is sent and keep nothing.
    MemorySessionStore session(*engine, SessionParams{});
    kelvara::testing::RecordingNetworkLink network;
    network.keepRecords = false;
    kelvara::testing::StandInDeviceUnits devices;
    devices.keepRecords = false;
    engine->host.session = &session;
    engine->host.network = &network;
    engine->host.devices = &devices;
    StartEngine(*engine);

    const HostRoute route = static_cast<HostRoute>((data[0] / 24) % 3);
    Feed(*engine, "\x1b[1;4711%S", route);
    std::uint8_t header[kDesBlockSize];
    DesEncryptBlock(kHostParamKey, engine->hostParameters.challengeAnswer, header);
    const int mode = 1 + data[0] % 3;
    const int bodyLength = static_cast<int>((data[0] / 3) % 8) * 52 + static_cast<int>(size / 2) % 64;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", bodyLength);
    Feed(*engine,
         "\x1b[" + std::to_string(mode == 3 ? 3 : 2) + (mode == 3 ? "" : ";" + std::to_string(mode)) + "%S" +
             NibbleHex(header, kDesBlockSize) + digits,
         route);
    if (!RouteInOneOfItsStates(*engine)) __builtin_trap();
    for (std::size_t i = 1; i < size; ++i) {
        HostParamByte(*engine, data[i]);
        if (!RouteInOneOfItsStates(*engine)) __builtin_trap();
    }
    return 0;
}
