/*
 * Copies the engine's parameter record and key binding table to and from two members, chosen by
 * section kind. The constructor takes a snapshot of the binding table the engine holds at that
 * moment, so loading kSettingsKeyBindings before any save restores that snapshot.
 */
#include "terminal/engine/session/MemorySessionStore.h"

#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"

namespace kelvara::engine {

MemorySessionStore::MemorySessionStore(Engine& engine, const SessionParams& record)
    : engine(&engine), stored(record), storedKeys(*engine.keyBindings) {}

bool MemorySessionStore::LoadCurrentSessionSettings(int kind) {
    // A default-constructed store has no engine, so both calls refuse every kind until engine is
    // set.
    if (engine == nullptr) return false;
    switch (kind) {
        case kSettingsParameters: *engine->params = stored; return true;
        case kSettingsKeyBindings: *engine->keyBindings = storedKeys; return true;
        default: return false;
    }
}

bool MemorySessionStore::SaveCurrentSessionSettings(int kind) {
    if (engine == nullptr) return false;
    switch (kind) {
        case kSettingsParameters: stored = *engine->params; return true;
        case kSettingsKeyBindings: storedKeys = *engine->keyBindings; return true;
        default: return false;
    }
}

}  // namespace kelvara::engine
