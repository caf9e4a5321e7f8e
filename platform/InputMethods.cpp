/*
 * Holds the process-wide input-method backend as an atomic pointer, defaulting to a backend that
 * lists nothing and whose default InputMethodActivation reports no match and no switch.
 */
#include "platform/InputMethods.h"

#include <atomic>

#include "platform/Gbk.h"

namespace kelvara::platform {
namespace {

class NoInputMethods : public IInputMethods {
public:
    std::vector<InputMethod> List() override { return {}; }
    InputMethodActivation ListAndActivate(std::string_view) override { return {}; }
};

NoInputMethods g_none;
std::atomic<IInputMethods*> g_backend{&g_none};

}  // namespace

IInputMethods& InputMethods() { return *g_backend.load(); }

void SetInputMethods(IInputMethods* backend) { g_backend.store(backend != nullptr ? backend : &g_none); }

const InputMethod* FindInputMethod(const std::vector<InputMethod>& methods, std::string_view fileName) {
    for (auto it = methods.rbegin(); it != methods.rend(); ++it) {
        // Entries with an empty file name are skipped, so an empty fileName never matches.
        if (!it->fileName.empty() && GbkEqualsIgnoreCase(it->fileName, fileName)) return &*it;
    }
    return nullptr;
}

}  // namespace kelvara::platform
