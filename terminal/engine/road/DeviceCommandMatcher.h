// A byte trie that recognises device command sequences in the host stream
// (the aux pass-through; the printer commands have the same form). Each
// node has children keyed by byte and a default for every other byte; a
// child is a leaf (its handler runs) or leads to a next node (the byte is
// held). A child may lead back to its own node: parameter characters.
#pragma once

#include <cstdint>

#include "terminal/engine/road/RoadEngine.h"

namespace kelvara::engine {

using DeviceMatchHandler = void (*)(RoadEngine&, std::uint8_t);

struct DeviceMatchChild {
    std::uint8_t byte;
    bool leaf;
    DeviceMatchHandler handler;        // leaf: runs with the byte
    const DeviceMatchNode* next;       // not a leaf: the node the byte leads to
};

struct DeviceMatchNode {
    const DeviceMatchChild* children;
    int childCount;
    DeviceMatchHandler fallback;       // any byte no child takes
};

// One step of `state` from its current node (the root when none).
void MatchDeviceCommandByte(RoadEngine& engine, DeviceMatchState& state, const DeviceMatchNode& root, std::uint8_t byte);
// Starts again at the root with nothing held.
void ResetDeviceMatch(DeviceMatchState& state);

}  // namespace kelvara::engine
