/*
 * Tests for the message-box layer. ShowMessageBox hands each box to whichever sink is installed,
 * and ScopedMessageSink installs one for a scope. A recording sink keeps every box and answers
 * from a script. The console sink prints each box to stderr and answers by itself. It gives the
 * default button, but once the same question has been answered that way three times in a row it
 * gives the answer that closing the box would give.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"

namespace kelvara::platform {
namespace {

// The constructor's kIdNo is the fallback answer, and queued answers are used first. So the first
// box gets the queued Yes and the second, with the queue empty, gets No.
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
    // Clear drops the recorded boxes, so Boxes() is empty afterwards.
    sink.Clear();
    EXPECT_TRUE(sink.Boxes().empty());
}

// Leaving the inner scope must reinstall the outer sink. Each sink then holds exactly the one box
// shown while it was installed.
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

// The expected answer is the style's default button: Yes for yes/no questions, Retry for
// retry/cancel, Abort for abort/retry/ignore. The line is printed as "caption: text" with the text
// converted to UTF-8.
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
        // The style is streamed in hex so that a failure names the case.
        EXPECT_EQ(console.Show("\xD6\xD0", "Kelvara", c.style, nullptr), c.answer) << std::hex << c.style;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Kelvara: \xE4\xB8\xAD\n");
    }
}

// Nobody answers the console sink: a question that comes straight back
// (a retry loop asking again) gets its default answer a bounded number of
// times in a row, then the answer that stops the loop. A loop whose retry
// went through settles its question: the next time it is asked starts a
// new row, so loops that each got through never add up.
TEST(MessageBox, ConsoleSinkStopsAQuestionThatKeepsComingBack) {
    // One shown box: the pause on the manual clock before it, an optional QuestionSettled call,
    // and the answer expected back.
    struct Box {
        const char* text;
        unsigned style;
        int answer;
        std::uint64_t pauseBeforeMs = 100;  // a retry loop asks again about 0.1 s later
        const char* settledBefore = nullptr;  // a question (of kQuestion's style) settled first
    };
    constexpr unsigned kQuestion = kMbStyleQuestionYesNo;
    const Box retry{"retry?", kQuestion, kIdYes};
    const Box retryStopped{"retry?", kQuestion, kIdNo};
    const Box info{"failed.", kMbOk, kIdOk};
    const Box again{"again?", kMbRetryCancel, kIdRetry};
    const struct {
        const char* what;
        std::vector<Box> boxes;
    } cases[] = {
        {"three default answers in a row, then the stop answer, then a new row",
         {retry, retry, retry, retryStopped, retry}},
        {"boxes without a choice neither count nor break the row",
         {retry, info, retry, info, retry, info, retryStopped}},
        {"another question starts the row again", {retry, retry, retry, {"other?", kQuestion, kIdYes}, retry}},
        {"the same text in another style is another question",
         {retry, retry, retry, {"retry?", kMbRetryCancel, kIdRetry}, retry}},
        {"asked again within the window: still in the row",
         {retry, retry, retry, {"retry?", kQuestion, kIdNo, kConsoleRepeatWindowMs}}},
        {"a longer pause starts the row again",
         {retry, retry, retry, {"retry?", kQuestion, kIdYes, kConsoleRepeatWindowMs + 1}}},
        {"retry and cancel: cancel stops", {again, again, again, {"again?", kMbRetryCancel, kIdCancel}}},
        {"a question settled starts its row again",
         {retry, retry, {"retry?", kQuestion, kIdYes, 100, "retry?"}, retry, retry, retryStopped}},
        {"settling another question leaves the row",
         {retry, retry, retry, {"retry?", kQuestion, kIdNo, 100, "other?"}}},
    };
    // If the count ever changes, the scripted rows below stop matching, so the build fails here
    // instead.
    static_assert(kConsoleDefaultAnswersInARow == 3, "the cases count three default answers");
    // The manual clock makes every pause exact, which lets the window cases land one millisecond
    // either side of kConsoleRepeatWindowMs.
    ManualClock clock;
    SetClock(&clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh sink, so no row carries over from the case before.
        ConsoleMessageSink console;
        ::testing::internal::CaptureStderr();
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const Box& box = c.boxes[i];
            clock.monotonicMs += box.pauseBeforeMs;
            // Settling happens before the box is shown. In "a question settled starts its row
            // again" that resets the count, so two more Yes answers come before the stop answer.
            if (box.settledBefore) console.QuestionSettled(box.settledBefore, "Kelvara", kQuestion);
            EXPECT_EQ(console.Show(box.text, "Kelvara", box.style, nullptr), box.answer) << "box " << i;
        }
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // A box answered with the stop answer still prints its line, so the newline count equals
        // the box count.
        EXPECT_EQ(static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n')), c.boxes.size())
            << "every box is printed";
    }
    // Clearing the clock reinstalls the default, so later tests do not run on this test's manual
    // time.
    SetClock(nullptr);
}

// Closing a box gives OK when OK is its only button, No for yes/no, and Cancel wherever a Cancel
// button exists. For abort/retry/ignore it gives Abort.
TEST(MessageBox, StopAnswerIsWhatClosingTheBoxAnswers) {
    const struct {
        unsigned style;
        int answer;
    } cases[] = {{kMbOk, kIdOk},          {kMbOkCancel, kIdCancel},   {kMbAbortRetryIgnore, kIdAbort},
                 {kMbYesNoCancel, kIdCancel}, {kMbStyleQuestionYesNo, kIdNo}, {kMbRetryCancel, kIdCancel}};
    for (const auto& c : cases) EXPECT_EQ(StopAnswer(c.style), c.answer) << std::hex << c.style;
}

// Clearing the sink falls back to a console sink.
TEST(MessageBox, ConsoleSinkIsTheDefault) {
    SetMessageSink(nullptr);
    EXPECT_NE(dynamic_cast<ConsoleMessageSink*>(&MessageSink()), nullptr);
    // Its No is nobody's choice; a scripted sink plays a person.
    EXPECT_TRUE(MessageSink().AnswersItself());
    // A recording sink stands for a person choosing, so it reports that it does not answer itself.
    EXPECT_FALSE(RecordingMessageSink().AnswersItself());
}

}  // namespace
}  // namespace kelvara::platform
