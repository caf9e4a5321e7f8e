#include "terminal/engine/road/DeviceCommandMatcher.h"

namespace kelvara::engine {

void ResetDeviceMatch(DeviceMatchState& state) {
    state.node = nullptr;
    state.heldCount = 0;
}

void MatchDeviceCommandByte(RoadEngine& engine, DeviceMatchState& state, const DeviceMatchNode& root, std::uint8_t byte) {
    if (!state.node) {
        state.node = &root;
        state.heldCount = 0;
    }
    state.lastByte = byte;
    const DeviceMatchNode& node = *state.node;
    for (int i = 0; i < node.childCount; ++i) {
        const DeviceMatchChild& child = node.children[i];
        if (child.byte != byte) continue;
        if (child.leaf) {
            child.handler(engine, byte);
            return;
        }
        // A parameter loop may run on: a sequence longer than the hold
        // buffer is no command, and goes on as data like any other mismatch.
        if (state.heldCount == kDeviceMatchHeldLimit) break;
        state.node = child.next;
        state.held[state.heldCount++] = byte;
        return;
    }
    node.fallback(engine, byte);
}

}  // namespace kelvara::engine
