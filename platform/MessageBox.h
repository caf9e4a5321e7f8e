// Message boxes go through one sink: text, caption and style in, the button
// pressed out. The Qt sink shows real boxes on the UI thread, the console
// sink prints, the recording sink answers tests from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::platform {

// Style bits, as the suite stores and passes them.
enum MessageStyle : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbButtonMask = 0xF,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbIconMask = 0xF0,
    kMbSetForeground = 0x10000,
    kMbStyleInfo = 0x10040,          // information icon, brought to the front
    kMbStyleWarning = 0x10030,       // warning icon, brought to the front
    kMbStyleQuestionYesNo = 0x10024, // question icon, Yes/No, brought to the front
};

// Button answers.
enum MessageAnswer : int {
    kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // text and caption are GBK; owner is an opaque window handle or null.
    virtual int Show(std::string_view text, std::string_view caption, unsigned style, void* owner) = 0;
    // True for a sink that answers its questions itself, with nobody there
    // to press a button: its No is not somebody's choice.
    virtual bool AnswersItself() const { return false; }
    // The loop that asked this question got what it asked for (the retry it
    // answered went through): the question is not coming back in a row. A
    // sink that shows boxes to a person has nothing to do.
    virtual void QuestionSettled(std::string_view /*text*/, std::string_view /*caption*/, unsigned /*style*/) {}
};

// The process-wide sink; the console sink until a program installs another.
IMessageSink& MessageSink();
void SetMessageSink(IMessageSink* sink);  // null restores the console sink
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style, void* owner = nullptr);

// The answer a box gives when it is closed without a button: the one that
// stops (No, Cancel, Abort; OK for a box that only informs).
int StopAnswer(unsigned style);

// The console sink answers a question that comes straight back with its
// default button at most this many times in a row.
inline constexpr int kConsoleDefaultAnswersInARow = 3;
// A question asked again within this time of its last answer counts as
// asked again in a row (a retry loop asks again within about a second).
inline constexpr std::uint64_t kConsoleRepeatWindowMs = 10000;

// Prints "caption: text" (as UTF-8) on stderr and answers the default
// button of the style (OK, Yes, Retry, Abort). Nobody is there to mend what
// a question asks about, so a question with a choice that comes back again
// and again is a loop asking nobody: after kConsoleDefaultAnswersInARow
// default answers in a row, the same question gets the stop answer, which
// ends the loop, and the row starts again. Only such a loop is counted: a
// question settled (its retry went through) starts the row again, so loops
// that each got through never add up. Boxes without a choice neither count
// nor break the row; another question, or a pause longer than
// kConsoleRepeatWindowMs, starts it again. Thread-safe.
class ConsoleMessageSink : public IMessageSink {
public:
    int Show(std::string_view text, std::string_view caption, unsigned style, void* owner) override;
    bool AnswersItself() const override { return true; }
    void QuestionSettled(std::string_view text, std::string_view caption, unsigned style) override;

private:
    // The answer to a question (a box with a choice), counted in the row.
    int AnswerQuestion(std::string_view text, std::string_view caption, unsigned style);

    std::mutex mutex_;
    std::string lastQuestion_;  // caption, text and style of the row's question
    int defaultAnswersInARow_ = 0;
    std::uint64_t lastAnswerMs_ = 0;
};

// Records every box and answers from a script; when the script is empty it
// answers `fallback` (a test never blocks on a box). Thread-safe.
class RecordingMessageSink : public IMessageSink {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned style;
    };
    explicit RecordingMessageSink(int fallback = kIdOk) : fallback_(fallback) {}
    int Show(std::string_view text, std::string_view caption, unsigned style, void* owner) override;
    void QueueAnswer(int answer);
    std::vector<Shown> Boxes() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    std::deque<int> answers_;
    int fallback_;
};

// Installs a sink for the life of a scope (tests).
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(IMessageSink* sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    IMessageSink* previous_;
};

}  // namespace kelvara::platform
