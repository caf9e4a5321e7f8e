#include "terminal/engine/road/HostRoad.h"

#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/road/NetworkSessions.h"
#include "terminal/engine/road/RoadEngine.h"

namespace kelvara::engine {
namespace {

constexpr std::uint32_t kFlagLocalLoginPrompt = 0x100;
constexpr int kAutoReconnectLimit = 2;
constexpr std::uint16_t kTelnetPort = 23;
constexpr std::uint32_t kLoginPauseMs = 1000;

bool IsNetwork(const SessionParams& record) { return record.CommunicationMode == 1; }

// A text field of the record as a NUL-terminated string, whatever the file
// or the host stored in it.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

int SendText(RoadEngine& engine, const std::string& text) {
    return SendToHost(engine, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int SendCarriageReturn(RoadEngine& engine) {
    static const std::uint8_t cr = '\r';
    return SendToHost(engine, &cr, 1);
}

void FreeAutoLoginText(HostRoadState& road) {
    road.autoLoginText.reset();
    road.autoLoginFill = 0;
}

// Local echo: the bytes act on the screen as if the host had sent them. A
// reply produced while bytes are being fed is queued by the parser and fed
// after the current action, never fed from inside it.
int LoopBack(RoadEngine& engine, const std::uint8_t* data, int length) {
    if (engine.parser.feeding) {
        FeedHostBytes(engine, data, length);
        return length;
    }
    return ProcessHostBytes(engine, data, length, HostRoute::kLoopBack);
}

// One route, whatever the link state.
int SendOnRoute(RoadEngine& engine, HostRoute route, const std::uint8_t* data, int length) {
    switch (route) {
    case HostRoute::kNetwork:
        // A connection waiting for its predecessor to end takes nothing yet.
        if (engine.hostRoad.connectPending || !engine.host.network) return 0;
        return engine.host.network->NetworkSendToHost(data, length);
    case HostRoute::kSerial:
        return engine.host.devices ? engine.host.devices->ComUnitWrite(0, data, length) : 0;
    case HostRoute::kLoopBack:
        break;
    }
    return LoopBack(engine, data, length);
}

// The host has gone (a closed network connection, a serial line that hung
// up): the link shows "断开" and its unit is closed. A keyboard the host
// locked would keep Enter from connecting again, keep typed keys from the
// screen and lock the next connection from its start.
void EndHostLink(RoadEngine& engine) {
    SessionParams& record = Params(engine);
    record.LocalMode = kLinkDisconnected;
    engine.status.KeyboardLocked = 0;
    RefreshStatusLine(engine);
    IDeviceUnits* devices = engine.host.devices;
    if (!devices) return;
    if (IsNetwork(record)) {
        devices->TcpUnitCommand(0, UNIT_CLOSE, nullptr);
    } else {
        devices->ComUnitCommand(0, UNIT_CLOSE, nullptr);
    }
}

// The Enter key on a disconnected network link connects again.
int ReconnectByEnter(RoadEngine& engine, int length) {
    engine.hostRoad.reconnectCounter = 0;
    Params(engine).LocalMode = kLinkOnLine;
    RefreshStatusLine(engine);
    RequestNetworkSession(engine);
    return length;
}

}  // namespace

bool OnNetworkData(RoadEngine& engine, int /*unit*/, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    if (engine.status.Connecting == 1) {
        engine.status.Connecting = 0;
        RefreshStatusLine(engine);
    }
    TraceTraffic(engine, "NETPRO", data, length);
    HostRoadState& road = engine.hostRoad;
    SessionParams& record = Params(engine);

    if (length > 0 && data) {
        road.networkDataSeen = 1;
        return true;
    }

    // The connection is gone. Only a link that was online was closed by the
    // host; a link the user or the engine dropped gets no automatic answer.
    const bool closedByHost = record.LocalMode == kLinkOnLine;
    EndHostLink(engine);
    if (!closedByHost) return false;

    if (ProfileQuitsOnHostClose(record)) {
        // Before any data has arrived a lost connection only shows "断开".
        if (road.networkDataSeen && engine.host.devices) engine.host.devices->TcpUnitCommand(0, UNIT_QUIT, nullptr);
        return false;
    }
    if (ProfileReconnectsByItself(record) && road.reconnectCounter < kAutoReconnectLimit) {
        ++road.reconnectCounter;
        record.LocalMode = kLinkOnLine;
        RefreshStatusLine(engine);
        RequestNetworkSession(engine);
    }
    return false;
}

void OnSerialData(RoadEngine& engine, int unit, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    TraceTraffic(engine, "COMPRO", data, length);
    if (!data || length <= 0) return;
    if (unit == 0 && !IsNetwork(Params(engine))) {
        ProcessHostBytes(engine, data, length, HostRoute::kSerial);
        return;
    }
    // Bytes of an aux device go to its input hook, or nowhere.
    if (unit == engine.hostRoad.routedAuxUnit && engine.routing.auxHook) engine.routing.auxHook(engine, data, length);
}

void OnSerialLineLost(RoadEngine& engine, int unit) {
    AssertOnUiThread(engine);
    const SessionParams& record = Params(engine);
    // An aux or trace line opens again at its next use; a local or
    // disconnected session opens the host line when it goes online.
    if (unit != 0 || IsNetwork(record) || record.LocalMode != kLinkOnLine) return;
    EndHostLink(engine);
}

int ProcessHostBytes(RoadEngine& engine, const std::uint8_t* data, int length, HostRoute receivedOn) {
    AssertOnUiThread(engine);
    if (!data || length < 0) return 0;
    ParserState& parser = engine.parser;
    const HostRoute outer = parser.receivedOn;
    parser.receivedOn = receivedOn;
    FeedHostBytes(engine, data, length);
    parser.receivedOn = outer;
    RedrawDirtyRows(engine);
    if (engine.hostRoad.auxOutputCount > 0) WriteAuxPort(engine);
    const SessionParams& record = Params(engine);
    if (record.AutoLogin == 1 && engine.hostRoad.autoLoginState < kAutoLoginDone && record.LocalMode == kLinkOnLine) {
        MatchAutoLogin(engine, data, length);
    }
    return length;
}

int SendToHost(RoadEngine& engine, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    if (!data || length < 0) length = 0;
    TraceTraffic(engine, "TOHOST", data, length);
    SessionParams& record = Params(engine);
    const bool network = IsNetwork(record);

    // The SSH layer runs its own local login prompt whatever the link state.
    if ((static_cast<std::uint32_t>(record.FlagSpecial) & kFlagLocalLoginPrompt) && network &&
        record.ConnectionProtocol == 1 && length > 0) {
        return engine.host.network ? engine.host.network->NetworkSendToHost(data, length) : 0;
    }
    if (record.LocalMode == kLinkOnLine) {
        if (!network) return SendOnRoute(engine, HostRoute::kSerial, data, length);
        if (length > 0) return SendOnRoute(engine, HostRoute::kNetwork, data, length);
    } else if (record.LocalMode == kLinkDisconnected && network && length > 0 && data[0] == '\r') {
        return ReconnectByEnter(engine, length);
    }
    return LoopBack(engine, data, length);
}

int SendToHostOn(RoadEngine& engine, HostRoute route, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    if (!data || length <= 0) return 0;
    TraceTraffic(engine, "TOHOST", data, length);
    return SendOnRoute(engine, route, data, length);
}

void MatchAutoLogin(RoadEngine& engine, const std::uint8_t* data, int length) {
    HostRoadState& road = engine.hostRoad;
    if (road.autoLoginState >= kAutoLoginDone || !data || length < 0) return;
    // Auto-login may have been switched on after the session started.
    if (!road.autoLoginText) {
        road.autoLoginText = std::make_unique<char[]>(kAutoLoginTextSize + 1);
        road.autoLoginFill = 0;
    }
    if (length > kAutoLoginTextSize - road.autoLoginFill) {
        road.autoLoginState = kAutoLoginDone;  // the prompts did not come: give up silently
        FreeAutoLoginText(road);
        return;
    }
    char* text = road.autoLoginText.get();
    for (int i = 0; i < length; ++i) {
        if (data[i] != 0) text[road.autoLoginFill++] = static_cast<char>(data[i]);
    }
    text[road.autoLoginFill] = '\0';

    const SessionParams& record = Params(engine);
    if (road.autoLoginState == kAutoLoginWaitLogin) {
        const std::string loginHint = FieldText(record.LoginHint);
        const std::string userName = FieldText(record.UserName);
        if (loginHint.empty() || userName.empty() || !std::strstr(text, loginHint.c_str())) return;
        if (record.WindowNumber != 0 && IsNetwork(record) && record.HostPort != kTelnetPort) {
            platform::Clock().SleepMilliseconds(kLoginPauseMs);
        }
        SendText(engine, userName);
        SendCarriageReturn(engine);
        // The text is kept: the password prompt is looked for in everything
        // received since the start, but only from the next chunk on.
        road.autoLoginState = kAutoLoginWaitPassword;
        return;
    }
    const std::string passwordHint = FieldText(record.PasswordHint);
    if (!passwordHint.empty() && !std::strstr(text, passwordHint.c_str())) return;
    const std::string password = FieldText(record.UserPassword);
    if (!password.empty()) SendText(engine, password);
    SendCarriageReturn(engine);
    FreeAutoLoginText(road);
    road.autoLoginState = kAutoLoginDone;
}

}  // namespace kelvara::engine
