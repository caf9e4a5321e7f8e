#include "platform/qt/QtBoxWidth.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QSpacerItem>

#include <algorithm>

namespace kelvara::platform {

int WidthForCaption(const QWidget& window, const QString& caption) {
    // Title bars use the application's font at least as large as the box's.
    const QFontMetrics boxMetrics(window.font());
    const QFontMetrics appMetrics(QApplication::font());
    const int text = std::max(boxMetrics.horizontalAdvance(caption), appMetrics.horizontalAdvance(caption));
    return text + kTitleBarAllowance;
}

void WidenToCaption(QDialog& dialog) {
    const int width = WidthForCaption(dialog, dialog.windowTitle());
    // A message box sizes itself from its layout and overrides a minimum
    // width set on it: the layout gets a row that holds the width instead.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      std::max(grid->columnCount(), 1));
        return;
    }
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), width));
}

}  // namespace kelvara::platform
