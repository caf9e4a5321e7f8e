#include "terminal/protocols/EncryptedTelnet.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "platform/SharedLibrary.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/protocols/TelnetCodec.h"
#include "terminal/protocols/TelnetSession.h"

namespace kelvara::protocols {

const char* const kKeyExchangeFailedMessage = "加密密钥交换失败, 将断开网络连接!";
const char* const kCipherLibraryMissingMessage = "找不到加密库 ORDA_CRYPT, 将断开网络连接!";
const char* const kUnencipheredLinkNotice = "警告: 主机选择了不加密的方式, 本连接的数据以明文传送.\r\n";

namespace {

constexpr const char* kTelnetCaption = "kelv-telnet";

constexpr int kStreamKind = 1;  // the first own server kind
constexpr int kAesKind = 3;

constexpr int kStreamKeySize = 256;
constexpr int kStreamEntries = 256;
constexpr int kSessionValueSize = 32;  // key, then IV
constexpr int kPublicKeyBytes = 256;
constexpr int kPublicKeyBits = 1024;
constexpr int kWrappedKeySize = 128;
// Key bytes travel as their value + 0x30, modulo 256.
constexpr std::uint8_t kKeyByteOffset = 0x30;
// A wrapped byte that would travel as 0xFF; see SendWrappedKey.
constexpr std::uint8_t kWrappedByteToAvoid = static_cast<std::uint8_t>(kIac - kKeyByteOffset);
// Each try keeps clear of that byte with odds of about 0.6, so a key that
// fails this many tries is a broken public-key step, not bad luck.
constexpr int kWrapAttempts = 64;

using Bytes = std::vector<std::uint8_t>;

void Wipe(Bytes& bytes) { ::explicit_bzero(bytes.data(), bytes.size()); }

// Every byte 1..254: bytes 0 and 255 are drawn again rather than folded, so
// the range stays uniform.
bool MakeStreamKey(std::uint8_t* key, int size) {
    for (int filled = 0; filled < size;) {
        std::uint8_t draw[64];
        if (!platform::RandomBytes(draw, sizeof draw)) {
            return false;
        }
        for (std::uint8_t byte : draw) {
            if (byte != 0 && byte != 255 && filled < size) {
                key[filled++] = byte;
            }
        }
        ::explicit_bzero(draw, sizeof draw);
    }
    return true;
}

void AppendEscaped(Bytes& out, const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k) {
        out.push_back(bytes[k]);
        if (bytes[k] == kIac) {
            out.push_back(kIac);
        }
    }
}

void SendBytes(ITelnetCipherHost& host, std::initializer_list<std::uint8_t> bytes) {
    host.Send(bytes.begin(), static_cast<int>(bytes.size()));
}

// How the own server kinds know the client: "IP.window.MAC", for example
// "192.168.0.7.3.00163E2A7F01".
std::string LocalIdentityText(ITelnetCipherHost& host) {
    return host.LocalIp() + "." + std::to_string(host.Record().WindowNumber) + "." + host.LocalMac();
}

// A mode that cannot run: the message, then the link is given up.
void EndWithMessage(ITelnetCipherHost& host, const char* message) {
    platform::ShowMessageBox(message, kTelnetCaption, platform::kMbOk);
    host.GiveLinkUp();
}

// The default public-key step: ORDA_PUBKEY from the program folder, loaded
// for this one call.
int EncryptWithOrdaPubkey(const PublicKeyRecord& key, const std::uint8_t* in, int length, std::uint8_t* out,
                          int* outLength) {
    void* library = platform::OpenProgramLibrary(kOrdaPubkeyFileName);
    auto encrypt = reinterpret_cast<RsaPublicKeyEncryptFunction>(
        platform::LibrarySymbol(library, kRsaPublicKeyEncryptExport));
    int result = -1;
    if (encrypt != nullptr) {
        std::int32_t written = *outLength;
        result = encrypt(nullptr, &key, in, length, out, &written);
        *outLength = result == 0 ? written : 0;
    }
    platform::CloseLibrary(library);
    return result;
}

}  // namespace

struct EncryptedTelnet::Keys {
    struct ReceiveState {
        StreamCipherState stream;
        AesCfbState aes;
    };
    StreamCipherState streamSend;
    std::uint8_t sessionValue[kSessionValueSize];
    AesCfbState aesSend;
    ReceiveState receive;
    ReceiveState receiveBeforeLastDecrypt;  // what TakeBackDecrypt goes back to
};

EncryptedTelnet::EncryptedTelnet() : keys_(new Keys), publicKeyEncrypt_(EncryptWithOrdaPubkey) {
    ::explicit_bzero(keys_.get(), sizeof(Keys));
}

EncryptedTelnet::~EncryptedTelnet() { ::explicit_bzero(keys_.get(), sizeof(Keys)); }

bool EncryptedTelnet::Encrypt(const std::uint8_t* in, std::uint8_t* out, int length) {
    return RunCipher(CipherFor(kSending), in, out, length, kSending);
}

bool EncryptedTelnet::Decrypt(const std::uint8_t* in, std::uint8_t* out, int length) {
    lastDecrypt_ = CipherFor(kReceiving);
    keys_->receiveBeforeLastDecrypt = keys_->receive;
    return RunCipher(lastDecrypt_, in, out, length, kReceiving);
}

void EncryptedTelnet::TakeBackDecrypt(const std::uint8_t* received, int length) {
    keys_->receive = keys_->receiveBeforeLastDecrypt;
    std::uint8_t again[256];
    for (int done = 0; done < length;) {
        const int step = std::min(length - done, static_cast<int>(sizeof again));
        RunCipher(lastDecrypt_, received + done, again, step, kReceiving);
        done += step;
    }
    ::explicit_bzero(again, sizeof again);
}

// The stream cipher runs while the host's option 102 is 1 and the key has
// gone out, received bytes only once the host can have read the key; AES
// from its start on.
EncryptedTelnet::Cipher EncryptedTelnet::CipherFor(bool sending) {
    if (streamKeySent_ && host_ != nullptr && host_->StreamCipherMode() == 1 &&
        (sending || !hostLacksStreamKey_)) {
        return Cipher::kStream;
    }
    return aesRunning_ ? Cipher::kAes : Cipher::kNone;
}

// Each direction has its own stream state or feedback register, started
// from the same key.
bool EncryptedTelnet::RunCipher(Cipher cipher, const std::uint8_t* in, std::uint8_t* out, int length,
                                bool sending) {
    if (cipher == Cipher::kNone) {
        return false;
    }
    if (length < 1) {
        return true;
    }
    if (cipher == Cipher::kStream) {
        return StreamCipherCrypt(in, out, length, sending ? &keys_->streamSend : &keys_->receive.stream) == 0;
    }
    AesCfb128(*aes_, sending ? keys_->aesSend : keys_->receive.aes, in, out, static_cast<std::size_t>(length),
              sending);
    return true;
}

void EncryptedTelnet::KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) {
    if (host_ == nullptr || data == nullptr || length < 0) {
        return;
    }
    ITelnetCipherHost& host = *host_;
    switch (option) {
    case kOptionStreamCipherKey:
        StreamKeyExchange(host, data, length);
        break;
    case kOptionPublicKey:
        PublicKeyExchange(host, data, length);
        break;
    case kOptionEncrypt:
        if (host.Record().ServerType == kAesKind && aesType_ != kAesNone) {
            EncryptOptionDialogue(host, data, length);
        }
        break;
    default:
        break;
    }
}

// IAC SB 104 1 IAC SE: the host asks for the stream-cipher key.
void EncryptedTelnet::StreamKeyExchange(ITelnetCipherHost& host, const std::uint8_t* data, int length) {
    if (host.Record().ServerType != kStreamKind || length < 1 || data[0] != 1 || host.StreamCipherMode() != 1 ||
        streamKeySent_) {
        return;
    }
    std::uint8_t key[kStreamKeySize];
    if (!MakeStreamKey(key, kStreamKeySize)) {
        FailStream(host, kKeyExchangeFailedMessage);
        return;
    }
    StreamCipherInit(key, kStreamKeySize, &keys_->streamSend, kStreamEntries);
    keys_->receive.stream = keys_->streamSend;

    // The wrapping key: the identity text rotated left by the window number
    // in bits. The host derives the same from what it knows of the client.
    const std::string identity = LocalIdentityText(host);
    const int identityLength = static_cast<int>(identity.size());
    Bytes wrappingKey(identity.size());
    StreamCipherState wrapper;
    Bytes wrapped(kStreamKeySize);
    const bool made =
        StreamKeyRotate(reinterpret_cast<const std::uint8_t*>(identity.data()), wrappingKey.data(), identityLength,
                        host.Record().WindowNumber) == 0 &&
        StreamCipherInit(wrappingKey.data(), static_cast<std::uint32_t>(identityLength), &wrapper,
                         kStreamEntries) == 0 &&
        StreamCipherCrypt(key, wrapped.data(), kStreamKeySize, &wrapper) == 0;
    ::explicit_bzero(key, sizeof key);
    StreamCipherWipe(&wrapper);
    Wipe(wrappingKey);
    if (!made) {
        FailStream(host, kKeyExchangeFailedMessage);
        return;
    }
    Bytes reply = {kIac, kSb, kOptionStreamCipherKey, 0};
    AppendEscaped(reply, wrapped.data(), wrapped.size());
    reply.push_back(kIac);
    reply.push_back(kSe);
    host.Send(reply.data(), static_cast<int>(reply.size()));  // still in plain: the key is not sent yet
    Wipe(wrapped);
    Wipe(reply);
    streamKeySent_ = true;
    // The host reads the key only after the chunk that asked for it: the
    // rest of that chunk it sent in plain.
    hostLacksStreamKey_ = true;
}

// IAC SB 220 1 <exponent> <modulus> IAC SE: the host's public key, each byte
// as its value + 0x30. IAC SB 220 3 <n> IAC SE with n non-zero: no AES. Once
// AES runs, neither touches the running directions: a later key is answered
// but never used, and a refusal leaves the cipher running.
void EncryptedTelnet::PublicKeyExchange(ITelnetCipherHost& host, const std::uint8_t* data, int length) {
    if (host.Record().ServerType != kAesKind) {
        return;
    }
    // Every option-220 exchange first counts as AES type 1, so a refusal
    // (3, n) ends AES whether or not a key came before it: the session then
    // goes on as plain telnet and the host's options are answered.
    aesType_ = kAesType1;
    if (length >= 2 && data[0] == 3 && data[1] != 0) {
        aesType_ = kAesNone;
        return;
    }
    if (length <= 2 * kPublicKeyBytes || data[0] != 1) {
        return;
    }
    // The cipher must be there before the host is told a key: no session
    // may be agreed that the client cannot encipher.
    aes_ = aesLoader_();
    if (aes_ == nullptr) {
        FailAes(host, kCipherLibraryMissingMessage);
        return;
    }
    if (!platform::RandomBytes(keys_->sessionValue, sizeof keys_->sessionValue)) {
        FailAes(host, kKeyExchangeFailedMessage);
        return;
    }
    PublicKeyRecord record;
    record.bits = kPublicKeyBits;
    for (int k = 0; k < kPublicKeyBytes; ++k) {
        record.modulus[k] = static_cast<std::uint8_t>(data[1 + kPublicKeyBytes + k] - kKeyByteOffset);
        record.exponent[k] = static_cast<std::uint8_t>(data[1 + k] - kKeyByteOffset);
    }
    // The reply carries the wrapped bytes + 0x30 without IAC doubling. So
    // that no byte of it can read as IAC, the key is wrapped again, with
    // fresh random padding, until no byte would travel as 0xFF.
    std::uint8_t wrappedKey[kWrappedKeySize];
    int wrappedLength = 0;
    bool clear = false;
    for (int attempt = 0; attempt < kWrapAttempts && !clear; ++attempt) {
        wrappedLength = sizeof wrappedKey;
        if (publicKeyEncrypt_(record, keys_->sessionValue, kSessionValueSize, wrappedKey, &wrappedLength) != 0 ||
            wrappedLength < 1 || wrappedLength > kWrappedKeySize) {
            break;
        }
        clear = std::memchr(wrappedKey, kWrappedByteToAvoid, static_cast<std::size_t>(wrappedLength)) == nullptr;
    }
    if (!clear) {
        FailAes(host, kKeyExchangeFailedMessage);
        return;
    }
    Bytes reply = {kIac, kSb, kOptionPublicKey, 2};
    for (int k = 0; k < wrappedLength; ++k) {
        reply.push_back(static_cast<std::uint8_t>(wrappedKey[k] + kKeyByteOffset));
    }
    reply.push_back(kIac);
    reply.push_back(kSe);
    host.Send(reply.data(), static_cast<int>(reply.size()));
    aesKeyMade_ = true;
}

// The option-38 dialogue of the AES kind, in the order the host drives it.
void EncryptedTelnet::EncryptOptionDialogue(ITelnetCipherHost& host, const std::uint8_t* data, int length) {
    if (length >= 2 && data[0] == 1) {
        if (data[1] == kAesType1 || data[1] == kAesType3) {
            // The client offers both types: 1 enciphered, 3 in plain.
            SendBytes(host, {kIac, kSb, kOptionEncrypt, 1, kAesType1, kAesType3, kIac, kSe});
            SendBytes(host, {kIac, kWill, kOptionTerminalType, kIac, kWont, kOptionTerminalSpeed, kIac, kWont,
                             kOptionXDisplay, kIac, kWont, kOptionNewEnvironment});
        } else {
            aesType_ = kAesNone;
        }
        return;
    }
    if (length >= 3 && (data[0] == 0 || data[0] == 2)) {
        ChooseAesType(host, data[0], data[1], data[2]);
        if (data[0] == 2 && data[2] == 2) {
            host.SendTerminalType();
        }
        return;
    }
    if (length < 2 || data[1] != 0) {
        return;
    }
    switch (data[0]) {
    case 7:
        SendBytes(host, {kIac, kSb, kOptionEncrypt, 7, 0, kIac, kSe});
        break;
    case 8:
        SendBytes(host, {kIac, kSb, kOptionEncrypt, 8, 0, kIac, kSe});
        SendBytes(host, {kIac, kDo, kOptionSuppressGoAhead, kIac, kWont, kOptionEcho, kIac, kWill,
                         kOptionWindowSize});
        SendBytes(host, {kIac, kSb, kOptionWindowSize, 0, 80, 0, 24, kIac, kSe});  // 80 x 24, as the hosts expect
        SendBytes(host, {kIac, kDont, kOptionStatus, kIac, kWont, kOptionFlowControl});
        break;
    case 3:
        // The answer to the first start goes out in plain; to a repeat, once
        // AES runs, through the running send register. A repeat changes
        // neither direction: each runs on for the whole session.
        SendBytes(host, {kIac, kSb, kOptionEncrypt, 3, 0, kIac, kSe});
        if (aesRunning_) {
            break;
        }
        if (aesType_ == kAesType3) {
            StartUnenciphered(host);
        } else {
            StartAes(host);
        }
        break;
    default:
        break;
    }
}

// IAC SB 38 <step> <type> <mark> ... IAC SE with step 0 (type proposed,
// mark 1) or 2 (type confirmed, mark 2): types 1 and 3 are answered with the
// same bytes; anything else leaves AES off.
void EncryptedTelnet::ChooseAesType(ITelnetCipherHost& host, std::uint8_t step, std::uint8_t type,
                                    std::uint8_t mark) {
    const std::uint8_t expectedMark = step == 0 ? 1 : 2;
    if (mark != expectedMark || (type != kAesType1 && type != kAesType3)) {
        aesType_ = kAesNone;
        return;
    }
    aesType_ = type;
    if (step == 0) {
        SendBytes(host, {kIac, kSb, kOptionEncrypt, 0, type, 1, 0, 0, 0, 0, 0, 0, 0, 0, kIac, kSe});
    } else {
        SendBytes(host, {kIac, kSb, kOptionEncrypt, 2, type, 2, kIac, kSe});
    }
}

// Both directions are set up here, once per session: the host enciphers
// from right behind its start, and from then on each direction keeps its
// key schedule, register and offset, whatever key or start comes later.
void EncryptedTelnet::StartAes(ITelnetCipherHost& host) {
    if (aesType_ != kAesType1) {
        return;
    }
    const std::uint8_t* key = keys_->sessionValue;
    const std::uint8_t* iv = keys_->sessionValue + 16;
    if (!aesKeyMade_ || aes_ == nullptr || !AesCfbStart(*aes_, keys_->aesSend, key, iv) ||
        !AesCfbStart(*aes_, keys_->receive.aes, key, iv)) {
        FailAes(host, kKeyExchangeFailedMessage);
        return;
    }
    aesRunning_ = true;
}

// Type 3: nothing is enciphered either way, which the user must know.
void EncryptedTelnet::StartUnenciphered(ITelnetCipherHost& host) {
    if (!unencipheredNoticeShown_) {
        unencipheredNoticeShown_ = true;
        host.ShowOnScreen(kUnencipheredLinkNotice);
    }
}

void EncryptedTelnet::EndSession() {
    WipeStream();
    WipeAes();
}

// A mode that cannot run: its keys go, nothing claims it any more, and the
// session ends with the message.
void EncryptedTelnet::FailStream(ITelnetCipherHost& host, const char* message) {
    WipeStream();
    EndWithMessage(host, message);
}

void EncryptedTelnet::FailAes(ITelnetCipherHost& host, const char* message) {
    WipeAes();
    EndWithMessage(host, message);
}

void EncryptedTelnet::WipeStream() {
    StreamCipherWipe(&keys_->streamSend);
    StreamCipherWipe(&keys_->receive.stream);
    StreamCipherWipe(&keys_->receiveBeforeLastDecrypt.stream);
    streamKeySent_ = false;
    hostLacksStreamKey_ = false;
    lastDecrypt_ = Cipher::kNone;
}

void EncryptedTelnet::WipeAes() {
    ::explicit_bzero(keys_->sessionValue, sizeof keys_->sessionValue);
    AesCfbWipe(keys_->aesSend);
    AesCfbWipe(keys_->receive.aes);
    AesCfbWipe(keys_->receiveBeforeLastDecrypt.aes);
    aesType_ = kAesNone;
    aesRunning_ = false;
    lastDecrypt_ = Cipher::kNone;
    aesKeyMade_ = false;
    unencipheredNoticeShown_ = false;
}

}  // namespace kelvara::protocols
