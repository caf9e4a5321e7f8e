// AES-128 by 32-bit table look-up: four tables that combine SubBytes,
// ShiftRows and MixColumns for one byte position each, and the S-box for the
// last round. All tables are computed at compile time from the field
// arithmetic of FIPS-197.
#include "crypto/Aes.h"

#include <array>

namespace kelvara::crypto {
namespace {

constexpr std::uint8_t Times2(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & 1) {
            product ^= a;
        }
        a = Times2(a);
        b >>= 1;
    }
    return product;
}

constexpr std::uint8_t RotateByte(std::uint8_t x, int n) {
    return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// Multiplicative inverses through powers of the generator 3: the power
// table is walked once, so the compile-time work stays small.
constexpr std::array<std::uint8_t, 256> MakeInverses() {
    std::array<std::uint8_t, 256> power{};
    std::array<std::uint8_t, 256> logarithm{};
    std::uint8_t x = 1;
    for (int k = 0; k < 255; ++k) {
        power[k] = x;
        logarithm[x] = static_cast<std::uint8_t>(k);
        x = static_cast<std::uint8_t>(x ^ Times2(x));  // x * 3
    }
    std::array<std::uint8_t, 256> inverse{};  // 0 has none: it stays 0
    for (int v = 1; v < 256; ++v) {
        inverse[v] = power[(255 - logarithm[v]) % 255];
    }
    return inverse;
}

constexpr std::array<std::uint8_t, 256> MakeSbox() {
    constexpr std::array<std::uint8_t, 256> inverse = MakeInverses();
    std::array<std::uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t b = inverse[x];
        box[x] = static_cast<std::uint8_t>(b ^ RotateByte(b, 1) ^ RotateByte(b, 2) ^ RotateByte(b, 3) ^
                                           RotateByte(b, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<std::uint8_t, 256> kSbox = MakeSbox();

constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

constexpr std::uint32_t RotateWordRight(std::uint32_t w, int bytes) {
    return bytes == 0 ? w : (w >> (8 * bytes)) | (w << (32 - 8 * bytes));
}

// Table `position` gives the column contribution of a state byte that
// MixColumns multiplies by (2, 1, 1, 3) rotated `position` bytes.
constexpr std::array<std::uint32_t, 256> MakeRoundTable(int position) {
    std::array<std::uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kSbox[x];
        table[x] = RotateWordRight(Word(Multiply(s, 2), s, s, Multiply(s, 3)), position);
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTe0 = MakeRoundTable(0);
constexpr std::array<std::uint32_t, 256> kTe1 = MakeRoundTable(1);
constexpr std::array<std::uint32_t, 256> kTe2 = MakeRoundTable(2);
constexpr std::array<std::uint32_t, 256> kTe3 = MakeRoundTable(3);

constexpr std::uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
constexpr int kAes128Rounds = 10;
// 60 schedule words hold at most 15 round keys.
constexpr int kMostRounds = 14;

std::uint32_t LoadWord(const std::uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

void StoreWord(std::uint32_t w, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(w >> 24);
    p[1] = static_cast<std::uint8_t>(w >> 16);
    p[2] = static_cast<std::uint8_t>(w >> 8);
    p[3] = static_cast<std::uint8_t>(w);
}

std::uint8_t ByteOf(std::uint32_t w, int index) { return static_cast<std::uint8_t>(w >> (24 - 8 * index)); }

std::uint32_t SubWord(std::uint32_t w) {
    return Word(kSbox[ByteOf(w, 0)], kSbox[ByteOf(w, 1)], kSbox[ByteOf(w, 2)], kSbox[ByteOf(w, 3)]);
}

// A schedule that was never made here may hold any round count: keep the
// rounds inside the 60 words the schedule has.
int BoundedRounds(std::int32_t rounds) {
    if (rounds < 1) {
        return 1;
    }
    return rounds > kMostRounds ? kMostRounds : rounds;
}

// One full round for output column `c`: column c + k of the state feeds byte k.
std::uint32_t FullRoundColumn(const std::uint32_t s[4], int c, std::uint32_t roundKey) {
    return kTe0[ByteOf(s[c], 0)] ^ kTe1[ByteOf(s[(c + 1) & 3], 1)] ^ kTe2[ByteOf(s[(c + 2) & 3], 2)] ^
           kTe3[ByteOf(s[(c + 3) & 3], 3)] ^ roundKey;
}

std::uint32_t FinalRoundColumn(const std::uint32_t s[4], int c, std::uint32_t roundKey) {
    return Word(kSbox[ByteOf(s[c], 0)], kSbox[ByteOf(s[(c + 1) & 3], 1)], kSbox[ByteOf(s[(c + 2) & 3], 2)],
                kSbox[ByteOf(s[(c + 3) & 3], 3)]) ^
           roundKey;
}

}  // namespace

int AesSetEncryptKey128(const std::uint8_t* userKey, std::int32_t bits, AesKeySchedule* key) {
    if (userKey == nullptr || key == nullptr) {
        return -1;
    }
    if (bits != 128) {
        return -2;
    }
    key->rounds = kAes128Rounds;
    std::uint32_t* w = key->roundKeys;
    for (int i = 0; i < 4; ++i) {
        w[i] = LoadWord(userKey + 4 * i);
    }
    for (int i = 4; i < 4 * (kAes128Rounds + 1); ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % 4 == 0) {
            temp = SubWord(RotateWordRight(temp, 3)) ^ (std::uint32_t{kRoundConstants[i / 4 - 1]} << 24);
        }
        w[i] = w[i - 4] ^ temp;
    }
    return 0;
}

void AesEncrypt128(const std::uint8_t in[16], std::uint8_t out[16], const AesKeySchedule* key) {
    const int rounds = BoundedRounds(key->rounds);
    const std::uint32_t* rk = key->roundKeys;
    std::uint32_t state[4];
    for (int c = 0; c < 4; ++c) {
        state[c] = LoadWord(in + 4 * c) ^ rk[c];
    }
    std::uint32_t next[4];
    for (int round = 1; round < rounds; ++round) {
        for (int c = 0; c < 4; ++c) {
            next[c] = FullRoundColumn(state, c, rk[4 * round + c]);
        }
        for (int c = 0; c < 4; ++c) {
            state[c] = next[c];
        }
    }
    for (int c = 0; c < 4; ++c) {
        next[c] = FinalRoundColumn(state, c, rk[4 * rounds + c]);
    }
    for (int c = 0; c < 4; ++c) {
        StoreWord(next[c], out + 4 * c);
    }
}

}  // namespace kelvara::crypto
