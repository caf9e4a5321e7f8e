// The AES-128 library of the encrypted links: key expansion and the forward
// cipher on one 16-byte block. Both users run AES in CFB mode, which needs
// only the forward direction. The library keeps no state of its own; the
// caller owns the key schedule.
#pragma once

#include <cstdint>

extern "C" {

// 244 bytes: room for the longest AES schedule (15 round keys), of which a
// 128-bit key fills 44 words. Each word holds four key bytes big-endian.
struct AesKeySchedule {
    std::uint32_t roundKeys[60];
    std::int32_t rounds;
};

// One block; `in` and `out` may be the same buffer. The round count is taken
// from the schedule, bounded to what the schedule has room for.
typedef void (*AesEncryptFunction)(const std::uint8_t in[16], std::uint8_t out[16],
                                   const AesKeySchedule* key);
// -1 when userKey or key is null, -2 when bits is not 128 (schedule left
// untouched), else 0.
typedef int (*AesSetKeyFunction)(const std::uint8_t* userKey, std::int32_t bits, AesKeySchedule* key);

}

static_assert(sizeof(AesKeySchedule) == 244, "the schedule is 244 bytes");

// The names the library exports and its file name in the program folder.
constexpr const char* kAesEncryptExport = "AES_encrypt_128";
constexpr const char* kAesSetKeyExport = "AES_set_encrypt_key128";
constexpr const char* kOrdaCryptFileName = "ORDA_CRYPT.so";
