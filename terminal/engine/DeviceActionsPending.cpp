// Stand-ins for the printer, aux-port and PIN-pad actions: they do nothing
// until their code is built. Each is weak, so a real definition replaces it
// at link time. The printer-controller mode's stand-in is in
// PrinterControllerStandIn.cpp.
#include "terminal/engine/DeviceActions.h"

#include "terminal/engine/Parser.h"

namespace kelvara::engine {

#define KELVARA_LATER_ACTION(name) \
    __attribute__((weak)) void name(Engine&, std::uint8_t) {}

KELVARA_LATER_ACTION(PrintScreen)
KELVARA_LATER_ACTION(AuxPassThroughRouter)
KELVARA_LATER_ACTION(AuxEscPercentAction)
KELVARA_LATER_ACTION(AuxSelectDevice)
KELVARA_LATER_ACTION(AuxSaveCursor)
KELVARA_LATER_ACTION(AuxRouteCommand)
KELVARA_LATER_ACTION(AuxTransparentCommand)
KELVARA_LATER_ACTION(AuxClosePort)
KELVARA_LATER_ACTION(AuxOpenDevice)

__attribute__((weak)) void PrintCursorRow(Engine&) {}
__attribute__((weak)) void PinpadInputHook(Engine&, const std::uint8_t*, int) {}
__attribute__((weak)) void AuxInputHookRoutine(Engine&, const std::uint8_t*, int) {}
__attribute__((weak)) void AuxOpenPrinterPort(Engine&, int) {}
__attribute__((weak)) void AuxTransparentMode(Engine&, bool) {}
__attribute__((weak)) void AuxEscapeL(Engine&) {}
__attribute__((weak)) void AuxExtendedControl(Engine&, std::uint8_t) {}

}  // namespace kelvara::engine
