// The stand-in of the platform's input-method interface for tests: a list
// set by the test, activations recorded, and the answer of the system's
// switch chosen by the test. Install it with ScopedInputMethods.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/InputMethods.h"

namespace kelvara::testing {

class FakeInputMethods : public platform::IInputMethods {
public:
    std::vector<platform::InputMethod> List() override {
        ++listCalls;
        return methods;
    }
    // Matches as the system backend does; a match is recorded and then
    // switches as switchSucceeds says.
    platform::InputMethodActivation ListAndActivate(std::string_view fileName) override {
        ++activationCalls;
        platform::InputMethodActivation activation;
        activation.listed = methods;
        const platform::InputMethod* match = platform::FindInputMethod(activation.listed, fileName);
        if (match == nullptr) return activation;
        activation.match = static_cast<int>(match - activation.listed.data());
        activated.push_back(match->fileName);
        activation.switched = switchSucceeds;
        return activation;
    }

    std::vector<platform::InputMethod> methods;
    bool switchSucceeds = true;
    std::vector<std::string> activated;  // file names as listed
    int listCalls = 0;
    int activationCalls = 0;
};

class ScopedInputMethods {
public:
    explicit ScopedInputMethods(platform::IInputMethods* backend) { platform::SetInputMethods(backend); }
    ~ScopedInputMethods() { platform::SetInputMethods(nullptr); }
    ScopedInputMethods(const ScopedInputMethods&) = delete;
    ScopedInputMethods& operator=(const ScopedInputMethods&) = delete;
};

}  // namespace kelvara::testing
