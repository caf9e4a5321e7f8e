// The key map built at engine start from the built-in key table, and the
// local hot keys.
#pragma once

#include <cstdint>
#include <vector>

namespace kelvara::engine {

// One key-map entry: the key word, the sequence as stored (a leading SS3 or
// CSI is folded when sent), and the mode mask: low byte the emulations it
// serves (bit n = EmulationType n), high byte the mode it needs (0x01
// application keypad, 0x02 application cursor keys).
struct KeyMapNode {
    std::uint16_t key;
    std::uint16_t length;
    std::uint16_t modeMask;
    std::uint8_t bytes[14];
};

enum class HotkeyAction : std::uint8_t {
    kOpenCalculator,
    kToggleScrollPause,
    kPrintScreen,
    kSwallow,
};

struct HotkeyBinding {
    std::uint16_t key;
    HotkeyAction action;
};

constexpr int kHotkeyCount = 4;

struct KeyMapState {
    std::vector<KeyMapNode> nodes;  // in table order; the first match wins
    HotkeyBinding hotkeys[kHotkeyCount] = {};
    int hotkeyCount = 0;
};

}  // namespace kelvara::engine
