#include "terminal/engine/HostRoad.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineSession.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"
#include "terminal/engine/StatusLine.h"
#include "terminal/engine/Profiles.h"
#include "terminal/engine/TrafficTrace.h"

namespace kelvara::engine {
namespace {

constexpr std::uint32_t kAuxPassThroughBits = 0x554;
constexpr std::uint32_t kFlagLocalLoginPrompt = 0x100;
constexpr std::uint32_t kFlagPrinterBytePolling = 0x1;
constexpr int kAutoReconnectLimit = 2;
constexpr std::uint16_t kTelnetPort = 23;
constexpr std::uint32_t kLoginPauseMs = 1000;
constexpr std::uint32_t kBusyPollIntervalMs = 10;

// Printer status (LptPrinterStatus) and the paper-end prompt's answers.
enum : int { kLptReady = 0, kLptBusySelected = 1, kLptBusy = 2, kLptPaperOut = 3, kLptError = 4 };
enum : int { kPaperEndCancel = 3, kPaperEndContinue = 4, kPaperEndNoDialog = 5, kPaperEndQuit = 9 };

bool IsNetwork(const SessionParams& record) { return record.CommunicationMode == 1; }

// A text field of the record as a NUL-terminated string, whatever the file
// or the host stored in it.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

int SendText(Engine& engine, const std::string& text) {
    return SendToHost(engine, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
}

int SendCarriageReturn(Engine& engine) {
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
int LoopBack(Engine& engine, const std::uint8_t* data, int length) {
    if (engine.parser.feeding) {
        FeedHostBytes(engine, data, length);
        return length;
    }
    return ProcessHostBytes(engine, data, length);
}

// The host has gone (a closed network connection, a serial line that hung
// up): the link shows "断开" and its unit is closed. A keyboard the host
// locked would keep Enter from connecting again, keep typed keys from the
// screen and lock the next connection from its start.
void EndHostLink(Engine& engine) {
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
int ReconnectByEnter(Engine& engine, int length) {
    engine.hostRoad.reconnectCounter = 0;
    Params(engine).LocalMode = kLinkOnLine;
    RefreshStatusLine(engine);
    RequestNetworkSession(engine);
    return length;
}

int LptCommand(Engine& engine, DeviceUnitCommand command) {
    return engine.host.devices->LptUnitCommand(0, command, nullptr);
}

int AskPaperEnd(Engine& engine) {
    return engine.host.printer ? engine.host.printer->WaitPaperEndDialog() : kPaperEndNoDialog;
}

// Byte mode: one byte per ready status. Returns normally when all bytes are
// written or printing was cancelled.
void WriteLptBytePolled(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    IDeviceUnits& devices = *engine.host.devices;
    int written = 0;
    int busyPolls = 0;
    while (written < road.auxOutputCount) {
        const int status = devices.ReadLptStatus();
        bool askUser = false;
        if (status == kLptReady) {
            busyPolls = 0;
            if (devices.LptUnitWrite(0, &road.auxOutput[written], 1) == 1) {
                ++written;
                road.lptFailedWrites = 0;
            } else if (++road.lptFailedWrites > kFailedLptWritesBeforeAsking) {
                road.lptFailedWrites = 0;
                if (!AskContinuePrinting()) return CancelPrinting(engine);
                LptCommand(engine, UNIT_OPEN);
            }
            continue;
        }
        if (status == kLptBusySelected) {
            // Busy is polled for a while; a printer that stays busy is put
            // to the operator like paper end.
            if (++busyPolls <= kBusyPrinterPolls) {
                platform::Clock().SleepMilliseconds(kBusyPollIntervalMs);
                continue;
            }
            askUser = true;
        }
        if (status == kLptBusy || status == kLptPaperOut || status == kLptError) askUser = true;
        // No port access (255) or an unknown status: nothing can be printed.
        if (!askUser) return CancelPrinting(engine);
        busyPolls = 0;
        const int answer = AskPaperEnd(engine);
        if (answer != kPaperEndContinue) return CancelPrinting(engine);  // cancel, quit, no dialog
        LptCommand(engine, UNIT_OPEN);
    }
}

// Block mode: the rest in one call; a printer that takes nothing several
// times in a row is put to the user.
void WriteLptBlock(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    IDeviceUnits& devices = *engine.host.devices;
    int written = 0;
    while (written < road.auxOutputCount) {
        const int remaining = road.auxOutputCount - written;
        const int n = devices.LptUnitWrite(0, &road.auxOutput[written], remaining);
        if (n > 0) {
            written += std::min(n, remaining);
            road.lptFailedWrites = 0;
            continue;
        }
        if (++road.lptFailedWrites > kFailedLptWritesBeforeAsking) {
            road.lptFailedWrites = 0;
            if (!AskContinuePrinting()) return CancelPrinting(engine);
            LptCommand(engine, UNIT_OPEN);
        }
    }
}

// The protocol layer's plain bytes of one receive, through the parser road.
void ReceivePlainBytes(Engine& engine, std::uint8_t* data, int length) {
    HostRoadState& road = engine.hostRoad;
    std::vector<std::uint8_t> nested;
    const bool reuse = !road.plainBytesInUse;
    std::vector<std::uint8_t>& plain = reuse ? road.plainBytes : nested;
    road.plainBytesInUse = true;
    const int count = engine.host.protocols->NetworkReceive(data, length, plain);
    const int usable = std::min(count, static_cast<int>(std::min<std::size_t>(plain.size(), INT_MAX)));
    if (usable > 0) ProcessHostBytes(engine, plain.data(), usable);
    if (reuse) road.plainBytesInUse = false;
}

}  // namespace

void OnNetworkData(Engine& engine, int /*unit*/, std::uint8_t* data, int length) {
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
        if (engine.host.protocols) ReceivePlainBytes(engine, data, length);
        return;
    }

    // The connection is gone. Only a link that was online was closed by the
    // host; a link the user or the engine dropped gets no automatic answer.
    const bool closedByHost = record.LocalMode == kLinkOnLine;
    EndHostLink(engine);
    if (!closedByHost) return;

    if (ProfileQuitsOnHostClose(record)) {
        // Before any data has arrived a lost connection only shows "断开".
        if (road.networkDataSeen && engine.host.devices) engine.host.devices->TcpUnitCommand(0, UNIT_QUIT, nullptr);
        return;
    }
    if (ProfileReconnectsByItself(record) && road.reconnectCounter < kAutoReconnectLimit) {
        ++road.reconnectCounter;
        record.LocalMode = kLinkOnLine;
        RefreshStatusLine(engine);
        RequestNetworkSession(engine);
    }
}

void OnSerialData(Engine& engine, int unit, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    TraceTraffic(engine, "COMPRO", data, length);
    if (!data || length <= 0) return;
    if (unit == 0 && !IsNetwork(Params(engine))) {
        ProcessHostBytes(engine, data, length);
        return;
    }
    // Bytes of an aux device go to its input hook, or nowhere.
    if (unit == engine.hostRoad.routedAuxUnit && engine.routing.auxHook) engine.routing.auxHook(engine, data, length);
}

void OnSerialLineLost(Engine& engine, int unit) {
    AssertOnUiThread(engine);
    const SessionParams& record = Params(engine);
    // An aux or trace line opens again at its next use; a local or
    // disconnected session opens the host line when it goes online.
    if (unit != 0 || IsNetwork(record) || record.LocalMode != kLinkOnLine) return;
    EndHostLink(engine);
}

int ProcessHostBytes(Engine& engine, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    if (!data || length < 0) return 0;
    FeedHostBytes(engine, data, length);
    RedrawDirtyRows(engine);
    if (engine.hostRoad.auxOutputCount > 0) WriteAuxPort(engine);
    const SessionParams& record = Params(engine);
    if (record.AutoLogin == 1 && engine.hostRoad.autoLoginState < kAutoLoginDone && record.LocalMode == kLinkOnLine) {
        MatchAutoLogin(engine, data, length);
    }
    return length;
}

int SendToHost(Engine& engine, const std::uint8_t* data, int length) {
    AssertOnUiThread(engine);
    if (!data || length < 0) length = 0;
    TraceTraffic(engine, "TOHOST", data, length);
    SessionParams& record = Params(engine);
    const bool network = IsNetwork(record);

    // The SSH layer runs its own local login prompt whatever the link state.
    if ((static_cast<std::uint32_t>(record.FlagSpecial) & kFlagLocalLoginPrompt) && network &&
        record.ConnectionProtocol == 1 && length > 0) {
        return engine.host.protocols ? engine.host.protocols->NetworkSendToHost(data, length) : 0;
    }
    if (record.LocalMode == kLinkOnLine) {
        if (!network) return engine.host.devices ? engine.host.devices->ComUnitWrite(0, data, length) : 0;
        if (length > 0) {
            // A connection waiting for its predecessor to end takes nothing yet.
            if (engine.hostRoad.connectPending || !engine.host.protocols) return 0;
            return engine.host.protocols->NetworkSendToHost(data, length);
        }
    } else if (record.LocalMode == kLinkDisconnected && network && length > 0 && data[0] == '\r') {
        return ReconnectByEnter(engine, length);
    }
    return LoopBack(engine, data, length);
}

int WriteReply(Engine& engine, const std::uint8_t* data, int length) {
    if (engine.host.replies != nullptr) return engine.host.replies->WriteReply(data, length);
    return SendToHost(engine, data, length);
}

void MatchAutoLogin(Engine& engine, const std::uint8_t* data, int length) {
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

void AppendAuxOutput(Engine& engine, const std::uint8_t* data, std::uint32_t count) {
    HostRoadState& road = engine.hostRoad;
    if (!data || count == 0) return;
    if (count > static_cast<std::uint32_t>(INT_MAX - road.auxOutputCount)) return;
    const std::size_t needed = static_cast<std::size_t>(road.auxOutputCount) + count;
    if (needed > road.auxOutput.size()) {
        road.auxOutput.resize(std::max(needed, std::max<std::size_t>(road.auxOutput.size() * 2, kAuxOutputFlushThreshold)));
    }
    std::memcpy(&road.auxOutput[road.auxOutputCount], data, count);
    road.auxOutputCount += static_cast<int>(count);
    if (road.auxOutputCount >= kAuxOutputFlushThreshold) FlushAuxOutput(engine);
}

void FlushAuxOutput(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    const bool passThrough = road.routedAuxUnit >= 0 && (engine.routing.RoutingFlags & kAuxPassThroughBits);
    if (passThrough || road.forceAux) {
        WriteAuxPort(engine);
        return;
    }
    if (road.auxOutputCount > 0) {
        PrintAuxOutput(engine);
        road.auxOutputCount = 0;
        road.lptFailedWrites = 0;
    }
}

void WriteAuxPort(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (road.auxOutputCount <= 0) {
        road.forceAux = 0;
        return;
    }
    const bool passThrough = road.routedAuxUnit >= 0 && (engine.routing.RoutingFlags & kAuxPassThroughBits);
    if (road.routedAuxUnit < 0) road.forceAux = 0;  // nowhere to write: the bytes wait for the printer
    if (!passThrough && !road.forceAux) return;
    char tag[16];
    std::snprintf(tag, sizeof tag, "TOAUX%d", road.routedAuxUnit);
    TraceTraffic(engine, tag, road.auxOutput.data(), road.auxOutputCount);
    road.forceAux = 0;
    if (engine.host.devices) engine.host.devices->ComUnitWrite(road.routedAuxUnit, road.auxOutput.data(), road.auxOutputCount);
    road.auxOutputCount = 0;
}

int PrintAuxOutput(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (engine.status.PrintCancelled) {
        road.auxOutputCount = 0;  // printer output is thrown away until the next session
        return 0;
    }
    if (!engine.host.printer || road.auxOutputCount <= 0) return 0;
    int length = road.auxOutputCount;
    return engine.host.printer->NotifyHandlers(road.auxOutput.data(), &length);
}

void FlushToLpt(Engine& engine) {
    AssertOnUiThread(engine);
    HostRoadState& road = engine.hostRoad;
    TraceTraffic(engine, "TOLPT", road.auxOutput.data(), road.auxOutputCount);
    if (engine.status.PrintCancelled || !engine.host.devices) {
        road.auxOutputCount = 0;
        return;
    }
    LptCommand(engine, UNIT_OPEN);
    if (static_cast<std::uint32_t>(Params(engine).FlagSpecial) & kFlagPrinterBytePolling) {
        WriteLptBytePolled(engine);
    } else {
        WriteLptBlock(engine);
    }
    LptCommand(engine, UNIT_CLOSE);
    road.auxOutputCount = 0;
}

void CancelPrinting(Engine& engine) {
    engine.hostRoad.auxOutputCount = 0;
    engine.status.PrintCancelled = 1;
    engine.status.PrintMode = 0;
    RefreshStatusLine(engine);
    if (Params(engine).PrinterContentDisplay) {
        engine.routing.routerReselectPending = 1;
    } else {
        SelectInputRouter(engine);
    }
}

namespace {
std::atomic<bool> lptKeptOpen{false};  // read by the printer thread
}  // namespace

bool IsLptKeptOpen() { return lptKeptOpen.load(); }
void SetLptKeptOpen(bool keep) { lptKeptOpen.store(keep); }

int WriteParallelPort(Engine& engine, const std::uint8_t* data, int length) {
    return engine.host.printer ? engine.host.printer->WriteParallelPort(data, length) : 0;
}

void EmitPortPrefix(Engine& engine, int port) {
    const UserInitPortBlock& prefix = Params(engine).UserInitPort;
    if (prefix.Length == 0 || prefix.Port != port) return;
    // The length byte comes from a file: the buffer holds at most 40 bytes.
    const std::uint32_t length = std::min<std::uint32_t>(prefix.Length, UserInitPortBlock::kCommandSize);
    AppendAuxOutput(engine, reinterpret_cast<const std::uint8_t*>(prefix.CommandBuffer), length);
    FlushAuxOutput(engine);
}

}  // namespace kelvara::engine
