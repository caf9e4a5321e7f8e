#include "terminal/protocols/ProtocolLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::protocols {
namespace {

constexpr const char* kProductCaption = "Kelvara";
constexpr const char* kUnsupportedVersionFormat =
    "不支持的绑定协议版本号(%d.%d).\n使用默认版本(%d.%d).";

// The decimal value at the start of `text` (blanks and a sign allowed),
// clamped to a range no version number leaves, so a huge one never wraps
// round to a supported one.
int DecimalPrefix(const std::string& text) {
    constexpr long kLimit = 100000000;
    return static_cast<int>(std::clamp(std::strtol(text.c_str(), nullptr, 10), -kLimit, kLimit));
}

}  // namespace

ProtocolLayer::ProtocolLayer(IProtocolEngine& engine, ITcpLink& tcp, ITelnetCipher* cipher, ISshClient* ssh)
    : engine_(engine), tcp_(tcp), cipher_(cipher != nullptr ? *cipher : plain_), ssh_(ssh) {
    cipher_.Attach(cipherHost_);
    if (ssh_ != nullptr) {
        ssh_->Attach(sshHost_);
    }
}

std::uint64_t ProtocolLayer::NewSessionTag() {
    return (static_cast<std::uint64_t>(++tagCounter_) << 32) | engine_.NetworkGeneration();
}

// ---------------------------------------------------------------------------
// Entries

int ProtocolLayer::NetworkSessionStart() {
    SessionParams& record = Record();
    if (record.CommunicationMode != kNetworkLink) {
        return 0;
    }
    char host[sizeof record.HostName + 1] = {};
    std::memcpy(host, record.HostName, sizeof record.HostName);
    const auto port = static_cast<std::int16_t>(record.HostPort);
    if (record.ConnectionProtocol == kProtocolSsh) {
        return SshSessionStart(host, port);
    }
    if (record.ConnectionProtocol != kProtocolTelnet) {
        return 0;
    }
    engine_.SetConnecting(true);
    engine_.RefreshStatusLine();
    // The session and its version are settled before the connect, so no byte
    // of the new connection can meet a half-made session.
    StartTelnetSession(host, static_cast<std::uint16_t>(port));
    OpenHostConnection(host, port);
    return 0;
}

int ProtocolLayer::NetworkSendToHost(const std::uint8_t* data, int length) {
    const SessionParams& record = Record();
    if (record.CommunicationMode != kNetworkLink) {
        return 0;
    }
    if (record.ConnectionProtocol == kProtocolSsh) {
        return SshSend(data, length);
    }
    if (record.ConnectionProtocol == kProtocolTelnet) {
        return TelnetSend(data, length);
    }
    return 0;
}

int ProtocolLayer::NetworkReceive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) {
    plain.clear();
    const SessionParams& record = Record();
    if (record.CommunicationMode != kNetworkLink || data == nullptr || length <= 0) {
        return 0;
    }
    if (record.ConnectionProtocol == kProtocolTelnet) {
        return TelnetReceive(data, length, plain);
    }
    // SSH packets are the SSH client's; without one nothing of an SSH
    // connection reaches the terminal.
    if (record.ConnectionProtocol == kProtocolSsh && ssh_ != nullptr && sshStarted_) {
        ssh_->Receive(data, length, plain);
        return static_cast<int>(plain.size());
    }
    return 0;
}

void ProtocolLayer::OnConnectionEnded(std::uint64_t sessionTag) {
    if (sessionTag == sessionTag_) {
        const std::uint8_t protocol = Record().ConnectionProtocol;
        if (protocol == kProtocolSsh) {
            SshSessionReset();
        } else if (protocol == kProtocolTelnet) {
            TelnetSessionReset();
        }
    }
    engine_.NetworkSessionEnded(static_cast<std::uint32_t>(sessionTag & 0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------
// Telnet start, send and receive

void ProtocolLayer::StartTelnetSession(const char* host, std::uint16_t port) {
    telnetStarted_ = true;
    telnet_ = TelnetSession{};
    telnet_.host = host;
    telnet_.port = port;
    telnet_.unit = kHostUnit;
    sessionTag_ = NewSessionTag();
    telnet_.tag = sessionTag_;

    SessionParams& record = Record();
    if (record.ServerType == kServerStreamCipher13) {
        record.ServerType = kServerStreamCipher;
        bindVersion_ = BindProtocolVersion{1, 3};
    }
    if (record.ServerType == kServerStreamCipher) {
        ReadBindProtocolVersion();
    }
    TelnetCodecSettings settings;
    settings.dropNulAfterCr = record.Crlf != 0;
    settings.nopTakesQueryByte = record.ServerType == kServerStelnetd || record.ServerType == kServerAes;
    settings.aesKind = record.ServerType == kServerAes;
    codec_.Start(settings);
    cipher_.StartSession();
    decipherWindow_ = kFirstDecipherWindow;
    lastStretchEnciphered_ = false;
}

void ProtocolLayer::ReadBindProtocolVersion() {
    std::string value;
    if (!engine_.FindAdditionalValue("bpv", &value)) {
        return;
    }
    const std::size_t point = value.find('.');
    if (point == std::string::npos) {
        return;
    }
    const int major = DecimalPrefix(value.substr(0, point));
    const int minor = DecimalPrefix(value.substr(point + 1));
    if (major == 1 && minor >= 1 && minor <= 3) {
        bindVersion_ = BindProtocolVersion{major, minor};
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, kUnsupportedVersionFormat, major, minor, bindVersion_.major,
                  bindVersion_.minor);
    platform::ShowMessageBox(text, kProductCaption, platform::kMbOk | platform::kMbIconWarning);
}

int ProtocolLayer::OpenHostConnection(const char* host, std::int16_t port) {
    engine::TcpHostBlock block{};
    const std::size_t length = ::strnlen(host, sizeof block.host);
    int accepted = 0;
    // A name longer than the block's field is refused, never cut.
    if (length > 0 && length < sizeof block.host) {
        std::memcpy(block.host, host, length);
        block.port = port;  // sign-extended; the unit uses the low 16 bits
        block.sessionTag = sessionTag_;
        accepted = tcp_.TcpUnitCommand(kHostUnit, engine::UNIT_OPEN, &block);
    }
    if (accepted == 0) {
        engine_.SetConnecting(false);
        Record().LocalMode = kLinkDisconnected;
        engine_.RefreshStatusLine();
    }
    return accepted;
}

int ProtocolLayer::ConnectHostSocket(const char* host, std::int16_t port) {
    if ((Record().FlagSpecial & kFlagLocalLoginPrompt) != 0) {
        engine_.PrepareLocalLoginConnect();
    }
    engine_.SetConnecting(true);
    engine_.RefreshStatusLine();
    if (OpenHostConnection(host, port) == 0) {
        return -1;
    }
    if (ssh_ != nullptr && sshStarted_) {
        ssh_->HostConnecting();
    }
    return 0;
}

void ProtocolLayer::CheckTimeLimits() {
    const SessionParams& record = Record();
    if (record.CommunicationMode == kNetworkLink && record.ConnectionProtocol == kProtocolSsh && ssh_ != nullptr &&
        sshStarted_) {
        ssh_->CheckTimeLimit();
    }
}

int ProtocolLayer::TelnetSend(const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0) {
        return 0;
    }
    wire_.clear();
    TelnetCodec::EncodeData(data, static_cast<std::size_t>(length), Record().NullChar != 0, wire_);
    return CipherSend(telnet_.unit, wire_.data(), static_cast<int>(wire_.size()));
}

int ProtocolLayer::TelnetReceive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) {
    plain.clear();
    if (data == nullptr || length <= 0) {
        return 0;
    }
    cipher_.ChunkArrives();
    if (!telnetStarted_ || codec_.Stopped()) {
        return 0;
    }
    receiving_.plain = &plain;
    DecodeFollowingHostCipher(data, static_cast<std::size_t>(length), plain);
    receiving_ = ReceivingChunk{};
    return static_cast<int>(plain.size());
}

// A host may start or stop its cipher right behind a subnegotiation
// anywhere in the chunk, so the chunk is decoded in stretches of one mode:
// plain bytes straight from the chunk, enciphered ones deciphered ahead a
// window at a time. The codec pauses behind a subnegotiation that changed
// the mode; where the host stopped enciphering inside a window, the cipher
// takes back what it deciphered past that point. The windows grow while
// the host keeps enciphering, from one chunk to the next, so a steady
// enciphered stream is deciphered a chunk at a time. Within a chunk a
// window reaches past a stop by at most the rest of the chunk (the first
// stretch), then by the first window's size or twice what the host
// enciphered before the stop, and every stop is a subnegotiation of the
// chunk, so the work stays linear in the chunk however often the mode
// changes; and the plain bytes never depend on where the stream was cut
// into chunks.
void ProtocolLayer::DecodeFollowingHostCipher(const std::uint8_t* received, std::size_t length,
                                             std::vector<std::uint8_t>& plain) {
    if (chunkText_.size() < length) {
        chunkText_.resize(length);
    }
    std::size_t window = decipherWindow_;
    receiving_.enciphered = lastStretchEnciphered_;
    for (std::size_t at = 0; at < length && !codec_.Stopped();) {
        const bool enciphered = cipher_.HostEnciphers();
        window = enciphered && receiving_.enciphered ? std::min(2 * window, kLastDecipherWindow) : kFirstDecipherWindow;
        receiving_.enciphered = enciphered;
        const std::uint8_t* stretch = received + at;
        std::size_t stretchLength = length - at;
        if (enciphered) {
            stretchLength = std::min(stretchLength, window);
            std::uint8_t* text = chunkText_.data() + at;
            if (cipher_.Decrypt(stretch, text, static_cast<int>(stretchLength))) {
                stretch = text;
            }
        }
        codec_.Decode(stretch, stretchLength, plain, decodeSink_);
        const std::size_t taken = codec_.Consumed();
        if (enciphered && taken < stretchLength && !codec_.Stopped()) {
            // The host stopped enciphering behind the subnegotiation the
            // codec paused at.
            cipher_.TakeBackDecrypt(received + at, static_cast<int>(taken));
        }
        at += taken;
    }
    decipherWindow_ = window;
    lastStretchEnciphered_ = receiving_.enciphered;
}

int ProtocolLayer::CipherSend(int unit, const std::uint8_t* data, int length) {
    if (data == nullptr || length < 1) {
        return 0;
    }
    enciphered_.resize(static_cast<std::size_t>(length));
    if (cipher_.Encrypt(data, enciphered_.data(), length)) {
        return tcp_.TcpSend(unit, enciphered_.data(), length);
    }
    return tcp_.TcpSend(unit, data, length);
}

int ProtocolLayer::EchoToTerminal(const char* text, int length) { return EchoOnScreen(engine_, text, length); }

int ProtocolLayer::EchoOnScreen(IProtocolEngine& engine, const char* text, int length) {
    if (text != nullptr && length > 0) {
        engine.EchoToScreen(reinterpret_cast<const std::uint8_t*>(text), length);
    }
    return length;
}

int ProtocolLayer::GetLocalHostAddress(char* buffer) {
    return tcp_.TcpUnitCommand(kHostUnit, engine::UNIT_LOCAL_IP, buffer);
}

void ProtocolLayer::TelnetSessionReset() {
    cipher_.EndSession();
    telnet_ = TelnetSession{};
    codec_.Reset();
}

void ProtocolLayer::SshSessionReset() {
    if (!sshStarted_) {
        return;
    }
    if (ssh_ != nullptr) {
        ssh_->EndSession();
    }
    login_.Begin("", 0);
    sshStarted_ = false;
}

// ---------------------------------------------------------------------------
// SSH sessions: the built-in login prompt first, then the SSH client

void ProtocolLayer::SshSessionInit(const char* host, std::int16_t port) {
    sshStarted_ = true;
    login_.Begin(host, port);
    sessionTag_ = NewSessionTag();
    if (ssh_ != nullptr) {
        ssh_->InitSession(host, port);
    }
}

int ProtocolLayer::SshSessionStart(const char* host, std::int16_t port) {
    SshSessionInit(host, port);
    return login_.Start(host, port);
}

int ProtocolLayer::SendToSshClient(const std::uint8_t* data, int length) {
    return ssh_ != nullptr && sshStarted_ ? ssh_->Send(data, length) : 0;
}

int ProtocolLayer::SshSend(const std::uint8_t* data, int length) {
    const SessionParams& record = Record();
    if ((record.FlagSpecial & kFlagLocalLoginPrompt) == 0 || data == nullptr || length <= 0) {
        return SendToSshClient(data, length);
    }
    char host[sizeof record.HostName + 1] = {};
    std::memcpy(host, record.HostName, sizeof record.HostName);
    const auto port = static_cast<std::int16_t>(record.HostPort);
    if (!sshStarted_) {
        SshSessionInit(host, port);
        login_.WaitForEnter();
    }
    login_.TakeRetry();
    switch (login_.State()) {
    case kLoginWaitingForEnter:
        if (data[0] == '\n' || data[0] == '\r') {
            SshSessionStart(host, port);
            login_.ForgetAttempts();
        }
        return 0;
    case kLoginTypingUser:
    case kLoginTypingPassword:
        return login_.CollectPromptLine(data, length);
    default:
        return SendToSshClient(data, length);
    }
}

// ---------------------------------------------------------------------------
// What the telnet slots' host objects do for them

bool ProtocolLayer::AesNegotiated() {
    return Record().ServerType == kServerAes && cipher_.AesNegotiatedType() != 0;
}

void ProtocolLayer::GiveTelnetLinkUp() {
    codec_.Stop();
    engine_.DropHostConnection(telnet_.unit);
}

void ProtocolLayer::ShowOnScreen(const char* text) {
    const std::size_t length = std::strlen(text);
    if (receiving_.plain != nullptr) {
        receiving_.plain->insert(receiving_.plain->end(), text, text + length);
    } else {
        EchoToTerminal(text, static_cast<int>(length));
    }
}

void ProtocolLayer::PauseWhereHostCipherChanges() {
    if (receiving_.plain != nullptr && cipher_.HostEnciphers() != receiving_.enciphered) {
        codec_.Pause();
    }
}

// ---------------------------------------------------------------------------
// The telnet codec's sink

void ProtocolLayer::DecodeSink::OnNegotiation(std::uint8_t command, std::uint8_t option) {
    layer_.options_.OnNegotiation(command, option);
}

void ProtocolLayer::DecodeSink::OnSubnegotiation(std::uint8_t option, const std::uint8_t* data, std::size_t length) {
    layer_.options_.OnSubnegotiation(option, data, length);
    layer_.PauseWhereHostCipherChanges();
}

void ProtocolLayer::DecodeSink::OnIdentityQuery() { layer_.options_.OnIdentityQuery(); }

void ProtocolLayer::DecodeSink::OnIdentityCheck() { layer_.options_.OnIdentityCheck(); }

}  // namespace kelvara::protocols
