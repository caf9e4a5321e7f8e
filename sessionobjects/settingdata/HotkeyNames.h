// The names key words carry in function-key files and session files
// (Ctrl_Alt_F1). The key words themselves are in platform/KeyWords.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/KeyWords.h"

// One row of the key-name table.
struct HotkeyNameEntry {
    std::uint16_t code;
    char name[16];
};

constexpr std::size_t kHotkeyNameRowCount = 108;
extern const HotkeyNameEntry kHotkeyNameTable[kHotkeyNameRowCount];

// Fills the code-to-name map from the table once (the first row of a code
// wins); later calls do nothing.
void BuildHotkeyMap();
// Number of codes in the map (0 before BuildHotkeyMap).
std::size_t HotkeyMapSize();

// "Ctrl_Alt_F1" -> 0x681. Throws std::invalid_argument ("键名为空") for an
// empty name, std::runtime_error when the map is empty or a part is above
// 0x8000 ("键码值溢出"). An unknown name gives 0.
std::uint16_t HotkeyNameToCode(std::string_view name);
// 0x681 -> "Ctrl_Alt_F1"; the empty text for a word with 0x8000 or an
// unnamed key code.
std::string HotkeyCodeToName(std::uint16_t keyWord);
