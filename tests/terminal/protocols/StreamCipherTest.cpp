// The key rotation of the mode-1 wrapping key (RC4 itself is tested with
// the crypto library).
#include <gtest/gtest.h>

#include <vector>

#include "terminal/protocols/StreamCipher.h"

namespace kelvara::protocols {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case rotates the five-byte string left by `bits`. Whole multiples of 8 move whole bytes, so
// 40 bits on five bytes gives the string back. In the 3-bit case each output byte is its input
// byte shifted left 3, cut to 8 bits, ORed with the top 3 bits of the next byte, and the last byte
// takes its bits from the first. The 11-bit case is the 8-bit rotation followed by that 3-bit one.
TEST(StreamKeyRotate, Cases) {
    const Bytes text = {'1', '0', '.', '9', 0x81};
    struct Case { const char* what; int bits; Bytes expected; };
    const Case cases[] = {
        {"0 bits copies", 0, text},
        {"8 bits rotates one byte", 8, {'0', '.', '9', 0x81, '1'}},
        {"8 x L bits is the string", 40, text},
        {"3 bits crosses bytes", 3,
         {static_cast<std::uint8_t>(('1' << 3) | ('0' >> 5)), static_cast<std::uint8_t>(('0' << 3) | ('.' >> 5)),
          static_cast<std::uint8_t>(('.' << 3) | ('9' >> 5)), static_cast<std::uint8_t>(('9' << 3) | (0x81 >> 5)),
          static_cast<std::uint8_t>((0x81 << 3) | ('1' >> 5))}},
        {"11 bits is one byte and 3", 11,
         {static_cast<std::uint8_t>(('0' << 3) | ('.' >> 5)), static_cast<std::uint8_t>(('.' << 3) | ('9' >> 5)),
          static_cast<std::uint8_t>(('9' << 3) | (0x81 >> 5)), static_cast<std::uint8_t>((0x81 << 3) | ('1' >> 5)),
          static_cast<std::uint8_t>(('1' << 3) | ('0' >> 5))}},
    };
    for (const Case& c : cases) {
        Bytes out(text.size());
        // A return of 0 means success. The output is sized to the input because rotation keeps the
        // length.
        ASSERT_EQ(StreamKeyRotate(text.data(), out.data(), static_cast<int>(text.size()), c.bits), 0) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

// Each refused call returns -1: zero or negative length, negative bit count, or either buffer
// null.
TEST(StreamKeyRotate, RefusesZeroLengthAndNegatives) {
    std::uint8_t in[2] = {1, 2};
    std::uint8_t out[2];
    EXPECT_EQ(StreamKeyRotate(in, out, 0, 8), -1) << "length 0 would divide by zero";
    EXPECT_EQ(StreamKeyRotate(in, out, -1, 8), -1);
    EXPECT_EQ(StreamKeyRotate(in, out, 2, -1), -1);
    EXPECT_EQ(StreamKeyRotate(nullptr, out, 2, 1), -1);
    EXPECT_EQ(StreamKeyRotate(in, nullptr, 2, 1), -1);
}

}  // namespace
}  // namespace kelvara::protocols
