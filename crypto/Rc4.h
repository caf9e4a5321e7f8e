// RC4 (ARCFOUR), written for a permutation of n entries (always 256 here,
// which is RC4 itself): the stream cipher of encrypted-telnet mode 1.
#pragma once

#include <cstdint>

namespace kelvara::crypto {

constexpr int kStreamCipherMostEntries = 1024;

struct StreamCipherState {
    std::uint8_t s[kStreamCipherMostEntries];  // the permutation; `size` entries used
    int size;
    int i;
    int j;
};

// 0, or -1 for a null pointer, keyLength 0, or n outside 1..1024.
int StreamCipherInit(const std::uint8_t* key, std::uint32_t keyLength, StreamCipherState* state, std::uint32_t n);
// 0, or -1 for a null pointer or a length below 1. in and out may be the same.
int StreamCipherCrypt(const std::uint8_t* in, std::uint8_t* out, int length, StreamCipherState* state);
void StreamCipherWipe(StreamCipherState* state);

}  // namespace kelvara::crypto
