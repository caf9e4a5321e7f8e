// Hosts of the own server kinds, as far as their encrypted modes go, written
// from the protocol with OpenSSL as the cipher: they ask for the client's
// key, unwrap it, and then encipher what they send and decipher what they
// receive. Bytes in and out are the raw wire.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/OpenSslRsa.h"
#include "tests/support/TelnetFrames.h"

namespace kelvara::testing {

// One direction of an OpenSSL cipher context that keeps its stream across
// calls.
class OpenSslStream {
public:
    OpenSslStream() : ctx_(EVP_CIPHER_CTX_new()) {}
    ~OpenSslStream() { EVP_CIPHER_CTX_free(ctx_); }
    OpenSslStream(const OpenSslStream&) = delete;
    OpenSslStream& operator=(const OpenSslStream&) = delete;

    bool StartRc4(const std::string& key) {
        // RC4 lives in OpenSSL's legacy provider.
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
        (void)legacy;
        (void)base;
        EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
        const bool ok = rc4 != nullptr && EVP_EncryptInit_ex(ctx_, rc4, nullptr, nullptr, nullptr) == 1 &&
                        EVP_CIPHER_CTX_set_key_length(ctx_, static_cast<int>(key.size())) == 1 &&
                        EVP_EncryptInit_ex(ctx_, nullptr, nullptr,
                                           reinterpret_cast<const unsigned char*>(key.data()), nullptr) == 1;
        EVP_CIPHER_free(rc4);
        return ok;
    }
    bool StartAesCfb(const std::string& key, const std::string& iv, bool encrypt) {
        return EVP_CipherInit_ex(ctx_, EVP_aes_128_cfb128(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1;
    }
    std::string Run(const std::string& in) {
        std::string out(in.size(), '\0');
        int written = 0;
        if (!in.empty()) {
            EVP_CipherUpdate(ctx_, reinterpret_cast<unsigned char*>(&out[0]), &written,
                             reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
        }
        out.resize(static_cast<std::size_t>(written));
        return out;
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

// The first own kind (mode 1): chooses the stream cipher, asks for the key,
// and unwraps it with the key both sides derive from the client's identity.
// It enciphers what it sends only once it has the client's key, and only
// while its cipher is on: option 102 turns it off and on again, the stream
// going on where it stopped. Turning it off is the last thing it enciphers,
// turning it on the last thing it sends in plain.
class StreamCipherTestHost {
public:
    StreamCipherTestHost(std::string identity, int windowNumber)
        : identity_(std::move(identity)), window_(windowNumber) {}

    static std::string ChooseStreamCipher() { return Subnegotiation(102, std::string("\x00\x01", 2)); }
    static std::string AskForKey() { return Subnegotiation(104, "\x01"); }

    // Takes the client's IAC SB 104 0 <key> IAC SE; false when it is not
    // there or not 256 bytes of 1..254. What the client sent behind its key
    // is enciphered: `after` gets it deciphered.
    bool TakeKeyReply(const std::string& wire, std::string* after = nullptr) {
        std::string payload;
        std::size_t end = 0;
        if (!FindSubnegotiation(wire, 104, &payload, &end) || payload.size() != 257 || payload[0] != 0) {
            return false;
        }
        OpenSslStream unwrap;
        if (!unwrap.StartRc4(WrappingKey())) {
            return false;
        }
        sessionKey_ = unwrap.Run(payload.substr(1));
        for (unsigned char c : sessionKey_) {
            if (c == 0 || c == 255) {
                return false;
            }
        }
        keyed_ = send_.StartRc4(sessionKey_) && receive_.StartRc4(sessionKey_);
        if (keyed_ && after != nullptr) {
            *after = Receive(wire.substr(end));
        }
        return keyed_;
    }
    const std::string& SessionKey() const { return sessionKey_; }

    // IAC SB 102 0 <mode> IAC SE, sent as the host sends before it: turning
    // the cipher off goes out enciphered, turning it on in plain.
    std::string SetCipherMode(int mode) {
        const std::string wire = Send(Subnegotiation(102, std::string(1, '\0') + static_cast<char>(mode)));
        on_ = mode == 1;
        return wire;
    }

    std::string Send(const std::string& plain) { return Enciphering() ? send_.Run(plain) : plain; }
    std::string Receive(const std::string& wire) { return Enciphering() ? receive_.Run(wire) : wire; }
    // Bytes the client sent while the cipher was on, read at any later time:
    // the receive stream goes on where it stopped.
    std::string ReceiveEnciphered(const std::string& wire) { return receive_.Run(wire); }

    // The identity text rotated left by the window number in bits, worked
    // out bit by bit.
    std::string WrappingKey() const {
        const std::size_t bits = identity_.size() * 8;
        std::string out(identity_.size(), '\0');
        for (std::size_t b = 0; b < bits; ++b) {
            const std::size_t from = (b + static_cast<std::size_t>(window_)) % bits;
            const int bit = (static_cast<unsigned char>(identity_[from / 8]) >> (7 - from % 8)) & 1;
            out[b / 8] = static_cast<char>(out[b / 8] | (bit << (7 - b % 8)));
        }
        return out;
    }

private:
    bool Enciphering() const { return keyed_ && on_; }

    std::string identity_;
    int window_;
    std::string sessionKey_;
    bool keyed_ = false;
    bool on_ = true;  // chosen by ChooseStreamCipher
    OpenSslStream send_;
    OpenSslStream receive_;
};

// The AES kind (mode 3): offers its RSA key, unwraps the client's key and
// IV with the private key, runs the option-38 dialogue for type 1 (AES-128
// in CFB-128 mode from then on) or type 3 (the link stays in plain), and
// knows byte for byte what the client must answer in that dialogue.
class AesTestHost {
public:
    explicit AesTestHost(const OpenSslRsaKey& key, int type = 1) : key_(key), type_(type) {}

    // IAC SB 220 1 <exponent> <modulus> IAC SE, 256 bytes each, right-aligned,
    // every byte + 0x30; key bytes 0xFF doubled, or (`bare`) sent as they
    // are, as the hosts of this kind do.
    std::string OfferPublicKey(bool bare = false) const {
        std::string payload = "\x01";
        payload += Shifted(key_.Exponent());
        payload += Shifted(key_.Modulus());
        return bare ? "\xff\xfa\xdc" + payload + "\xff\xf0" : Subnegotiation(220, payload);
    }

    // The client's IAC SB 220 2 <key> IAC SE. Its bytes travel unescaped, so
    // a 0xFF in them would break the frame: `sawIac` tells.
    bool TakeKeyReply(const std::string& wire, bool* sawIac) {
        const std::string start = "\xff\xfa\xdc\x02";
        const std::size_t at = wire.find(start);
        if (at == std::string::npos || wire.size() < at + start.size() + 128 + 2) {
            return false;
        }
        const std::string body = wire.substr(at + start.size(), 128);
        *sawIac = body.find('\xff') != std::string::npos;
        if (wire.compare(at + start.size() + 128, 2, "\xff\xf0") != 0) {
            return false;
        }
        std::vector<std::uint8_t> wrapped;
        for (char c : body) {
            wrapped.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) - 0x30));
        }
        const std::vector<std::uint8_t> value = key_.Pkcs1Decrypt(wrapped);
        return StartFromSessionValue(std::string(value.begin(), value.end()));
    }
    // The host's cipher from the client's 32-byte session value (key, then
    // IV), as unwrapped from its reply or, where a program plays the
    // public-key step without RSA, as handed over.
    bool StartFromSessionValue(const std::string& value) {
        if (value.size() != 32) {
            return false;
        }
        sessionValue_ = value;
        const std::string key = sessionValue_.substr(0, 16);
        const std::string iv = sessionValue_.substr(16, 16);
        return send_.StartAesCfb(key, iv, true) && receive_.StartAesCfb(key, iv, false);
    }

    // The dialogue up to and including the start of the cipher: the host
    // asks what the client offers, proposes `type`, confirms it (asking for
    // the terminal type), then steps 7, 8 and the start.
    static std::string Dialogue(int type = 1) {
        const char t = static_cast<char>(type);
        return Subnegotiation(38, std::string("\x01", 1) + t) + Subnegotiation(38, std::string("\x00", 1) + t + "\x01") +
               Subnegotiation(38, std::string("\x02", 1) + t + "\x02") + Subnegotiation(38, std::string("\x07\x00", 2)) +
               Subnegotiation(38, std::string("\x08\x00", 2)) + Subnegotiation(38, std::string("\x03\x00", 2));
    }
    std::string OwnDialogue() const { return Dialogue(type_); }

    // IAC SB 220 3 <n> IAC SE: with n non-zero the host will have no AES.
    static std::string DeclineAes(char n = '\x01') { return Subnegotiation(220, std::string("\x03", 1) + n); }

    // What such a host asks next, as of any client: ECHO, the terminal type,
    // the window size, the options a client refuses, SUPPRESS-GO-AHEAD and
    // STATUS, then the terminal type's name.
    static std::string PlainNegotiation() {
        return std::string("\xff\xfd\x01\xff\xfd\x18\xff\xfd\x1f\xff\xfd\x20\xff\xfd\x21\xff\xfd\x23\xff\xfd\x27", 21) +
               "\xff\xfb\x03\xff\xfb\x05" + Subnegotiation(24, "\x01");
    }
    // A client's answers to PlainNegotiation, byte for byte (80 x 24).
    static std::string PlainAnswers(const std::string& terminalName) {
        std::string out("\xff\xfb\x01\xff\xfb\x18", 6);
        out += std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 12);
        out += "\xff\xfc\x20\xff\xfc\x21\xff\xfc\x23\xff\xfc\x27";
        out += "\xff\xfd\x03\xff\xfe\x05";
        out += std::string("\xff\xfa\x18\x00", 4) + terminalName + "\xff\xf0";
        return out;
    }

    // What the client must send for Dialogue(type), in plain, byte for
    // byte: its offer (types 1 and 3, then WILL 24, WONT 32, 35, 39), its
    // echo of the proposal with eight zero bytes, of the confirmation, the
    // terminal type, steps 7 and 8 with the window size and the start.
    static std::string DialogueAnswers(int type, const std::string& terminalName) {
        const char t = static_cast<char>(type);
        std::string out("\xff\xfa\x26\x01\x01\x03\xff\xf0", 8);
        out += std::string("\xff\xfb\x18\xff\xfc\x20\xff\xfc\x23\xff\xfc\x27", 12);
        out += std::string("\xff\xfa\x26\x00", 4) + t + std::string("\x01", 1) + std::string(8, '\0') + "\xff\xf0";
        out += std::string("\xff\xfa\x26\x02", 4) + t + "\x02\xff\xf0";
        out += std::string("\xff\xfa\x18\x00", 4) + terminalName + "\xff\xf0";
        out += std::string("\xff\xfa\x26\x07\x00\xff\xf0", 7);
        out += std::string("\xff\xfa\x26\x08\x00\xff\xf0\xff\xfd\x03\xff\xfc\x01\xff\xfb\x1f", 16);
        out += std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfe\x05\xff\xfc\x21", 15);
        out += std::string("\xff\xfa\x26\x03\x00\xff\xf0", 7);
        return out;
    }

    // After the start: enciphered with type 1, in plain with type 3.
    std::string Send(const std::string& plain) { return type_ == 1 ? send_.Run(plain) : plain; }
    std::string Receive(const std::string& wire) { return type_ == 1 ? receive_.Run(wire) : wire; }
    const std::string& SessionValue() const { return sessionValue_; }

private:
    static std::string Shifted(const std::vector<std::uint8_t>& number) {
        std::string out(256 - number.size(), static_cast<char>(0x30));
        for (std::uint8_t b : number) {
            out.push_back(static_cast<char>(static_cast<std::uint8_t>(b + 0x30)));
        }
        return out;
    }

    const OpenSslRsaKey& key_;
    int type_;
    std::string sessionValue_;
    OpenSslStream send_;
    OpenSslStream receive_;
};

}  // namespace kelvara::testing
