// The host parameter protocol: a host asks the terminal to identify itself
// (a challenge answered with a DES-enciphered number and the model text),
// then reads the stored parameters (query) or sends parameter records (set),
// both framed in nibble-hex text and checked by a 16-bit sum. Each step
// starts with CSI P1 ; P2 % S.
#pragma once

#include <cstdint>
#include <string>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::engine {

struct TerminalCore;
struct Engine;

// One parameter record of a set: keyword id (1..54; 0 ends the list) and a
// NUL-terminated text value. Little-endian type, no padding.
#pragma pack(push, 1)
struct HostRecord {
    static constexpr int kValueSize = 50;
    std::uint16_t type;
    char value[kValueSize];
};
#pragma pack(pop)
static_assert(sizeof(HostRecord) == 52, "HostRecord is 52 bytes");

constexpr int kHostKeywordCount = 54;
constexpr int kHostKeywordUserKey = 54;

// The fixed key of the challenge and the model text the answer carries.
extern const std::uint8_t kHostParamKey[8];
constexpr const char* kHostModelText = "  TC8930";  // "%8s" of the model

// What applying a body did.
struct HostApplyResult {
    bool ok = true;            // no record failed
    bool userKeysSet = false;  // a userdefinekey record was stored
};

// Applies the records of `body` (at most `length` bytes are read) to the
// live record and the key table. Stops at type 0, at a record that does not
// fit, and (failing) at a type above 54 or type 5; a bad value fails the
// result and the loop goes on.
HostApplyResult ApplyHostParams(Engine& engine, const std::uint8_t* body, int length);

// The name=value lines of `record` and the user keys of `keys` (may be
// null). A value that no keyword word names is left out, so the dump
// applied again changes nothing.
std::string DumpHostParams(const SessionParams& record, const KeyBindingTable* keys);

// The keyword id of `name`, or 0 when no keyword has that name.
int HostKeywordId(const char* name);

// "comD p d s speed\n" for one port block.
std::string FormatComSpec(const ComPortBlock& block, char portDigit);

// Sends the nibble-hex text of `data` in pieces of at most 1000 characters.
void SendNibbleHex(Engine& engine, const std::uint8_t* data, int length);
// Decodes `chars` characters (an even count) into chars / 2 bytes. Returns
// 0, or -1 at the first character outside '0'..'?' (the bytes not reached
// stay as they were).
int ParseNibbleHex(const char* text, std::uint8_t* out, int chars);

// The parser's hand-over for the final 'S': P1, P2 and the number of
// parameters given.
void StartHostParamStep(Engine& engine, int p1, int p2, int parameterCount);
// The protocol's input router while routing bit 0x1000 is set.
void HostParamByte(Engine& engine, std::uint8_t byte);
// A new connection: no challenge has been answered on it yet.
void ForgetHostChallenge(Engine& engine);

// What the core's hooks run (Engine fills them): the row of CSI P1 ; P2 % S
// and the protocol's input router.
void HostParameterStart(TerminalCore& core, std::uint8_t);
void HostParameterByte(TerminalCore& core, std::uint8_t byte);

}  // namespace kelvara::engine
