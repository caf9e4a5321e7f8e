/*
 * Tests the message-box helpers against a recording sink, then the text of system error codes,
 * then conversion of GBK, the process code page and UTF-8 into UTF-16. On a failed conversion the
 * output string must be left as it was.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "Utility/CodePage.h"
#include "Utility/MessageHelpers.h"
#include "Utility/SystemErrorText.h"
#include "platform/MessageBox.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

TEST(MessageHelpers, EachHelperShowsItsStyleAndReturnsTheAnswer) {
    // The sink's default answer is kIdNo, while each case queues kIdYes. Getting kIdYes back shows
    // that the helper returns the sink's queued answer.
    platform::RecordingMessageSink sink(platform::kIdNo);
    // While the scope lives, every box goes to the sink instead of the screen.
    platform::ScopedMessageSink scope(&sink);
    int owner = 0;
    struct Case {
        const char* what;
        int (*show)(void* owner);
        unsigned style;
    } const cases[] = {
        {"ShowMessage", [](void* w) { return ShowMessage("t", "c", 0x2131u, w); }, 0x2131u},
        {"ShowInfoMessage", [](void* w) { return ShowInfoMessage("t", "c", w); }, 0x10040u},
        {"ShowWarningMessage", [](void* w) { return ShowWarningMessage("t", "c", w); }, 0x10030u},
        {"AskYesNo", [](void* w) { return AskYesNo("t", "c", w); }, 0x10024u},
        {"ShowInfoMessageText", [](void* w) { return ShowInfoMessageText("t", "c", w); }, 0x10040u},
        {"AskYesNoText", [](void* w) { return AskYesNoText("t", "c", w); }, 0x10024u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each case so that exactly one recorded box belongs to the helper under
        // test.
        sink.Clear();
        sink.QueueAnswer(platform::kIdYes);
        EXPECT_EQ(c.show(&owner), platform::kIdYes);
        const auto boxes = sink.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "t");
        EXPECT_EQ(boxes[0].caption, "c");
        EXPECT_EQ(boxes[0].style, c.style);
    }
}

TEST(MessageHelpers, NullTextsShowAsEmptyAndTextVariantsKeepGbkBytes) {
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scope(&sink);
    // Null text and null caption are shown as empty strings rather than rejected.
    ShowInfoMessage(nullptr, nullptr);
    // The explicit length of 8 keeps the embedded NUL, so the comparison below shows that the Text
    // variant passes every byte on.
    const std::string text("\xC4\xFA\xCA\xC7\xB7\xF1\x00x", 8);  // an embedded NUL is kept
    AskYesNoText(text, "Kelvara");
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[1].text, text);
}

TEST(SystemErrorText, KnownAndUnknownCodes) {
    std::string text;
    EXPECT_TRUE(GetSystemErrorText(ENOENT, text));
    EXPECT_EQ(text, "No such file or directory");
    // An unknown code returns false but still fills the text.
    EXPECT_FALSE(GetSystemErrorText(987654, text));
    EXPECT_FALSE(text.empty());
    // GetLastErrorText reads errno, so setting it just before the call decides the expected text.
    errno = EACCES;
    EXPECT_TRUE(GetLastErrorText(text));
    EXPECT_EQ(text, "Permission denied");
}

TEST(CodePage, Conversions) {
    struct Case {
        const char* what;
        const char* text;
        unsigned codePage;
        bool ok;
        std::u16string wide;
    } const cases[] = {
        {"GBK by number", "\xD6\xD0" "a", kCodePageGbk, true, u"中a"},
        {"the process code page is GBK", "\xD6\xD0", kCodePageAnsi, true, u"中"},
        {"user-defined area", "\xAA\xA1", kCodePageGbk, true, u"\uE000"},
        {"UTF-8", "\xE4\xB8\xAD", kCodePageUtf8, true, u"中"},
        {"UTF-8 outside GBK", "\xF0\x9F\x98\x80", kCodePageUtf8, true, u"\U0001F600"},
        {"malformed UTF-8", "\xE4\xB8", kCodePageUtf8, false, u"unchanged"},
        {"unknown code page", "a", 1252, false, u"unchanged"},
        {"empty text", "", kCodePageGbk, true, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string wide = u"unchanged";
        EXPECT_EQ(MultiByteToWide(c.text, wide, c.codePage), c.ok);
        EXPECT_EQ(wide, c.wide);
    }
    std::u16string wide;
    // A null input fails for both the converter and ToWide; ToWidePath turns null into an empty
    // string instead.
    EXPECT_FALSE(MultiByteToWide(nullptr, wide, kCodePageGbk));
    EXPECT_FALSE(ToWide(nullptr, wide));
    EXPECT_TRUE(ToWide("\xCE\xC4", wide));
    EXPECT_EQ(wide, u"文");
    EXPECT_EQ(ToWidePath("/tmp/\xD6\xD0"), u"/tmp/中");
    EXPECT_EQ(ToWidePath(nullptr), u"");
}

}  // namespace
}  // namespace Tessaro
