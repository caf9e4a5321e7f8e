// The two exports of ORDA_CRYPT; the cipher is the crypto library's.
#include "crypto/OrdaCrypt.h"

extern "C" {

__attribute__((visibility("default"))) int AES_set_encrypt_key128(const std::uint8_t* userKey, std::int32_t bits,
                                                                   AesKeySchedule* key) {
    return kelvara::crypto::AesSetEncryptKey128(userKey, bits, key);
}

__attribute__((visibility("default"))) void AES_encrypt_128(const std::uint8_t in[16], std::uint8_t out[16],
                                                            const AesKeySchedule* key) {
    kelvara::crypto::AesEncrypt128(in, out, key);
}

}  // extern "C"
