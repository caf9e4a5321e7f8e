// The protocol layer between the engine and TCP unit 0: session start, send
// and receive for telnet (option negotiation, CR/NUL and IAC handling) and
// the built-in login prompt that SSH sessions show before they connect.
//
// Every entry runs on the UI thread, the end-of-connection hook too (the TCP
// units call it through the UI bridge). A session is tagged with the
// connection it belongs to, so the end of an old connection never resets a
// session that has started again.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/engine/EngineHost.h"
#include "terminal/protocols/LocalLogin.h"
#include "terminal/protocols/ProtocolHost.h"
#include "terminal/protocols/TelnetCipher.h"
#include "terminal/protocols/TelnetSession.h"

namespace kelvara::protocols {

// SessionParams::CommunicationMode and ::ConnectionProtocol values.
constexpr std::uint8_t kNetworkLink = 1;
constexpr std::uint8_t kProtocolTelnet = 0;
constexpr std::uint8_t kProtocolSsh = 1;

// SessionParams::ServerType values.
enum ServerKind : std::uint8_t {
    kServerGeneral = 0,
    kServerStreamCipher = 1,   // the first own server kind
    kServerStelnetd = 2,
    kServerAes = 3,
    kServerSsh = 4,
    kServerStreamCipher13 = 5, // the first kind with bind-protocol version 1.3
};

// SessionParams::FlagSpecial: the terminal shows its own login prompt.
constexpr std::int32_t kFlagLocalLoginPrompt = 0x100;

class ProtocolLayer : public engine::IProtocolLayer {
public:
    // `cipher` may be null: plain telnet.
    ProtocolLayer(IProtocolEngine& engine, ITcpLink& tcp, ITelnetCipher* cipher = nullptr);

    // engine::IProtocolLayer: act only on a network record, by its protocol.
    int NetworkSessionStart() override;
    int NetworkSendToHost(const std::uint8_t* data, int length) override;
    int NetworkReceive(std::uint8_t* data, int length) override;

    // The TCP unit's end-of-session hook: resets the session when it belongs
    // to the connection tagged `sessionTag`, then tells the engine.
    void OnConnectionEnded(std::uint64_t sessionTag);

    int TelnetSend(const std::uint8_t* data, int length);
    int TelnetReceive(std::uint8_t* data, int length);
    // Passes the bytes through the session cipher and sends them on `unit`.
    int CipherSend(int unit, const std::uint8_t* data, int length);
    int EchoToTerminal(const char* text, int length);
    // 0 when TCP unit 0 took the connect command, -1 otherwise.
    int ConnectHostSocket(const char* host, std::int16_t port);
    int GetLocalHostAddress(char* buffer);
    void TelnetSessionReset();
    void SshSessionReset();

    // One complete subnegotiation (IAC IAC already undone).
    void TelnetSubnegotiation(int unit, std::uint8_t option, const std::uint8_t* data, int length);
    // Rows 24, or 25 with EditLines25; 80 columns. Returns 1.
    int GetTelnetWindowSize(std::uint16_t* rows, std::uint16_t* columns);

    // The built-in login prompt (SSH sessions).
    int SshSessionStart(const char* host, std::int16_t port);
    int SshSend(const std::uint8_t* data, int length);

    // State, for the encrypted modes and for tests.
    const TelnetSession* Telnet() const { return telnetStarted_ ? &telnet_ : nullptr; }
    TelnetSession* Telnet() { return telnetStarted_ ? &telnet_ : nullptr; }
    const LocalLoginSession* Login() const { return sshStarted_ ? &login_ : nullptr; }
    const LocalLoginMemory& LoginMemory() const { return loginMemory_; }
    BindProtocolVersion& Version() { return bindVersion_; }
    std::uint8_t SessionStatus() const { return sessionStatus_; }
    std::uint64_t SessionTag() const { return sessionTag_; }
    IProtocolEngine& Engine() { return engine_; }
    ITcpLink& Tcp() { return tcp_; }
    bool AesNegotiated();

private:
    SessionParams& Record();
    std::uint64_t NewSessionTag();
    int OpenHostConnection(const char* host, std::int16_t port);
    void StartTelnetSession(const char* host, std::uint16_t port);
    void ReadBindProtocolVersion();

    // Telnet parser and answers.
    bool ParseTelnetByte(std::uint8_t byte, std::uint8_t* plain, int* plainCount);
    void AppendSubnegotiationByte(std::uint8_t byte);
    void DispatchSubnegotiation();
    void AnswerWill(std::uint8_t option);
    void AnswerDo(std::uint8_t option);
    void AnswerWont(std::uint8_t option);
    void AnswerDont(std::uint8_t option);
    void AnswerDoGeneric(std::uint8_t option, std::uint8_t answer);
    void AnswerWindowSize();
    void AnswerIdentityQuery();
    void SendCommand(std::uint8_t command, std::uint8_t option);
    void SendSubnegotiation(std::uint8_t option, const std::uint8_t* payload, std::size_t length);
    void SendSessionStatus();
    void SendTerminalType();
    void SendIdentity();
    void GiveLinkUp();

    // Built-in login prompt.
    void SshSessionInit(const char* host, std::int16_t port);
    int CollectPromptLine(const std::uint8_t* data, int length, bool isPassword);
    void Echo(const char* text);

    IProtocolEngine& engine_;
    ITcpLink& tcp_;
    PlainTelnet plain_;
    ITelnetCipher& cipher_;

    bool telnetStarted_ = false;
    TelnetSession telnet_;
    bool sshStarted_ = false;
    LocalLoginSession login_;
    LocalLoginMemory loginMemory_;

    BindProtocolVersion bindVersion_;
    std::uint8_t sessionStatus_ = 0;
    std::uint64_t sessionTag_ = 0;
    std::uint32_t tagCounter_ = 0;
};

}  // namespace kelvara::protocols
