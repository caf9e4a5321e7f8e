// Message boxes go through one sink: text, caption and style in, the button
// pressed out. The Qt sink shows real boxes on the UI thread, the console
// sink prints, the recording sink answers tests from a script.
#pragma once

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
};

// The process-wide sink; the console sink until a program installs another.
IMessageSink& MessageSink();
void SetMessageSink(IMessageSink* sink);  // null restores the console sink
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style, void* owner = nullptr);

// Prints "caption: text" (as UTF-8) on stderr and answers the default
// button of the style (OK, Yes, Retry, Abort).
class ConsoleMessageSink : public IMessageSink {
public:
    int Show(std::string_view text, std::string_view caption, unsigned style, void* owner) override;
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
