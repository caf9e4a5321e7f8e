// ORDA_CRYPT, the AES-128 library of the encrypted links, as the terminal
// loads it: two exports by name over the crypto library's AES. The library
// keeps no state of its own; the caller owns the key schedule.
#pragma once

#include <cstdint>

#include "crypto/Aes.h"

using kelvara::crypto::AesKeySchedule;

extern "C" {

// One block; `in` and `out` may be the same buffer.
typedef void (*AesEncryptFunction)(const std::uint8_t in[16], std::uint8_t out[16],
                                   const AesKeySchedule* key);
// -1 when userKey or key is null, -2 when bits is not 128 (schedule left
// untouched), else 0.
typedef int (*AesSetKeyFunction)(const std::uint8_t* userKey, std::int32_t bits, AesKeySchedule* key);

}

// The names the library exports and its file name in the program folder.
constexpr const char* kAesEncryptExport = "AES_encrypt_128";
constexpr const char* kAesSetKeyExport = "AES_set_encrypt_key128";
constexpr const char* kOrdaCryptFileName = "ORDA_CRYPT.so";
