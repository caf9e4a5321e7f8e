// The terminal's binding of ORDA_CRYPT and CFB-128 on top of it. The library
// is loaded from the program folder at the first use that finds it and kept
// until the process ends, so neither direction of any session can lose its
// entry points while it runs. Telnet mode 3 and the SSH cipher table share
// this one binding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/OrdaCrypt.h"

namespace kelvara::protocols {

struct AesLibrary {
    AesSetKeyFunction setKey = nullptr;
    AesEncryptFunction encrypt = nullptr;
};

using AesLibraryLoader = const AesLibrary* (*)();

// The process's binding; null while the library or one of its exports is
// missing (the load is tried again at the next call).
const AesLibrary* OrdaCryptLibrary();

// Binds the library at an exact path; null when it or an export is missing.
// The binding is kept for the life of the process.
const AesLibrary* BindAesLibraryAt(const char* path);

// Tests replace the loader OrdaCryptLibrary() uses (to play a missing
// library); returns the one in force before.
AesLibraryLoader SetAesLibraryLoader(AesLibraryLoader loader);

// CFB with 128-bit feedback (NIST SP 800-38A), carried across calls: one
// direction's key schedule, feedback register and position in it.
struct AesCfbState {
    AesKeySchedule schedule;
    std::uint8_t reg[16];
    int offset;  // 0..15
};

// Sets the schedule from the 16-byte key and the register from the IV;
// false when the library refuses the key.
bool AesCfbStart(const AesLibrary& aes, AesCfbState& state, const std::uint8_t key[16], const std::uint8_t iv[16]);
// Enciphers (`encrypt`) or deciphers `length` bytes; in and out may be the
// same buffer.
void AesCfb128(const AesLibrary& aes, AesCfbState& state, const std::uint8_t* in, std::uint8_t* out,
               std::size_t length, bool encrypt);
void AesCfbWipe(AesCfbState& state);

}  // namespace kelvara::protocols
