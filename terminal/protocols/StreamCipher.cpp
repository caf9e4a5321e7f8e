/*
 * Rotates a byte string left by a bit count as one circular bit string: each output byte is the
 * byte at the whole-byte offset shifted up, joined with the top bits of the byte after it.
 */
#include "terminal/protocols/StreamCipher.h"

namespace kelvara::protocols {

int StreamKeyRotate(const std::uint8_t* in, std::uint8_t* out, int length, int bits) {
    if (in == nullptr || out == nullptr || length < 1 || bits < 0) {
        return -1;
    }
    // Example: length 4, bits 10 gives start 2 and shift 2, so out[0] is in[2] << 2 | in[3] >> 6,
    // and out[3] wraps to in[1].
    const int shift = bits % 8;
    const int start = (bits / 8) % length;
    for (int k = 0; k < length; ++k) {
        const unsigned high = in[(start + k) % length];
        const unsigned low = in[(start + k + 1) % length];
        // A shift of 8 would keep nothing of `low` anyway.
        const unsigned fromLow = shift == 0 ? 0u : low >> (8 - shift);
        out[k] = static_cast<std::uint8_t>((high << shift) | fromLow);
    }
    return 0;
}

}  // namespace kelvara::protocols
