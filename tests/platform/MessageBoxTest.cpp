#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace kelvara::platform {
namespace {

TEST(MessageBox, RecordingSinkRecordsAndAnswersFromItsScript) {
    RecordingMessageSink sink(kIdNo);
    ScopedMessageSink scope(&sink);
    sink.QueueAnswer(kIdYes);
    EXPECT_EQ(ShowMessageBox("first", "Kelvara", kMbStyleQuestionYesNo), kIdYes);
    EXPECT_EQ(ShowMessageBox("second", "Kelvara", kMbStyleQuestionYesNo), kIdNo);
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "first");
    EXPECT_EQ(boxes[0].caption, "Kelvara");
    EXPECT_EQ(boxes[0].style, 0x10024u);
    sink.Clear();
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST(MessageBox, ScopedSinkRestoresThePreviousOne) {
    RecordingMessageSink outer, inner;
    ScopedMessageSink outerScope(&outer);
    {
        ScopedMessageSink innerScope(&inner);
        ShowMessageBox("inner", "c", kMbOk);
    }
    ShowMessageBox("outer", "c", kMbOk);
    EXPECT_EQ(inner.Boxes().size(), 1u);
    ASSERT_EQ(outer.Boxes().size(), 1u);
    EXPECT_EQ(outer.Boxes()[0].text, "outer");
}

TEST(MessageBox, ConsoleSinkAnswersTheDefaultButtonAndPrintsUtf8) {
    struct Case {
        unsigned style;
        int answer;
    } const cases[] = {
        {kMbStyleInfo, kIdOk},          {kMbStyleWarning, kIdOk},       {kMbOkCancel, kIdOk},
        {kMbStyleQuestionYesNo, kIdYes}, {kMbYesNoCancel, kIdYes},      {kMbRetryCancel, kIdRetry},
        {kMbAbortRetryIgnore, kIdAbort},
    };
    ConsoleMessageSink console;
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(console.Show("\xD6\xD0", "Kelvara", c.style, nullptr), c.answer) << std::hex << c.style;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Kelvara: \xE4\xB8\xAD\n");
    }
}

TEST(MessageBox, ConsoleSinkIsTheDefault) {
    SetMessageSink(nullptr);
    EXPECT_NE(dynamic_cast<ConsoleMessageSink*>(&MessageSink()), nullptr);
}

}  // namespace
}  // namespace kelvara::platform
