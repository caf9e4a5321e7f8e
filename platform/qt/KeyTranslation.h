// Keyboard translation: a key message (virtual key and key flags, as the
// window system reports a key-down) becomes the suite's 16-bit key word,
// which the terminal view hands to the engine's key encoding and the
// manager's key-capture box shows and binds. Qt key events become virtual
// keys and key flags first (QtKeyInput.h). Only the key-word constants of
// the settings library are used (header only).
#pragma once

#include <cstdint>
#include <functional>

namespace kelvara::keyboard {

// Virtual-key codes the translation names.
enum VirtualKey : int {
    VK_CANCEL = 0x03,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,  // Alt
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_PRINT = 0x2A,
    VK_SNAPSHOT = 0x2C,  // Print Screen
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,       // ;
    VK_OEM_PLUS = 0xBB,    // =
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,       // /
    VK_OEM_3 = 0xC0,       // `
    VK_OEM_4 = 0xDB,       // [
    VK_OEM_5 = 0xDC,       // backslash
    VK_OEM_6 = 0xDD,       // ]
    VK_OEM_7 = 0xDE,       // '
    VK_PROCESSKEY = 0xE5,  // a key the input method is composing with
};

// Key flags: the scan code in bits 0-7 and the extended-key bit.
constexpr unsigned kKeyFlagScanMask = 0xFF;
constexpr unsigned kKeyFlagExtended = 0x100;

struct ModifierState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLockOn = false;
};

class KeyTranslator {
public:
    // Reads the session's exit hot key (a virtual key, 0 = none); asked
    // once, at the first key-down.
    using ExitHotkeyLoader = std::function<int()>;
    // Asks the main window to close (it asks its exit question).
    using CloseRequester = std::function<void()>;
    // The virtual key the keyboard layout gives a scan code (0 when none).
    using ScanCodeMapper = std::function<int(unsigned scanCode)>;

    KeyTranslator(ExitHotkeyLoader loadExitHotkey, CloseRequester requestClose,
                  ScanCodeMapper mapScanCode = UsLayoutVirtualKey);

    // A key press, plain or system (Alt held); for a system key the caller passes only the
    // scan code (no extended bit), as the window system does.
    std::uint16_t TranslateKeyDown(int virtualKey, unsigned keyFlags, const ModifierState& modifiers);
    // A typed character (one byte of a double-byte character at a time).
    std::uint16_t TranslateChar(unsigned character);
    std::uint16_t TranslateKeyUp(int virtualKey);
    // Text committed by an input method belongs to no key press.
    void ForgetPendingKey() { pendingKeyWord_ = 0; }

    // Scan code set 1 of a US keyboard to virtual keys.
    static int UsLayoutVirtualKey(unsigned scanCode);

private:
    std::uint16_t KeyWordFor(int virtualKey, unsigned keyFlags) const;

    ExitHotkeyLoader loadExitHotkey_;
    CloseRequester requestClose_;
    ScanCodeMapper mapScanCode_;
    bool exitHotkeyLoaded_ = false;
    int exitHotkey_ = 0;
    std::uint16_t pendingKeyWord_ = 0;
    bool unmatched_ = false;
};

// The key word of a virtual key in the key table, 0 when it has none.
std::uint16_t KeyTableWord(int virtualKey);

}  // namespace kelvara::keyboard
