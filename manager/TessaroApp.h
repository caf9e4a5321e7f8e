// The manager's application object: one manager at a time, the configured
// paths, the stale temporary copies of killed saves removed from the
// folders it saves into, then the main dialog until it closes.
#pragma once

namespace kelvara::manager {

class CTessaroApp {
public:
    // Runs the manager. Always false: the process ends when the main dialog
    // closes, or at once when another manager already runs (its window is
    // brought to the front).
    bool InitInstance();
};

}  // namespace kelvara::manager
