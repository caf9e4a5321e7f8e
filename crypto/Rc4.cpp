/*
 * Runs RC4 over a permutation of `size` byte entries. StreamCipherInit fills and key-schedules the
 * permutation and zeroes both indices. StreamCipherCrypt advances i and j for each byte and XORs
 * the chosen entry into the data, storing i and j back, so successive calls continue one
 * keystream. StreamCipherWipe zeroes the whole state, permutation included.
 */
#include "crypto/Rc4.h"

#include <string.h>

namespace kelvara::crypto {

namespace {

void Swap(std::uint8_t& a, std::uint8_t& b) {
    const std::uint8_t t = a;
    a = b;
    b = t;
}

}  // namespace

int StreamCipherInit(const std::uint8_t* key, std::uint32_t keyLength, StreamCipherState* state, std::uint32_t n) {
    if (key == nullptr || state == nullptr || keyLength == 0 || n < 1 || n > kStreamCipherMostEntries) {
        return -1;
    }
    const int size = static_cast<int>(n);
    // Entries are bytes: with n over 256 they repeat modulo 256.
    for (int k = 0; k < size; ++k) {
        state->s[k] = static_cast<std::uint8_t>(k);
    }
    int j = 0;
    for (int k = 0; k < size; ++k) {
        // The key repeats cyclically: with a 5-byte key, entry 7 mixes in key[2].
        j = (j + state->s[k] + key[static_cast<std::uint32_t>(k) % keyLength]) % size;
        Swap(state->s[k], state->s[j]);
    }
    state->size = size;
    state->i = 0;
    state->j = 0;
    return 0;
}

int StreamCipherCrypt(const std::uint8_t* in, std::uint8_t* out, int length, StreamCipherState* state) {
    if (in == nullptr || out == nullptr || state == nullptr || length < 1 || state->size < 1 ||
        state->size > kStreamCipherMostEntries) {
        return -1;
    }
    const int size = state->size;
    // Taken modulo size, so the indices read from the state always address used entries.
    int i = state->i % size;
    int j = state->j % size;
    std::uint8_t* s = state->s;
    for (int k = 0; k < length; ++k) {
        i = (i + 1) % size;
        j = (j + s[i]) % size;
        Swap(s[i], s[j]);
        out[k] = static_cast<std::uint8_t>(in[k] ^ s[(s[i] + s[j]) % size]);
    }
    state->i = i;
    state->j = j;
    return 0;
}

void StreamCipherWipe(StreamCipherState* state) {
    if (state != nullptr) {
        ::explicit_bzero(state, sizeof *state);
    }
}

}  // namespace kelvara::crypto
