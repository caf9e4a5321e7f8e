// Stand-ins for the actions the dispatch tables reach whose real
// definitions live in other files of the engine and are written alongside
// it. Each is weak, so a real definition replaces it at link time; a line is
// deleted here once its real definition is in.
#include <cstring>

#include "terminal/engine/Actions.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"

namespace kelvara::engine {

}  // namespace kelvara::engine
