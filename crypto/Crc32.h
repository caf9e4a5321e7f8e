// CRC-32 with the reflected polynomial 0xEDB88320.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara::crypto {

// Carries the CRC register `crc` over the bytes, without any inversion:
// the common CRC-32 is ~Crc32Update(~0u, ...).
std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// Started at 0 and without the final inversion, so it differs from the
// common CRC-32 of the same bytes: the packet check of the SSH-1 hosts.
std::uint32_t Crc32(const std::uint8_t* data, std::uint32_t length);

}  // namespace kelvara::crypto
