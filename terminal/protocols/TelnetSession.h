// The telnet session record and the telnet byte names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvara::protocols {

// Telnet command bytes.
enum TelnetByte : std::uint8_t {
    kIac = 255,
    kDont = 254,
    kDo = 253,
    kWont = 252,
    kWill = 251,
    kSb = 250,
    kNop = 241,
    kSe = 240,
    kEor = 239,
    kIdentityReply = 0xCF,  // the host's identity query on the first own server kind
};

// Telnet option codes the terminal knows by name.
enum TelnetOption : std::uint8_t {
    kOptionEcho = 1,
    kOptionSuppressGoAhead = 3,
    kOptionStatus = 5,
    kOptionTerminalType = 24,
    kOptionEndOfRecord = 25,
    kOptionWindowSize = 31,
    kOptionTerminalSpeed = 32,
    kOptionFlowControl = 33,
    kOptionXDisplay = 35,
    kOptionAuthentication = 37,
    kOptionEncrypt = 38,  // the AES server kind's key exchange
    kOptionNewEnvironment = 39,
    kOptionSessionStatus = 96,
    kOptionBindVersion = 100,
    kOptionIdentity = 101,
    kOptionStreamCipherMode = 102,
    kOptionStreamCipherKey = 104,
    kOptionPublicKey = 220,
};

// The parser's states (one byte at a time).
enum TelnetParserState : int {
    kStateData = 0,
    kStateAfterIac = 1,
    kStateSubStart = 2,       // after IAC SB
    kStateWill = 3,           // after IAC WILL: the option follows
    kStateDo = 4,
    kStateWont = 5,
    kStateDont = 6,
    kStateSubStartIac = 7,    // after IAC SB IAC
    kStateSubData = 8,
    kStateSubAfterIac = 9,
    kStateAfterCr = 10,
    kStateAfterNop = 11,
};

// A subnegotiation longer than this is dropped whole.
constexpr std::size_t kSubnegotiationCapacity = 4096;

struct TelnetSession {
    std::string host;
    std::uint16_t port = 0;
    int unit = 0;
    std::uint64_t tag = 0;  // the connection this session belongs to
    int parserState = kStateData;
    // Indexed by option code.
    std::uint8_t hostForUs[256] = {};     // the host's last DO / DONT
    std::uint8_t hostForHim[256] = {};    // the host's last WILL / WONT
    std::uint8_t answerForHim[256] = {};  // our last DO / DONT
    std::uint8_t answerForUs[256] = {};   // our last WILL / WONT
    // The subnegotiation being collected; it may span received chunks.
    std::uint8_t subOption = 0;
    std::uint8_t subBuffer[kSubnegotiationCapacity] = {};
    std::size_t subLength = 0;
    bool subOverflow = false;
    std::uint8_t streamCipherOn = 0;  // the host's choice from option 102
    std::uint8_t keySent = 0;
    // Set once the layer gave the link up: nothing more is parsed or answered.
    bool linkDropped = false;
};

// The bind-protocol version of the own server kinds.
struct BindProtocolVersion {
    int major = 1;
    int minor = 1;
};

}  // namespace kelvara::protocols
