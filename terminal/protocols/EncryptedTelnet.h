// The encrypted telnet modes of the suite's own server kinds, under the
// telnet layer: every byte that leaves is enciphered, every received byte
// deciphered before the telnet parser sees it, once a mode runs. The modes
// fill the protocol layer's cipher slot (TelnetCipher.h) themselves.
//
// Mode 1 (stream cipher): the host chooses it with option 102, then asks for
// the key with IAC SB 104 1 IAC SE. The client makes 256 random key bytes
// (each 1..254), enciphers them under a wrapping key derived from its
// identity text ("IP.window.MAC") and sends IAC SB 104 0 <key> IAC SE in
// plain; from then on RC4 runs both ways from the same key, while option
// 102 stays 1: the host may set it to 0 and back, and the streams go on
// where they stopped. The host cannot encipher before it has read the key,
// so what it sent in the chunk that asked for it is plain.
//
// Mode 3 (AES): the host sends its RSA public key with option 220; the
// client answers with a random 16-byte key and 16-byte IV encrypted under it,
// then the option-38 dialogue picks the type and starts it. Type 1 is AES-128
// in CFB-128 mode on ORDA_CRYPT, both directions from the same key and IV,
// each running on for the rest of the session: a repeated start or a later
// key changes neither.
// Type 3 runs no cipher at all: the session goes on in plain, and the user is
// told so on the screen where the cipher would have started.
//
// Either mode fails closed: when no random bytes, no public-key library or
// no ORDA_CRYPT can be had, or the host starts type 1 without a key, the
// session is ended with a message and nothing goes out in plain that the
// host would take as enciphered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/OrdaPubkey.h"
#include "terminal/protocols/AesLibrary.h"
#include "terminal/protocols/StreamCipher.h"
#include "terminal/protocols/TelnetCipher.h"

namespace kelvara::protocols {

// The AES server kind's negotiated type.
enum AesNegotiation : int { kAesNone = 0, kAesType1 = 1, kAesType3 = 3 };

// The messages of a session that cannot go on encrypted (caption "kelv-telnet").
extern const char* const kKeyExchangeFailedMessage;
extern const char* const kCipherLibraryMissingMessage;
// On the screen, where the cipher would start, when the host chose type 3.
extern const char* const kUnencipheredLinkNotice;

// Tests replace the public-key step (which loads ORDA_PUBKEY from the program
// folder): encrypt `length` bytes under the record's key into `out` (room
// *outLength), returning 0 and the bytes written in *outLength.
using PublicKeyEncrypt = int (*)(const PublicKeyRecord& key, const std::uint8_t* in, int length,
                                 std::uint8_t* out, int* outLength);

class EncryptedTelnet final : public ITelnetCipher {
public:
    EncryptedTelnet();
    ~EncryptedTelnet() override;
    EncryptedTelnet(const EncryptedTelnet&) = delete;
    EncryptedTelnet& operator=(const EncryptedTelnet&) = delete;

    // ITelnetCipher
    void Attach(ITelnetCipherHost& host) override { host_ = &host; }
    int AesNegotiatedType() override { return aesType_; }
    // True, with `out` filled, when a mode runs; else `out` is untouched.
    bool Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) override;
    void ChunkArrives() override { hostLacksStreamKey_ = false; }
    bool HostEnciphers() override { return CipherFor(kReceiving) != Cipher::kNone; }
    bool Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) override;
    void TakeBackDecrypt(const std::uint8_t* received, int length) override;
    // A new session forgets every key of the last one.
    void StartSession() override { EndSession(); }
    // One complete subnegotiation of option 38, 104 or 220.
    void KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) override;
    // Every key, state and register is wiped.
    void EndSession() override;

    // A mode has its keys: the stream key went out, or AES started.
    bool Running() const { return streamKeySent_ || aesRunning_; }

    // For tests: the AES library and public-key step to use.
    void UseAesLoader(AesLibraryLoader loader) { aesLoader_ = loader; }
    void UsePublicKeyEncrypt(PublicKeyEncrypt encrypt) { publicKeyEncrypt_ = encrypt; }

private:
    struct Keys;
    enum class Cipher { kNone, kStream, kAes };
    static constexpr bool kSending = true;
    static constexpr bool kReceiving = false;

    // The cipher that runs on the direction now.
    Cipher CipherFor(bool sending);
    bool RunCipher(Cipher cipher, const std::uint8_t* in, std::uint8_t* out, int length, bool sending);
    void StreamKeyExchange(ITelnetCipherHost& host, const std::uint8_t* data, int length);
    void PublicKeyExchange(ITelnetCipherHost& host, const std::uint8_t* data, int length);
    void EncryptOptionDialogue(ITelnetCipherHost& host, const std::uint8_t* data, int length);
    void ChooseAesType(ITelnetCipherHost& host, std::uint8_t step, std::uint8_t type, std::uint8_t mark);
    void StartAes(ITelnetCipherHost& host);
    void StartUnenciphered(ITelnetCipherHost& host);
    void FailStream(ITelnetCipherHost& host, const char* message);
    void FailAes(ITelnetCipherHost& host, const char* message);
    void WipeStream();
    void WipeAes();

    ITelnetCipherHost* host_ = nullptr;
    std::unique_ptr<Keys> keys_;
    bool streamKeySent_ = false;
    // From the key going out until the next received chunk.
    bool hostLacksStreamKey_ = false;
    // The receive cipher of the last Decrypt (Keys holds its state before).
    Cipher lastDecrypt_ = Cipher::kNone;
    int aesType_ = kAesNone;
    bool aesRunning_ = false;
    bool aesKeyMade_ = false;
    bool unencipheredNoticeShown_ = false;
    const AesLibrary* aes_ = nullptr;
    AesLibraryLoader aesLoader_ = OrdaCryptLibrary;
    PublicKeyEncrypt publicKeyEncrypt_;
};

}  // namespace kelvara::protocols
