#include "terminal/engine/session/Engine.h"

#include "terminal/engine/session/HostParameters.h"

namespace kelvara::engine {

// The road (RoadEngine()) under the session services' fresh state; their
// hooks are filled once it exists.
Engine::Engine() {
    floors.hostParameterStart = HostParameterStart;
    floors.hostParameterByte = HostParameterByte;
    floors.imeSelection = SelectByCaretByte;
    forgetSessionState = [](RoadEngine& road) { ForgetHostChallenge(EngineOf(road)); };
}

}  // namespace kelvara::engine
