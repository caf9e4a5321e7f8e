// Stand-ins for the screen-printing actions: they do nothing until their
// code is built. Each is weak, so a real definition replaces it at link time.
#include "terminal/engine/DeviceActions.h"

#include "terminal/engine/Parser.h"

namespace kelvara::engine {

#define KELVARA_LATER_ACTION(name) \
    __attribute__((weak)) void name(Engine&, std::uint8_t) {}

KELVARA_LATER_ACTION(PrintScreen)

__attribute__((weak)) void PrintCursorRow(Engine&) {}

}  // namespace kelvara::engine
