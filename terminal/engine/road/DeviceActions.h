// The host road's work that the core reaches through its hooks
// (FloorHooks, filled by RoadEngine): the printer, the aux ports and the PIN
// pads. The aux-port and PIN-pad ones are in AuxEscapeActions.cpp,
// AuxPassThrough.cpp and PinpadInput.cpp, the printer command recogniser in
// PrinterCommands.cpp, screen printing in ScreenPrint.cpp. The ones the
// parser holds in its slots or runs from its rows take the core, as every
// ByteHandler does.
#pragma once

#include <cstdint>

#include "terminal/engine/road/RoadEngine.h"

namespace kelvara::engine {

// Printer-command matcher: its work area, its router, the auto-print copy.
void ClearParseBuffer(RoadEngine& engine);
void PrinterCommandRouter(TerminalCore& engine, std::uint8_t byte);
void EmitPrinterByte(TerminalCore& engine, std::uint8_t byte);

// Screen printing.
void PrintScreen(TerminalCore& engine, std::uint8_t);
void PrintCursorRow(RoadEngine& engine);
void PrintScreenRow(RoadEngine& engine, int row);

// Aux ports and PIN pads.
void AuxPassThroughRouter(TerminalCore& engine, std::uint8_t byte);
void PinpadInputHook(TerminalCore& engine, const std::uint8_t* data, int length);
void AuxInputHookRoutine(TerminalCore& engine, const std::uint8_t* data, int length);
void AuxEscPercentAction(TerminalCore& engine, std::uint8_t final);   // ESC % A B b C K k
void AuxSelectDevice(TerminalCore& engine, std::uint8_t final);       // ESC ! X Y Z W V
void AuxSaveCursor(TerminalCore& engine, std::uint8_t);               // ESC z I
void AuxRouteCommand(TerminalCore& engine, std::uint8_t);             // CSI % L
void AuxTransparentCommand(TerminalCore& engine, std::uint8_t);       // CSI -, CSI =
void AuxClosePort(TerminalCore& engine, std::uint8_t);                // CSI <
void AuxOpenDevice(TerminalCore& engine, std::uint8_t);               // CSI >
void AuxOpenPrinterPort(RoadEngine& engine, int port);                // printer-controller mode on aux port 1..5
void AuxTransparentMode(RoadEngine& engine, bool on);                 // CSI ? 9 h / l
void AuxEscapeL(RoadEngine& engine);                                  // ESC l, host profile 15
void AuxExtendedControl(TerminalCore& engine, std::uint8_t final);    // CSI Ps / h l z T M |

}  // namespace kelvara::engine
