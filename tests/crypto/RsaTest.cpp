// RSA: padding rules and encryptions unwrapped by OpenSSL (the published
// PKCS#1 v1.5 signatures are in CryptoVectorsTest.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "crypto/Rsa.h"
#include "support/OpenSslRsa.h"

namespace kelvara::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct KeyHolder {
    // Fills the key's n and e from big-endian bytes; the destructor frees the key, so no test
    // leaves one behind.
    KeyHolder(const Bytes& n, const Bytes& e) : key(RsaKeyNew()) {
        BN_bin2bn(n.data(), static_cast<int>(n.size()), key->n);
        BN_bin2bn(e.data(), static_cast<int>(e.size()), key->e);
    }
    ~KeyHolder() { RsaKeyFree(key); }
    RsaKey* key;
};

// For a 128-byte block, type 2 padding takes 00, 02, at least eight pad bytes and a 00 separator,
// which is 11 bytes: 117 data bytes fit with exactly eight pad bytes, and 118 are refused with 0.
TEST(RsaPadding, Type2RoomIsKMinus11) {
    std::uint8_t out[128];
    std::uint8_t data[118] = {};
    EXPECT_EQ(RsaPadPkcs1Type2(out, 128, data, 117), 1);
    EXPECT_EQ(RsaPadPkcs1Type2(out, 128, data, 118), 0);
}

// With k 64 and 5 data bytes the layout is 00 02, 56 nonzero pad bytes at 2..57, the 00 separator
// at 58 and the data at 59..63. Since the pad is random, 200 rounds give a stray zero many chances
// to show. The data starts with 0, so a zero after the separator is allowed.
TEST(RsaPadding, Type2LayoutHasNoZeroInThePad) {
    for (int round = 0; round < 200; ++round) {
        std::uint8_t out[64];
        const std::uint8_t data[5] = {0, 1, 2, 3, 4};
        ASSERT_EQ(RsaPadPkcs1Type2(out, 64, data, 5), 1);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 2);
        for (int k = 2; k < 64 - 6; ++k) {
            ASSERT_NE(out[k], 0) << "pad byte " << k;
        }
        EXPECT_EQ(out[64 - 6], 0);
        EXPECT_EQ(Bytes(out + 64 - 5, out + 64), Bytes(data, data + 5));
    }
}

// Builds 01, ffRun bytes of FF, the separator and then the data, without the leading 00; that is
// why the cases pass k as flen + 1.
Bytes Type1Block(int ffRun, std::uint8_t separator, const Bytes& data) {
    Bytes block = {1};
    block.insert(block.end(), static_cast<std::size_t>(ffRun), 0xFF);
    block.push_back(separator);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

TEST(RsaPadding, Type1Checks) {
    const Bytes data = {0xAA, 0xBB, 0xCC};
    struct Case { const char* what; Bytes block; int kDelta; int tlen; int result; };
    const Case cases[] = {
        {"eight FF bytes", Type1Block(8, 0, data), 1, 16, 3},
        {"seven FF bytes", Type1Block(7, 0, data), 1, 16, -1},
        {"k not flen + 1", Type1Block(8, 0, data), 0, 16, -1},
        {"no separator", Type1Block(8, 0xFF, {}), 1, 16, -1},
        {"other byte in the run", Type1Block(8, 0x17, data), 1, 16, -1},
        {"data over tlen", Type1Block(8, 0, data), 1, 2, -1},
        {"empty data", Type1Block(9, 0, {}), 1, 16, 0},
    };
    // Eight FF bytes is the shortest run accepted, and a good block returns the data length. Empty
    // data behind nine FF bytes returns 0, not -1. "no separator" has nine FF bytes and no zero
    // anywhere.
    for (const Case& c : cases) {
        std::uint8_t to[16] = {};
        const int flen = static_cast<int>(c.block.size());
        EXPECT_EQ(RsaCheckPkcs1Type1(to, c.tlen, c.block.data(), flen, flen + c.kDelta), c.result) << c.what;
        if (c.result > 0) {
            EXPECT_EQ(Bytes(to, to + c.result), data) << c.what;
        }
    }
    // A type byte other than 01 is refused even though the rest of the block is well formed.
    Bytes wrongType = Type1Block(8, 0, data);
    wrongType[0] = 2;
    std::uint8_t to[16];
    EXPECT_EQ(RsaCheckPkcs1Type1(to, 16, wrongType.data(), static_cast<int>(wrongType.size()),
                                 static_cast<int>(wrongType.size()) + 1),
              -1);
}

TEST(RsaPublicEncrypt, OpenSslUnwrapsWhatWeEncrypt) {
    testing::OpenSslRsaKey oracle(1024);
    ASSERT_TRUE(oracle.Valid());
    KeyHolder key(oracle.Modulus(), oracle.Exponent());
    for (int length : {0, 1, 32, 117}) {
        Bytes data(static_cast<std::size_t>(length));
        for (int k = 0; k < length; ++k) {
            data[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k * 7 + 1);
        }
        std::uint8_t out[128];
        // Success returns the modulus size in bytes, 128 for a 1024-bit key. The raw decrypt shows
        // the 00 02 header; for length 0 only that header is checked.
        ASSERT_EQ(RsaPublicEncrypt(length, data.data(), out, sizeof out, key.key, kRsaPkcs1Padding), 128);
        const Bytes raw = oracle.RawDecrypt(Bytes(out, out + 128));
        ASSERT_EQ(raw.size(), 128u);
        EXPECT_EQ(raw[0], 0);
        EXPECT_EQ(raw[1], 2);
        if (length > 0) {
            EXPECT_EQ(oracle.Pkcs1Decrypt(Bytes(out, out + 128)), data) << length;
        }
    }
    std::uint8_t data[118] = {};
    std::uint8_t out[128];
    EXPECT_EQ(RsaPublicEncrypt(118, data, out, sizeof out, key.key, kRsaPkcs1Padding), -1);
    // A 127-byte output buffer is one short of k, so nothing is written.
    EXPECT_EQ(RsaPublicEncrypt(16, data, out, 127, key.key, kRsaPkcs1Padding), -1) << "no room for k bytes";
    EXPECT_EQ(RsaPublicEncrypt(16, data, out, sizeof out, key.key, 3), -1) << "other padding";
}

TEST(RsaPublicEncrypt, RefusedKeys) {
    std::uint8_t data[4] = {1, 2, 3, 4};
    std::uint8_t out[1024];
    const Bytes small = {0x01, 0x00, 0x01};
    // n 0x010001 is below e 0x010003, so the key is refused.
    KeyHolder notAboveE(small, {0x01, 0x00, 0x03});
    EXPECT_EQ(RsaPublicEncrypt(4, data, out, sizeof out, notAboveE.key, kRsaPkcs1Padding), -1) << "n <= e";
    // 3073 / 8 + 1 gives 385 bytes of FF, a 3080-bit modulus, which is over 3072 bits; paired with
    // the 72-bit exponent, the key is refused.
    Bytes big(3073 / 8 + 1, 0xFF);  // over 3072 bits
    Bytes bigExponent(9, 0xFF);
    bigExponent.back() = 0xFD;     // 72 bits, odd
    KeyHolder largeE(big, bigExponent);
    EXPECT_EQ(RsaPublicEncrypt(4, data, out, sizeof out, largeE.key, kRsaPkcs1Padding), -1)
        << "e over 64 bits with n over 3072";
}

TEST(RsaPublicEncryptBignum, EncryptsAndRefusesEvenExponents) {
    testing::OpenSslRsaKey oracle(1024);
    ASSERT_TRUE(oracle.Valid());
    KeyHolder key(oracle.Modulus(), oracle.Exponent());
    BIGNUM* in = BN_new();
    BIGNUM* out = BN_new();
    BN_set_word(in, 0x123456789ULL);
    ASSERT_EQ(RsaPublicEncryptBignum(out, in, key.key), 0);
    Bytes wrapped(128);
    BN_bn2binpad(out, wrapped.data(), 128);
    // The oracle recovers the five big-endian bytes of 0x123456789.
    EXPECT_EQ(oracle.Pkcs1Decrypt(wrapped), (Bytes{0x01, 0x23, 0x45, 0x67, 0x89}));
    // The exponent 65536 and the exponent 1 are each refused with -1.
    BN_set_word(key.key->e, 65536);
    EXPECT_EQ(RsaPublicEncryptBignum(out, in, key.key), -1);
    BN_set_word(key.key->e, 1);
    EXPECT_EQ(RsaPublicEncryptBignum(out, in, key.key), -1);
    BN_free(in);
    BN_free(out);
}

}  // namespace
}  // namespace kelvara::crypto
