// The input methods of this workstation, as the suite sees them: a list of
// installed methods, each with its "IME file name" (the name that selects
// it, as written in the IME list file) and a description, and a switch to
// one of them by that name.
//
// Users: the IME lister writes the list as comment lines of the IME list
// file; the terminal's keyboard unit activates the method that the engine's
// IME selection names (walking the list from its last entry to its first
// and comparing names without regard to letter case, as Activate does).
//
// Programs install the system's backend at start (IbusInputMethods of
// platform/ime/: IBus engines, the engine name being the IME file name);
// until then, and in tests that install nothing, the process has the empty
// backend: no method listed, every activation fails. Tests install the
// fake of tests/support/FakeInputMethods.h. Every call is bounded in time:
// a missing or silent input-method service gives an empty list or a failed
// activation, never a wait without end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::platform {

struct InputMethod {
    std::string fileName;     // the IME file name; GBK (IBus engine names are ASCII)
    std::string description;  // for people; GBK
    // A plain keyboard layout rather than an input method: it is switched to
    // by its name like any method, but it has no IME of its own, so the IME
    // lister writes no line for it and the IME activation's walk does not
    // report it.
    bool keyboardLayout = false;
};

// What one activation found: the methods it searched, the one it took and
// whether the system switched to it.
struct InputMethodActivation {
    std::vector<InputMethod> listed;  // as List gives them
    int match = -1;                   // index into listed; -1 when none matched
    bool switched = false;
};

class IInputMethods {
public:
    virtual ~IInputMethods() = default;
    // The installed methods in the system's order (the order the system
    // switches through them); empty when none can be had.
    virtual std::vector<InputMethod> List() = 0;
    // Lists the installed methods and makes the one FindInputMethod takes
    // for fileName the current one, in one conversation with the system,
    // so a caller that wants the list as well need not ask again.
    virtual InputMethodActivation ListAndActivate(std::string_view fileName) = 0;
    // The same, answering only whether the switch was made: false when no
    // method matches or the switch fails.
    bool Activate(std::string_view fileName) { return ListAndActivate(fileName).switched; }
};

// The process-wide backend; the empty one until a program or test installs
// another.
IInputMethods& InputMethods();
// Installs backend (not owned; it must outlive its use); null restores the
// empty backend.
void SetInputMethods(IInputMethods* backend);

// The last method in list order whose file name equals fileName, ignoring
// ASCII letter case (the search order of the terminal's IME activation);
// null when none does.
const InputMethod* FindInputMethod(const std::vector<InputMethod>& methods, std::string_view fileName);

}  // namespace kelvara::platform
