#include "platform/qt/QtKeyInput.h"

#include <QKeyEvent>

#include "platform/qt/QtText.h"

namespace kelvara::keyboard {
namespace {

struct QtKeyRow {
    int qtKey;
    int virtualKey;
    unsigned scanCode;
    bool extended;
};

// Keys away from the keypad.
constexpr QtKeyRow kMainKeys[] = {
    {Qt::Key_Return, VK_RETURN, 0x1C, false},   {Qt::Key_Enter, VK_RETURN, 0x1C, true},
    {Qt::Key_Space, VK_SPACE, 0x39, false},     {Qt::Key_CapsLock, VK_CAPITAL, 0x3A, false},
    {Qt::Key_Tab, VK_TAB, 0x0F, false},         {Qt::Key_Backtab, VK_TAB, 0x0F, false},
    {Qt::Key_F1, 0x70, 0x3B, false},            {Qt::Key_F2, 0x71, 0x3C, false},
    {Qt::Key_F3, 0x72, 0x3D, false},            {Qt::Key_F4, 0x73, 0x3E, false},
    {Qt::Key_F5, 0x74, 0x3F, false},            {Qt::Key_F6, 0x75, 0x40, false},
    {Qt::Key_F7, 0x76, 0x41, false},            {Qt::Key_F8, 0x77, 0x42, false},
    {Qt::Key_F9, 0x78, 0x43, false},            {Qt::Key_F10, 0x79, 0x44, false},
    {Qt::Key_F11, 0x7A, 0x57, false},           {Qt::Key_F12, 0x7B, 0x58, false},
    {Qt::Key_Print, VK_SNAPSHOT, 0x37, true},   {Qt::Key_ScrollLock, VK_SCROLL, 0x46, false},
    {Qt::Key_Pause, VK_PAUSE, 0x45, false},     {Qt::Key_Cancel, VK_CANCEL, 0x46, true},
    {Qt::Key_Escape, VK_ESCAPE, 0x01, false},   {Qt::Key_NumLock, VK_NUMLOCK, 0x45, true},
    {Qt::Key_Left, VK_LEFT, 0x4B, true},        {Qt::Key_Up, VK_UP, 0x48, true},
    {Qt::Key_Right, VK_RIGHT, 0x4D, true},      {Qt::Key_Down, VK_DOWN, 0x50, true},
    {Qt::Key_Insert, VK_INSERT, 0x52, true},    {Qt::Key_Home, VK_HOME, 0x47, true},
    {Qt::Key_PageUp, VK_PRIOR, 0x49, true},     {Qt::Key_Delete, VK_DELETE, 0x53, true},
    {Qt::Key_End, VK_END, 0x4F, true},          {Qt::Key_PageDown, VK_NEXT, 0x51, true},
    {Qt::Key_Backspace, VK_BACK, 0x0E, false},
    {Qt::Key_Shift, VK_SHIFT, 0x2A, false},     {Qt::Key_Control, VK_CONTROL, 0x1D, false},
    {Qt::Key_Alt, VK_MENU, 0x38, false},        {Qt::Key_AltGr, VK_MENU, 0x38, true},
    {Qt::Key_Semicolon, VK_OEM_1, 0x27, false}, {Qt::Key_Equal, VK_OEM_PLUS, 0x0D, false},
    {Qt::Key_Comma, VK_OEM_COMMA, 0x33, false}, {Qt::Key_Minus, VK_OEM_MINUS, 0x0C, false},
    {Qt::Key_Period, VK_OEM_PERIOD, 0x34, false}, {Qt::Key_Slash, VK_OEM_2, 0x35, false},
    {Qt::Key_QuoteLeft, VK_OEM_3, 0x29, false}, {Qt::Key_BracketLeft, VK_OEM_4, 0x1A, false},
    {Qt::Key_Backslash, VK_OEM_5, 0x2B, false}, {Qt::Key_BracketRight, VK_OEM_6, 0x1B, false},
    {Qt::Key_Apostrophe, VK_OEM_7, 0x28, false},
    // Shifted symbols of a US keyboard: the key that carries them.
    {Qt::Key_Exclam, '1', 0x02, false},         {Qt::Key_At, '2', 0x03, false},
    {Qt::Key_NumberSign, '3', 0x04, false},     {Qt::Key_Dollar, '4', 0x05, false},
    {Qt::Key_Percent, '5', 0x06, false},        {Qt::Key_AsciiCircum, '6', 0x07, false},
    {Qt::Key_Ampersand, '7', 0x08, false},      {Qt::Key_Asterisk, '8', 0x09, false},
    {Qt::Key_ParenLeft, '9', 0x0A, false},      {Qt::Key_ParenRight, '0', 0x0B, false},
    {Qt::Key_Underscore, VK_OEM_MINUS, 0x0C, false}, {Qt::Key_Plus, VK_OEM_PLUS, 0x0D, false},
    {Qt::Key_BraceLeft, VK_OEM_4, 0x1A, false}, {Qt::Key_BraceRight, VK_OEM_6, 0x1B, false},
    {Qt::Key_Bar, VK_OEM_5, 0x2B, false},       {Qt::Key_Colon, VK_OEM_1, 0x27, false},
    {Qt::Key_QuoteDbl, VK_OEM_7, 0x28, false},  {Qt::Key_Less, VK_OEM_COMMA, 0x33, false},
    {Qt::Key_Greater, VK_OEM_PERIOD, 0x34, false}, {Qt::Key_Question, VK_OEM_2, 0x35, false},
    {Qt::Key_AsciiTilde, VK_OEM_3, 0x29, false},
};

// Keys of the keypad (Qt marks them with the keypad modifier). With Num Lock
// off the digit keys report the navigation keys; they keep the keypad's scan
// codes and no extended bit, so the translation still knows them.
constexpr QtKeyRow kKeypadKeys[] = {
    {Qt::Key_0, 0x60, 0x52, false}, {Qt::Key_1, 0x61, 0x4F, false}, {Qt::Key_2, 0x62, 0x50, false},
    {Qt::Key_3, 0x63, 0x51, false}, {Qt::Key_4, 0x64, 0x4B, false}, {Qt::Key_5, 0x65, 0x4C, false},
    {Qt::Key_6, 0x66, 0x4D, false}, {Qt::Key_7, 0x67, 0x47, false}, {Qt::Key_8, 0x68, 0x48, false},
    {Qt::Key_9, 0x69, 0x49, false}, {Qt::Key_Period, VK_DECIMAL, 0x53, false},
    {Qt::Key_Comma, VK_DECIMAL, 0x53, false},
    {Qt::Key_Insert, VK_INSERT, 0x52, false}, {Qt::Key_End, VK_END, 0x4F, false},
    {Qt::Key_Down, VK_DOWN, 0x50, false}, {Qt::Key_PageDown, VK_NEXT, 0x51, false},
    {Qt::Key_Left, VK_LEFT, 0x4B, false}, {Qt::Key_Clear, VK_CLEAR, 0x4C, false},
    {Qt::Key_Right, VK_RIGHT, 0x4D, false}, {Qt::Key_Home, VK_HOME, 0x47, false},
    {Qt::Key_Up, VK_UP, 0x48, false}, {Qt::Key_PageUp, VK_PRIOR, 0x49, false},
    {Qt::Key_Delete, VK_DELETE, 0x53, false},
    {Qt::Key_Slash, VK_DIVIDE, 0x35, true}, {Qt::Key_Asterisk, VK_MULTIPLY, 0x37, false},
    {Qt::Key_Minus, VK_SUBTRACT, 0x4A, false}, {Qt::Key_Plus, VK_ADD, 0x4E, false},
    {Qt::Key_Enter, VK_RETURN, 0x1C, true}, {Qt::Key_Return, VK_RETURN, 0x1C, true},
};

// Scan codes of the letter keys A..Z (set 1).
constexpr unsigned kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr unsigned kDigitScanCodes[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

KeyMessage FromRow(const QtKeyRow& row) {
    return {row.virtualKey, row.scanCode | (row.extended ? kKeyFlagExtended : 0u), false};
}

// The characters a PC keyboard types for the key. Qt reports Shift+Tab as
// Backtab and types nothing for it, where the keyboard types a TAB.
QString TypedText(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backtab && event.text().isEmpty()) return QStringLiteral("\t");
    return event.text();
}

}  // namespace

KeyMessage KeyMessageFor(int qtKey, Qt::KeyboardModifiers modifiers) {
    KeyMessage message;
    bool found = false;
    if (modifiers & Qt::KeypadModifier) {
        for (const QtKeyRow& row : kKeypadKeys) {
            if (row.qtKey == qtKey) {
                message = FromRow(row);
                found = true;
                break;
            }
        }
    }
    if (!found && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        message = {qtKey, kLetterScanCodes[qtKey - Qt::Key_A], false};
        found = true;
    }
    if (!found && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        message = {qtKey, kDigitScanCodes[qtKey - Qt::Key_0], false};
        found = true;
    }
    if (!found) {
        for (const QtKeyRow& row : kMainKeys) {
            if (row.qtKey == qtKey) {
                message = FromRow(row);
                break;
            }
        }
    }
    // Ctrl+Pause is the Cancel (Break) key.
    if (message.virtualKey == VK_PAUSE && (modifiers & Qt::ControlModifier)) message = {VK_CANCEL, 0x46 | kKeyFlagExtended, false};
    const bool alt = modifiers & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    message.system = (alt && !ctrl) || message.virtualKey == VK_F10;
    // A system key passes only its scan code on: the extended bit is lost.
    if (message.system) message.keyFlags &= kKeyFlagScanMask;
    return message;
}

ModifierState QtKeyInput::Modifiers(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    ModifierState state;
    state.shift = modifiers & Qt::ShiftModifier;
    state.ctrl = modifiers & Qt::ControlModifier;
    state.alt = modifiers & Qt::AltModifier;
    // Qt reports no lock state; a letter typed tells it (upper case without
    // Shift, or lower case with Shift, means Caps Lock is on).
    const QString text = event.text();
    if (text.size() == 1 && text[0].isLetter() && text[0].unicode() < 0x80 && !state.ctrl && !state.alt) {
        capsLockOn_ = text[0].isUpper() != state.shift;
    }
    state.capsLockOn = capsLockOn_;
    return state;
}

void QtKeyInput::TypedCharacters(const QString& text, std::vector<std::uint16_t>& words) {
    for (const QChar& character : text) {
        bool ok = false;
        const std::string bytes = platform::ToGbk(QString(character), &ok);
        if (!ok) continue;  // no GBK form: nothing the host could take
        for (unsigned char byte : bytes) {
            if (const std::uint16_t word = translator_.TranslateChar(byte)) words.push_back(word);
        }
    }
}

std::vector<std::uint16_t> QtKeyInput::KeyPress(const QKeyEvent& event) {
    std::vector<std::uint16_t> words;
    const KeyMessage message = KeyMessageFor(event.key(), event.modifiers());
    // The lock state a key-down sees already includes its own toggle.
    if (message.virtualKey == VK_CAPITAL && !event.isAutoRepeat()) capsLockOn_ = !capsLockOn_;
    const ModifierState modifiers = Modifiers(event);
    if (const std::uint16_t word = translator_.TranslateKeyDown(message.virtualKey, message.keyFlags, modifiers)) {
        words.push_back(word);
    }
    // A system key brings no character message.
    if (!message.system) TypedCharacters(TypedText(event), words);
    return words;
}

std::vector<std::uint16_t> QtKeyInput::KeyRelease(const QKeyEvent& event) {
    // Qt reports auto-repeat as release and press pairs; a held key is
    // released only once.
    if (event.isAutoRepeat()) return {};
    const KeyMessage message = KeyMessageFor(event.key(), event.modifiers());
    std::vector<std::uint16_t> words;
    if (const std::uint16_t word = translator_.TranslateKeyUp(message.virtualKey)) words.push_back(word);
    return words;
}

std::vector<std::uint16_t> QtKeyInput::CommitText(const QString& text) {
    std::vector<std::uint16_t> words;
    translator_.ForgetPendingKey();
    TypedCharacters(text, words);
    return words;
}

}  // namespace kelvara::keyboard
