// The host objects of the protocol layer's slots: what option handling, the
// cipher slot, the login prompt and the SSH client may ask of the layer, one
// object each, so a reader sees which slot calls what.
#include <cstring>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/protocols/ProtocolLayer.h"

namespace kelvara::protocols {

std::string ProtocolLayer::LocalIpOf(ITcpLink& tcp, int unit) {
    char ip[16] = {};
    if (tcp.GetTcpLocalIp(unit, ip, sizeof ip) == nullptr) {
        return "";
    }
    return std::string(ip, ::strnlen(ip, sizeof ip));
}

std::string ProtocolLayer::LocalMacOf(ITcpLink& tcp, int unit) {
    char mac[engine::kMacTextSize] = {};
    tcp.GetTcpLocalMac(unit, mac, sizeof mac);
    return std::string(mac, ::strnlen(mac, sizeof mac));
}

// ---------------------------------------------------------------------------
// Option handling: answers go out as every telnet byte does, through the
// session cipher

const SessionParams& ProtocolLayer::OptionsHost::Record() { return layer_.Record(); }

int ProtocolLayer::OptionsHost::Send(const std::uint8_t* bytes, int length) {
    return layer_.CipherSend(layer_.telnet_.unit, bytes, length);
}

bool ProtocolLayer::OptionsHost::AesNegotiated() { return layer_.AesNegotiated(); }

BindProtocolVersion ProtocolLayer::OptionsHost::BindVersion() { return layer_.bindVersion_; }

std::string ProtocolLayer::OptionsHost::TerminalName(int emulationType) {
    return layer_.engine_.TerminalName(emulationType);
}

std::string ProtocolLayer::OptionsHost::LocalIp() { return LocalIpOf(layer_.tcp_, layer_.telnet_.unit); }

std::string ProtocolLayer::OptionsHost::LocalMac() { return LocalMacOf(layer_.tcp_, layer_.telnet_.unit); }

void ProtocolLayer::OptionsHost::GiveLinkUp() { layer_.GiveTelnetLinkUp(); }

void ProtocolLayer::OptionsHost::KeyExchange(std::uint8_t option, const std::uint8_t* data, std::size_t length) {
    layer_.cipher_.KeyExchange(option, data, static_cast<int>(length));
}

// ---------------------------------------------------------------------------
// The cipher slot: its key-exchange replies go out through itself, plain
// until its mode runs

const SessionParams& ProtocolLayer::CipherHost::Record() { return layer_.Record(); }

int ProtocolLayer::CipherHost::Send(const std::uint8_t* bytes, int length) {
    return layer_.CipherSend(layer_.telnet_.unit, bytes, length);
}

void ProtocolLayer::CipherHost::SendTerminalType() { layer_.options_.SendTerminalType(); }

std::string ProtocolLayer::CipherHost::LocalIp() { return LocalIpOf(layer_.tcp_, layer_.telnet_.unit); }

std::string ProtocolLayer::CipherHost::LocalMac() { return LocalMacOf(layer_.tcp_, layer_.telnet_.unit); }

std::uint8_t ProtocolLayer::CipherHost::StreamCipherMode() { return layer_.telnet_.streamCipherOn; }

void ProtocolLayer::CipherHost::GiveLinkUp() { layer_.GiveTelnetLinkUp(); }

void ProtocolLayer::CipherHost::ShowOnScreen(const char* text) { layer_.ShowOnScreen(text); }

// ---------------------------------------------------------------------------
// The built-in login prompt

SessionParams& ProtocolLayer::LoginHost::Record() { return layer_.Record(); }

int ProtocolLayer::LoginHost::ConnectHostSocket(const char* host, std::int16_t port) {
    return layer_.ConnectHostSocket(host, port);
}

void ProtocolLayer::LoginHost::Echo(const char* text, int length) { layer_.EchoToTerminal(text, length); }

// ---------------------------------------------------------------------------
// The SSH client

const SessionParams& ProtocolLayer::SshHost::Record() { return engine_.LiveRecord(); }

int ProtocolLayer::SshHost::SendToHost(const std::uint8_t* bytes, int length) {
    return tcp_.TcpSend(kHostUnit, bytes, length);
}

// The SSH client gives the link up: the engine shows "断开" before the unit
// closes, as for a connection the host closed, so the user sees the link is
// gone and Enter connects again.
void ProtocolLayer::SshHost::CloseHostConnection() { engine_.DropHostConnection(kHostUnit); }

std::string ProtocolLayer::SshHost::LocalMac() { return LocalMacOf(tcp_, kHostUnit); }

std::string ProtocolLayer::SshHost::TerminalName(int emulationType) { return engine_.TerminalName(emulationType); }

LocalLoginSession& ProtocolLayer::SshHost::LoginFields() { return login_.Session(); }

void ProtocolLayer::SshHost::AskPasswordAgain() { login_.AskPasswordAgain(); }

void ProtocolLayer::SshHost::Echo(const char* text, int length) { EchoOnScreen(engine_, text, length); }

}  // namespace kelvara::protocols
