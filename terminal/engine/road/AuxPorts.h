// The aux ports: COM units 1-5 (and COM unit 0 on a network session) that
// drive printers, PIN pads and other devices, directly or through an
// extension box whose outlet a selection string picks. The host opens a
// port, routes its own output to it (pass-through), switches transparent
// mode, and reads what the device answers (the PIN-pad input hooks).
//
// Port numbers are COM units; kNoAuxPort means none is open. COM unit 0 is
// never an aux port on a serial session: it is the host line.
#pragma once

#include <cstdint>

#include "terminal/engine/road/RoadEngine.h"

namespace kelvara::engine {

// The route bits of a port in RoutingFlags (ports 0 and 4 share theirs).
struct AuxRouteBits {
    std::uint32_t passThrough;
    std::uint32_t inputHook;
};
AuxRouteBits RouteBitsOfPort(int port);

// The COM unit of aux device 1..4 (AuxPortBlock::PhysicalCom); a mapping of
// 6 or more says so and gives port 0. kNoAuxPort for a device out of 1..4.
int PortOfAuxDevice(RoadEngine& engine, int device);

// Opens `port` when it is not open and makes it the current port; false
// when it cannot be used (the unit has said why).
bool EnsureAuxPortOpen(RoadEngine& engine, int port);
void OpenAuxPort(RoadEngine& engine, int port);
void OpenAuxPortDuplex(RoadEngine& engine, int port);
void OpenAuxPortInput(RoadEngine& engine, int port);
void CloseAuxPort(RoadEngine& engine);
void ResetAuxRouting(RoadEngine& engine);
void SendAuxDeviceInit(RoadEngine& engine, int device);
void RouteAuxDevice(RoadEngine& engine, int device);
void SendAuxStartString(RoadEngine& engine);
void SendAuxEndString(RoadEngine& engine);
void StartAuxTransparent(RoadEngine& engine);
void EndAuxTransparent(RoadEngine& engine);

// The escape parameters from `firstIndex` on (speed, parity, data bits,
// stop bits; each only when given) into the block of `port` in the live
// record, unless the record locks the port parameters. A speed parameter
// outside the table is refused and changes nothing.
void FillPortBlockFromParams(RoadEngine& engine, int port, int firstIndex);

// Printing redirected to an aux port: the printer port, printer type,
// terminal-font choice and printer mode are kept first (once: a second
// redirection keeps the first one's settings). The end of the redirected
// print job gives them back and refreshes the status line; false, and
// nothing changed, when no redirection is active.
void SaveRedirectedPrintSettings(RoadEngine& engine);
bool RestoreRedirectedPrintSettings(RoadEngine& engine);
inline bool PrintRedirectionActive(const RoadEngine& engine) { return engine.aux.redirectedPrint.active; }

// The port of a printer on an aux port (SessionParams::PrinterPort) as the
// route of the aux output, opened with both its bits unless it is that
// already. False, and nothing routed, when the port cannot be used.
bool SelectPrinterPort(RoadEngine& engine);

}  // namespace kelvara::engine
