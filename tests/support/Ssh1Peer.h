// A small SSH-1 host of the suite's dialect for tests: version 1.5 (or what
// the test sets), the bind check (message 45 answered with 14), the cipher
// choice (46), two RSA keys made by OpenSSL, the session key unwrapped with
// OpenSSL's private-key operation, AES-128 in CFB-128 mode from OpenSSL for
// the packets, password login, pty, shell, data both ways and exit status.
// Its framing and CRC are its own (the CRC from zlib), so the client's are
// checked against an outside implementation.
//
// The peer is a byte-stream machine: Feed() takes what the client sent and
// returns what the host answers. A test drives it directly or over a socket.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/OpenSslRsa.h"

namespace kelvara::testing {

class Ssh1Peer {
public:
    // What the peer does; a test changes these before the first Feed.
    struct Script {
        std::string banner;             // lines sent before the identification
        std::string version = "1.5";
        bool requireBind = true;        // wait for message 45 before the 14
        std::uint32_t cipherChoice = 1; // message 46
        std::uint32_t cipherMask = (1u << 0) | (1u << 8);
        std::uint32_t authMask = 1u << 3;  // password
        std::string password = "secret";
        bool userNeedsPassword = true;
        std::string greeting = "welcome\r\n$ ";
        bool echoInput = true;  // data the client types comes back as output
        unsigned serverKeyBits = 768;
        unsigned hostKeyBits = 1024;
    };

    Ssh1Peer() : serverKey_(script.serverKeyBits), hostKey_(script.hostKeyBits) {}
    explicit Ssh1Peer(const Script& s) : script(s), serverKey_(s.serverKeyBits), hostKey_(s.hostKeyBits) {}
    ~Ssh1Peer() {
        EVP_CIPHER_CTX_free(sendCipher_);
        EVP_CIPHER_CTX_free(receiveCipher_);
    }
    Ssh1Peer(const Ssh1Peer&) = delete;
    Ssh1Peer& operator=(const Ssh1Peer&) = delete;

    // The host speaks first: banner lines and its identification.
    std::string Greeting() { return script.banner + "SSH-" + script.version + "-TestPeer_1\n"; }

    // Takes the client's bytes; returns the host's answer.
    std::string Feed(const std::string& bytes) {
        in_ += bytes;
        std::string out;
        if (stage_ == kWaitVersion) {
            const std::size_t end = in_.find('\n');
            if (end == std::string::npos) return out;
            clientVersion = in_.substr(0, end);
            in_.erase(0, end + 1);
            stage_ = kWaitBind;
            if (!script.requireBind) {
                out += AfterBind();
            }
        }
        int type = 0;
        std::string data;
        while (NextPacket(&type, &data)) {
            received.push_back(type);
            if (type == 1 && data.size() >= 4) disconnectText = data.substr(4, U32(data, 0));
            if (type != holdAfter) {
                out += Answer(type, data);
                continue;
            }
            // Taken, but the host goes quiet and the test sends instead: the
            // keystream the dropped answer used is given back.
            holdAfter = -1;
            EVP_CIPHER_CTX* before = sendCipher_ != nullptr ? EVP_CIPHER_CTX_new() : nullptr;
            if (before != nullptr) EVP_CIPHER_CTX_copy(before, sendCipher_);
            Answer(type, data);
            if (before != nullptr) {
                EVP_CIPHER_CTX_copy(sendCipher_, before);
                EVP_CIPHER_CTX_free(before);
            } else if (sendCipher_ != nullptr) {
                StartCiphers();
            }
        }
        return out;
    }

    // One framed packet of the host, enciphered once the cipher runs.
    std::string Packet(int type, const std::string& data) {
        std::string body(1, static_cast<char>(type));
        body += data;
        body += Be32(Crc(body));
        if (sendCipher_ != nullptr) body = Crypt(sendCipher_, body);
        return Be32(static_cast<std::uint32_t>(body.size())) + body;
    }
    static std::string Be32(std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    }
    std::string Output(const std::string& text) { return Packet(17, Be32(static_cast<std::uint32_t>(text.size())) + text); }
    std::string ExitStatus(std::uint32_t code) { return Packet(20, Be32(code)); }
    bool CipherRunning() const { return sendCipher_ != nullptr; }

    Script script;
    int holdAfter = -1;  // the message of the client after which the host says nothing
    std::string clientVersion;
    std::vector<std::uint32_t> bindInfo;  // the three values of message 45
    std::string user;
    std::string passwordField;  // as sent, with its padding
    std::string terminalName;
    std::vector<std::uint32_t> ptySizes;
    std::string typed;  // the data of every message 16
    std::vector<int> received;  // every message type from the client
    std::string disconnectText;  // the text of the client's DISCONNECT
    std::vector<std::string> stdinPackets;
    int clientCipher = -1;
    std::uint32_t clientFlags = 0;
    std::uint32_t maxPacket = 0;
    int exitConfirmations = 0;
    std::string sessionKey;

private:
    enum Stage { kWaitVersion, kWaitBind, kWaitCipherAck, kWaitSessionKey, kWaitUser, kWaitPassword, kSession };

    static std::uint32_t Crc(const std::string& bytes) {
        return ~static_cast<std::uint32_t>(
            crc32(0xFFFFFFFFul, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    }
    static std::uint32_t U32(const std::string& s, std::size_t at) {
        if (at + 4 > s.size()) return 0;
        return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8) |
               static_cast<std::uint8_t>(s[at + 3]);
    }
    static std::string Bignum(const std::vector<std::uint8_t>& bytes) {
        BIGNUM* bn = BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
        const int bits = BN_num_bits(bn);
        BN_free(bn);
        std::string out{static_cast<char>(bits >> 8), static_cast<char>(bits)};
        return out + std::string(bytes.begin(), bytes.end());
    }
    static std::string KeyField(const OpenSslRsaKey& key, unsigned bits) {
        return Be32(bits) + Bignum(key.Exponent()) + Bignum(key.Modulus());
    }
    static std::vector<std::uint8_t> LeftPad(const std::string& bytes, std::size_t size) {
        std::vector<std::uint8_t> out(size > bytes.size() ? size - bytes.size() : 0, 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    std::string Crypt(EVP_CIPHER_CTX* ctx, const std::string& bytes) {
        std::string out(bytes.size(), '\0');
        int length = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &length,
                         reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        return out;
    }

    bool NextPacket(int* type, std::string* data) {
        if (stage_ == kWaitVersion || in_.size() < 4) return false;
        const std::uint32_t length = U32(in_, 0);
        if (length < 5 || length > 262144 || in_.size() < 4 + length) return false;
        std::string body = in_.substr(4, length);
        in_.erase(0, 4 + length);
        if (receiveCipher_ != nullptr) body = Crypt(receiveCipher_, body);
        if (Crc(body.substr(0, length - 4)) != U32(body, length - 4)) {
            ++badChecks;
            return false;
        }
        *type = static_cast<std::uint8_t>(body[0]);
        *data = body.substr(1, length - 5);
        return true;
    }

    std::string AfterBind() {
        stage_ = kWaitCipherAck;
        return Packet(14, "") + Packet(46, Be32(script.cipherChoice));
    }

    std::string Answer(int type, const std::string& data) {
        switch (stage_) {
        case kWaitBind:
            if (type != 45) return "";
            for (int k = 0; k < 3; ++k) bindInfo.push_back(U32(data, 4 * k));
            return AfterBind();
        case kWaitCipherAck:
            if (type != 14) return "";
            stage_ = kWaitSessionKey;
            cookie_ = "cookie!!";
            return Packet(2, cookie_ + KeyField(serverKey_, script.serverKeyBits) +
                                 KeyField(hostKey_, script.hostKeyBits) + Be32(2) + Be32(script.cipherMask) +
                                 Be32(script.authMask));
        case kWaitSessionKey:
            if (type != 3) return "";
            TakeSessionKey(data);
            stage_ = kWaitUser;
            return Packet(14, "");
        case kWaitUser:
            if (type != 4) return "";
            user = data.substr(4, U32(data, 0));
            if (!script.userNeedsPassword) {
                stage_ = kSession;
                return Packet(14, "");
            }
            stage_ = kWaitPassword;
            return Packet(15, "");
        case kWaitPassword: {
            if (type != 9) return "";
            passwordField = data.substr(4, U32(data, 0));
            const std::string typedPassword(passwordField.c_str());
            if (typedPassword != script.password) return Packet(15, "");
            stage_ = kSession;
            return Packet(14, "");
        }
        case kSession:
            return SessionAnswer(type, data);
        default:
            return "";
        }
    }

    std::string SessionAnswer(int type, const std::string& data) {
        switch (type) {
        case 38:
            maxPacket = U32(data, 0);
            return Packet(14, "");
        case 10:
            terminalName = data.substr(4, U32(data, 0));
            for (int k = 0; k < 4; ++k) ptySizes.push_back(U32(data, 4 + terminalName.size() + 4 * k));
            return Packet(14, "");
        case 12:
            return script.greeting.empty() ? "" : Output(script.greeting);
        case 16: {
            const std::string bytes = data.substr(4, U32(data, 0));
            stdinPackets.push_back(bytes);
            typed += bytes;
            return script.echoInput ? Output(bytes) : "";
        }
        case 33:
            ++exitConfirmations;
            return "";
        default:
            return "";
        }
    }

    void TakeSessionKey(const std::string& data) {
        clientCipher = static_cast<std::uint8_t>(data[0]);
        std::size_t at = 1 + 8;
        const int bits = (static_cast<std::uint8_t>(data[at]) << 8) | static_cast<std::uint8_t>(data[at + 1]);
        const std::string wrapped = data.substr(at + 2, (bits + 7) / 8);
        clientFlags = U32(data, at + 2 + wrapped.size());
        const bool serverSmaller = script.serverKeyBits < script.hostKeyBits;
        const OpenSslRsaKey& larger = serverSmaller ? hostKey_ : serverKey_;
        const OpenSslRsaKey& smaller = serverSmaller ? serverKey_ : hostKey_;
        const std::vector<std::uint8_t> inner =
            larger.Pkcs1Decrypt(LeftPad(wrapped, larger.Modulus().size()));
        const std::vector<std::uint8_t> key =
            smaller.Pkcs1Decrypt(LeftPad(std::string(inner.begin(), inner.end()), smaller.Modulus().size()));
        const std::vector<std::uint8_t> padded = LeftPad(std::string(key.begin(), key.end()), 32);
        sessionKey.assign(padded.begin(), padded.end());
        if (clientCipher == 8) {
            sendCipher_ = EVP_CIPHER_CTX_new();
            receiveCipher_ = EVP_CIPHER_CTX_new();
            StartCiphers();
        }
    }

    // Both directions: the first 16 bytes of the session key, a zero register.
    void StartCiphers() {
        static const unsigned char kZero[16] = {};
        const auto* key = reinterpret_cast<const unsigned char*>(sessionKey.data());
        EVP_CipherInit_ex(sendCipher_, EVP_aes_128_cfb128(), nullptr, key, kZero, 1);
        EVP_CipherInit_ex(receiveCipher_, EVP_aes_128_cfb128(), nullptr, key, kZero, 0);
    }

public:
    int badChecks = 0;

private:
    OpenSslRsaKey serverKey_;
    OpenSslRsaKey hostKey_;
    Stage stage_ = kWaitVersion;
    std::string in_;
    std::string cookie_;
    EVP_CIPHER_CTX* sendCipher_ = nullptr;
    EVP_CIPHER_CTX* receiveCipher_ = nullptr;
};

}  // namespace kelvara::testing
