// The one way a worker thread hands work to the UI thread, which owns the
// engine and all window state. A blocking call waits until the UI thread has
// run the work and returns its answer; when the window is gone the call
// returns the preset answer that means "stop" without running anything. A
// posted call returns at once.
#pragma once

#include <functional>

namespace kelvara::platform {

class IUiBridge {
public:
    virtual ~IUiBridge() = default;
    virtual int CallBlocking(std::function<int()> work, int answerWhenGone) = 0;
    virtual void Post(std::function<void()> work) = 0;
};

// The process-wide bridge (set by the program at start; tests set their own).
IUiBridge* UiBridge();
void SetUiBridge(IUiBridge* bridge);

}  // namespace kelvara::platform
