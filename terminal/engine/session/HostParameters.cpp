// The host parameter protocol's steps and framing. The keywords themselves
// are in HostParameterRecords.cpp.
#include "terminal/engine/session/HostParameters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "crypto/Des.h"
#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"

namespace kelvara::engine {

const std::uint8_t kHostParamKey[8] = {'Q', 'W', 'Z', 'R', 'T', '3', '0', '5'};

namespace {

constexpr int kNibblePieceBytes = 500;  // 1000 characters per send
constexpr int kLengthDigits = 8;
constexpr char kAnswerPrefix[] = "!@#$";

bool IsNibbleCharacter(std::uint8_t c) { return c >= '0' && c <= '?'; }

void SendText(Engine& engine, const char* text, int length) {
    WriteReply(engine, reinterpret_cast<const std::uint8_t*>(text), length);
}

std::uint16_t Sum16(const std::uint8_t* data, int length) {
    std::uint16_t sum = 0;
    for (int i = 0; i < length; ++i) sum = static_cast<std::uint16_t>(sum + data[i]);
    return sum;
}

void EndHostParams(Engine& engine) {
    HostParameterState& state = engine.hostParameters;
    state.mode = 0;
    state.headerCount = 0;
    state.nibbleCount = 0;
    std::vector<std::uint8_t>().swap(state.body);
    engine.routing.RoutingFlags &= ~kRouteHostParameters;
    SelectInputRouter(engine);
}

void AnswerChallenge(Engine& engine, int p2) {
    HostParameterState& state = engine.hostParameters;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", p2);
    crypto::DesEncryptBlock(kHostParamKey, reinterpret_cast<const std::uint8_t*>(digits), state.challengeAnswer);
    state.challengeAnswered = true;

    std::uint8_t answer[kHostParamAnswerSize + 8];
    std::memcpy(answer, state.challengeAnswer, kHostParamAnswerSize);
    std::memcpy(answer + kHostParamAnswerSize, kHostModelText, 8);
    SendText(engine, kAnswerPrefix, 4);
    SendNibbleHex(engine, answer, static_cast<int>(sizeof answer));
}

// The query answer: the stored parameters, not the live ones.
void AnswerQuery(Engine& engine) {
    const SessionParams live = Params(engine);
    if (engine.host.session) engine.host.session->LoadCurrentSessionSettings(kSettingsParameters);
    const std::string text = DumpHostParams(Params(engine), engine.keyBindings);
    Params(engine) = live;

    char length[16];
    std::snprintf(length, sizeof length, "%08d", static_cast<int>(text.size()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint16_t sum = Sum16(bytes, static_cast<int>(text.size()));
    const std::uint8_t sumBytes[2] = {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
    SendText(engine, kAnswerPrefix, 4);
    SendNibbleHex(engine, reinterpret_cast<const std::uint8_t*>(length), kLengthDigits);
    SendNibbleHex(engine, bytes, static_cast<int>(text.size()));
    SendNibbleHex(engine, sumBytes, 2);
}

// The header: 16 nibble characters that must decipher to the challenge
// answer, then the body length in 8 characters. A query answers whatever the
// length field holds; a set needs exactly 8 decimal digits. False ends the
// protocol without a reply.
bool CheckHeader(Engine& engine) {
    HostParameterState& state = engine.hostParameters;
    std::uint8_t enciphered[kHostParamAnswerSize] = {};
    if (ParseNibbleHex(reinterpret_cast<const char*>(state.header), enciphered, 2 * kHostParamAnswerSize) != 0) {
        return false;
    }
    std::uint8_t answer[kHostParamAnswerSize];
    crypto::DesDecryptBlock(kHostParamKey, enciphered, answer);
    if (std::memcmp(answer, state.challengeAnswer, kHostParamAnswerSize) != 0) return false;
    if (state.mode == kHostParamQuery) return true;

    int length = 0;
    for (int i = 2 * kHostParamAnswerSize; i < kHostParamHeaderSize; ++i) {
        const std::uint8_t c = state.header[i];
        if (c < '0' || c > '9') return false;
        length = length * 10 + (c - '0');
    }
    state.bodyLength = length;
    return true;
}

// Modes 1 and 2: room for the N body bytes and the two sum bytes.
bool PrepareBody(Engine& engine) {
    HostParameterState& state = engine.hostParameters;
    if (state.bodyLength < 1 || state.bodyLength > kHostParamBodyLimit) return false;
    try {
        state.body.assign(static_cast<std::size_t>(state.bodyLength) + 2, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.nibbleCount = 0;
    return true;
}

// A set's "Y" or "N" goes back on the route its request came in on, where
// the host waits: not where the link state points by then, which the set
// itself or earlier bytes of the same receive may have changed (local,
// offline, the other link). A plugged reply port takes it as it takes every
// reply.
void AnswerOnRequestRoute(Engine& engine, HostRoute route, char answer) {
    const auto byte = static_cast<std::uint8_t>(answer);
    if (engine.host.replies != nullptr) {
        WriteReply(engine, &byte, 1);
        return;
    }
    SendToHostOn(engine, route, &byte, 1);
}

// The whole body has arrived.
void FinishSet(Engine& engine) {
    HostParameterState& state = engine.hostParameters;
    const std::uint8_t mode = state.mode;
    const HostRoute route = state.requestRoute;
    const std::vector<std::uint8_t> body = std::move(state.body);
    EndHostParams(engine);
    if (mode != kHostParamSet) return;  // set without apply: nothing applied or answered

    const int length = static_cast<int>(body.size()) - 2;
    const std::uint16_t expected = static_cast<std::uint16_t>((body[length] << 8) | body[length + 1]);
    if (Sum16(body.data(), length) != expected) {
        AnswerOnRequestRoute(engine, route, 'N');
        return;
    }
    ISessionStore* session = engine.host.session;
    if (session) session->LoadCurrentSessionSettings(kSettingsParameters);
    const HostApplyResult applied = ApplyHostParams(engine, body.data(), length);
    bool stored = true;
    if (session) {
        stored = session->SaveCurrentSessionSettings(kSettingsParameters);
        // Keys the host defined go into the file with the parameters.
        if (applied.userKeysSet) stored = session->SaveCurrentSessionSettings(kSettingsKeyBindings) && stored;
    }
    // The new link state takes effect with the restart, after the answer.
    AnswerOnRequestRoute(engine, route, applied.ok && stored ? 'Y' : 'N');
    StartEngine(engine);
}

void TakeHeaderByte(Engine& engine, std::uint8_t byte) {
    HostParameterState& state = engine.hostParameters;
    state.header[state.headerCount++] = byte;
    if (state.headerCount < kHostParamHeaderSize) return;
    if (!CheckHeader(engine)) {
        EndHostParams(engine);
        return;
    }
    if (state.mode == kHostParamQuery) {
        EndHostParams(engine);
        AnswerQuery(engine);
        return;
    }
    if (!PrepareBody(engine)) EndHostParams(engine);
}

void TakeBodyNibble(Engine& engine, std::uint8_t byte) {
    HostParameterState& state = engine.hostParameters;
    if (!IsNibbleCharacter(byte)) {
        EndHostParams(engine);
        return;
    }
    const int index = state.nibbleCount / 2;
    const std::uint8_t nibble = byte & 0x0F;
    std::uint8_t& target = state.body[static_cast<std::size_t>(index)];
    target = (state.nibbleCount % 2 == 0) ? static_cast<std::uint8_t>(nibble << 4)
                                          : static_cast<std::uint8_t>(target | nibble);
    ++state.nibbleCount;
    if (state.nibbleCount == 2 * static_cast<int>(state.body.size())) FinishSet(engine);
}

}  // namespace

void SendNibbleHex(Engine& engine, const std::uint8_t* data, int length) {
    char piece[2 * kNibblePieceBytes];
    for (int start = 0; data != nullptr && start < length; start += kNibblePieceBytes) {
        const int count = std::min(kNibblePieceBytes, length - start);
        for (int i = 0; i < count; ++i) {
            piece[2 * i] = static_cast<char>(0x30 | (data[start + i] >> 4));
            piece[2 * i + 1] = static_cast<char>(0x30 | (data[start + i] & 0x0F));
        }
        SendText(engine, piece, 2 * count);
    }
}

int ParseNibbleHex(const char* text, std::uint8_t* out, int chars) {
    for (int i = 0; i + 1 < chars; i += 2) {
        const auto high = static_cast<std::uint8_t>(text[i]);
        const auto low = static_cast<std::uint8_t>(text[i + 1]);
        if (!IsNibbleCharacter(high) || !IsNibbleCharacter(low)) return -1;
        out[i / 2] = static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
    }
    return 0;
}

void StartHostParamStep(Engine& engine, int p1, int p2, int parameterCount) {
    HostParameterState& state = engine.hostParameters;
    std::uint8_t mode = 0;
    switch (p1) {
    case 1:
        if (parameterCount >= 2) AnswerChallenge(engine, p2);
        return;
    case 2:
        if (p2 != kHostParamSet && p2 != kHostParamSetOnly) return;
        mode = static_cast<std::uint8_t>(p2);
        break;
    case 3:
        mode = kHostParamQuery;
        break;
    default:
        return;
    }
    // No parameter leaves or enters before a challenge on this connection.
    if (!state.challengeAnswered) return;
    state.mode = mode;
    state.requestRoute = engine.parser.receivedOn;
    state.headerCount = 0;
    state.nibbleCount = 0;
    state.body.clear();
    engine.routing.RoutingFlags |= kRouteHostParameters;
    SelectInputRouter(engine);
}

void HostParamByte(Engine& engine, std::uint8_t byte) {
    HostParameterState& state = engine.hostParameters;
    if (state.mode == 0) {
        // Nothing is being collected: the byte belongs to the router the
        // screen would have had.
        EndHostParams(engine);
        engine.parser.inputRouter(engine, byte);
        return;
    }
    if (state.headerCount < kHostParamHeaderSize) {
        TakeHeaderByte(engine, byte);
        return;
    }
    TakeBodyNibble(engine, byte);
}

void ForgetHostChallenge(Engine& engine) {
    engine.hostParameters.challengeAnswered = false;
    std::memset(engine.hostParameters.challengeAnswer, 0, kHostParamAnswerSize);
}

void HostParameterStart(TerminalCore& core, std::uint8_t) {
    StartHostParamStep(EngineOf(core), Param(core, 0), Param(core, 1), ParamCount(core));
}

void HostParameterByte(TerminalCore& core, std::uint8_t byte) { HostParamByte(EngineOf(core), byte); }

}  // namespace kelvara::engine
