// State of the host parameter protocol (challenge, query, set), one per
// engine.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/engine/core/CorePorts.h"

namespace kelvara::engine {

constexpr int kHostParamHeaderSize = 24;     // 16 nibble characters of the answer, 8 length digits
constexpr int kHostParamAnswerSize = 8;      // the challenge answer R
constexpr int kHostParamBodyLimit = 16384;   // largest body a set may announce (bytes)

// The step that runs (HostParameterState::mode; 0 when none does).
enum HostParamMode : std::uint8_t { kHostParamSet = 1, kHostParamSetOnly = 2, kHostParamQuery = 3 };
// The routing bit that hands every host byte to the protocol while a step
// runs.
constexpr std::uint32_t kRouteHostParameters = 0x1000;

struct HostParameterState {
    std::uint8_t challengeAnswer[kHostParamAnswerSize] = {};
    // A challenge has been answered on this connection: only then are a
    // query or a set accepted.
    bool challengeAnswered = false;
    std::uint8_t mode = 0;  // 1 set, 2 set without apply, 3 query
    // The route the step's request came in on: a set is answered there.
    HostRoute requestRoute = HostRoute::kNetwork;
    std::uint8_t header[kHostParamHeaderSize] = {};
    int headerCount = 0;
    int bodyLength = 0;                // N
    std::vector<std::uint8_t> body;    // N body bytes and the two sum bytes
    int nibbleCount = 0;
};

}  // namespace kelvara::engine
