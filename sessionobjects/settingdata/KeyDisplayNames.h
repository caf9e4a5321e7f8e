// How the manager's key page shows a key word: modifier prefixes and a
// six-character name of the key (padded with blanks), or the key's own
// character. Not the names of the function-key file (HotkeyNames.h).
#pragma once

#include <cstdint>
#include <string>

namespace Tessaro {

// "Ctrl_", "Alt_", "Shift_" (in this order) for the modifier bits, then the
// key: 8 "BkSpace", 13 "Enter", 27 "Esc", 127 "Del", another byte below
// 0x80 as that character, a byte from 0x80 up by its six-character name
// ("F1    ", "PgUp  ", "PAD.  "); a byte without a name shows the prefix
// alone. A word with bit 0x8000 (a double-byte character) shows nothing.
std::string KeyDisplayName(std::uint16_t keyWord);

// The six-character name of a key code from 0x80 up; empty when it has none.
std::string KeyCodeDisplayName(std::uint8_t code);

}  // namespace Tessaro
