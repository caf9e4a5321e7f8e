// RC4 carried across calls, and the arguments it refuses (the RFC 6229
// vectors are in CryptoVectorsTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "crypto/Rc4.h"

namespace kelvara::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keystream bytes [0, length) of a key.
Bytes Keystream(const Bytes& key, std::size_t length) {
    StreamCipherState state;
    // With n 256 and the whole key; the helper expects crypting zeros to give the keystream bytes
    // themselves, since RC4 combines data and keystream by XOR.
    EXPECT_EQ(StreamCipherInit(key.data(), static_cast<std::uint32_t>(key.size()), &state, 256), 0);
    Bytes zeros(length, 0);
    Bytes out(length);
    EXPECT_EQ(StreamCipherCrypt(zeros.data(), out.data(), static_cast<int>(length), &state), 0);
    return out;
}

TEST(StreamCipher, SplitCallsGiveTheSameStream) {
    const Bytes key = {1, 2, 3, 4, 5, 6, 7};
    const Bytes whole = Keystream(key, 300);
    StreamCipherState state;
    ASSERT_EQ(StreamCipherInit(key.data(), 7, &state, 256), 0);
    Bytes pieces(300, 0);
    // Chunk sizes grow 1, 3, 7, 15, 31, 63, 127, so `at` reaches 247 after seven pieces, and the
    // eighth step of 255 is cut to the 53 bytes left. The result matches the single call only if
    // the state carries its position from one call to the next.
    for (std::size_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 2 + 1) {
        const std::size_t n = std::min(step, pieces.size() - at);
        // Input and output are the same buffer, so the cipher must also work in place.
        ASSERT_EQ(StreamCipherCrypt(pieces.data() + at, pieces.data() + at, static_cast<int>(n), &state), 0);
    }
    EXPECT_EQ(pieces, whole);
}

TEST(StreamCipher, Refusals) {
    const std::uint8_t key[4] = {1, 2, 3, 4};
    StreamCipherState state;
    struct Case { const char* what; const std::uint8_t* key; std::uint32_t keyLength; std::uint32_t n; };
    // Each case breaks just one argument and keeps the rest valid, so a -1 can come only from that
    // argument.
    const Case cases[] = {
        {"null key", nullptr, 4, 256}, {"key length 0", key, 0, 256},
        {"n 0", key, 4, 0},            {"n 1025", key, 4, 1025},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamCipherInit(c.key, c.keyLength, &state, c.n), -1) << c.what;
    }
    EXPECT_EQ(StreamCipherInit(key, 4, nullptr, 256), -1);
    // 1024 is the largest n accepted, one below the refused 1025.
    ASSERT_EQ(StreamCipherInit(key, 4, &state, 1024), 0) << "n 1024 is allowed";
    std::uint8_t byte = 0;
    // A zero length is refused as well as null pointers, so Crypt needs a positive count.
    EXPECT_EQ(StreamCipherCrypt(&byte, &byte, 0, &state), -1);
    EXPECT_EQ(StreamCipherCrypt(nullptr, &byte, 1, &state), -1);
    EXPECT_EQ(StreamCipherCrypt(&byte, &byte, 1, nullptr), -1);
}

}  // namespace
}  // namespace kelvara::crypto
