// Option negotiation of a telnet session: the answers to WILL/WONT/DO/DONT,
// the identity query and the subnegotiations of terminal type, window size
// and the own server kinds' status, version, identity and cipher-mode
// options. It takes the host's commands from the telnet codec (it is the
// codec's sink) and hands the key-exchange options to the cipher slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/protocols/TelnetCodec.h"
#include "terminal/protocols/TelnetSession.h"

struct SessionParams;

namespace kelvara::protocols {

// SessionParams::ServerType values.
enum ServerKind : std::uint8_t {
    kServerGeneral = 0,
    kServerStreamCipher = 1,   // the first own server kind
    kServerStelnetd = 2,
    kServerAes = 3,
    kServerSsh = 4,
    kServerStreamCipher13 = 5, // the first kind with bind-protocol version 1.3
};

// What option handling reaches outside itself.
class ITelnetOptionsHost {
public:
    virtual ~ITelnetOptionsHost() = default;
    // The live record (ServerType, EditLines25, WindowNumber, EmulationType).
    virtual const SessionParams& Record() = 0;
    // Sends telnet bytes through the session cipher to the session's unit.
    virtual int Send(const std::uint8_t* bytes, int length) = 0;
    // The AES kind with a negotiated AES type (the cipher slot's answer).
    virtual bool AesNegotiated() = 0;
    virtual BindProtocolVersion BindVersion() = 0;
    // The terminal-type name of an emulation type; type 0's when it has none.
    virtual std::string TerminalName(int emulationType) = 0;
    // The session socket's local address (dotted) and MAC (12 hex digits);
    // empty when unknown.
    virtual std::string LocalIp() = 0;
    virtual std::string LocalMac() = 0;
    // Gives the link up: nothing more of the session is decoded.
    virtual void GiveLinkUp() = 0;
    // A subnegotiation of option 38, 104 or 220: the cipher slot's.
    virtual void KeyExchange(std::uint8_t option, const std::uint8_t* data, std::size_t length) = 0;
};

class TelnetOptions final : public ITelnetCodecSink {
public:
    TelnetOptions(ITelnetOptionsHost& host, TelnetSession& session) : host_(host), session_(session) {}

    // ITelnetCodecSink
    void OnNegotiation(std::uint8_t command, std::uint8_t option) override;
    void OnSubnegotiation(std::uint8_t option, const std::uint8_t* data, std::size_t length) override;
    void OnIdentityQuery() override;
    void OnIdentityCheck() override;

    // Rows 24, or 25 with EditLines25; 80 columns. Returns 1.
    int GetTelnetWindowSize(std::uint16_t* rows, std::uint16_t* columns);
    // IAC SB 24 0 <terminal name> IAC SE.
    void SendTerminalType();
    // The status byte of option 96; it outlives the session.
    std::uint8_t SessionStatus() const { return sessionStatus_; }

private:
    void AnswerWill(std::uint8_t option);
    void AnswerDo(std::uint8_t option);
    void AnswerWont(std::uint8_t option);
    void AnswerDont(std::uint8_t option);
    void AnswerDoGeneric(std::uint8_t option, std::uint8_t answer);
    void AnswerEncryptDo();
    void AnswerSessionStatusDo();
    void AnswerWindowSize();
    void SendCommand(std::uint8_t command, std::uint8_t option);
    void SendSubnegotiation(std::uint8_t option, const std::uint8_t* payload, std::size_t length);
    void SendSessionStatus();
    void SendIdentity();
    void TakeSessionStatus(const std::uint8_t* data, std::size_t length);
    void TakeStreamCipherMode(const std::uint8_t* data, std::size_t length);

    ITelnetOptionsHost& host_;
    TelnetSession& session_;
    std::uint8_t sessionStatus_ = 0;
};

}  // namespace kelvara::protocols
