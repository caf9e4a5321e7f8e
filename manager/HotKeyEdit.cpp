#include "manager/HotKeyEdit.h"

#include <QKeyEvent>

#include "platform/KeyWords.h"
#include "platform/qt/KeyTranslation.h"
#include "platform/qt/QtKeyInput.h"

namespace kelvara::manager {
namespace {

// Keys taken as themselves while the box has the focus (the sheet would
// otherwise close on Escape and Enter, and the box would edit on Backspace).
std::uint16_t OwnKeyWord(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape: return KEY_ESC;
        case Qt::Key_Return: return KEY_ENTER;
        case Qt::Key_Backspace: return KEY_BACKSPACE;
        default: return 0;
    }
}

bool IsPlainKey(const QKeyEvent& event) {
    return (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

}  // namespace

CHotKeyEdit::CHotKeyEdit(QWidget* parent, std::function<int()> closeHotkey, std::function<void()> requestClose)
    : QLineEdit(parent),
      translator_(std::make_unique<keyboard::KeyTranslator>(std::move(closeHotkey), std::move(requestClose))),
      input_(std::make_unique<keyboard::QtKeyInput>(*translator_)) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setReadOnly(true);  // shows the key's name; nothing is typed, pasted or dropped
}

CHotKeyEdit::~CHotKeyEdit() = default;

bool CHotKeyEdit::event(QEvent* event) {
    // Every key is the box's own: no shortcut and no dialog button takes it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void CHotKeyEdit::Deliver(const std::vector<std::uint16_t>& words) {
    for (std::uint16_t word : words) {
        if (word & KEY_TYPED_CHAR) continue;  // a character, not a key
        word &= kCapturedKeyBits;
        if (word != 0 && handler_) handler_(word);
    }
}

void CHotKeyEdit::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (IsPlainKey(*event)) {
        if (const std::uint16_t own = OwnKeyWord(*event)) {
            if (handler_) handler_(own);
            return;
        }
    }
    Deliver(input_->KeyPress(*event));
}

void CHotKeyEdit::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    Deliver(input_->KeyRelease(*event));
}

void CHotKeyEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

}  // namespace kelvara::manager
