// Name resolution and the local addresses the TCP units report: all IPv4, as
// the host protocols carry them (dotted text, 6-byte hardware addresses).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

namespace kelvara::devices {

// A dotted address is taken as it is; anything else is resolved by name
// (getaddrinfo, IPv4) and the first address is used. False when the name
// cannot be resolved or gives the broadcast address 255.255.255.255.
bool ResolveHostIpv4(const char* host, in_addr* address);

// The local host's own address: its name resolved (IPv4), as dotted text.
// False, and an empty text, when the name cannot be resolved or `size` is too
// small.
bool LocalHostDottedAddress(char* buffer, std::size_t size);

// The hardware address of the interface that holds `local`. False (length 0)
// where there is none: no such interface, a loopback or tunnel interface, or
// an all-zero address.
bool InterfaceHardwareAddress(in_addr local, std::uint8_t* address, std::size_t capacity,
                              std::size_t* length);

// Writes `length` bytes as upper-case hexadecimal pairs from the start of
// `buffer` (as many pairs as fit in `size`) and zero-fills the rest.
void WriteHexPairsZeroFilled(const std::uint8_t* bytes, std::size_t length, char* buffer,
                             std::size_t size);

}  // namespace kelvara::devices
