/*
 * Builds the calculator window over one CalculatorCore: a read-only display, then a grid of
 * buttons whose clicks all end in OnButton. OnButton turns a button id into a key or call on the
 * core and refreshes the display from the core's padded text. Keys typed while the display has
 * focus reach keyPressEvent through the event filter. Escape closes the dialog with
 * kClosedByEscape, Backspace goes straight to the core, and other keys are mapped to button ids
 * and posted to OnButton, so a key behaves exactly as a click.
 */
#include "terminal/app/CalculatorDialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara::app {
namespace {

// Button ids of the dialog.
enum CalculatorButton : int {
    kButtonDigitZero = 1001,  // 1001..1007: "0".."6"
    kButtonDigitSeven = 1009, // 1009..1011: "7".."9"
    kButtonSign = 1012,
    kButtonPoint = 1013,
    kButtonAdd = 1015,
    kButtonClear = 1017,
    kButtonSubtract = 1018,
    kButtonReciprocal = 1019,
    kButtonMultiply = 1021,
    kButtonSquareRoot = 1023,
    kButtonDivide = 1024,
    kButtonEquals = 1025,
};

// The ids skip 1008, so digits 0..6 map to 1001..1007 and 7..9 to 1009..1011; for example 8 gives
// 1009 + 8 - 7 = 1010.
int DigitButton(int digit) { return digit <= 6 ? kButtonDigitZero + digit : kButtonDigitSeven + digit - 7; }

}  // namespace

CDlgcalculator::CDlgcalculator(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf16(u"计算器"));
    auto* layout = new QVBoxLayout(this);
    display_ = new QLineEdit(this);
    display_->setReadOnly(true);
    display_->setAlignment(Qt::AlignRight);
    display_->setObjectName("display");
    // The read-only line edit keeps keyboard focus, so the filter sends its key presses to
    // keyPressEvent and they are not consumed by the edit itself.
    display_->installEventFilter(this);
    layout->addWidget(display_);
    auto* grid = new QGridLayout;
    // The grid is the layout's second item, after the display; AddButton finds it through
    // itemAt(1), so this order must stay.
    layout->addLayout(grid);
    // Rows as on a desk calculator.
    AddButton(DigitButton(7), "7", 0, 0);
    AddButton(DigitButton(8), "8", 0, 1);
    AddButton(DigitButton(9), "9", 0, 2);
    AddButton(kButtonDivide, "/", 0, 3);
    AddButton(kButtonClear, "C", 0, 4);
    AddButton(DigitButton(4), "4", 1, 0);
    AddButton(DigitButton(5), "5", 1, 1);
    AddButton(DigitButton(6), "6", 1, 2);
    AddButton(kButtonMultiply, "*", 1, 3);
    AddButton(kButtonSquareRoot, "Sqrt", 1, 4);
    AddButton(DigitButton(1), "1", 2, 0);
    AddButton(DigitButton(2), "2", 2, 1);
    AddButton(DigitButton(3), "3", 2, 2);
    AddButton(kButtonSubtract, "-", 2, 3);
    AddButton(kButtonReciprocal, "1/x", 2, 4);
    AddButton(DigitButton(0), "0", 3, 0);
    AddButton(kButtonSign, "+ / -", 3, 1);
    AddButton(kButtonPoint, ".", 3, 2);
    AddButton(kButtonAdd, "+", 3, 3);
    AddButton(kButtonEquals, "=", 3, 4);

    // Opening shows a single blank and starts from nothing.
    core_.Reset();
    // TakeDisplayText is not called yet, so the blank stays until the first button, key or
    // focus-in refreshes the display.
    display_->setText(" ");
}

void CDlgcalculator::AddButton(int id, const QString& label, int row, int column) {
    auto* button = new QPushButton(label, this);
    // With no auto-default and no focus, a button never becomes the target of Enter and the
    // display keeps the focus the event filter depends on.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    // The object name is the decimal id, such as "1024" for "/", so a button can be found by name
    // as well as through Button().
    button->setObjectName(QString::number(id));
    connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
    qobject_cast<QGridLayout*>(layout()->itemAt(1)->layout())->addWidget(button, row, column);
    buttons_[id] = button;
}

QPushButton* CDlgcalculator::Button(int id) const {
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

QString CDlgcalculator::DisplayText() const { return display_->text(); }

void CDlgcalculator::OnButton(int id) {
    // Each digit's button id is compared in turn; a non-digit id matches none of them and falls
    // through to the switch.
    for (int digit = 0; digit <= 9; ++digit) {
        if (id == DigitButton(digit)) core_.Key('0' + digit);
    }
    switch (id) {
        case kButtonPoint: core_.Key('.'); break;
        case kButtonAdd: core_.Key('+'); break;
        case kButtonSubtract: core_.Key('-'); break;
        case kButtonMultiply: core_.Key('*'); break;
        case kButtonDivide: core_.Key('/'); break;
        case kButtonEquals: core_.Key('='); break;
        case kButtonClear: core_.ClearAll(); break;
        case kButtonReciprocal: core_.Reciprocal(); break;
        case kButtonSquareRoot: core_.SquareRoot(); break;
        default: break;  // "+ / -" has no action
    }
    Refresh();
}

void CDlgcalculator::Refresh() {
    // The core's text is taken and consumed here, so an "Err" shows once and the next refresh
    // shows the value again.
    display_->setText(QString::fromLatin1(core_.TakeDisplayText().c_str()));
    // The cursor is moved to the end so the last characters stay in view when the text is wider
    // than the field.
    display_->setCursorPosition(display_->text().size());
}

// Returns 0 for any key without a button, including the keypad '='; Escape and Backspace are
// handled by the caller before this is asked.
int CDlgcalculator::ButtonForKey(int qtKey, bool keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return DigitButton(qtKey - Qt::Key_0);
    switch (qtKey) {
        case Qt::Key_Asterisk: return kButtonMultiply;
        case Qt::Key_Plus: return kButtonAdd;
        case Qt::Key_Equal: return keypad ? 0 : kButtonAdd;  // the '=' key is '+' unshifted
        case Qt::Key_Minus: return kButtonSubtract;
        case Qt::Key_Period: return kButtonPoint;
        case Qt::Key_Slash: return kButtonDivide;
        case Qt::Key_Return:
        case Qt::Key_Enter: return kButtonEquals;
        default: return 0;
    }
}

void CDlgcalculator::keyPressEvent(QKeyEvent* event) {
    // Every key press is taken here; none reaches the default buttons.
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        done(kClosedByEscape);
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        core_.Key(kCalcKeyBackspace);
        Refresh();
        return;
    }
    // The keypad flag only changes how Qt::Key_Equal is read; a result of 0 means the key does
    // nothing.
    if (const int id = ButtonForKey(event->key(), event->modifiers() & Qt::KeypadModifier)) {
        // Through the button, so a key works exactly as a click.
        QMetaObject::invokeMethod(this, [this, id] { OnButton(id); }, Qt::QueuedConnection);
    }
}

bool CDlgcalculator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == display_) {
        if (event->type() == QEvent::KeyPress) {
            // Returning true keeps the line edit from also handling the key, even for keys
            // keyPressEvent ignores.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
        // Gaining focus refreshes the display, replacing the opening blank with the core's current
        // text.
        if (event->type() == QEvent::FocusIn) Refresh();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kelvara::app
