// The input methods of this workstation through IBus: the IME file name of
// a method is the name of its IBus engine, the description the engine's
// long name, and the engines named "xkb:..." are plain keyboard layouts.
// The list is the daemon's active engines (those a panel has set up to
// switch through) or, where the daemon keeps none (a stock daemon leaves
// ActiveEngines empty), every engine it has registered: the same names
// `ibus engine NAME` accepts. Activation makes the engine the global one.
// Talks to the daemon at the address IBus publishes (IBUS_ADDRESS, or
// the address file of the session). Without a daemon the list is empty and
// activation fails at once; a daemon that does not answer is given up after
// the time-out of each step (connect, then each call). Each call opens its
// own connection on a private GLib main context, so it may be made from any
// thread, also one that runs a GLib or Qt event loop, and it keeps no state
// between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/InputMethods.h"

namespace kelvara::platform {

class IbusInputMethods : public IInputMethods {
public:
    static constexpr int kDefaultStepTimeoutMilliseconds = 3000;

    explicit IbusInputMethods(int stepTimeoutMilliseconds = kDefaultStepTimeoutMilliseconds);

    std::vector<InputMethod> List() override;
    InputMethodActivation ListAndActivate(std::string_view fileName) override;

private:
    int stepTimeoutMilliseconds_;
};

}  // namespace kelvara::platform
