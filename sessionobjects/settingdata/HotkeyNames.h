// Key words: the suite's own 16-bit key codes (not the platform's), and the
// names they carry in function-key files and session files (Ctrl_Alt_F1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Modifier flags and the key codes that have names of their own.
enum KeyWord : std::uint16_t {
    KEY_SHIFT = 0x100,
    KEY_CTRL = 0x200,
    KEY_ALT = 0x400,
    KEY_CAPS_LOCK = 0x800,
    KEY_TYPED_CHAR = 0x1000,  // the low byte is a typed character
    KEY_NO_NAME = 0x8000,     // a key word with this bit has no name
    KEY_CODE_MASK = 0x00FF,

    KEY_BACKSPACE = 0x08,
    KEY_TAB = 0x09,
    KEY_ENTER = 0x0D,
    KEY_ESC = 0x1B,
    KEY_SPACE = 0x20,
    KEY_F1 = 0x81,
    KEY_F2 = 0x82,
    KEY_F3 = 0x83,
    KEY_F4 = 0x84,
    KEY_F5 = 0x85,
    KEY_F6 = 0x86,
    KEY_F7 = 0x87,
    KEY_F8 = 0x88,
    KEY_F9 = 0x89,
    KEY_F10 = 0x8A,
    KEY_F11 = 0x8B,
    KEY_F12 = 0x8C,
    KEY_PRINT = 0x8D,
    KEY_SCROLL = 0x8E,
    KEY_PAUSE = 0x8F,
    KEY_INSERT = 0x95,
    KEY_HOME = 0x96,
    KEY_PGUP = 0x97,
    KEY_DELETE = 0x98,
    KEY_END = 0x99,
    KEY_PGDN = 0x9A,
    KEY_UP = 0x9B,
    KEY_DOWN = 0x9C,
    KEY_LEFT = 0x9D,
    KEY_RIGHT = 0x9E,
    KEY_PAD0 = 0xB0,
    KEY_PAD1 = 0xB1,
    KEY_PAD2 = 0xB2,
    KEY_PAD3 = 0xB3,
    KEY_PAD4 = 0xB4,
    KEY_PAD5 = 0xB5,
    KEY_PAD6 = 0xB6,
    KEY_PAD7 = 0xB7,
    KEY_PAD8 = 0xB8,
    KEY_PAD9 = 0xB9,
    KEY_PAD_DEL = 0xBA,
    KEY_PAD_ENTER = 0xBB,
    KEY_PAD_ADD = 0xBC,
    KEY_PAD_SUB = 0xBD,
    KEY_PAD_MUL = 0xBE,
    KEY_PAD_DIV = 0xBF,
    KEY_NUM_LOCK = 0xC0,
    KEY_RCTRL = 0xC1,
    KEY_LCTRL = 0xC2,
    KEY_RALT = 0xC3,
    KEY_LALT = 0xC4,
    KEY_RSHIFT = 0xC5,
    KEY_LSHIFT = 0xC6,
    KEY_CAPS = 0xC9,
};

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
