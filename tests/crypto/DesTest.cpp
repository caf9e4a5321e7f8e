// DES against OpenSSL's DES on random keys and blocks (the published
// vectors are in CryptoVectorsTest.cpp).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <cstring>
#include <string>

#include "crypto/Des.h"

namespace kelvara::crypto {
namespace {

using Block = std::array<std::uint8_t, kDesBlockSize>;

// Each of 2000 rounds draws a key and a block from a Mersenne Twister with a fixed seed, so a
// failing round number brings back the same inputs on every run; the cast keeps only the low byte
// of each 32-bit draw.
TEST(DesTest, AgreesWithOpenSslOnRandomBlocks) {
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        Block key{}, plain{};
        for (auto& b : key) b = static_cast<std::uint8_t>(random());
        for (auto& b : plain) b = static_cast<std::uint8_t>(random());

        DES_cblock opensslKey;
        std::copy(key.begin(), key.end(), opensslKey);
        DES_key_schedule schedule;
        // The unchecked set-up takes any key bytes, parity and weak keys included, so OpenSSL and
        // DesEncryptBlock work from the same raw key.
        DES_set_key_unchecked(&opensslKey, &schedule);
        DES_cblock input, expected;
        std::copy(plain.begin(), plain.end(), input);
        DES_ecb_encrypt(&input, &expected, &schedule, DES_ENCRYPT);

        Block out{};
        DesEncryptBlock(key.data(), plain.data(), out.data());
        ASSERT_EQ(0, std::memcmp(out.data(), expected, kDesBlockSize)) << "round " << round;
        Block back{};
        // Decrypting the ciphertext must return the plaintext, which checks DesDecryptBlock
        // without a second OpenSSL call.
        DesDecryptBlock(key.data(), out.data(), back.data());
        ASSERT_EQ(back, plain) << "round " << round;
    }
}

}  // namespace
}  // namespace kelvara::crypto
