// The telnet session record: the connection it belongs to and the option
// negotiation's tables. The byte-level state is the codec's.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/protocols/TelnetCodec.h"

namespace kelvara::protocols {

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

struct TelnetSession {
    std::string host;
    std::uint16_t port = 0;
    int unit = 0;
    std::uint64_t tag = 0;  // the connection this session belongs to
    // Indexed by option code.
    std::uint8_t hostForUs[256] = {};     // the host's last DO / DONT
    std::uint8_t hostForHim[256] = {};    // the host's last WILL / WONT
    std::uint8_t answerForHim[256] = {};  // our last DO / DONT
    std::uint8_t answerForUs[256] = {};   // our last WILL / WONT
    std::uint8_t streamCipherOn = 0;      // the host's choice from option 102
};

// The bind-protocol version of the own server kinds.
struct BindProtocolVersion {
    int major = 1;
    int minor = 1;
    bool IsOneOne() const { return major == 1 && minor == 1; }
};

}  // namespace kelvara::protocols
