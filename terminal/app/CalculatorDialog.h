// The built-in calculator window (Alt+J): buttons and keys feed one
// CalculatorCore; the value shows right-aligned in a read-only field.
#pragma once

#include <QDialog>

#include <map>

#include "terminal/app/CalculatorCore.h"

class QLineEdit;
class QPushButton;

namespace kelvara::app {

class CDlgcalculator : public QDialog {
    Q_OBJECT
public:
    // Dialog result of Escape.
    static constexpr int kClosedByEscape = 9;

    explicit CDlgcalculator(QWidget* parent = nullptr);

    QString DisplayText() const;
    QPushButton* Button(int id) const;
    CalculatorCore& Core() { return core_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddButton(int id, const QString& label, int row, int column);
    void OnButton(int id);
    void Refresh();
    // The button a key stands for, or 0.
    static int ButtonForKey(int qtKey, bool keypad);

    CalculatorCore core_;
    QLineEdit* display_ = nullptr;
    std::map<int, QPushButton*> buttons_;
};

}  // namespace kelvara::app
