/*
 * Turns a 16-bit key word into display text for the manager's key page. KeyDisplayName returns
 * nothing for a word with the no-name bit. Otherwise it joins the modifier prefix with a name for
 * the code byte: LowKeyName names bytes below 0x80, and KeyCodeDisplayName looks up bytes from
 * 0x80 up in the table and pads the name.
 */
#include "sessionobjects/settingdata/KeyDisplayNames.h"

#include "platform/KeyWords.h"

namespace Tessaro {
namespace {

// The width that names are padded to. A name already this long or longer, such as "PENTER" or
// "NmLock", keeps its length.
constexpr std::size_t kDisplayWidth = 6;

struct DisplayNameRow {
    std::uint8_t code;
    const char* name;
};

// Key codes from 0x80 up and their names, in key-code order.
constexpr DisplayNameRow kDisplayNames[] = {
    {KEY_F1, "F1"},         {KEY_F2, "F2"},         {KEY_F3, "F3"},        {KEY_F4, "F4"},
    {KEY_F5, "F5"},         {KEY_F6, "F6"},         {KEY_F7, "F7"},        {KEY_F8, "F8"},
    {KEY_F9, "F9"},         {KEY_F10, "F10"},       {KEY_F11, "F11"},      {KEY_F12, "F12"},
    {KEY_PRINT, "Print"},   {KEY_SCROLL, "Scroll"}, {KEY_PAUSE, "Break"},  {KEY_INSERT, "Insert"},
    {KEY_HOME, "Home"},     {KEY_PGUP, "PgUp"},     {KEY_DELETE, "Delete"}, {KEY_END, "End"},
    {KEY_PGDN, "PgDn"},     {KEY_UP, "↑"},          {KEY_DOWN, "↓"},       {KEY_LEFT, "←"},
    {KEY_RIGHT, "→"},       {KEY_PAD0, "PAD0"},     {KEY_PAD1, "PAD1"},    {KEY_PAD2, "PAD2"},
    {KEY_PAD3, "PAD3"},     {KEY_PAD4, "PAD4"},     {KEY_PAD5, "PAD5"},    {KEY_PAD6, "PAD6"},
    {KEY_PAD7, "PAD7"},     {KEY_PAD8, "PAD8"},     {KEY_PAD9, "PAD9"},    {KEY_PAD_DEL, "PAD."},
    {KEY_PAD_ENTER, "PENTER"}, {KEY_PAD_ADD, "PAD+"}, {KEY_PAD_SUB, "PAD-"}, {KEY_PAD_MUL, "PAD*"},
    {KEY_PAD_DIV, "PAD/"},  {KEY_NUM_LOCK, "NmLock"}, {KEY_RCTRL, "Ctrl"}, {KEY_LCTRL, "Ctrl"},
    {KEY_RALT, "Alt"},      {KEY_LALT, "Alt"},      {KEY_RSHIFT, "Shift"}, {KEY_LSHIFT, "Shift"},
    {KEY_CAPS, "CAPS"},
};

// Each set bit adds its word in a fixed order, so Ctrl together with Shift gives "Ctrl_Shift_".
std::string ModifierPrefix(std::uint16_t keyWord) {
    std::string prefix;
    if (keyWord & KEY_CTRL) prefix += "Ctrl_";
    if (keyWord & KEY_ALT) prefix += "Alt_";
    if (keyWord & KEY_SHIFT) prefix += "Shift_";
    return prefix;
}

std::string LowKeyName(std::uint8_t code) {
    switch (code) {
        case KEY_BACKSPACE: return "BkSpace";
        case KEY_ENTER: return "Enter";
        case KEY_ESC: return "Esc";
        case 0x7F: return "Del";
        // Any other byte below 0x80, control bytes included, is shown as that single character.
        default: return std::string(1, static_cast<char>(code));
    }
}

}  // namespace

// A linear search where the first row with the code wins. Right and left Ctrl, Alt and Shift are
// separate codes that share one name.
std::string KeyCodeDisplayName(std::uint8_t code) {
    for (const DisplayNameRow& row : kDisplayNames) {
        if (row.code != code) continue;
        std::string name = row.name;
        // Length is counted in bytes, so "PgUp" (4 bytes) gets two blanks and "F10" gets three.
        if (name.size() < kDisplayWidth) name.append(kDisplayWidth - name.size(), ' ');
        return name;
    }
    // A code that is not in the table gives an empty name, so KeyDisplayName then shows the prefix
    // alone.
    return {};
}

std::string KeyDisplayName(std::uint16_t keyWord) {
    if (keyWord & KEY_NO_NAME) return {};
    // Only the bits under KEY_CODE_MASK choose the key; ModifierPrefix reads the modifier bits
    // from the same word.
    const auto code = static_cast<std::uint8_t>(keyWord & KEY_CODE_MASK);
    return ModifierPrefix(keyWord) + (code < 0x80 ? LowKeyName(code) : KeyCodeDisplayName(code));
}

}  // namespace Tessaro
