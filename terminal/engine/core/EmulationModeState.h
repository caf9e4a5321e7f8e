// Engine bytes of the attribute, mode, character-set, report and tvi925
// actions. The actions that own these fields may add to this struct.
#pragma once

#include <cstdint>

namespace kelvara::engine {

struct EmulationModeState {
    std::uint8_t boldColour = 0;     // set by SGR 1 in colour mode, read by SGR 33
    std::uint8_t printStyle = 0;     // read by the printing code
    std::uint8_t printOption = 0;
    // tvi925
    std::uint8_t protectMode = 0;    // 0xFF on, 0 off
    std::uint8_t scrollFlag = 0;     // 0xFF on, 0 off
    // (the keyboard lock is the engine status byte KeyboardLocked)
    std::uint32_t statusMessageFlag = 0;
    char statusMessage[80] = {};
    std::uint8_t statusMessageLength = 0;
    std::uint8_t cursorAddressStep = 0;
    std::uint8_t cursorAddressRow = 0;
    std::uint8_t emulationSwitchStep = 0;
    std::uint8_t emulationSwitchDigit = 0;
};

}  // namespace kelvara::engine
