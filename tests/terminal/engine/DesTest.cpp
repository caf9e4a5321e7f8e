// The engine's DES against published vectors and OpenSSL's DES.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <cstring>
#include <string>

#include "terminal/engine/Des.h"

namespace kelvara::engine {
namespace {

using Block = std::array<std::uint8_t, kDesBlockSize>;

// Reads the first 2 * kDesBlockSize hex digits two at a time, one byte each. A shorter string
// makes substr or stoi throw.
Block FromHex(const std::string& hex) {
    Block block{};
    for (int i = 0; i < kDesBlockSize; ++i) block[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return block;
}

struct VectorCase {
    const char* what;
    const char* key;
    const char* plain;
    const char* cipher;
};

const VectorCase kPublishedVectors[] = {
    {"worked example of the standard's tutorials", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"variable plaintext, first bit", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"variable plaintext, last bit", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"variable key, first bit", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"permutation operation", "1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"substitution table", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
};

// Each vector is run both ways with the same key, and what is streamed into any failure message to
// name the vector.
TEST(DesTest, PublishedVectorsEncipherAndDecipher) {
    for (const VectorCase& c : kPublishedVectors) {
        const Block key = FromHex(c.key), plain = FromHex(c.plain), cipher = FromHex(c.cipher);
        Block out{};
        DesEncryptBlock(key.data(), plain.data(), out.data());
        EXPECT_EQ(out, cipher) << c.what;
        DesDecryptBlock(key.data(), cipher.data(), out.data());
        EXPECT_EQ(out, plain) << c.what;
    }
}

TEST(DesTest, AgreesWithOpenSslOnRandomBlocks) {
    // The fixed seed makes all 2000 keys and blocks repeat from run to run; each random() value
    // keeps only its low 8 bits.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        Block key{}, plain{};
        for (auto& b : key) b = static_cast<std::uint8_t>(random());
        for (auto& b : plain) b = static_cast<std::uint8_t>(random());

        DES_cblock opensslKey;
        std::copy(key.begin(), key.end(), opensslKey);
        DES_key_schedule schedule;
        // The unchecked setter takes a random key as it is, ignoring parity and weak keys, just as
        // the engine is handed the same bytes.
        DES_set_key_unchecked(&opensslKey, &schedule);
        DES_cblock input, expected;
        std::copy(plain.begin(), plain.end(), input);
        DES_ecb_encrypt(&input, &expected, &schedule, DES_ENCRYPT);

        Block out{};
        DesEncryptBlock(key.data(), plain.data(), out.data());
        // ASSERT stops at the first bad round rather than printing up to 2000 failures. memcmp is
        // used because DES_cblock is a plain byte array.
        ASSERT_EQ(0, std::memcmp(out.data(), expected, kDesBlockSize)) << "round " << round;
        Block back{};
        // Decrypting the engine's own output must give back the plaintext.
        DesDecryptBlock(key.data(), out.data(), back.data());
        ASSERT_EQ(back, plain) << "round " << round;
    }
}

}  // namespace
}  // namespace kelvara::engine
