/*
 * Opens, closes and routes the auxiliary COM ports that carry devices such as PIN pads and
 * printers beside the host session. Each port owns a pair of bits in RoutingFlags
 * (RouteBitsOfPort). Opening a port makes it current in hostRoad, resets the device matcher and
 * parser, reselects the input router, then asks the device units to open the COM unit; a failed
 * open clears the bits again. StartAuxTransparent picks a port from the profile or PinpadInterface
 * and sends the PIN-pad start string, while EndAuxTransparent sends the end string and closes the
 * port. Line settings come from escape parameters, and printer settings are saved once and
 * restored once around redirected printing.
 */
#include "terminal/engine/road/AuxPorts.h"

#include <cstring>

#include "platform/MessageBox.h"
#include "terminal/engine/road/DeviceCommandMatcher.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

// The warning PortOfAuxDevice shows when a device's PhysicalCom is at or past kAuxPortCount.
constexpr const char* kBadAuxMappingText = "辅口映射的值不正确，无法找到对应的串口。";
// The value EndAuxTransparent leaves in pendingAuxDevice once transparent mode ends.
constexpr int kDeviceInUseTransparentEnded = 5;

// Extension-box outlets 1..4.
constexpr const char* kSelectionStrings[] = {"\x1b%A", "\x1b%B", "\x1b%C", "\x1b%K"};

// PIN-pad start and end strings by PinpadStyle 0..3.
struct PinpadStrings {
    const char* start;
    const char* end;
};
// Indexed by PinpadStyle. Styles 4 and up have no entry, so PinpadStringsOf returns null and no
// start or end string is sent; StyleOpensDuplex also makes those styles open their port duplex.
constexpr PinpadStrings kPinpadStrings[] = {
    {"\x1bM", "\x1bR"},
    {"\x1bI", "\x1bR"},
    {"\x82", "\x83"},
    {"\x1b[/2", "\x1b[/3"},
};

// Escape speed parameter 0..12 -> ComSpeed; profile 12 reads 3 as 0.
constexpr std::uint8_t kSpeedCodeByParameter[] = {0, 3, 2, 1, 0, 0, 0, 0, 0, 0, 4, 7, 5};
// With five parameters the speed is given as 5..9.
constexpr std::uint8_t kSpeedCodeOfFiveParameterForm[] = {1, 2, 3, 0, 4};
// Example: five parameters with speed 7 give index 7 - 5 = 2, so ComSpeed becomes 3.
constexpr int kFiveParameterFormFirst = 5;

bool IsSerialSession(const RoadEngine& engine) { return Params(engine).CommunicationMode == 0; }

// COM unit 0 carries the host on a serial session: no aux port there.
bool IsUsableAuxPort(const RoadEngine& engine, int port) {
    // Negative ports and ports at or past kAuxPortCount are refused. Port 0 is refused too, but
    // only when CommunicationMode is 0.
    return port >= 0 && port < kAuxPortCount && !(port == 0 && IsSerialSession(engine));
}

IDeviceUnits* Units(RoadEngine& engine) { return engine.host.devices; }

// With no device units, every port counts as closed.
bool ComUnitOpen(RoadEngine& engine, int port) { return Units(engine) && Units(engine)->ComUnitIsOpen(port) == 1; }

bool OpenComUnit(RoadEngine& engine, int port) {
    if (!Units(engine)) return false;
    // Success only when the unit answers exactly 1. The port's own ComPorts block is passed as its
    // line settings.
    return Units(engine)->ComUnitCommand(port, UNIT_OPEN, &Params(engine).ComPorts[port]) == 1;
}

void SetCurrentPort(RoadEngine& engine, int port) {
    // Both fields always move together; SelectPrinterPort tests routedAuxUnit to tell whether a
    // port is already routed.
    engine.hostRoad.currentAuxPort = port;
    engine.hostRoad.routedAuxUnit = port;
}

// The parser back at the start of a sequence and the router chosen again
// for the routing bits as they now stand.
void ResetParserAndRouter(RoadEngine& engine) {
    // The matcher is reset before the router is chosen, so bytes half-matched on the previous
    // route are not carried into the new one.
    ResetDeviceMatch(engine.aux.matcher);
    SetEscapeState(engine, GroundState);
    SelectInputRouter(engine);
}

// Bytes for the routed port even when it has no pass-through bit.
void SendToRoutedPort(RoadEngine& engine, const char* text) {
    const std::size_t length = std::strlen(text);
    engine.hostRoad.forceAux = 1;
    AppendAuxOutput(engine, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(length));
    FlushAuxOutput(engine);
}

// Opens the unit of the port just made current. A port that cannot be
// opened (the unit has said why) leaves no route: its bits are cleared and
// host bytes go back to the screen instead of into a port that is not there.
bool OpenComUnitForRoute(RoadEngine& engine, int port) {
    // A unit that is open already counts as success even when the open command fails.
    if (OpenComUnit(engine, port) || ComUnitOpen(engine, port)) return true;
    const AuxRouteBits bits = RouteBitsOfPort(port);
    engine.routing.RoutingFlags &= ~(bits.passThrough | bits.inputHook);
    SetCurrentPort(engine, kNoAuxPort);
    SelectInputRouter(engine);
    return false;
}

void EmitPortPrefixToPort(RoadEngine& engine, int port) {
    engine.hostRoad.forceAux = 1;
    EmitPortPrefix(engine, port);
    // Cleared right after the prefix, so later host bytes follow the routing bits again.
    engine.hostRoad.forceAux = 0;
}

const PinpadStrings* PinpadStringsOf(const RoadEngine& engine) {
    const unsigned style = Params(engine).PinpadStyle;
    return style < std::size(kPinpadStrings) ? &kPinpadStrings[style] : nullptr;
}

bool StyleOpensDuplex(const RoadEngine& engine) { return Params(engine).PinpadStyle > 3; }

}  // namespace

// Port 0 shares port 4's bits. Any port outside 0..5 yields zero bits, so masking them off leaves
// RoutingFlags unchanged.
AuxRouteBits RouteBitsOfPort(int port) {
    switch (port) {
    case 1: return {0x0004, 0x0008};
    case 2: return {0x0010, 0x0020};
    case 3: return {0x0040, 0x0080};
    case 0:
    case 4: return {0x0100, 0x0200};
    case 5: return {0x0400, 0x0800};
    default: return {0, 0};
    }
}

int PortOfAuxDevice(RoadEngine& engine, int device) {
    if (device < 1 || device > kAuxDeviceCount) return kNoAuxPort;
    // AuxPorts is indexed from 0 while devices count from 1.
    const int port = Params(engine).AuxPorts[device - 1].PhysicalCom;
    if (port >= kAuxPortCount) {
        platform::ShowMessageBox(kBadAuxMappingText, "Kelvara", platform::kMbStyleWarning);
        // A bad mapping warns and falls back to port 0, which IsUsableAuxPort refuses on a serial
        // session.
        return 0;
    }
    return port;
}

bool EnsureAuxPortOpen(RoadEngine& engine, int port) {
    if (!IsUsableAuxPort(engine, port)) return false;
    // An open unit is only made current. Unlike the path below, it gets no parser reset and no
    // port prefix.
    if (ComUnitOpen(engine, port)) {
        SetCurrentPort(engine, port);
        return true;
    }
    SetCurrentPort(engine, port);
    ResetParserAndRouter(engine);
    if (!OpenComUnitForRoute(engine, port)) return false;
    EmitPortPrefixToPort(engine, port);
    return true;
}

void OpenAuxPort(RoadEngine& engine, int port) {
    if (!IsUsableAuxPort(engine, port)) return;
    SetCurrentPort(engine, port);
    ResetParserAndRouter(engine);
    if (!OpenComUnitForRoute(engine, port)) return;
    EmitPortPrefixToPort(engine, port);
    // The device's selection string is sent only when the unit really reports open.
    if (ComUnitOpen(engine, port)) SendAuxDeviceInit(engine, engine.hostRoad.pendingAuxDevice);
}

void OpenAuxPortDuplex(RoadEngine& engine, int port) {
    if (!IsUsableAuxPort(engine, port)) return;
    const AuxRouteBits bits = RouteBitsOfPort(port);
    // The bits are set before OpenAuxPort, so the router that OpenAuxPort selects already sees
    // them.
    engine.routing.RoutingFlags |= bits.passThrough | bits.inputHook;
    OpenAuxPort(engine, port);
}

void OpenAuxPortInput(RoadEngine& engine, int port) {
    if (!IsUsableAuxPort(engine, port)) return;
    FlushAuxOutput(engine);
    // Only the input-hook bit is added here; pass-through stays as it was.
    engine.routing.RoutingFlags |= RouteBitsOfPort(port).inputHook;
    OpenAuxPort(engine, port);
}

void CloseAuxPort(RoadEngine& engine) {
    AuxState& aux = engine.aux;
    // Both request flags drop, so a later '|' byte in the pass-through no longer ends a route.
    aux.pendingRoute = 0;
    aux.auxRequest = 0;
    FlushAuxOutput(engine);
    HostRoadState& road = engine.hostRoad;
    const int port = road.currentAuxPort;
    const AuxRouteBits bits = RouteBitsOfPort(port);
    // The closing port's bits are read before the current port is cleared, and screen output is
    // switched back on.
    engine.routing.RoutingFlags = (engine.routing.RoutingFlags & ~(bits.passThrough | bits.inputHook)) | kRouteScreen;
    SetCurrentPort(engine, kNoAuxPort);
    road.auxModeFlags = 0;
    ResetParserAndRouter(engine);
    // The unit itself is closed last, after routing already points at the screen; nothing is sent
    // when no usable port was current.
    if (IsUsableAuxPort(engine, port) && Units(engine)) Units(engine)->ComUnitCommand(port, UNIT_CLOSE, nullptr);
}

void ResetAuxRouting(RoadEngine& engine) {
    SetCurrentPort(engine, kNoAuxPort);
    engine.hostRoad.auxModeFlags = 0;
    engine.hostRoad.pendingAuxDevice = 0;
    ResetDeviceMatch(engine.aux.matcher);
    engine.aux.ringCount = 0;
}

void SendAuxDeviceInit(RoadEngine& engine, int device) {
    if (device < 1 || device > kAuxDeviceCount) return;
    const int outlet = Params(engine).AuxPorts[device - 1].ExtentPort;
    // Only ExtentPort 1..4 selects a string; 0 or anything larger sends nothing.
    if (outlet < 1 || outlet > static_cast<int>(std::size(kSelectionStrings))) return;
    SendToRoutedPort(engine, kSelectionStrings[outlet - 1]);
}

void RouteAuxDevice(RoadEngine& engine, int device) {
    const int port = PortOfAuxDevice(engine, device);
    if (!IsUsableAuxPort(engine, port)) return;
    HostRoadState& road = engine.hostRoad;
    // Moving to a different port closes the old one first, which also clears auxRequest and
    // pendingRoute.
    if (road.currentAuxPort != kNoAuxPort && road.currentAuxPort != port) CloseAuxPort(engine);
    engine.routing.RoutingFlags |= RouteBitsOfPort(port).inputHook;
    road.pendingAuxDevice = device;
    engine.aux.lastDevice = device;
    if (!EnsureAuxPortOpen(engine, port)) return;
    SelectInputRouter(engine);
    SendAuxDeviceInit(engine, device);
}

void SendAuxStartString(RoadEngine& engine) {
    if (const PinpadStrings* strings = PinpadStringsOf(engine)) SendToRoutedPort(engine, strings->start);
}

void SendAuxEndString(RoadEngine& engine) {
    if (const PinpadStrings* strings = PinpadStringsOf(engine)) SendToRoutedPort(engine, strings->end);
}

void StartAuxTransparent(RoadEngine& engine) {
    engine.routing.RoutingFlags |= kRouteTransparent;
    // A new PIN entry: digits of one the host broke off are not part of it.
    engine.aux.ringCount = 0;
    const SessionParams& record = Params(engine);
    // A profile's fixed port overrides PinpadInterface and returns early, skipping the router
    // reselect, start string and flush below.
    if (const int fixedPort = ProfileTransparentAuxPort(record)) {
        OpenAuxPortDuplex(engine, fixedPort);
        return;
    }
    const int device = record.PinpadInterface;
    if (device >= 1 && device <= kAuxDeviceCount) {
        const int port = PortOfAuxDevice(engine, device);
        engine.hostRoad.pendingAuxDevice = device;
        if (StyleOpensDuplex(engine)) {
            OpenAuxPortDuplex(engine, port);
        } else {
            OpenAuxPortInput(engine, port);
        }
        if (device == 2 && ProfileCollectsOnAuxDevice2(record)) engine.hostRoad.auxModeFlags |= kAuxCollect;
    } else if (device == 5) {
        if (StyleOpensDuplex(engine)) {
            OpenAuxPortDuplex(engine, 5);
        } else {
            OpenAuxPortInput(engine, 5);
        }
    }
    SelectInputRouter(engine);
    SendAuxStartString(engine);
    FlushAuxOutput(engine);
}

void EndAuxTransparent(RoadEngine& engine) {
    // The end string goes out before the transparent bit is cleared and the port closed, so it
    // still reaches the routed port.
    engine.hostRoad.pendingAuxDevice = kDeviceInUseTransparentEnded;
    SendAuxEndString(engine);
    FlushAuxOutput(engine);
    engine.routing.RoutingFlags &= ~kRouteTransparent;
    CloseAuxPort(engine);
}

void FillPortBlockFromParams(RoadEngine& engine, int port, int firstIndex) {
    SessionParams& record = Params(engine);
    // The host line's block is the user's, not an aux device's.
    if (record.ComParameterLock || !IsUsableAuxPort(engine, port)) return;
    ComPortBlock& block = record.ComPorts[port];
    const int count = ParamCount(engine);
    // Example: firstIndex 1 and six parameters make the five-parameter form. Without it, speed 11
    // gives ComSpeed 7, and speed 3 gives 0 instead of 1 when the profile reads it so.
    if (count > firstIndex) {
        const int speed = Param(engine, firstIndex);
        const bool fiveParameterForm = count - firstIndex == 5;
        if (fiveParameterForm && speed >= kFiveParameterFormFirst &&
            speed < kFiveParameterFormFirst + static_cast<int>(std::size(kSpeedCodeOfFiveParameterForm))) {
            block.ComSpeed = kSpeedCodeOfFiveParameterForm[speed - kFiveParameterFormFirst];
        } else if (!fiveParameterForm && speed >= 0 && speed < static_cast<int>(std::size(kSpeedCodeByParameter))) {
            block.ComSpeed = (speed == 3 && ProfileReadsAuxSpeed3As9600(record)) ? 0 : kSpeedCodeByParameter[speed];
        }
    }
    // CheckMode keeps its old value when the parameter is 3 or more.
    if (count > firstIndex + 1 && Param(engine, firstIndex + 1) < 3) {
        block.CheckMode = static_cast<std::uint8_t>(Param(engine, firstIndex + 1));
    }
    // Any nonzero parameter counts as 1 for both data and stop bits.
    if (count > firstIndex + 2) block.DataBit = Param(engine, firstIndex + 2) != 0 ? 1 : 0;
    if (count > firstIndex + 3) block.StopBit = Param(engine, firstIndex + 3) != 0 ? 1 : 0;
}

void SaveRedirectedPrintSettings(RoadEngine& engine) {
    RedirectedPrintSettings& saved = engine.aux.redirectedPrint;
    // Only the first save counts until a restore, so repeated redirections still restore the
    // settings from before the first one.
    if (saved.active) return;
    const SessionParams& record = Params(engine);
    saved.printerPort = record.PrinterPort;
    saved.printerType = record.PrinterType;
    saved.printerUseTerminalFonts = record.PrinterUseTerminalFonts;
    saved.printMode = engine.status.PrintMode;
    saved.active = true;
}

bool RestoreRedirectedPrintSettings(RoadEngine& engine) {
    RedirectedPrintSettings& saved = engine.aux.redirectedPrint;
    // Returns false, changing nothing, when no settings are saved.
    if (!saved.active) return false;
    SessionParams& record = Params(engine);
    record.PrinterPort = saved.printerPort;
    record.PrinterType = saved.printerType;
    record.PrinterUseTerminalFonts = saved.printerUseTerminalFonts;
    engine.status.PrintMode = saved.printMode;
    saved.active = false;
    RefreshStatusLine(engine);
    return true;
}

bool SelectPrinterPort(RoadEngine& engine) {
    const int port = Params(engine).PrinterPort;
    if (!IsUsableAuxPort(engine, port)) return false;
    // The port is reopened duplex unless it is already routed, has its pass-through bit and is
    // open. The result tells whether routing now points at it.
    const bool routed = engine.hostRoad.routedAuxUnit == port &&
                        (engine.routing.RoutingFlags & RouteBitsOfPort(port).passThrough) && ComUnitOpen(engine, port);
    if (!routed) OpenAuxPortDuplex(engine, port);
    return engine.hostRoad.routedAuxUnit == port;
}

}  // namespace kelvara::engine
