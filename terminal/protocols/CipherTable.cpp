/*
 * Keeps a null-terminated table of the SSH ciphers, "none" and an AES-128 CFB one on ORDA_CRYPT,
 * and builds per-direction contexts from it. CipherInit finds the row by number, checks the key
 * material length and calls the row's init, which makes the context when *context is null or
 * reuses it. The row's crypt then runs data through the context, and cleanup or CipherContextFree
 * wipes the CFB state before freeing it.
 */
#include "terminal/protocols/CipherTable.h"

#include <cstring>
#include <new>

namespace kelvara::protocols {

namespace {

// The same value sits in the AES row and is copied into each AES context by AesCipherInit.
constexpr int kAesCipherFlags = 11;

const CipherEntry kNoneCipher = {"none", kCipherNone, 1, 0, 0, 0, NoneCipherInit, NoneCipherCrypt, nullptr};
const CipherEntry kAesCipher = {"orda_aes128_cfb", kCipherAes128Cfb, 16, 16, 16, kAesCipherFlags,
                                AesCipherInit,     AesCipherCrypt,   AesCipherCleanup};

void FreeCfb(AesCfbState* cfb) {
    if (cfb != nullptr) {
        AesCfbWipe(*cfb);
        delete cfb;
    }
}

}  // namespace

const CipherEntry* const CIPHER_TABLE[] = {&kNoneCipher, &kAesCipher, nullptr};

const CipherEntry* FindCipher(int number) {
    for (const CipherEntry* const* row = CIPHER_TABLE; *row != nullptr; ++row) {
        if ((*row)->number == number) {
            return *row;
        }
    }
    return nullptr;
}

int SshSupportedCiphers() {
    int mask = 0;
    for (const CipherEntry* const* row = CIPHER_TABLE; *row != nullptr; ++row) {
        // The table's numbers 0 and 8 give 1 | 256 = 257.
        mask |= 1 << (*row)->number;
    }
    return mask;
}

CipherContext* CipherContextNew() { return new (std::nothrow) CipherContext; }

void CipherContextFree(CipherContext* context) {
    if (context == nullptr) {
        return;
    }
    FreeCfb(context->cfb);
    delete context;
}

int CipherInit(CipherContext** context, const std::uint8_t* keyMaterial, int length, int encrypt, int number) {
    const CipherEntry* entry = FindCipher(number);
    if (context == nullptr || keyMaterial == nullptr || entry == nullptr) {
        return -1;
    }
    // AES needs 16 + 16 = 32 bytes, so only exactly 32 passes, while "none" accepts 0 to 32. The
    // IV starts keyLength bytes into the material.
    if (length < entry->keyLength + entry->ivLength || length > 32) {
        return -1;
    }
    return entry->init(context, keyMaterial, keyMaterial + entry->keyLength, encrypt);
}

int NoneCipherInit(CipherContext** context, const std::uint8_t*, const std::uint8_t*, int encrypt) {
    if (context != nullptr && *context == nullptr) {
        *context = CipherContextNew();
    }
    if (context != nullptr && *context != nullptr) {
        CipherContext& made = **context;
        made.entry = &kNoneCipher;
        made.encrypt = encrypt;
    }
    // The result is 0 in every case, with or without a context, since NoneCipherCrypt never reads
    // one.
    return 0;
}

int NoneCipherCrypt(CipherContext*, std::uint8_t* out, const std::uint8_t* in, int length) {
    if (out != nullptr && in != nullptr && out != in && length > 0) {
        std::memmove(out, in, static_cast<std::size_t>(length));
    }
    return 0;
}

int AesCipherInit(CipherContext** context, const std::uint8_t* key, const std::uint8_t*, int encrypt) {
    if (context == nullptr || key == nullptr) {
        return -1;
    }
    // The library is bound before anything is allocated, so a missing library leaves *context as
    // it was.
    const AesLibrary* aes = OrdaCryptLibrary();
    if (aes == nullptr) {
        return -1;
    }
    auto* cfb = new (std::nothrow) AesCfbState;
    if (cfb == nullptr) {
        return -1;
    }
    static const std::uint8_t kZeroRegister[16] = {};
    if (!AesCfbStart(*aes, *cfb, key, kZeroRegister)) {
        FreeCfb(cfb);
        return -1;
    }
    // On every failure above, an existing context keeps its old cipher state; that state is freed
    // only once the new one has started.
    if (*context == nullptr) {
        *context = CipherContextNew();
        if (*context == nullptr) {
            FreeCfb(cfb);
            return -1;
        }
    } else {
        FreeCfb((*context)->cfb);
    }
    CipherContext& made = **context;
    made.entry = &kAesCipher;
    made.encrypt = encrypt;
    made.flags = kAesCipherFlags;
    made.aes = aes;
    made.cfb = cfb;
    return 0;
}

int AesCipherCrypt(CipherContext* context, std::uint8_t* out, const std::uint8_t* in, int length) {
    if (context == nullptr || out == nullptr || in == nullptr || context->cfb == nullptr ||
        context->aes == nullptr || length < 0) {
        return -1;
    }
    AesCfb128(*context->aes, *context->cfb, in, out, static_cast<std::size_t>(length), context->encrypt != 0);
    // The byte count is returned, 0 for empty input.
    return length;
}

void AesCipherCleanup(CipherContext** context) {
    if (context != nullptr) {
        CipherContextFree(*context);
        *context = nullptr;
    }
}

}  // namespace kelvara::protocols
