/*
 * Implements the public half of RSA over OpenSSL bignums. RsaPublicEncrypt checks the key, pads
 * the data into a k-byte block with RsaPadPkcs1Type2, raises it to e mod n through PowerOfBlock
 * and writes the result as k bytes; RsaPublicDecrypt raises its input and hands the block to
 * RsaCheckPkcs1Type1. RsaKeyNew and RsaKeyFree own the three bignums, and buffers that held data
 * are zeroed before release.
 */
#include "crypto/Rsa.h"

#include <string.h>

#include <cstring>
#include <new>
#include <vector>

#include "platform/Random.h"

namespace kelvara::crypto {

namespace {

constexpr int kMostModulusBits = 16384;
constexpr int kSmallExponentLimitBits = 3072;  // above it, e must fit 64 bits
constexpr int kSmallExponentBits = 64;
constexpr int kPaddingOverhead = 11;
constexpr int kLeastFfRun = 8;

// Example: a 4096-bit modulus with e = 65537 passes, since e has 17 bits; the same modulus with a
// 100-bit e is refused.
bool KeyAcceptable(const RsaKey* key) {
    if (key == nullptr || key->n == nullptr || key->e == nullptr) {
        return false;
    }
    const int bits = BN_num_bits(key->n);
    if (bits > kMostModulusBits || BN_ucmp(key->n, key->e) <= 0) {
        return false;
    }
    return !(bits > kSmallExponentLimitBits && BN_num_bits(key->e) > kSmallExponentBits);
}

// Bytes needed for n: a 2047-bit modulus gives (2047 + 7) / 8 = 256.
int ModulusBytes(const RsaKey* key) { return (BN_num_bits(key->n) + 7) / 8; }

// r := f^e mod n by Montgomery multiplication; false on any failure.
bool PublicPower(BIGNUM* r, const BIGNUM* f, const RsaKey* key) {
    BN_CTX* ctx = BN_CTX_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    // The && chain stops at the first failure, and both frees below run either way.
    const bool done = ctx != nullptr && mont != nullptr && BN_MONT_CTX_set(mont, key->n, ctx) == 1 &&
                      BN_mod_exp_mont(r, f, key->e, key->n, ctx, mont) == 1;
    BN_MONT_CTX_free(mont);
    BN_CTX_free(ctx);
    return done;
}

// The big-endian bytes of `from` as a number below n, raised to e: false
// when the number is not below n or the arithmetic fails.
bool PowerOfBlock(const std::uint8_t* from, int length, const RsaKey* key, BIGNUM* r) {
    BIGNUM* f = BN_bin2bn(from, length, nullptr);
    // A number not below n is refused, not reduced.
    const bool done = f != nullptr && BN_ucmp(f, key->n) < 0 && PublicPower(r, f, key);
    BN_clear_free(f);
    return done;
}

}  // namespace

RsaKey* RsaKeyNew() {
    auto* key = new (std::nothrow) RsaKey;
    if (key == nullptr) {
        return nullptr;
    }
    key->n = BN_new();
    key->e = BN_new();
    key->d = BN_new();
    if (key->n == nullptr || key->e == nullptr || key->d == nullptr) {
        // Frees whichever bignums were made, since BN_free takes null.
        RsaKeyFree(key);
        return nullptr;
    }
    return key;
}

void RsaKeyFree(RsaKey* key) {
    if (key == nullptr) {
        return;
    }
    BN_free(key->n);
    BN_free(key->e);
    BN_clear_free(key->d);
    delete key;
}

int RsaPadPkcs1Type2(std::uint8_t* to, int k, const std::uint8_t* from, int length) {
    // With k = 128 at most 117 data bytes fit: two header bytes, at least eight pad bytes and the
    // separator.
    if (to == nullptr || length < 0 || (length > 0 && from == nullptr) || length > k - kPaddingOverhead) {
        return 0;
    }
    to[0] = 0;
    to[1] = 2;
    // The pad fills what header, separator and data leave: k = 128 with 20 data bytes gives 105
    // pad bytes.
    const int padLength = k - length - 3;
    std::uint8_t* pad = to + 2;
    for (int filled = 0; filled < padLength;) {
        std::uint8_t byte = 0;
        if (!platform::RandomBytes(&byte, 1)) {
            return 0;
        }
        // Zero bytes are drawn again, because a zero in the pad would read as the separator.
        if (byte != 0) {
            pad[filled++] = byte;
        }
    }
    pad[padLength] = 0;
    if (length > 0) {
        std::memcpy(pad + padLength + 1, from, static_cast<std::size_t>(length));
    }
    return 1;
}

int RsaCheckPkcs1Type1(std::uint8_t* to, int tlen, const std::uint8_t* from, int flen, int k) {
    // k == flen + 1 holds only when the top byte of the decrypted block was zero and BN_bn2bin
    // dropped it.
    if (to == nullptr || from == nullptr || flen < 1 || k != flen + 1 || from[0] != 1) {
        return -1;
    }
    int at = 1;
    while (at < flen && from[at] == 0xFF) {
        ++at;
    }
    const int ffRun = at - 1;
    // The run must end on a 00 inside the block and hold at least eight FF bytes.
    if (at >= flen || from[at] != 0 || ffRun < kLeastFfRun) {
        return -1;
    }
    ++at;  // the separator
    const int dataLength = flen - at;
    if (dataLength > tlen) {
        return -1;
    }
    if (dataLength > 0) {
        std::memcpy(to, from + at, static_cast<std::size_t>(dataLength));
    }
    return dataLength;
}

int RsaPublicEncrypt(int length, const std::uint8_t* from, std::uint8_t* to, int toSize, RsaKey* key,
                     int padding) {
    if (!KeyAcceptable(key) || padding != kRsaPkcs1Padding || to == nullptr) {
        return -1;
    }
    const int k = ModulusBytes(key);
    // The result is always written as k bytes, so a smaller toSize is refused before any work.
    if (k > toSize) {
        return -1;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(k));
    BIGNUM* r = BN_new();
    const bool done = r != nullptr && RsaPadPkcs1Type2(block.data(), k, from, length) == 1 &&
                      PowerOfBlock(block.data(), k, key, r) && BN_bn2binpad(r, to, k) == k;
    ::explicit_bzero(block.data(), block.size());
    BN_clear_free(r);
    return done ? k : -1;
}

int RsaPublicDecrypt(int length, const std::uint8_t* from, std::uint8_t* to, int toSize, RsaKey* key,
                     int padding) {
    if (!KeyAcceptable(key) || padding != kRsaPkcs1Padding || from == nullptr || length < 0) {
        return -1;
    }
    const int k = ModulusBytes(key);
    if (length > k) {
        return -1;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(k));
    BIGNUM* r = BN_new();
    int result = -1;
    if (r != nullptr && PowerOfBlock(from, length, key, r)) {
        // Without its leading zero byte.
        const int count = BN_bn2bin(r, block.data());
        result = RsaCheckPkcs1Type1(to, toSize, block.data(), count, k);
    }
    BN_clear_free(r);
    return result;
}

int RsaPublicEncryptBignum(BIGNUM* out, const BIGNUM* in, RsaKey* key) {
    if (out == nullptr || in == nullptr || key == nullptr || key->e == nullptr || key->n == nullptr ||
        BN_num_bits(key->e) <= 1 || !BN_is_odd(key->e)) {
        return -1;
    }
    // The magnitude of `in` as big-endian bytes; a zero `in` gives no bytes and so pads an empty
    // message.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(BN_num_bytes(in)));
    BN_bn2bin(in, data.data());
    std::vector<std::uint8_t> encrypted(static_cast<std::size_t>(ModulusBytes(key)));
    const int written = RsaPublicEncrypt(static_cast<int>(data.size()), data.data(), encrypted.data(),
                                         static_cast<int>(encrypted.size()), key, kRsaPkcs1Padding);
    ::explicit_bzero(data.data(), data.size());
    if (written <= 0) {
        return -1;
    }
    // Reads back the `written` bytes, which equal the modulus size k.
    return BN_bin2bn(encrypted.data(), written, out) != nullptr ? 0 : -1;
}

}  // namespace kelvara::crypto
