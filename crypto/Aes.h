// AES with 128-bit keys (FIPS-197): the key expansion and the forward cipher
// on one 16-byte block. Both users run AES in CFB mode, which needs only the
// forward direction. The caller owns the key schedule.
#pragma once

#include <cstdint>

namespace kelvara::crypto {

// 244 bytes: room for the longest AES schedule (15 round keys), of which a
// 128-bit key fills 44 words. Each word holds four key bytes big-endian.
// The layout is the one ORDA_CRYPT's callers hand over.
struct AesKeySchedule {
    std::uint32_t roundKeys[60];
    std::int32_t rounds;
};

static_assert(sizeof(AesKeySchedule) == 244, "the schedule is 244 bytes");

// -1 when userKey or key is null, -2 when bits is not 128 (schedule left
// untouched), else 0.
int AesSetEncryptKey128(const std::uint8_t* userKey, std::int32_t bits, AesKeySchedule* key);
// One block; `in` and `out` may be the same buffer. The round count is taken
// from the schedule, bounded to what the schedule has room for.
void AesEncrypt128(const std::uint8_t in[16], std::uint8_t out[16], const AesKeySchedule* key);

}  // namespace kelvara::crypto
