#include "sessionobjects/settingdata/HotkeyNames.h"

#include <map>
#include <stdexcept>

#include "platform/Gbk.h"

// The table holds 0x27 (the apostrophe key) as "Colon", and 0xC5, 0xC1 and
// 0xC3 twice: the map keeps the first, so "Shift", "Ctrl" and "Alt" alone
// never name a key.
const HotkeyNameEntry kHotkeyNameTable[kHotkeyNameRowCount] = {
    {0x00, "NULL"}, {0x41, "A"}, {0x42, "B"}, {0x43, "C"}, {0x44, "D"}, {0x45, "E"},
    {0x46, "F"}, {0x47, "G"}, {0x48, "H"}, {0x49, "I"}, {0x4A, "J"}, {0x4B, "K"},
    {0x4C, "L"}, {0x4D, "M"}, {0x4E, "N"}, {0x4F, "O"}, {0x50, "P"}, {0x51, "Q"},
    {0x52, "R"}, {0x53, "S"}, {0x54, "T"}, {0x55, "U"}, {0x56, "V"}, {0x57, "W"},
    {0x58, "X"}, {0x59, "Y"}, {0x5A, "Z"},
    {0x31, "1"}, {0x32, "2"}, {0x33, "3"}, {0x34, "4"}, {0x35, "5"}, {0x36, "6"},
    {0x37, "7"}, {0x38, "8"}, {0x39, "9"}, {0x30, "0"}, {0x60, "`"}, {0x2D, "Minus"},
    {0x3D, "Equal"}, {0x5B, "["}, {0x5D, "]"}, {0x5C, "BkSlash"}, {0x3B, "Semicolon"},
    {0x27, "Colon"}, {0x2C, "Comma"}, {0x2E, "Period"}, {0x2F, "Slash"}, {0x20, "Space"},
    {0x1B, "Esc"}, {0x09, "Tab"}, {0xC9, "CAPS"}, {0xC6, "LShift"}, {0xC2, "LCtrl"},
    {0xC4, "LAlt"}, {0xC5, "RShift"}, {0xC1, "RCtrl"}, {0xC3, "RAlt"}, {0xC5, "Shift"},
    {0xC1, "Ctrl"}, {0xC3, "Alt"}, {0x100, "Shift_"}, {0x200, "Ctrl_"}, {0x400, "Alt_"},
    {0x0D, "Enter"}, {0x96, "Home"}, {0x99, "End"}, {0x97, "PgUp"}, {0x9A, "PgDn"},
    {0x9B, "Up"}, {0x9C, "Down"}, {0x9E, "Right"}, {0x9D, "Left"}, {0x08, "BkSpace"},
    {0x95, "Insert"}, {0x98, "Delete"}, {0xC0, "NmLock"}, {0xBF, "PADDiv"},
    {0xBE, "PADMul"}, {0xBD, "PADSub"}, {0xB1, "PAD1"},
    {0xB2, "PAD2"}, {0xB3, "PAD3"}, {0xB4, "PAD4"}, {0xB5, "PAD5"}, {0xB6, "PAD6"},
    {0xB7, "PAD7"}, {0xB8, "PAD8"}, {0xB9, "PAD9"}, {0xB0, "PAD0"}, {0xBA, "PADDel"},
    {0xBC, "PADAdd"}, {0xBB, "PEnter"}, {0x81, "F1"}, {0x82, "F2"}, {0x83, "F3"},
    {0x84, "F4"}, {0x85, "F5"}, {0x86, "F6"}, {0x87, "F7"}, {0x88, "F8"}, {0x89, "F9"},
    {0x8A, "F10"}, {0x8B, "F11"}, {0x8C, "F12"}, {0x8D, "Print"}, {0x8E, "Scroll"},
    {0x8F, "Pause"},
};

namespace {

// Filled once on the UI thread and only read afterwards.
std::map<std::uint16_t, std::string>& HotkeyMap() {
    static std::map<std::uint16_t, std::string> map;
    return map;
}

constexpr std::uint16_t kHighestCodePart = 0x8000;

}  // namespace

void BuildHotkeyMap() {
    auto& map = HotkeyMap();
    if (!map.empty()) return;
    for (const HotkeyNameEntry& row : kHotkeyNameTable) map.emplace(row.code, row.name);
}

std::size_t HotkeyMapSize() { return HotkeyMap().size(); }

std::uint16_t HotkeyNameToCode(std::string_view name) {
    if (name.empty()) throw std::invalid_argument("键名为空");
    const auto& map = HotkeyMap();
    if (map.empty()) throw std::runtime_error("The hotkey name-code map has not been initialized");

    auto codeOfPart = [&map](std::string_view part) -> std::uint16_t {
        for (const auto& [code, entryName] : map) {
            if (kelvara::platform::GbkEqualsIgnoreCase(entryName, part)) return code;
        }
        return 0;
    };
    // "Ctrl_Alt_F1": each part up to and with a '_' is a name of its own
    // ("Ctrl_", "Alt_"), the rest ("F1") the last one; the word is their
    // union. Taken in a loop, as a file may repeat a prefix without end.
    std::uint16_t word = 0;
    for (;;) {
        const std::size_t underscore = name.find('_');
        const bool last = underscore == std::string_view::npos || underscore + 1 >= name.size();
        const std::uint16_t part = codeOfPart(last ? name : name.substr(0, underscore + 1));
        if (part > kHighestCodePart) throw std::runtime_error("键码值溢出");
        word = static_cast<std::uint16_t>(word | part);
        if (last) return word;
        name.remove_prefix(underscore + 1);
    }
}

std::string HotkeyCodeToName(std::uint16_t keyWord) {
    if (keyWord & KEY_NO_NAME) return std::string();
    std::string prefix;
    if (keyWord & KEY_CTRL) prefix += "Ctrl_";
    if (keyWord & KEY_ALT) prefix += "Alt_";
    if (keyWord & KEY_SHIFT) prefix += "Shift_";
    const auto& map = HotkeyMap();
    auto found = map.find(static_cast<std::uint16_t>(keyWord & KEY_CODE_MASK));
    if (found == map.end()) return std::string();
    return prefix + found->second;
}
