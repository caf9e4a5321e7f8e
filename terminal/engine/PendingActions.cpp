// Stand-ins for the actions the dispatch tables reach whose real
// definitions live in other files of the engine and are written alongside
// it. Each is weak, so a real definition replaces it at link time; a line is
// deleted here once its real definition is in.
#include <cstring>

#include "terminal/engine/Actions.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"

namespace kelvara::engine {

__attribute__((weak)) void ClearUserKeys(Engine& engine) {
    std::memset(engine.keyBindings, 0, sizeof(*engine.keyBindings));
}
__attribute__((weak)) void SetUserKey(Engine& engine, std::uint16_t keyWord, int length,
                                      const std::uint8_t* bytes) {
    if (length > 0) SetKeyBinding(*engine.keyBindings, keyWord, static_cast<std::size_t>(length), bytes);
}

}  // namespace kelvara::engine
