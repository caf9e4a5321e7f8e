// The aux-port escape actions: what the host's aux sequences do to the
// routing, the ports and transparent mode. The parser reaches them through
// the entry points of DeviceActions.h.
//
//   ESC % A B b C K k      reset routes, port 1 duplex, transparent print, transparent by kind
//   ESC ! Y Z X W V        select aux device 1, 2, 3, 4, 4
//   ESC z I                keep the cursor position for the aux actions
//   CSI Ps ; Ps % L        route command: screen output, transparent, port 1 or 4
//   CSI Ps =, CSI Ps -     transparent commands A and B
//   CSI <, CSI Ps >        close the current port, open device Ps + 1
//   CSI ? 9 h / l          transparent mode on / off
//   CSI Ps / h l z T M |   extended aux controls
//   ESC l                  host profile 15: ESC l to the aux device
#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr int kLatchLimit = 12;
constexpr std::uint32_t kRoutingKeepAllButHooks = 0xF555;
constexpr std::uint32_t kRoutingResetMask = 0xF557;

bool PrintRedirection(const RoadEngine& engine) { return Params(engine).SupportBp8901 != 0; }

// The permission profile before the host's aux request: a route is only
// marked pending.
bool AwaitsAuxPermission(const RoadEngine& engine) {
    return ProfileAsksAuxPermission(Params(engine)) && !engine.aux.auxRequest;
}

void ScreenOutput(RoadEngine& engine, bool on) {
    if (on) {
        engine.routing.RoutingFlags |= kRouteScreen;
    } else {
        engine.routing.RoutingFlags &= ~kRouteScreen;
    }
}

void SetScreenOutputByParam(RoadEngine& engine, int value) {
    if (value == 0) ScreenOutput(engine, false);
    if (value == 1) ScreenOutput(engine, true);
}

void OpenAux1Duplex(RoadEngine& engine) {
    engine.routing.RoutingFlags |= 0x000C;
    OpenAuxPort(engine, 1);
}

void EndAuxTransparentWithScreen(RoadEngine& engine) {
    ScreenOutput(engine, true);
    EndAuxTransparent(engine);
}

void StartTransparentWith(RoadEngine& engine, std::uint32_t modeFlags, bool screen) {
    engine.hostRoad.auxModeFlags = modeFlags;
    ScreenOutput(engine, screen);
    StartAuxTransparent(engine);
}

// Device 1-4 from a parameter 0-3.
void OpenAuxDeviceByParam(RoadEngine& engine, int parameter) {
    if (parameter < 0 || parameter >= kAuxDeviceCount) return;
    const int device = parameter + 1;
    engine.hostRoad.pendingAuxDevice = device;
    engine.aux.lastDevice = device;
    OpenAuxPortDuplex(engine, PortOfAuxDevice(engine, device));
}

void AuxTransparentByParams(RoadEngine& engine, int action, int flag4) {
    if (action == 0) {
        EndAuxTransparent(engine);
    } else if (action == 1) {
        if (flag4) {
            engine.hostRoad.auxModeFlags |= kAuxEndOnCr;
        } else {
            engine.hostRoad.auxModeFlags &= ~kAuxEndOnCr;
        }
        StartAuxTransparent(engine);
    }
}

void StartAuxTransparentByKind(RoadEngine& engine) {
    const SessionParams& record = Params(engine);
    if (ProfileAsksAuxPermission(record) && engine.aux.auxRequest) {
        OpenAuxDeviceByParam(engine, 2);
        return;
    }
    if (ProfileUsesAuxDeviceDialect(record)) {
        engine.hostRoad.auxModeFlags |= kAuxCollectLength;
        ScreenOutput(engine, false);
        StartAuxTransparent(engine);
        return;
    }
    if (record.PinpadStyle < 4) engine.hostRoad.auxModeFlags = 7;
    if (!ProfileKeepsScreenInAuxTransparent(record)) ScreenOutput(engine, false);
    StartAuxTransparent(engine);
}

// The device of a device parameter 1-4; 5, 6 and 8 (variants of the
// framing) use device 1.
int DeviceOfControlParameter(int parameter) {
    if (parameter >= 1 && parameter <= kAuxDeviceCount) return parameter;
    return (parameter == 5 || parameter == 6 || parameter == 8) ? 1 : 0;
}

// The device's port opened for its input, with the line settings the
// parameters after the first give.
void OpenAuxDeviceWithParams(RoadEngine& engine, int parameter) {
    ScreenOutput(engine, false);
    FlushAuxOutput(engine);
    const int device = DeviceOfControlParameter(parameter);
    if (device == 0) return;
    const int port = PortOfAuxDevice(engine, device);
    FillPortBlockFromParams(engine, port, 1);
    engine.hostRoad.pendingAuxDevice = device;
    engine.aux.lastDevice = device;
    OpenAuxPortInput(engine, port);
}

void AuxControlByParams(RoadEngine& engine) {
    if (ParamCount(engine) == 0 || (ParamCount(engine) == 1 && Param(engine, 0) == 0)) {
        CloseAuxPort(engine);
        return;
    }
    const int parameter = Param(engine, 0);
    switch (parameter) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8:
        break;
    default:
        return;
    }
    if (parameter == 4) {
        engine.hostRoad.auxModeFlags = ProfileUsesAuxDeviceDialect(Params(engine)) ? kAuxCollectLength : kAuxCollect;
    }
    if (parameter == 8) engine.hostRoad.auxModeFlags = kAuxFrameStx | kAuxCollect;
    OpenAuxDeviceWithParams(engine, parameter);
    if (parameter == 3 || parameter == 4 || parameter == 6) {
        engine.routing.RoutingFlags = (engine.routing.RoutingFlags & kRoutingKeepAllButHooks) | kRouteTransparent;
        SelectInputRouter(engine);
    }
}

void SetCurrentAuxDuplex(RoadEngine& engine) {
    const int port = engine.hostRoad.currentAuxPort;
    if (port == kNoAuxPort) return;
    engine.aux.pendingRoute = 1;
    const AuxRouteBits bits = RouteBitsOfPort(port);
    engine.routing.RoutingFlags |= bits.passThrough | bits.inputHook;
    SelectInputRouter(engine);
}

void ResumeAuxRoute(RoadEngine& engine) {
    if (AwaitsAuxPermission(engine)) {
        engine.aux.pendingRoute = 1;
        return;
    }
    SetCurrentAuxDuplex(engine);
}

void ReopenAuxDeviceInput(RoadEngine& engine) {
    const int given = Param(engine, 1);
    const int device = (given >= 1 && given <= kAuxDeviceCount) ? given : engine.aux.lastDevice;
    if (device < 1) return;
    OpenAuxPortInput(engine, PortOfAuxDevice(engine, device));
    SendAuxDeviceInit(engine, device);
}

void CloseAuxPortResetCount(RoadEngine& engine) {
    engine.aux.ringCount = 0;
    CloseAuxPort(engine);
}

void ResetAuxRoutes(RoadEngine& engine) {
    if (!PrintRedirection(engine)) return;
    engine.routing.RoutingFlags &= kRoutingResetMask;
    engine.hostRoad.auxModeFlags = 0;
    EndAuxTransparent(engine);
}

// Printing through an aux port: the printer kind names the port.
void AuxPrintControl(RoadEngine& engine) {
    switch (Param(engine, 0)) {
    case 0:
        CloseAuxPort(engine);
        break;
    case 1:
    case 8:
        OpenAuxPortDuplex(engine, 1);
        break;
    case 2: {
        if (!PrintRedirection(engine)) break;
        static constexpr std::uint8_t kPortOfPrinterKind[] = {3, 1, 2, 3, 4, 5};
        SessionParams& record = Params(engine);
        if (record.PrinterType < std::size(kPortOfPrinterKind)) {
            SaveRedirectedPrintSettings(engine);
            record.PrinterPort = kPortOfPrinterKind[record.PrinterType];
        }
        RefreshStatusLine(engine);
        break;
    }
    default:
        break;
    }
}

void LatchAuxParam(RoadEngine& engine) {
    const int parameter = Param(engine, 0);
    if (parameter <= kLatchLimit) engine.aux.latchedLength = parameter;
}

// ESC % C: transparent print to the configured printer port.
void TransparentPrintToPrinterPort(RoadEngine& engine) {
    SessionParams& record = Params(engine);
    if (!record.SupportBp8901) return;
    SaveRedirectedPrintSettings(engine);
    record.PrinterType = kPrinterPr50;
    record.PrinterUseTerminalFonts = 0;
    engine.status.PrintMode = 2;
    // By PrinterPort 0-4: the route bits and the port; 0 means port 3.
    struct PrinterRoute {
        std::uint32_t bits;
        int port;
    };
    static constexpr PrinterRoute kRoutes[] = {{0x00C0, 3}, {0x000C, 1}, {0x0030, 2}, {0x0300, 4}, {0x0C00, 5}};
    if (record.PrinterPort < std::size(kRoutes)) {
        const PrinterRoute& route = kRoutes[record.PrinterPort];
        if (record.PrinterPort == 0) record.PrinterPort = 3;
        engine.routing.RoutingFlags |= route.bits;
        OpenAuxPort(engine, route.port);
    }
    RefreshStatusLine(engine);
}

}  // namespace

void AuxEscPercentAction(TerminalCore& core, std::uint8_t final) {
    RoadEngine& engine = RoadOf(core);
    switch (final) {
    case 'A':
        ResetAuxRoutes(engine);
        break;
    case 'b':
        engine.aux.pendingRoute = engine.aux.auxRequest = 1;
        [[fallthrough]];
    case 'B':
        OpenAux1Duplex(engine);
        break;
    case 'C':
        TransparentPrintToPrinterPort(engine);
        break;
    case 'k':
        engine.aux.pendingRoute = engine.aux.auxRequest = 1;
        [[fallthrough]];
    case 'K':
        StartAuxTransparentByKind(engine);
        break;
    default:
        break;
    }
}

void AuxSelectDevice(TerminalCore& core, std::uint8_t final) {
    RoadEngine& engine = RoadOf(core);
    int device = 0;
    switch (final) {
    case 'Y': device = 1; break;
    case 'Z': device = 2; break;
    case 'X': device = 3; break;
    case 'W':
    case 'V': device = 4; break;
    default: return;
    }
    const int port = PortOfAuxDevice(engine, device);
    FillPortBlockFromParams(engine, port, 0);
    if (AwaitsAuxPermission(engine)) {
        // The device waits for the host's aux request; re-opening the aux
        // input (CSI 50 / h) finds it as the last one.
        engine.aux.lastDevice = device;
        engine.aux.pendingRoute = 1;
        return;
    }
    RouteAuxDevice(engine, device);
    // The device's replies are rebuilt on their way to the host.
    if (ProfileUsesAuxDeviceDialect(Params(engine)) && engine.hostRoad.currentAuxPort == port) engine.aux.pendingRoute = 1;
}

void AuxSaveCursor(TerminalCore& core, std::uint8_t) {
    RoadEngine& engine = RoadOf(core);
    engine.aux.savedRow = engine.screen.cursor.row;
    engine.aux.savedColumn = engine.screen.cursor.column;
}

void AuxRouteCommand(TerminalCore& core, std::uint8_t) {
    RoadEngine& engine = RoadOf(core);
    switch (Param(engine, 0)) {
    case 0: SetScreenOutputByParam(engine, Param(engine, 1)); break;
    case 1: AuxTransparentByParams(engine, Param(engine, 1), Param(engine, 2)); break;
    case 2: if (Param(engine, 1) == 1) OpenAuxPortDuplex(engine, 1); break;
    case 4: if (Param(engine, 1) == 1) OpenAuxPortDuplex(engine, 4); break;
    default: break;
    }
}

void AuxTransparentCommand(TerminalCore& core, std::uint8_t final) {
    RoadEngine& engine = RoadOf(core);
    const int command = Param(engine, 0);
    if (final == '=') {  // A
        switch (command) {
        case 0: ScreenOutput(engine, true); break;
        case 1: StartTransparentWith(engine, kAuxEndOnCr, (engine.routing.RoutingFlags & kRouteScreen) != 0); break;
        case 2: StartTransparentWith(engine, ~kAuxEndOnCr, true); break;
        case 3: EndAuxTransparent(engine); break;
        default: break;
        }
    } else {  // B
        switch (command) {
        case 0: ScreenOutput(engine, false); break;
        case 1: EndAuxTransparent(engine); break;
        case 2: EndAuxTransparentWithScreen(engine); break;
        case 3: StartTransparentWith(engine, kAuxEndOnCr, false); break;
        default: break;
        }
    }
}

void AuxClosePort(TerminalCore& engine, std::uint8_t) { CloseAuxPort(RoadOf(engine)); }

void AuxOpenDevice(TerminalCore& engine, std::uint8_t) { OpenAuxDeviceByParam(RoadOf(engine), Param(engine, 0)); }

void AuxOpenPrinterPort(RoadEngine& engine, int port) {
    if (port >= 1 && port < kAuxPortCount) OpenAuxPortDuplex(engine, port);
}

void AuxTransparentMode(RoadEngine& engine, bool on) {
    if (on) {
        StartAuxTransparent(engine);
    } else {
        EndAuxTransparent(engine);
    }
}

void AuxEscapeL(RoadEngine& engine) {
    if (!engine.aux.auxRequest) return;
    OpenAuxDeviceByParam(engine, 3);
    static const std::uint8_t kEscL[] = {0x1B, 'l'};
    engine.hostRoad.forceAux = 1;
    AppendAuxOutput(engine, kEscL, sizeof kEscL);
    FlushAuxOutput(engine);
}

void AuxExtendedControl(TerminalCore& core, std::uint8_t final) {
    RoadEngine& engine = RoadOf(core);
    const int parameter = Param(engine, 0);
    switch (final) {
    case 'h':
        if (parameter == 10) StartAuxTransparentByKind(engine);
        if (parameter == 50) ReopenAuxDeviceInput(engine);
        if (parameter == 51) ResumeAuxRoute(engine);
        if (parameter == 53) engine.hostRoad.auxModeFlags |= kAuxFrame80;
        if (parameter == 54) engine.hostRoad.auxModeFlags |= kAuxCollect;
        break;
    case 'l':
        if (parameter == 10) EndAuxTransparent(engine);
        if (parameter == 50) CloseAuxPortResetCount(engine);
        if (parameter == 53) engine.hostRoad.auxModeFlags &= ~kAuxFrame80;
        if (parameter == 54) engine.hostRoad.auxModeFlags &= ~kAuxCollect;
        break;
    case 'z': AuxPrintControl(engine); break;
    case 'T': LatchAuxParam(engine); break;
    case 'M': AuxControlByParams(engine); break;
    case '|': SetCurrentAuxDuplex(engine); break;
    default: break;
    }
}

}  // namespace kelvara::engine
