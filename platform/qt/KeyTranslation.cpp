/*
 * Turns key messages into 16-bit key words. KeyWordFor picks a word by scan code for the keypad
 * digits, decimal point and Enter, and otherwise looks the virtual key up in kKeyTable;
 * TranslateKeyDown then adds the modifier bits. Key-down returns only words with the 0x80, Ctrl or
 * Alt bit and stores that word in pendingKeyWord_, so that TranslateChar drops the character
 * message the same key produces; every other key-down returns 0 and its character comes through
 * TranslateChar. unmatched_ stays set from a key-down that yielded no word, and lets a lone Shift,
 * Ctrl or Alt release send its own word.
 */
#include "platform/qt/KeyTranslation.h"

#include <iterator>
#include <utility>

#include "platform/KeyWords.h"

namespace kelvara::keyboard {
namespace {

struct KeyTableRow {
    std::uint8_t virtualKey;
    std::uint16_t keyWord;
};

// Virtual key -> key word; the first row holding a key wins (the keypad
// operators stand twice with the same word).
constexpr KeyTableRow kKeyTable[] = {
    {VK_RETURN, KEY_ENTER}, {VK_SPACE, KEY_SPACE},
    {VK_CAPITAL, KEY_CAPS},
    {VK_TAB, KEY_TAB},
    {0x70, KEY_F1}, {0x71, KEY_F2}, {0x72, KEY_F3}, {0x73, KEY_F4}, {0x74, KEY_F5}, {0x75, KEY_F6},
    {0x76, KEY_F7}, {0x77, KEY_F8}, {0x78, KEY_F9}, {0x79, KEY_F10}, {0x7A, KEY_F11}, {0x7B, KEY_F12},
    {VK_PRINT, KEY_PRINT},
    {VK_SCROLL, KEY_SCROLL},
    {VK_PAUSE, KEY_PAUSE},
    {VK_ESCAPE, KEY_ESC},
    {VK_NUMLOCK, KEY_NUM_LOCK},
    {VK_DIVIDE, KEY_PAD_DIV}, {VK_MULTIPLY, KEY_PAD_MUL}, {VK_SUBTRACT, KEY_PAD_SUB}, {VK_ADD, KEY_PAD_ADD},
    {VK_DECIMAL, KEY_PAD_DEL}, {VK_SEPARATOR, KEY_PAD_ENTER},
    {0x60, KEY_PAD0}, {0x61, KEY_PAD1}, {0x62, KEY_PAD2}, {0x63, KEY_PAD3}, {0x64, KEY_PAD4},
    {0x65, KEY_PAD5}, {0x66, KEY_PAD6}, {0x67, KEY_PAD7}, {0x68, KEY_PAD8}, {0x69, KEY_PAD9},
    {VK_LEFT, KEY_LEFT}, {VK_UP, KEY_UP}, {VK_RIGHT, KEY_RIGHT}, {VK_DOWN, KEY_DOWN},
    {VK_INSERT, KEY_INSERT}, {VK_HOME, KEY_HOME}, {VK_PRIOR, KEY_PGUP}, {VK_DELETE, KEY_DELETE},
    {VK_END, KEY_END}, {VK_NEXT, KEY_PGDN},
    {VK_BACK, KEY_BACKSPACE},
    {VK_SNAPSHOT, KEY_PRINT},
    {VK_CANCEL, KEY_PAUSE},
    {'0', '0'}, {'1', '1'}, {'2', '2'}, {'3', '3'}, {'4', '4'}, {'5', '5'}, {'6', '6'}, {'7', '7'},
    {'8', '8'}, {'9', '9'},
    {'A', 'A'}, {'B', 'B'}, {'C', 'C'}, {'D', 'D'}, {'E', 'E'}, {'F', 'F'}, {'G', 'G'}, {'H', 'H'},
    {'I', 'I'}, {'J', 'J'}, {'K', 'K'}, {'L', 'L'}, {'M', 'M'}, {'N', 'N'}, {'O', 'O'}, {'P', 'P'},
    {'Q', 'Q'}, {'R', 'R'}, {'S', 'S'}, {'T', 'T'}, {'U', 'U'}, {'V', 'V'}, {'W', 'W'}, {'X', 'X'},
    {'Y', 'Y'}, {'Z', 'Z'},
    {VK_MULTIPLY, KEY_PAD_MUL}, {VK_ADD, KEY_PAD_ADD}, {VK_SUBTRACT, KEY_PAD_SUB}, {VK_DECIMAL, KEY_PAD_DEL},
    {VK_DIVIDE, KEY_PAD_DIV},
    {VK_OEM_1, ';'}, {VK_OEM_PLUS, '='}, {VK_OEM_COMMA, ','}, {VK_OEM_MINUS, '-'}, {VK_OEM_PERIOD, '.'},
    {VK_OEM_2, '/'}, {VK_OEM_3, '`'},
    {VK_OEM_4, '['}, {VK_OEM_5, '\\'}, {VK_OEM_6, ']'}, {VK_OEM_7, '\''},
};
// Adding or removing a row breaks the build until this count changes with it.
static_assert(std::size(kKeyTable) == 102, "the key table has 102 rows");

// Scan codes of the keypad's digit keys 0-9 and its decimal point, in the
// order of their key words 0xB0..0xBA.
constexpr unsigned kKeypadScanCodes[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x53};

// Compared against the flags masked to scan code and extended bit: keypad Enter gives 0x11C, the
// main Enter gives 0x1C without the extended bit, so only the keypad key matches.
constexpr unsigned kKeypadEnterFlags = 0x11C;   // scan 0x1C, extended
// Used only for input-method keys: the keypad '/' shares scan 0x35 with the main-block '/'
// (VK_OEM_2 in the US map), and only the extended bit tells them apart.
constexpr unsigned kKeypadDivideFlags = 0x135;  // scan 0x35, extended

// Keys an input method keeps for its own editing while composing.
bool InputMethodKeepsKey(int virtualKey) {
    // Case 0 also keeps any scan code the mapper could not turn into a virtual key.
    switch (virtualKey) {
        case 0: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT:
        case VK_HOME: case VK_END: case VK_DELETE: case VK_BACK: case VK_SPACE: case VK_RETURN:
        case VK_OEM_MINUS: case VK_SUBTRACT: case VK_OEM_PLUS: case VK_ADD: case VK_OEM_PERIOD:
        case VK_OEM_COMMA: case VK_OEM_4: case VK_OEM_6:
            return true;
        default:
            return false;
    }
}

// Key words that go to the engine from the key-down; plain characters go
// through the character message instead.
constexpr std::uint16_t kSentOnKeyDown = 0x80 | KEY_CTRL | KEY_ALT;

}  // namespace

// Linear search in table order, so of the duplicated keypad operator rows only the first is ever
// reached.
std::uint16_t KeyTableWord(int virtualKey) {
    for (const KeyTableRow& row : kKeyTable) {
        if (row.virtualKey == virtualKey) return row.keyWord;
    }
    return 0;
}

// Codes not listed, such as 0x54 to 0x56, give 0; both Shift scan codes give VK_SHIFT, and 0x57
// and 0x58 give F11 and F12.
int KeyTranslator::UsLayoutVirtualKey(unsigned scanCode) {
    // Scan code set 1, main block of a US keyboard.
    static const std::pair<unsigned, int> kMap[] = {
        {0x01, VK_ESCAPE}, {0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'},
        {0x08, '7'}, {0x09, '8'}, {0x0A, '9'}, {0x0B, '0'}, {0x0C, VK_OEM_MINUS}, {0x0D, VK_OEM_PLUS},
        {0x0E, VK_BACK}, {0x0F, VK_TAB}, {0x10, 'Q'}, {0x11, 'W'}, {0x12, 'E'}, {0x13, 'R'}, {0x14, 'T'},
        {0x15, 'Y'}, {0x16, 'U'}, {0x17, 'I'}, {0x18, 'O'}, {0x19, 'P'}, {0x1A, VK_OEM_4}, {0x1B, VK_OEM_6},
        {0x1C, VK_RETURN}, {0x1D, VK_CONTROL}, {0x1E, 'A'}, {0x1F, 'S'}, {0x20, 'D'}, {0x21, 'F'},
        {0x22, 'G'}, {0x23, 'H'}, {0x24, 'J'}, {0x25, 'K'}, {0x26, 'L'}, {0x27, VK_OEM_1}, {0x28, VK_OEM_7},
        {0x29, VK_OEM_3}, {0x2A, VK_SHIFT}, {0x2B, VK_OEM_5}, {0x2C, 'Z'}, {0x2D, 'X'}, {0x2E, 'C'},
        {0x2F, 'V'}, {0x30, 'B'}, {0x31, 'N'}, {0x32, 'M'}, {0x33, VK_OEM_COMMA}, {0x34, VK_OEM_PERIOD},
        {0x35, VK_OEM_2}, {0x36, VK_SHIFT}, {0x37, VK_MULTIPLY}, {0x38, VK_MENU}, {0x39, VK_SPACE},
        {0x3A, VK_CAPITAL}, {0x3B, 0x70}, {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74},
        {0x40, 0x75}, {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78}, {0x44, 0x79}, {0x45, VK_NUMLOCK},
        {0x46, VK_SCROLL}, {0x47, VK_HOME}, {0x48, VK_UP}, {0x49, VK_PRIOR}, {0x4A, VK_SUBTRACT},
        {0x4B, VK_LEFT}, {0x4C, VK_CLEAR}, {0x4D, VK_RIGHT}, {0x4E, VK_ADD}, {0x4F, VK_END},
        {0x50, VK_DOWN}, {0x51, VK_NEXT}, {0x52, VK_INSERT}, {0x53, VK_DELETE}, {0x57, 0x7A}, {0x58, 0x7B},
    };
    for (const auto& [scan, virtualKey] : kMap) {
        if (scan == scanCode) return virtualKey;
    }
    return 0;
}

KeyTranslator::KeyTranslator(ExitHotkeyLoader loadExitHotkey, CloseRequester requestClose,
                             ScanCodeMapper mapScanCode)
    : loadExitHotkey_(std::move(loadExitHotkey)),
      requestClose_(std::move(requestClose)),
      mapScanCode_(std::move(mapScanCode)) {}

std::uint16_t KeyTranslator::KeyWordFor(int virtualKey, unsigned keyFlags) const {
    // Example: keypad 7 with Num Lock off reports VK_HOME with flags 0x47; 0x47 sits at index 7 of
    // kKeypadScanCodes, so the word is KEY_PAD0 + 7.
    const unsigned scanAndExtended = keyFlags & (kKeyFlagScanMask | kKeyFlagExtended);
    if (scanAndExtended == kKeypadEnterFlags) return KEY_PAD_ENTER;
    // The Home key of the arrow block carries the extended bit (0x147), so it skips this loop and
    // gets KEY_HOME from the table.
    if (!(keyFlags & kKeyFlagExtended)) {
        // The keypad's digit keys by position, whatever Num Lock says.
        for (std::size_t i = 0; i < std::size(kKeypadScanCodes); ++i) {
            if (kKeypadScanCodes[i] == scanAndExtended) return static_cast<std::uint16_t>(KEY_PAD0 + i);
        }
    }
    return KeyTableWord(virtualKey);
}

std::uint16_t KeyTranslator::TranslateKeyDown(int virtualKey, unsigned keyFlags, const ModifierState& modifiers) {
    pendingKeyWord_ = 0;
    // The mapper gets only the scan code, so the divide check runs first; a remapped key that the
    // input method keeps yields nothing at all.
    if (virtualKey == VK_PROCESSKEY) {
        virtualKey = (keyFlags & (kKeyFlagScanMask | kKeyFlagExtended)) == kKeypadDivideFlags
                         ? VK_DIVIDE
                         : (mapScanCode_ ? mapScanCode_(keyFlags & kKeyFlagScanMask) : 0);
        if (InputMethodKeepsKey(virtualKey)) return 0;
    }

    // Asked once per translator: a loader answering 0 means no hot key and is not asked again.
    if (!exitHotkeyLoaded_) {
        exitHotkeyLoaded_ = true;
        exitHotkey_ = loadExitHotkey_ ? loadExitHotkey_() : 0;
    }
    // Matched against the virtual key after any input-method remapping; Shift and Caps Lock do not
    // matter.
    if (exitHotkey_ != 0 && exitHotkey_ == virtualKey && modifiers.ctrl && modifiers.alt && requestClose_) {
        requestClose_();  // the key word still goes out below
    }

    // Set before the early returns, so Print Screen and keys without a word leave the next
    // modifier release able to speak.
    unmatched_ = true;
    // Print Screen speaks once, on release.
    if (virtualKey == VK_SNAPSHOT) return 0;
    std::uint16_t word = KeyWordFor(virtualKey, keyFlags);
    if (word == 0) return 0;
    if (modifiers.capsLockOn) word |= KEY_CAPS_LOCK;
    if (modifiers.shift) word |= KEY_SHIFT;
    if (modifiers.ctrl) word |= KEY_CTRL;
    if (modifiers.alt) word |= KEY_ALT;
    unmatched_ = false;

    // Words without these bits return 0 here; their key's character arrives later through
    // TranslateChar.
    if (word & kSentOnKeyDown) {
        // Remembered so that TranslateChar swallows the one character message of this same key.
        pendingKeyWord_ = word;
        return word;
    }
    return 0;
}

std::uint16_t KeyTranslator::TranslateChar(unsigned character) {
    // Only the first character after such a key-down is dropped, because the flag clears here.
    if (pendingKeyWord_ != 0) {
        pendingKeyWord_ = 0;  // the character of a key already sent
        return 0;
    }
    // Only the low byte is kept and tagged as typed, so a double-byte character reaches the engine
    // as two words from two calls.
    return static_cast<std::uint16_t>((character & 0xFF) | KEY_TYPED_CHAR);
}

std::uint16_t KeyTranslator::TranslateKeyUp(int virtualKey) {
    // A character arriving after the release belongs to no sent key and goes through.
    pendingKeyWord_ = 0;
    switch (virtualKey) {
        // Example: Shift down finds no word and leaves unmatched_ set, so Shift up gives
        // KEY_RSHIFT; after Shift+A the A key cleared it, so Shift up gives 0.
        case VK_SHIFT: return unmatched_ ? KEY_RSHIFT : 0;
        case VK_CONTROL: return unmatched_ ? KEY_RCTRL : 0;
        case VK_MENU: return unmatched_ ? KEY_RALT : 0;
        // Sent on every release, whatever happened since the key-down, which itself returned 0.
        case VK_SNAPSHOT: return KEY_PRINT;
        default: return 0;
    }
}

}  // namespace kelvara::keyboard
