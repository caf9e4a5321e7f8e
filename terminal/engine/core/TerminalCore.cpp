#include "terminal/engine/core/TerminalCore.h"

#include <cassert>

#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {

// A fresh core is a started screen and parser over a zero record, so a
// test or a fuzz run can feed bytes at once; the program's start routine
// loads the real record and starts again. No floor has filled a hook yet:
// the reset and the screen's start ask nothing of them. The reset reads
// no row, so the screen's start links and blanks the rows once, after it.
TerminalCore::TerminalCore() {
    ResetParser(*this);
    InitScreen(*this);
}

void AssertOnUiThread([[maybe_unused]] const TerminalCore& engine) {
#ifndef NDEBUG
    const std::thread::id owner = engine.uiThread;
    assert((owner == std::thread::id{} || owner == std::this_thread::get_id()) &&
           "engine entry point called off the UI thread");
#endif
}

}  // namespace kelvara::engine
