#include "terminal/engine/core/Engine.h"

#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {

// A fresh engine is a started screen and parser over a zero record, so a
// test or a fuzz run can feed bytes at once; the program's start routine
// loads the real record and starts again.
Engine::Engine() {
    LinkScreenRows(*this);
    ResetParser(*this);
    InitScreen(*this);
}

}  // namespace kelvara::engine
