/*
 * Checks the GBK conversions that Qt text goes through: both directions byte for byte, bytes that
 * are not valid GBK, and characters GBK cannot represent.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/qt/QtText.h"

namespace kelvara::platform {
namespace {

#if KELVARA_EXEC_CHARSET_GBK
TEST(QtText, GbkLiteralsReachQtAsTheirCharacters) {
    EXPECT_EQ(FromGbk("您是否确定要退出?"), QString::fromUtf16(u"您是否确定要退出?"));
    EXPECT_EQ(ToGbk(QString::fromUtf16(u"窗口 ( %s ) 仍在运行中")), std::string("窗口 ( %s ) 仍在运行中"));
}
#endif

TEST(QtText, ConvertsBothWaysByteExact) {
    const std::string zhong("\xD6\xD0", 2);  // 中 in GBK
    EXPECT_EQ(FromGbk(zhong), QString(QChar(0x4E2D)));
    bool ok = false;
    EXPECT_EQ(ToGbk(QString(QChar(0x4E2D)), &ok), zhong);
    EXPECT_TRUE(ok);
    // The length comes from the view, not from a terminating zero, so the embedded zero is kept as
    // a character.
    EXPECT_EQ(FromGbk(std::string_view("a\0b", 3)).size(), 3);
}

TEST(QtText, BytesThatAreNotGbkBecomeReplacementCharacters) {
    // A lead byte cut off at the end of the text.
    const QString text = FromGbk("A\x81");
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[0], QChar('A'));
    EXPECT_EQ(text[1], QChar(0xFFFD));
}

TEST(QtText, CharacterWithoutGbkFormFailsTheNarrowDirection) {
    bool ok = true;
    // The narrowing fails as a whole: even the plain 'a' is not returned, only an empty string
    // with ok set to false.
    EXPECT_EQ(ToGbk(QString::fromUtf16(u"a\U0001F600"), &ok), "");
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace kelvara::platform
