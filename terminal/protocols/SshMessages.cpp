// The client's messages to the host, the version exchange and the session-key
// exchange.
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "crypto/Rsa.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/protocols/SshClient.h"

namespace kelvara::protocols {
namespace {

// The protocol flags the client puts at the end of message 3, after the wrapped session key.
constexpr std::uint32_t kClientProtocolFlags = 3;
// Random bytes drawn for each exchange; both cipher contexts are set up from all of them.
constexpr int kSessionKeySize = 32;
// Size of the cookie read from the front of message 2 and sent back unchanged in message 3.
constexpr int kAntiSpoofingSize = 8;
// Twelve hexadecimal digits, two for each of the six bytes of a hardware address.
constexpr int kMacTextLength = 12;

void ShowSshBox(const std::string& text) { platform::ShowMessageBox(text, kSshCaption, platform::kMbOk); }

// Writes an SSH string: a u32 length, then the bytes. An empty text writes only the four length
// bytes. Returns 0, or -1 when the ring takes fewer bytes.
int PutText(RingBuffer* ring, const char* text, std::size_t length) {
    if (RingBufferPutUint32(ring, static_cast<std::uint32_t>(length)) != 4) {
        return -1;
    }
    return length == 0 || RingBufferPutBlock(ring, reinterpret_cast<const std::uint8_t*>(text),
                                              static_cast<int>(length)) == static_cast<int>(length)
               ? 0
               : -1;
}

// An empty text also passes; SshSendBindInfo checks the length before calling this.
bool AllHexDigits(const std::string& text) {
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// The two RSA keys of message 2, freed together.
struct HostKeys {
    // Either allocation may give null; ReadPublicKey then fails for that key instead of writing
    // through it.
    crypto::RsaKey* server = crypto::RsaKeyNew();
    crypto::RsaKey* host = crypto::RsaKeyNew();
    ~HostKeys() {
        crypto::RsaKeyFree(server);
        crypto::RsaKeyFree(host);
    }
    HostKeys() = default;
    HostKeys(const HostKeys&) = delete;
    HostKeys& operator=(const HostKeys&) = delete;
};

// u32 bits (not kept), bignum e, bignum n; false when the field is cut.
bool ReadPublicKey(RingBuffer* payload, crypto::RsaKey* key) {
    // The fields are consumed in order, so a failure leaves the payload partly read, and the
    // caller drops the whole message.
    std::uint32_t bits = 0;
    return key != nullptr && RingBufferGetUint32(payload, &bits) && SshGetBignum(payload, key->e) == 0 &&
           SshGetBignum(payload, key->n) == 0;
}

// The session key wrapped twice, the smaller modulus first; -1 after a box
// when the keys are too close in size or a step fails.
int WrapSessionKey(const std::uint8_t (&sessionKey)[kSessionKeySize], const std::uint8_t (&sessionId)[16],
                   HostKeys& keys, BIGNUM* wrapped) {
    // Only the first 16 of the 32 bytes are mixed with the session id before wrapping; working on
    // a copy leaves the caller's key unchanged for the cipher set-up.
    std::uint8_t mixed[kSessionKeySize];
    std::memcpy(mixed, sessionKey, sizeof mixed);
    for (int k = 0; k < 16; ++k) {
        mixed[k] ^= sessionId[k];
    }
    // inner holds the first encryption's result and is freed on every path, wiped by BN_clear_free
    // once the wrap has run.
    BIGNUM* inner = BN_new();
    if (inner == nullptr || BN_bin2bn(mixed, sizeof mixed, wrapped) == nullptr) {
        OPENSSL_cleanse(mixed, sizeof mixed);
        BN_free(inner);
        ShowSshBox("respond_to_rsa_challenge: BN_new failed");
        return -1;
    }
    OPENSSL_cleanse(mixed, sizeof mixed);
    // The key with the smaller modulus wraps first, so its result fits below the larger modulus.
    // Example: a 768-bit server key and a 1024-bit host key put the server first, and 1024 ≥ 768 +
    // 128 passes; a 880-bit host key would fail with the box.
    const bool serverSmaller = BN_cmp(keys.server->n, keys.host->n) < 0;
    crypto::RsaKey* smaller = serverSmaller ? keys.server : keys.host;
    crypto::RsaKey* larger = serverSmaller ? keys.host : keys.server;
    const int smallBits = BN_num_bits(smaller->n);
    const int largeBits = BN_num_bits(larger->n);
    int result = 0;
    if (largeBits < smallBits + kSshKeyBitsReserved) {
        char text[200];
        std::snprintf(text, sizeof text,
                      serverSmaller ? "respond_to_rsa_challenge: host_key %d < server_key %d + SSH_KEY_BITS_RESERVED %d"
                                    : "respond_to_rsa_challenge: server_key %d < host_key %d + SSH_KEY_BITS_RESERVED %d",
                      largeBits, smallBits, kSshKeyBitsReserved);
        ShowSshBox(text);
        result = -1;
    } else if (crypto::RsaPublicEncryptBignum(inner, wrapped, smaller) != 0 ||
               crypto::RsaPublicEncryptBignum(wrapped, inner, larger) != 0) {
        ShowSshBox("respond_to_rsa_challenge: the host's public key refused the session key.");
        result = -1;
    }
    BN_clear_free(inner);
    return result;
}

}  // namespace

// Builds the wire form of the started packet and hands it to the host in one call, but only when
// the wire bytes lie in one contiguous run; otherwise nothing is sent and 1 is returned. The wire
// is emptied either way, so a partly sent packet is never resent.
int SshClient::SendWholePacket() {
    if (SshPacketSend(output_) != 0) {
        return 1;
    }
    RingBuffer* wire = output_->wire;
    const int length = wire->count;
    std::uint32_t run = 0;
    const std::uint8_t* bytes = RingBufferPeek(wire, &run, 0);
    const int sent = bytes != nullptr && static_cast<int>(run) == length ? host_->SendToHost(bytes, length) : 0;
    RingBufferReset(wire);
    return sent == length ? 0 : 1;
}

// For messages that carry only their type byte, such as EXEC_SHELL.
int SshClient::SendEmptyPacket(std::uint8_t type) {
    return SshPacketStart(output_, type) == 0 ? SendWholePacket() : 1;
}

// Returns 1 and sends nothing when there is no address, as on a loopback connection, or when the
// address is not exactly twelve hex digits.
int SshClient::SshSendBindInfo() {
    const std::string mac = host_->LocalMac();
    if (mac.size() != kMacTextLength || !AllHexDigits(mac)) {
        return 1;
    }
    // Example: "0A1B2C3D4E5F" gives high 0x0A1B from the first four digits and low 0x2C3D4E5F from
    // the last eight; the record's window number follows as the third u32.
    const auto high = static_cast<std::uint32_t>(std::strtoul(mac.substr(0, 4).c_str(), nullptr, 16));
    const auto low = static_cast<std::uint32_t>(std::strtoul(mac.substr(4).c_str(), nullptr, 16));
    if (SshPacketStart(output_, SSH_CMSG_BIND_INFO) != 0 || RingBufferPutUint32(output_->payload, high) != 4 ||
        RingBufferPutUint32(output_->payload, low) != 4 ||
        RingBufferPutUint32(output_->payload, host_->Record().WindowNumber) != 4) {
        return 1;
    }
    return SendWholePacket();
}

int SshClient::SshSendUser(const char* name) {
    // Refused until SshSessionKeyExchange has stored a non-zero auth mask from message 2.
    if (serverAuthMask_ == 0 || name == nullptr) {
        return 1;
    }
    // At most kLoginFieldSize bytes go out, even when the field has no terminating zero.
    const std::size_t length = ::strnlen(name, kLoginFieldSize);
    if (SshPacketStart(output_, SSH_CMSG_USER) != 0 || PutText(output_->payload, name, length) != 0) {
        return 1;
    }
    return SendWholePacket();
}

int SshClient::SshSendPassword(const char* password) {
    if (password == nullptr) {
        return 1;
    }
    // Zero-padded to the next multiple of 32 above its length, so the wire
    // shows no more than its size class.
    const std::size_t length = ::strnlen(password, kLoginFieldSize);
    // Example: 5 bytes pad to 32, 31 to 32, 32 to 64, and an empty password to 32; the zeroed
    // block supplies the padding.
    const std::size_t padded = (length + 32) / 32 * 32;
    char block[2 * kLoginFieldSize] = {};
    std::memcpy(block, password, length);
    const bool made = SshPacketStart(output_, SSH_CMSG_AUTH_PASSWORD) == 0 &&
                      PutText(output_->payload, block, padded) == 0;
    // The stack copy is wiped before the outcome is checked, so neither return path leaves it
    // behind.
    OPENSSL_cleanse(block, sizeof block);
    if (!made) {
        return 1;
    }
    const int result = SendWholePacket();
    // The password does not stay behind in the rings.
    for (RingBuffer* ring : {output_->payload, output_->wire}) {
        RingBufferReset(ring);
        OPENSSL_cleanse(ring->data, static_cast<std::size_t>(ring->capacity));
    }
    return result;
}

int SshClient::SshSendMaxPacketSize(std::uint32_t size) {
    if (SshPacketStart(output_, SSH_CMSG_MAX_PACKET_SIZE) != 0 || RingBufferPutUint32(output_->payload, size) != 4) {
        return 1;
    }
    return SendWholePacket();
}

int SshClient::SshSendPtyRequest() {
    // The emulation type in the session record selects the terminal name sent as the pty type.
    const std::string name = host_->TerminalName(host_->Record().EmulationType);
    RingBuffer* payload = output_->payload;
    if (SshPacketStart(output_, SSH_CMSG_REQUEST_PTY) != 0 || PutText(payload, name.data(), name.size()) != 0) {
        return 1;
    }
    // Rows, columns, then the pixel sizes (none) and the end of the modes.
    const std::uint32_t sizes[] = {24, 80, 0, 0};
    for (std::uint32_t value : sizes) {
        if (RingBufferPutUint32(payload, value) != 4) {
            return 1;
        }
    }
    // The final zero byte ends the list of terminal modes, which is empty here.
    return RingBufferPutByte(payload, 0) == 1 ? SendWholePacket() : 1;
}

int SshClient::SshSendExecShell() { return SendEmptyPacket(SSH_CMSG_EXEC_SHELL); }

// Sends typed or pasted bytes as STDIN_DATA packets: 70000 bytes go out as 32768, 32768 and 4464.
// A failing piece stops the loop with 1, and the pieces before it stay sent. A zero length sends
// nothing and returns 0.
int SshClient::SendStdinData(const std::uint8_t* data, int length) {
    for (int at = 0; at < length;) {
        const int piece = std::min(length - at, kSshStdinPacketData);
        if (SshPacketStart(output_, SSH_CMSG_STDIN_DATA) != 0 || PutText(output_->payload,
                                                                          reinterpret_cast<const char*>(data + at),
                                                                          static_cast<std::size_t>(piece)) != 0 ||
            SendWholePacket() != 0) {
            return 1;
        }
        at += piece;
    }
    return 0;
}

// Does nothing while the state is kSshClosed, so a repeated call neither sends nor closes twice.
void SshClient::SshSendDisconnect(const std::string& text) {
    if (state_ == kSshClosed || output_ == nullptr || host_ == nullptr) {
        return;
    }
    // Not during the version exchange: there are no packets yet.
    if (state_ != kSshVersionExchange && SshPacketStart(output_, SSH_MSG_DISCONNECT) == 0 &&
        PutText(output_->payload, text.data(), std::min<std::size_t>(text.size(), 1023)) == 0) {
        SendWholePacket();
    }
    // The state is closed before the link, so any later call returns at the first check.
    state_ = kSshClosed;
    host_->CloseHostConnection();
}

// Drops lines from the input wire until one starts with "SSH-", then answers with the client's own
// identification. Only the contiguous run at the head of the ring is examined, 255 bytes at most
// at a time.
VersionExchangeResult SshClient::SshVersionExchange() {
    RingBuffer* wire = input_->wire;
    for (;;) {
        std::uint32_t run = 0;
        const std::uint8_t* bytes = RingBufferPeek(wire, &run, 0);
        if (bytes == nullptr || run == 0) {
            return kVersionMore;
        }
        // Example: 300 bytes without a newline: the first 255 are dropped, then the remaining 45
        // ask for more.
        const int window = std::min<int>(static_cast<int>(run), kSshVersionLineLimit);
        const void* newline = std::memchr(bytes, '\n', static_cast<std::size_t>(window));
        if (newline == nullptr) {
            if (window < kSshVersionLineLimit) {
                return kVersionMore;
            }
            // A line over the limit is no identification: passed over.
            RingBufferConsume(wire, window);
            continue;
        }
        const int lineLength = static_cast<int>(static_cast<const std::uint8_t*>(newline) - bytes);
        std::string line(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(lineLength));
        RingBufferConsume(wire, lineLength + 1);
        // The line ends at its first carriage return or zero byte; when neither is there, npos
        // keeps it whole.
        line = line.substr(0, std::min(line.find('\r'), line.find('\0')));
        if (line.compare(0, 4, "SSH-") != 0) {
            continue;  // a banner line before the identification
        }
        int major = 0;
        int minor = 0;
        char remote[kSshVersionLineLimit + 1] = {};
        const std::string parsed = line + "\n";
        char text[256];
        // The added newline lets the pattern match to the end, and the part after the second dash
        // needs at least one character: "SSH-1.5-srv" gives 1, 5 and "srv".
        if (std::sscanf(parsed.c_str(), "SSH-%d.%d-%255[^\n]\n", &major, &minor, remote) != 3) {
            std::snprintf(text, sizeof text, "Bad remote protocol version identification: '%.100s'", line.c_str());
            ShowSshBox(text);
            return kVersionFailed;
        }
        // Only 1.x with a minor of 3 or more passes: "SSH-1.99-x" is accepted, while "SSH-2.0-x"
        // and "SSH-1.2-x" are refused with a box.
        if (major != 1 || minor < 3) {
            std::snprintf(text, sizeof text, "Protocol versions differ (C-S): %d.%d vs. %d.%d", 1, 5, major, minor);
            ShowSshBox(text);
            return kVersionFailed;
        }
        // The reply always announces 1.5, whatever minor the host gave, and counts as done only
        // when the host takes every byte.
        const int length = std::snprintf(text, sizeof text, "SSH-%d.%d-%.100s\n", 1, 5, kSshClientVersion);
        return host_->SendToHost(reinterpret_cast<const std::uint8_t*>(text), length) == length ? kVersionDone
                                                                                                 : kVersionFailed;
    }
}

// Works on the payload of the message 2 just read: the cookie, the server key, the host key, then
// the flags, cipher mask and auth mask.
int SshClient::SshSessionKeyExchange() {
    RingBuffer* payload = input_->payload;
    std::uint8_t cookie[kAntiSpoofingSize];
    HostKeys keys;
    std::uint32_t flags = 0;
    std::uint32_t ciphers = 0;
    std::uint32_t auths = 0;
    if (RingBufferGet(payload, cookie, kAntiSpoofingSize) != kAntiSpoofingSize || !ReadPublicKey(payload, keys.server) ||
        !ReadPublicKey(payload, keys.host) || !RingBufferGetUint32(payload, &flags) ||
        !RingBufferGetUint32(payload, &ciphers) || !RingBufferGetUint32(payload, &auths)) {
        return -1;  // a cut public key: never read as all-ones masks
    }
    // The masks are stored only after every field was read, so a cut message 2 leaves SshSendUser
    // still refusing.
    serverProtocolFlags_ = static_cast<int>(flags);
    serverCipherMask_ = static_cast<int>(ciphers);
    serverAuthMask_ = static_cast<int>(auths);
    // Both packets take the low byte of the host's flags.
    input_->protocolFlags = output_->protocolFlags = static_cast<std::uint8_t>(flags);

    const std::uint32_t aesBit = 1u << kCipherAes128Cfb;
    // A session still on "none" moves to AES-128-CFB when both SshSupportedCiphers and the host's
    // mask have its bit; any other earlier choice is kept.
    if (cipherNumber_ == kCipherNone && (SshSupportedCiphers() & aesBit) != 0 && (ciphers & aesBit) != 0) {
        cipherNumber_ = kCipherAes128Cfb;
    }
    const CipherEntry* cipher = FindCipher(cipherNumber_);
    char text[200];
    // The host's mask must have the bit of the chosen number; a mask of 0x04 allows only cipher 2.
    if (cipher == nullptr || (ciphers & (1u << cipherNumber_)) == 0) {
        std::snprintf(text, sizeof text, "Selected cipher type %.100s not supported by server.",
                      cipher != nullptr ? cipher->name : "unknown");
        ShowSshBox(text);
        return -1;
    }

    std::uint8_t sessionKey[kSessionKeySize];
    BIGNUM* wrapped = BN_new();
    if (wrapped == nullptr || !platform::RandomBytes(sessionKey, sizeof sessionKey) ||
        WrapSessionKey(sessionKey, sessionId_, keys, wrapped) != 0) {
        BN_free(wrapped);
        OPENSSL_cleanse(sessionKey, sizeof sessionKey);
        return -1;
    }
    // Both contexts are made before message 3 goes out: a cipher that cannot
    // run (no ORDA_CRYPT) is found while both sides still speak in plain, so
    // the host reads the DISCONNECT that follows. The packets keep "none"
    // until message 3 has gone.
    const bool ready = CipherInit(&input_->context, sessionKey, kSessionKeySize, 0, cipherNumber_) == 0 &&
                       CipherInit(&output_->context, sessionKey, kSessionKeySize, 1, cipherNumber_) == 0;
    OPENSSL_cleanse(sessionKey, sizeof sessionKey);
    if (!ready) {
        BN_free(wrapped);
        std::snprintf(text, sizeof text, "Cipher %.100s could not be set up (ORDA_CRYPT missing or refused the key).",
                      cipher->name);
        ShowSshBox(text);
        return -1;
    }
    // Message 3 carries the cipher number, the cookie echoed back, the wrapped key as an SSH
    // bignum and the client's flags.
    const bool made = SshPacketStart(output_, SSH_CMSG_SESSION_KEY) == 0 &&
                      RingBufferPutByte(output_->payload, static_cast<std::uint8_t>(cipherNumber_)) == 1 &&
                      RingBufferPutBlock(output_->payload, cookie, kAntiSpoofingSize) == kAntiSpoofingSize &&
                      SshPutBignum(output_->payload, wrapped) == 0 &&
                      RingBufferPutUint32(output_->payload, kClientProtocolFlags) == 4;
    BN_free(wrapped);
    // A send failure returns 1 rather than -1; both contexts exist by then, but the packets are
    // still set to "none".
    if (!made || SendWholePacket() != 0) {
        return 1;
    }
    // Only now do both packets leave "none", so message 3 itself went out in plain and every later
    // packet is ciphered.
    input_->cipher = output_->cipher = cipher;
    if (cipherNumber_ == kCipherNone) {
        // The warning waits in pendingNotice_ for the terminal instead of being shown in a box.
        pendingNotice_ += "Warning: the server chose cipher \"none\"; this session is not encrypted.\n\r";
    }
    return 0;
}

}  // namespace kelvara::protocols
