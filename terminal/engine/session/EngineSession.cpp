#include "terminal/engine/session/EngineSession.h"

#include <cassert>
#include <cstring>

#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/HostParameters.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t kDc1 = 0x11;

bool IsNetwork(const SessionParams& record) { return record.CommunicationMode == 1; }
bool WantsSerialLink(const SessionParams& record) {
    return !IsNetwork(record) && record.LocalMode == kLinkOnLine;
}

int TcpCommand(Engine& engine, int unit, DeviceUnitCommand command, void* data = nullptr) {
    return engine.host.devices ? engine.host.devices->TcpUnitCommand(unit, command, data) : 0;
}
int ComCommand(Engine& engine, int unit, DeviceUnitCommand command, void* data = nullptr) {
    return engine.host.devices ? engine.host.devices->ComUnitCommand(unit, command, data) : 0;
}

bool SameBlock(const ComPortBlock& a, const ComPortBlock& b) {
    return std::memcmp(&a, &b, sizeof(ComPortBlock)) == 0;
}

ColourSchemeBlock ColourSchemeOf(const SessionParams& record) {
    ColourSchemeBlock block{};
    block.colorMode = record.ColorMode;
    block.foreground = static_cast<std::int32_t>(record.ForegroundColor);
    block.background = static_cast<std::int32_t>(record.BackgroundColor);
    return block;
}

bool SameColours(const SessionParams& a, const SessionParams& b) {
    return a.ColorMode == b.ColorMode && a.ForegroundColor == b.ForegroundColor &&
           a.BackgroundColor == b.BackgroundColor;
}

void SendColourScheme(Engine& engine) {
    if (!engine.host.screen) return;
    ColourSchemeBlock block = ColourSchemeOf(Params(engine));
    engine.host.screen->ScreenUnitCommand(0, UNIT_SETUP, &block);
}

int CaretStyleOf(const SessionParams& record) {
    return (record.CursorLineShape ? kCaretUnderline : 0) | (record.CursorStable ? kCaretSteady : 0) |
           (record.CursorHide ? kCaretHidden : 0);
}

void ApplyCaretStyle(Engine& engine) {
    const int style = CaretStyleOf(Params(engine));
    std::int32_t& flags = engine.screen.cursor.caretFlags;
    if ((flags & kCaretStyleMask) == style) return;
    flags = (flags & ~kCaretStyleMask) | style;
    engine.screen.lastCaretStyle = style;
    if (engine.host.screen) engine.host.screen->ScreenCreateCaret(style);
}

void ClearStatusBytes(Engine& engine) {
    EngineStatus& status = engine.status;
    status.ScrollPaused = 0;
    status.PrintMode = 0;
    status.Reserved[0] = status.Reserved[1] = 0;
    status.KeyboardLocked = 0;
    status.PrintCancelled = 0;
    status.Connecting = 0;
}

// Loads the stored parameters into the live record and normalises what a
// start never takes from the file.
void LoadStartRecord(Engine& engine) {
    if (engine.host.session) engine.host.session->LoadCurrentSessionSettings(kSettingsParameters);
    SessionParams& record = Params(engine);
    record.MonitorControl = 0;
    if (record.LocalMode == kLinkDisconnected) record.LocalMode = kLinkOnLine;  // a stored "disconnected" starts online
    // The stored print settings are the ones in force now: a redirection
    // kept from before has nothing left to give back.
    engine.aux.redirectedPrint.active = false;
}

void StartTrafficTrace(Engine& engine) {
    if (engine.host.trace) engine.host.trace->StartTrace(Params(engine));
}

// Opens COM unit 0 for the serial host line. A port that cannot be opened
// (the unit has shown why) leaves the link disconnected, so the status line
// never claims a line that is not there and typed keys are shown locally.
bool OpenSerialHostLine(Engine& engine) {
    SessionParams& record = Params(engine);
    if (ComCommand(engine, 0, UNIT_OPEN, &record.ComPorts[0]) == 1) return true;
    record.LocalMode = kLinkDisconnected;
    return false;
}

}  // namespace

void ConnectHost(Engine& engine) {
    AssertOnUiThread(engine);
    ResetSessionState(engine);
    SessionParams& record = Params(engine);
    if (record.LocalMode != kLinkOnLine) return;  // local or disconnected: open nothing
    if (IsNetwork(record)) {
        engine.hostRoad.reconnectCounter = 0;
        RequestNetworkSession(engine);
        return;
    }
    if (!OpenSerialHostLine(engine)) return;
    SendToHost(engine, &kDc1, 1);
}

int StartEngine(Engine& engine) {
    const bool firstStart = !engine.sessionControl.unitsInitialised;
    if (firstStart) engine.uiThread = std::this_thread::get_id();
    AssertOnUiThread(engine);

    ClearStatusBytes(engine);
    LoadStartRecord(engine);
    ResetParser(engine);
    if (firstStart) {
        // Units are created once; a later start must not touch a live link.
        TcpCommand(engine, 0, UNIT_INIT);
        ComCommand(engine, 0, UNIT_INIT);
        engine.sessionControl.unitsInitialised = true;
        InitScreen(engine);
        BuildKeyMap(engine);
        SendColourScheme(engine);
        ConnectHost(engine);
        engine.sessionControl.appliedRecord = Params(engine);
    } else {
        // The record the units were set up from is made live again, so the
        // loaded one is applied as a change against it.
        const SessionParams loaded = Params(engine);
        Params(engine) = engine.sessionControl.appliedRecord;
        InitScreen(engine);
        // Keys the host defined with its parameters live only in the table
        // (the file holds the parameters): reloading would lose them.
        BuildKeyMap(engine, false);
        ApplySessionRecord(engine, loaded);
    }
    StartTrafficTrace(engine);
    RefreshStatusLine(engine);
    return 1;
}

void ApplyPortChanges(Engine& engine, const SessionParams& previous) {
    SessionParams& next = Params(engine);
    HostRoadState& road = engine.hostRoad;

    // Network link going away.
    if (WantsNetworkLink(previous) && (!IsNetwork(next) || next.LocalMode == kLinkDisconnected)) {
        TcpCommand(engine, 0, UNIT_CLOSE);
    }
    // Network link wanted: connect when the unit is idle.
    if (WantsNetworkLink(next)) {
        std::int32_t state = -1;
        TcpCommand(engine, 0, UNIT_STATUS, &state);
        if (state == 0) {
            road.reconnectCounter = 0;
            RequestNetworkSession(engine);
        }
    }
    // Host port and aux port blocks: a block is compared whole.
    for (int unit = 0; unit < 6; ++unit) {
        if (!SameBlock(next.ComPorts[unit], previous.ComPorts[unit])) {
            ComCommand(engine, unit, UNIT_SETUP, &next.ComPorts[unit]);
        }
    }
    // Serial link wanted where there was none.
    if (WantsSerialLink(next) && !WantsSerialLink(previous)) OpenSerialHostLine(engine);
}

void ApplySessionRecord(Engine& engine, const SessionParams& next) {
    AssertOnUiThread(engine);
    const SessionParams previous = Params(engine);
    Params(engine) = next;  // `next` may be the live record itself: it is not read again
    const SessionParams& record = Params(engine);

    ApplyPortChanges(engine, previous);
    ApplyCaretStyle(engine);
    const int rows = record.EditLines25 ? 25 : 24;
    if (rows != engine.screen.rowCount) SetRowCount(engine.screen, rows);
    SelectOutputMode(engine.screen, record.ChineseCommunicationCode);
    if (!SameColours(record, previous)) SendColourScheme(engine);
    SelectInputRouter(engine);
    RefreshStatusLine(engine);
    engine.sessionControl.appliedRecord = record;
}

int DropHostConnection(Engine& engine, SessionParams& scratch, int tcpUnit) {
    AssertOnUiThread(engine);
    scratch = Params(engine);
    scratch.LocalMode = kLinkDisconnected;
    ApplySessionRecord(engine, scratch);
    return TcpCommand(engine, tcpUnit, UNIT_CLOSE);
}

void* GetEngineBlock(Engine& engine, int which, int* size) {
    AssertOnUiThread(engine);
    switch (which) {
    case kBlockSessionRecord:
        if (size) *size = static_cast<int>(sizeof(SessionParams));
        return engine.params;
    case kBlockKeyBindings:
        if (size) *size = static_cast<int>(sizeof(KeyBindingTable));
        return engine.keyBindings;
    default:
        return nullptr;
    }
}

}  // namespace kelvara::engine
