// Message boxes shown as Qt boxes. A box always runs on the UI thread: a
// worker (TCP worker, printer thread) asking for one waits through the UI
// bridge until the box is answered. When the window is gone, a worker's box
// is not shown and the answer that means "stop" comes back (Cancel, No,
// Abort; OK for a box that has only OK).
#pragma once

#include <memory>

#include "platform/MessageBox.h"

class QWidget;

namespace kelvara::platform {

class QtUiBridge;

class QtMessageSink final : public IMessageSink {
public:
    // Made on the UI thread.
    QtMessageSink();
    ~QtMessageSink() override;

    // owner, when not null, is the QWidget* the box belongs to.
    int Show(std::string_view text, std::string_view caption, unsigned style, void* owner) override;

    // The answer a box of `style` gives when it cannot be shown.
    static int StopAnswer(unsigned style);

private:
    static int ShowOnUiThread(std::string_view text, std::string_view caption, unsigned style, QWidget* owner);
    std::unique_ptr<QtUiBridge> bridge_;
};

}  // namespace kelvara::platform
