// Small boxes sized to their caption: a box as narrow as a short text would
// let the window's title bar cut its caption ("关… ra").
#pragma once

class QDialog;
class QString;
class QWidget;

namespace kelvara::platform {

// The room the title bar needs besides the caption: the window icon and
// the minimise, maximise and close buttons.
constexpr int kTitleBarAllowance = 120;

// The narrowest width at which `caption` shows whole in the title bar of
// `window`.
int WidthForCaption(const QWidget& window, const QString& caption);
// Keeps the dialog (a message box included) at least that wide for its
// own caption.
void WidenToCaption(QDialog& dialog);

}  // namespace kelvara::platform
