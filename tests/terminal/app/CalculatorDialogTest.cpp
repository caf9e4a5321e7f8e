/*
 * Checks the calculator dialog through its keys and its numbered buttons: what the display shows
 * after each input, and the result `exec()` returns when Escape closes it. Each test builds its
 * own dialog, so no state carries from one test to the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "terminal/app/CalculatorDialog.h"

namespace kelvara::app {
namespace {

// Compares results without the padding that `DisplayText()` keeps around the number.
QString Shown(const CDlgcalculator& dialog) { return dialog.DisplayText().trimmed(); }

TEST(CalculatorDialog, OpensBlankAndKeysWorkAsTheirButtons) {
    CDlgcalculator dialog;
    // Before any input, the display holds a single space rather than an empty string.
    EXPECT_EQ(dialog.DisplayText(), QString(" "));
    dialog.show();
    QTest::keyClicks(&dialog, "12");
    QTest::keyClick(&dialog, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&dialog, Qt::Key_3, Qt::KeypadModifier);
    QTest::keyClick(&dialog, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Shown(dialog), QString("15"));
    // The untrimmed display stays 34 characters wide whatever value it holds.
    EXPECT_EQ(dialog.DisplayText().size(), 34);

    // The '=' key is the plus button; '.' and '/' of the main keyboard work.
    QTest::keyClick(&dialog, Qt::Key_Equal);
    QTest::keyClicks(&dialog, "1.5");
    QTest::keyClick(&dialog, Qt::Key_Slash);
    QTest::keyClick(&dialog, Qt::Key_2);
    // The chain runs left to right from the previous result: 15 + 1.5 = 16.5, then 16.5 / 2 =
    // 8.25.
    QTest::keyClick(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::processEvents();
    EXPECT_EQ(Shown(dialog), QString("8.25"));
}

TEST(CalculatorDialog, BackspaceAndButtons) {
    CDlgcalculator dialog;
    dialog.show();
    QTest::keyClicks(&dialog, "1.5");
    QApplication::processEvents();
    QTest::keyClick(&dialog, Qt::Key_Backspace);
    EXPECT_EQ(Shown(dialog), QString("1"));
    dialog.Button(1017)->click();  // C
    dialog.Button(1002)->click();  // 1
    dialog.Button(1007)->click();  // 6
    dialog.Button(1023)->click();  // Sqrt
    // The square root of 16 is 4; then 1/x of 4 gives 0.25.
    EXPECT_EQ(Shown(dialog), QString("4"));
    dialog.Button(1019)->click();  // 1/x
    EXPECT_EQ(Shown(dialog), QString("0.25"));
    dialog.Button(1012)->click();  // + / -: no action
    EXPECT_EQ(Shown(dialog), QString("0.25"));
    dialog.Button(1024)->click();  // /
    dialog.Button(1001)->click();  // 0
    dialog.Button(1025)->click();  // =
    // Dividing 0.25 by 0 shows "Err" in place of a number.
    EXPECT_EQ(Shown(dialog), QString("Err"));
}

TEST(CalculatorDialog, EscapeClosesWithResult9) {
    CDlgcalculator dialog;
    // A zero-delay single shot fires only once `exec()` has started its event loop, so the key
    // reaches the dialog while it runs modally.
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), CDlgcalculator::kClosedByEscape);
}

}  // namespace
}  // namespace kelvara::app
