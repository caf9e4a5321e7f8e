#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QTranslator>

#include "platform/qt/QtTranslations.h"

namespace kelvara::platform {
namespace {

// The buttons of the boxes the programs show read Chinese once Qt's own
// translations are in; taken out again, they read English as before.
TEST(QtTranslations, StandardButtonsReadChinese) {
    QTranslator* translator = InstallQtChineseTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's Chinese translations (qt6-translations-l10n) are not installed";
    const struct {
        QMessageBox::StandardButton button;
        const char16_t* text;
    } cases[] = {
        {QMessageBox::Ok, u"确定"},
        {QMessageBox::Cancel, u"取消"},
        {QMessageBox::Yes, u"是"},
        {QMessageBox::No, u"否"},
    };
    QMessageBox box(QMessageBox::Question, "Kelvara", "?",
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    for (const auto& c : cases) {
        // Mnemonic markers ("是(&Y)") are not part of what the user reads.
        EXPECT_EQ(box.button(c.button)->text().remove('&').section('(', 0, 0), QString::fromUtf16(c.text));
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QMessageBox english(QMessageBox::Question, "Kelvara", "?", QMessageBox::Yes);
    EXPECT_EQ(english.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Yes"));
}

}  // namespace
}  // namespace kelvara::platform
