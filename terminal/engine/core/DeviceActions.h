// Actions that the parser reaches but whose work belongs to the printer,
// the aux ports, the PIN pads, the host parameter protocol and the input
// method selection. The aux-port and PIN-pad ones are in
// AuxEscapeActions.cpp, AuxPassThrough.cpp and PinpadInput.cpp, the host
// parameter ones in HostParameters.cpp, ESC ^ in ImeSelection.cpp, the
// printer command recogniser in PrinterCommands.cpp, screen printing in
// ScreenPrint.cpp.
#pragma once

#include <cstdint>

#include "terminal/engine/core/Engine.h"

namespace kelvara::engine {

// Printer-command matcher: its work area, its router, the auto-print copy.
void ClearParseBuffer(Engine& engine);
void PrinterCommandRouter(Engine& engine, std::uint8_t byte);
void EmitPrinterByte(Engine& engine, std::uint8_t byte);

// Screen printing.
void PrintScreen(Engine& engine, std::uint8_t);
void PrintCursorRow(Engine& engine);
void PrintScreenRow(Engine& engine, int row);

// Aux ports and PIN pads.
void AuxPassThroughRouter(Engine& engine, std::uint8_t byte);
void PinpadInputHook(Engine& engine, const std::uint8_t* data, int length);
void AuxInputHookRoutine(Engine& engine, const std::uint8_t* data, int length);
void AuxEscPercentAction(Engine& engine, std::uint8_t final);   // ESC % A B b C K k
void AuxSelectDevice(Engine& engine, std::uint8_t final);       // ESC ! X Y Z W V
void AuxSaveCursor(Engine& engine, std::uint8_t);               // ESC z I
void AuxRouteCommand(Engine& engine, std::uint8_t);             // CSI % L
void AuxTransparentCommand(Engine& engine, std::uint8_t);       // CSI -, CSI =
void AuxClosePort(Engine& engine, std::uint8_t);                // CSI <
void AuxOpenDevice(Engine& engine, std::uint8_t);               // CSI >
void AuxOpenPrinterPort(Engine& engine, int port);              // printer-controller mode on aux port 1..5
void AuxTransparentMode(Engine& engine, bool on);               // CSI ? 9 h / l
void AuxEscapeL(Engine& engine);                                // ESC l, host profile 15
void AuxExtendedControl(Engine& engine, std::uint8_t final);    // CSI Ps / h l z T M |

// Host parameter protocol.
void HostParameterStart(Engine& engine, std::uint8_t);          // CSI P1 ; P2 % S
void HostParameterByte(Engine& engine, std::uint8_t byte);      // its input router

// Input-method selection by host command (ESC ^ ...): an EscapeState.
void EscCaretState(Engine& engine, std::uint8_t byte);

}  // namespace kelvara::engine
