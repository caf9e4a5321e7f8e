// The stream cipher of encrypted-telnet mode 1: RC4 from the crypto library,
// and the bit rotation that turns the client's identity text into the
// wrapping key of the session key.
#pragma once

#include <cstdint>

#include "crypto/Rc4.h"

namespace kelvara::protocols {

using crypto::StreamCipherCrypt;
using crypto::StreamCipherInit;
using crypto::StreamCipherState;
using crypto::StreamCipherWipe;

// Rotates the `length`-byte string left by `bits` bits as one bit string.
// 0, or -1 for a null pointer, a length below 1 or negative bits.
int StreamKeyRotate(const std::uint8_t* in, std::uint8_t* out, int length, int bits);

}  // namespace kelvara::protocols
