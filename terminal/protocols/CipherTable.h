// The SSH client's ciphers, looked up by SSH cipher number: "none" and the
// AES-128 CFB cipher on ORDA_CRYPT. One context per direction.
#pragma once

#include <cstdint>

#include "terminal/protocols/AesLibrary.h"

namespace kelvara::protocols {

struct CipherContext;

using CipherInitFunction = int (*)(CipherContext** context, const std::uint8_t* key, const std::uint8_t* iv,
                                   int encrypt);
using CipherCryptFunction = int (*)(CipherContext* context, std::uint8_t* out, const std::uint8_t* in, int length);
using CipherCleanupFunction = void (*)(CipherContext** context);

struct CipherEntry {
    const char* name;
    int number;
    int blockSize;
    int keyLength;
    int ivLength;
    int flags;  // carried, read nowhere
    CipherInitFunction init;
    CipherCryptFunction crypt;
    CipherCleanupFunction cleanup;  // null: nothing to clean up
};

constexpr int kCipherNone = 0;
constexpr int kCipherAes128Cfb = 8;

// Null-terminated: "none" first, then the AES cipher.
extern const CipherEntry* const CIPHER_TABLE[];

struct CipherContext {
    const CipherEntry* entry = nullptr;
    int encrypt = 0;  // 1 encipher, 0 decipher
    int flags = 0;
    const AesLibrary* aes = nullptr;
    AesCfbState* cfb = nullptr;  // heap, wiped when freed
};

// Null when no row has that number.
const CipherEntry* FindCipher(int number);
// Bit n set for each cipher number n of the table (257: "none" and AES).
int SshSupportedCiphers();

CipherContext* CipherContextNew();  // null when memory fails
void CipherContextFree(CipherContext* context);  // wipes and frees; null is fine

// Makes (*context null) or remakes the context of cipher `number` from
// key material: the key, then the IV. -1 when an argument is missing, the
// number unknown, `length` below key + IV length or above 32, or the
// cipher's set-up fails (then nothing is left to encipher with).
int CipherInit(CipherContext** context, const std::uint8_t* keyMaterial, int length, int encrypt, int number);

int NoneCipherInit(CipherContext** context, const std::uint8_t* key, const std::uint8_t* iv, int encrypt);
// Copies in to out when they differ; 0.
int NoneCipherCrypt(CipherContext* context, std::uint8_t* out, const std::uint8_t* in, int length);

// -1 when the context or key is null or ORDA_CRYPT (or an export) is
// missing; the context is then left unmade. The feedback register starts at
// zero in both directions, which is what the hosts of this cipher expect:
// the IV is not used.
int AesCipherInit(CipherContext** context, const std::uint8_t* key, const std::uint8_t* iv, int encrypt);
// CFB-128 over the context's register and offset: length, or -1.
int AesCipherCrypt(CipherContext* context, std::uint8_t* out, const std::uint8_t* in, int length);
// Wipes and frees the context and sets it to null. The library stays loaded.
void AesCipherCleanup(CipherContext** context);

}  // namespace kelvara::protocols
