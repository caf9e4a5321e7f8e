// DES on one 64-bit block: the cipher of the host parameter challenge and of
// the debug unlock file. Keys are 8 bytes whose low bits (the parity bits)
// are ignored; blocks are 8 bytes, first byte most significant.
#pragma once

#include <cstdint>

namespace kelvara::crypto {

constexpr int kDesBlockSize = 8;

void DesEncryptBlock(const std::uint8_t key[kDesBlockSize], const std::uint8_t in[kDesBlockSize],
                     std::uint8_t out[kDesBlockSize]);
void DesDecryptBlock(const std::uint8_t key[kDesBlockSize], const std::uint8_t in[kDesBlockSize],
                     std::uint8_t out[kDesBlockSize]);

}  // namespace kelvara::crypto
