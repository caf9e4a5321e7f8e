/*
 * Every box goes through one process-wide sink held in an atomic pointer, falling back to a lazily
 * built console sink while none is installed. The console sink prints each box and answers it
 * itself; boxes with a choice are counted under its mutex, so a question repeated within the
 * window gets its default answer a fixed number of times and then the stop answer. The recording
 * sink logs every box and pops scripted answers. ScopedMessageSink swaps the pointer in and
 * restores the one it replaced, so scopes must end in reverse order.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/Gbk.h"

namespace kelvara::platform {
namespace {

// A function-local static is built on first use; it is also what a null installed sink falls back
// to.
ConsoleMessageSink& DefaultSink() {
    static ConsoleMessageSink sink;
    return sink;
}

std::atomic<IMessageSink*> installedSink{nullptr};

// The button a box answers when nobody is there to press one.
int DefaultAnswer(unsigned style) {
    switch (style & kMbButtonMask) {
        case kMbYesNo:
        case kMbYesNoCancel: return kIdYes;
        case kMbRetryCancel: return kIdRetry;
        case kMbAbortRetryIgnore: return kIdAbort;
        default: return kIdOk;
    }
}

// kMbOk is zero and only the button bits are compared, so an icon or foreground bit alone never
// makes a choice.
bool HasChoice(unsigned style) { return (style & kMbButtonMask) != kMbOk; }

// What makes two questions the same question: caption, text and style.
std::string QuestionKey(std::string_view text, std::string_view caption, unsigned style) {
    std::string question(caption);
    // The '\0' separators keep caption "a" with text "bc" apart from caption "ab" with text "c".
    question.append(1, '\0').append(text).append(1, '\0').append(std::to_string(style));
    return question;
}

}  // namespace

int StopAnswer(unsigned style) {
    switch (style & kMbButtonMask) {
        case kMbYesNo: return kIdNo;
        case kMbOkCancel:
        case kMbYesNoCancel:
        case kMbRetryCancel: return kIdCancel;
        case kMbAbortRetryIgnore: return kIdAbort;
        default: return kIdOk;
    }
}

IMessageSink& MessageSink() {
    IMessageSink* sink = installedSink.load();
    return sink ? *sink : DefaultSink();
}

void SetMessageSink(IMessageSink* sink) { installedSink.store(sink); }

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style, void* owner) {
    return MessageSink().Show(text, caption, style, owner);
}

int ConsoleMessageSink::Show(std::string_view text, std::string_view caption, unsigned style, void*) {
    const std::string line = GbkToUtf8(caption) + ": " + GbkToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return HasChoice(style) ? AnswerQuestion(text, caption, style) : DefaultAnswer(style);
}

int ConsoleMessageSink::AnswerQuestion(std::string_view text, std::string_view caption, unsigned style) {
    std::string question = QuestionKey(text, caption, style);
    const std::uint64_t now = Clock().MonotonicMilliseconds();
    std::lock_guard<std::mutex> lock(mutex_);
    // The first question never matches, since lastQuestion_ starts empty and a key always holds at
    // least the style digits.
    const bool again = question == lastQuestion_ && now - lastAnswerMs_ <= kConsoleRepeatWindowMs;
    if (!again) {
        lastQuestion_ = std::move(question);
        defaultAnswersInARow_ = 0;
    }
    lastAnswerMs_ = now;
    // With a limit of 3, a question asked five times in a row is answered default, default,
    // default, stop, then default again, because the stop answer resets the count.
    if (defaultAnswersInARow_ < kConsoleDefaultAnswersInARow) {
        ++defaultAnswersInARow_;
        return DefaultAnswer(style);
    }
    defaultAnswersInARow_ = 0;
    return StopAnswer(style);
}

void ConsoleMessageSink::QuestionSettled(std::string_view text, std::string_view caption, unsigned style) {
    const std::string question = QuestionKey(text, caption, style);
    std::lock_guard<std::mutex> lock(mutex_);
    // lastQuestion_ is kept, so a quick repeat still counts as the same row but starts again from
    // zero.
    if (question == lastQuestion_) defaultAnswersInARow_ = 0;
}

int RecordingMessageSink::Show(std::string_view text, std::string_view caption, unsigned style, void*) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back({std::string(text), std::string(caption), style});
    // An empty script gives the fallback on every box and consumes nothing.
    if (answers_.empty()) return fallback_;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingMessageSink::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

std::vector<RecordingMessageSink::Shown> RecordingMessageSink::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

void RecordingMessageSink::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.clear();
    answers_.clear();
}

// exchange yields the sink installed before, possibly null, which the destructor stores back.
ScopedMessageSink::ScopedMessageSink(IMessageSink* sink) : previous_(installedSink.exchange(sink)) {}

ScopedMessageSink::~ScopedMessageSink() { installedSink.store(previous_); }

}  // namespace kelvara::platform
