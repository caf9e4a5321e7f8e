// A reduced RSA key (public operations only) over OpenSSL's BIGNUM, with
// PKCS#1 v1.5 padding: type 2 (random, non-zero) for encryption, type 1
// (0xFF run) checked on public decryption. The padding bytes come from
// getrandom().
#pragma once

#include <openssl/bn.h>

#include <cstdint>

namespace kelvara::crypto {

constexpr int kRsaPkcs1Padding = 1;

struct RsaKey {
    BIGNUM* n = nullptr;  // modulus
    BIGNUM* e = nullptr;  // public exponent
    BIGNUM* d = nullptr;  // private exponent: unused by the client
};

// Three new bignums; null when any allocation fails (nothing left behind).
RsaKey* RsaKeyNew();
void RsaKeyFree(RsaKey* key);  // null is fine

// Encrypts `length` bytes into `to` (room for `toSize` bytes) with
// padding: the modulus size k in bytes, or -1 for a refused key (modulus
// over 16384 bits, n <= e, or over 3072 bits with e over 64 bits), a
// padding other than kRsaPkcs1Padding, data over k - 11 bytes, or k over
// toSize.
int RsaPublicEncrypt(int length, const std::uint8_t* from, std::uint8_t* to, int toSize, RsaKey* key,
                     int padding);
// The reverse public operation with a type-1 check: the data length, or -1.
int RsaPublicDecrypt(int length, const std::uint8_t* from, std::uint8_t* to, int toSize, RsaKey* key,
                     int padding);

// 00 02, k - length - 3 random non-zero bytes, 00, the data: 1, or 0 when
// the data is over k - 11 bytes or no random bytes could be had.
int RsaPadPkcs1Type2(std::uint8_t* to, int k, const std::uint8_t* from, int length);
// `from` is the decrypted block without its leading zero (flen = k - 1):
// 01, at least eight FF, 00, the data. The data length (copied to `to`,
// room tlen), or -1.
int RsaCheckPkcs1Type1(std::uint8_t* to, int tlen, const std::uint8_t* from, int flen, int k);

// `out` := the padded encryption of the bytes of `in`; 0, or -1 when the
// key is missing, e is at most 1 bit or even, or the encryption fails.
int RsaPublicEncryptBignum(BIGNUM* out, const BIGNUM* in, RsaKey* key);

}  // namespace kelvara::crypto
