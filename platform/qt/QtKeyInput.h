// Qt key events to the key messages of the keyboard translation: the
// virtual key and key flags (scan code, extended bit) a PC keyboard gives,
// whether it is a system key (Alt held without Ctrl, or F10), and the typed
// characters as GBK bytes. Layout-independent: a shifted symbol is mapped
// back to the key that carries it on a US keyboard.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/KeyTranslation.h"

class QKeyEvent;

namespace kelvara::keyboard {

struct KeyMessage {
    int virtualKey = 0;
    unsigned keyFlags = 0;  // scan code | extended bit
    bool system = false;    // arrives as a system key (only the scan code is passed on)
};

// The key message of a Qt key (0 virtual key when the key is not known).
KeyMessage KeyMessageFor(int qtKey, Qt::KeyboardModifiers modifiers);

// Feeds Qt key events and committed input-method text through one
// translator and collects the key words it gives (in order).
class QtKeyInput {
public:
    explicit QtKeyInput(KeyTranslator& translator) : translator_(translator) {}

    std::vector<std::uint16_t> KeyPress(const QKeyEvent& event);
    std::vector<std::uint16_t> KeyRelease(const QKeyEvent& event);
    std::vector<std::uint16_t> CommitText(const QString& text);

private:
    ModifierState Modifiers(const QKeyEvent& event);
    void TypedCharacters(const QString& text, std::vector<std::uint16_t>& words);

    KeyTranslator& translator_;
    bool capsLockOn_ = false;  // learned from the letters typed
};

}  // namespace kelvara::keyboard
