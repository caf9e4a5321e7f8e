// What a TCP unit's connect command (UNIT_OPEN) takes: the host, the port and
// a tag that the unit hands back, untouched, to the end-of-session hook when
// that connection has ended. It sits beside the unit command numbers so the
// device units and the protocol layer both see it without seeing each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara::engine {

struct TcpHostBlock {
    // The record's whole host field (41 bytes, so at most 40 characters and
    // the NUL). A name that does not fit is refused, never cut: a cut name
    // may name another host.
    static constexpr std::size_t kHostSize = 41;
    char host[kHostSize];   // host name or dotted IPv4 address, NUL-terminated
    std::int32_t port;      // low 16 bits used (callers store the port sign-extended)
    std::uint64_t sessionTag;
};

// Slot states of UNIT_STATUS.
enum TcpUnitState : std::int32_t {
    kTcpIdle = 0,
    kTcpConnecting = 1,  // resolving or connecting
    kTcpConnected = 2,
};

constexpr int kTcpUnitCount = 4;

// Room for the local MAC address as text: 12 hex digits and the NUL.
constexpr std::size_t kMacTextSize = 13;

}  // namespace kelvara::engine
