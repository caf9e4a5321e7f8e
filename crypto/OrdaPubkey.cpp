// The one export of ORDA_PUBKEY, over the RSA beside it.
#include "crypto/OrdaPubkey.h"

#include "crypto/Rsa.h"

namespace {

constexpr int kLeastModulusBits = 512;
constexpr int kMostModulusBits = 2048;  // what 256 bytes can hold

enum EncryptFailure { kBadArguments = 1, kBadKey = 2, kEncryptFailed = 3 };

// Reads both 256-byte arrays as big-endian numbers, so leading zero bytes drop out. The modulus
// must then be 512 to 2048 bits and no longer than the record's own bits, else kBadKey.
int LoadKey(const PublicKeyRecord& record, kelvara::crypto::RsaKey& key) {
    if (BN_bin2bn(record.modulus, sizeof record.modulus, key.n) == nullptr ||
        BN_bin2bn(record.exponent, sizeof record.exponent, key.e) == nullptr) {
        return kBadKey;
    }
    const int bits = BN_num_bits(key.n);
    if (bits < kLeastModulusBits || bits > kMostModulusBits || bits > record.bits) {
        return kBadKey;
    }
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int VOZI_RSAPublicKeyEncrypt(
    void* /*reserved*/, const PublicKeyRecord* record, const std::uint8_t* in, std::int32_t inLength,
    std::uint8_t* out, std::int32_t* outLength) {
    if (record == nullptr || in == nullptr || inLength < 0 || out == nullptr || outLength == nullptr) {
        return kBadArguments;
    }
    // The room is kept before *outLength is zeroed, so every failure after this point leaves the
    // length 0.
    const std::int32_t room = *outLength;
    *outLength = 0;
    kelvara::crypto::RsaKey* key = kelvara::crypto::RsaKeyNew();
    if (key == nullptr) {
        return kEncryptFailed;
    }
    int failure = LoadKey(*record, *key);
    if (failure == 0) {
        // Writes the modulus size k in bytes, or returns -1; -1 also covers room below k or data
        // over k - 11 bytes.
        const int written =
            kelvara::crypto::RsaPublicEncrypt(inLength, in, out, room, key, kelvara::crypto::kRsaPkcs1Padding);
        if (written > 0) {
            *outLength = written;
        } else {
            failure = kEncryptFailed;
        }
    }
    // Reached on every path once the key exists, also when LoadKey refused it.
    kelvara::crypto::RsaKeyFree(key);
    return failure;
}
