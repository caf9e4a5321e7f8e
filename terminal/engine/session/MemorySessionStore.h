// The current session file kept in memory: a load copies a stored section
// into the engine, a save copies the engine's section back into the store,
// as the file would keep it. For what runs the engine with no file behind
// it: the replay tool, the tests and the fuzz targets share this one.
#pragma once

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/session/SessionPorts.h"

namespace kelvara::engine {

struct Engine;

class MemorySessionStore : public ISessionStore {
public:
    MemorySessionStore() = default;
    // The parameters section holds `record`; the function-keys section the
    // engine's table as it is now.
    MemorySessionStore(Engine& engine, const SessionParams& record);

    // Kinds kSettingsParameters and kSettingsKeyBindings; false for another
    // kind or while no engine is set.
    bool LoadCurrentSessionSettings(int kind) override;
    bool SaveCurrentSessionSettings(int kind) override;

    Engine* engine = nullptr;
    SessionParams stored{};        // the parameters section
    KeyBindingTable storedKeys{};  // the function-keys section
};

}  // namespace kelvara::engine
