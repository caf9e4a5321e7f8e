/*
 * Binds the two ORDA_CRYPT entry points and runs CFB-128 with them. A successful binding is cached
 * in function statics under one mutex, and OrdaCryptLibrary reaches it through a replaceable
 * loader pointer. AesCfbStart must run on a state before AesCfb128, whose offset carries the
 * position within the current keystream block across calls.
 */
#include "terminal/protocols/AesLibrary.h"

#include <string.h>

#include <mutex>

#include "platform/SharedLibrary.h"

namespace kelvara::protocols {

namespace {

bool Resolve(void* handle, AesLibrary& out) {
    out.setKey = reinterpret_cast<AesSetKeyFunction>(platform::LibrarySymbol(handle, kAesSetKeyExport));
    out.encrypt = reinterpret_cast<AesEncryptFunction>(platform::LibrarySymbol(handle, kAesEncryptExport));
    return out.setKey != nullptr && out.encrypt != nullptr;
}

// A handle that lacks an export is closed again; a complete one never is.
const AesLibrary* KeepBinding(void* handle, AesLibrary& slot) {
    if (handle == nullptr) {
        return nullptr;
    }
    AesLibrary found;
    if (!Resolve(handle, found)) {
        platform::CloseLibrary(handle);
        return nullptr;
    }
    slot = found;
    return &slot;
}

std::mutex& BindingLock() {
    static std::mutex lock;
    return lock;
}

const AesLibrary* LoadFromProgramFolder() {
    static AesLibrary binding;
    static bool bound = false;
    std::lock_guard<std::mutex> hold(BindingLock());
    if (!bound) {
        // A failed open or bind leaves bound false, so the next call opens the library again.
        bound = KeepBinding(platform::OpenProgramLibrary(kOrdaCryptFileName), binding) != nullptr;
    }
    return bound ? &binding : nullptr;
}

AesLibraryLoader& CurrentLoader() {
    static AesLibraryLoader loader = LoadFromProgramFolder;
    return loader;
}

}  // namespace

const AesLibrary* OrdaCryptLibrary() { return CurrentLoader()(); }

AesLibraryLoader SetAesLibraryLoader(AesLibraryLoader loader) {
    AesLibraryLoader before = CurrentLoader();
    // A null loader restores the default rather than storing a null pointer that OrdaCryptLibrary
    // would call.
    CurrentLoader() = loader != nullptr ? loader : LoadFromProgramFolder;
    return before;
}

const AesLibrary* BindAesLibraryAt(const char* path) {
    auto* slot = new AesLibrary;  // kept with the library for the process
    std::lock_guard<std::mutex> hold(BindingLock());
    const AesLibrary* bound = KeepBinding(platform::OpenLibraryAt(path != nullptr ? path : ""), *slot);
    if (bound == nullptr) {
        delete slot;
    }
    return bound;
}

bool AesCfbStart(const AesLibrary& aes, AesCfbState& state, const std::uint8_t key[16], const std::uint8_t iv[16]) {
    AesCfbWipe(state);
    if (aes.setKey(key, 128, &state.schedule) != 0) {
        return false;
    }
    for (int k = 0; k < 16; ++k) {
        state.reg[k] = iv[k];
    }
    state.offset = 0;
    return true;
}

void AesCfb128(const AesLibrary& aes, AesCfbState& state, const std::uint8_t* in, std::uint8_t* out,
               std::size_t length, bool encrypt) {
    // After 20 bytes the offset is 4, so the next call goes on at byte 4 of the same keystream
    // block; the register is enciphered again only when the offset wraps to 0.
    int offset = state.offset & 15;
    for (std::size_t k = 0; k < length; ++k) {
        if (offset == 0) {
            aes.encrypt(state.reg, state.reg, &state.schedule);
        }
        const std::uint8_t byte = in[k];
        out[k] = static_cast<std::uint8_t>(byte ^ state.reg[offset]);
        // The feedback is ciphertext: the output byte when enciphering, the input byte when
        // deciphering. The input byte is read before out[k] is written, so in and out may alias.
        state.reg[offset] = encrypt ? out[k] : byte;
        offset = (offset + 1) & 15;
    }
    state.offset = offset;
}

void AesCfbWipe(AesCfbState& state) { ::explicit_bzero(&state, sizeof state); }

}  // namespace kelvara::protocols
