// The public-key library that encrypted-telnet mode 3 loads by name for each
// key exchange: RSA encryption under PKCS#1 v1.5 of the client's session key
// with the host's public key.
#pragma once

#include <cstdint>

extern "C" {

// As the terminal fills it from the host's option-220 key. Both numbers are
// big-endian and right-aligned in their 256 bytes (leading zero bytes).
struct PublicKeyRecord {
    std::int32_t bits;          // the modulus size in bits
    std::uint8_t modulus[256];  // the record's first array
    std::uint8_t exponent[256]; // the record's second array
};

// (unused, must be 0; the key; the data; its length; the output buffer; the
// output length: its room on entry, the bytes written on return). 0 on
// success; any other value is a failure and leaves the output length 0.
typedef int (*RsaPublicKeyEncryptFunction)(void* reserved, const PublicKeyRecord* key, const std::uint8_t* in,
                                           std::int32_t inLength, std::uint8_t* out, std::int32_t* outLength);

}

constexpr const char* kOrdaPubkeyFileName = "ORDA_PUBKEY.so";
constexpr const char* kRsaPublicKeyEncryptExport = "VOZI_RSAPublicKeyEncrypt";
