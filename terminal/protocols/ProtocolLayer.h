// The protocol layer between the engine and TCP unit 0: a small coordinator
// that starts and ends sessions and hands each byte to the piece it belongs
// to. Bytes pass it one way each: the engine's bytes for the host come down
// through the engine's network link (engine::INetworkLink), received bytes
// come up from the terminal's wiring (NetworkReceive), which hands the
// plain bytes on to the engine. The pieces:
//   - the telnet codec (TelnetCodec.h): received bytes to plain bytes and
//     the host's commands;
//   - option handling (TelnetOptions.h): the answers to those commands;
//   - the cipher slot (TelnetCipher.h): the encrypted telnet modes;
//   - the built-in login prompt (LocalLogin.h) of SSH sessions;
//   - the SSH client slot (SshClientSlot.h).
// Each of the last four calls back through a host object of its own
// (ProtocolSlotHosts.cpp), which offers that piece what it needs and no
// more; the layer itself serves only the engine.
//
// Every entry runs on the UI thread, the end-of-connection hook too (the TCP
// units call it through the UI bridge). A session is tagged with the
// connection it belongs to, so the end of an old connection never resets a
// session that has started again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/protocols/LocalLogin.h"
#include "terminal/protocols/ProtocolHost.h"
#include "terminal/protocols/SshClientSlot.h"
#include "terminal/protocols/TelnetCipher.h"
#include "terminal/protocols/TelnetCodec.h"
#include "terminal/protocols/TelnetOptions.h"
#include "terminal/protocols/TelnetSession.h"

namespace kelvara::protocols {

// SessionParams::CommunicationMode and ::ConnectionProtocol values.
constexpr std::uint8_t kNetworkLink = 1;
constexpr std::uint8_t kProtocolTelnet = 0;
constexpr std::uint8_t kProtocolSsh = 1;

class ProtocolLayer final : public engine::INetworkLink {
public:
    // `cipher` may be null: plain telnet. `ssh` may be null: no SSH client.
    ProtocolLayer(IProtocolEngine& engine, ITcpLink& tcp, ITelnetCipher* cipher = nullptr,
                  ISshClient* ssh = nullptr);
    // The slots keep references to the host objects inside.
    ProtocolLayer(const ProtocolLayer&) = delete;
    ProtocolLayer& operator=(const ProtocolLayer&) = delete;

    // engine::INetworkLink: act only on a network record, by its protocol.
    int NetworkSessionStart() override;
    int NetworkSendToHost(const std::uint8_t* data, int length) override;

    // Turns bytes received on TCP unit 0 into the plain bytes for the
    // terminal: `plain` is replaced by them and their count returned, 0
    // when nothing is for the terminal. They may be more than came in (the
    // SSH client's own texts); `plain` grows as needed and is kept by the
    // caller between receives. Only on a network record, by its protocol.
    int NetworkReceive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain);

    // Now and then (the window's timer): an SSH host that stalls a step of
    // its exchange loses the link.
    void CheckTimeLimits();

    // The TCP unit's end-of-session hook: resets the session when it belongs
    // to the connection tagged `sessionTag`, then tells the engine.
    void OnConnectionEnded(std::uint64_t sessionTag);

    int TelnetSend(const std::uint8_t* data, int length);
    // Decodes the chunk into `plain`, deciphering what the host enciphered.
    int TelnetReceive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain);
    // Passes the bytes through the session cipher and sends them on `unit`.
    int CipherSend(int unit, const std::uint8_t* data, int length);
    int EchoToTerminal(const char* text, int length);
    // 0 when TCP unit 0 took the connect command, -1 otherwise.
    int ConnectHostSocket(const char* host, std::int16_t port);
    int GetLocalHostAddress(char* buffer);
    void TelnetSessionReset();
    void SshSessionReset();

    // The built-in login prompt (SSH sessions).
    int SshSessionStart(const char* host, std::int16_t port);
    int SshSend(const std::uint8_t* data, int length);

    // State, for tests.
    const TelnetSession* Telnet() const { return telnetStarted_ ? &telnet_ : nullptr; }
    const TelnetCodec& Codec() const { return codec_; }
    const LocalLoginSession* Login() const { return sshStarted_ ? &login_.Session() : nullptr; }
    const LocalLoginMemory& LoginMemory() const { return login_.Memory(); }
    const BindProtocolVersion& Version() const { return bindVersion_; }
    std::uint8_t SessionStatus() const { return options_.SessionStatus(); }
    std::uint64_t SessionTag() const { return sessionTag_; }

private:
    static constexpr int kHostUnit = 0;

    // Option handling's way out: answers through the session cipher, the
    // key-exchange options to the cipher slot.
    class OptionsHost final : public ITelnetOptionsHost {
    public:
        explicit OptionsHost(ProtocolLayer& layer) : layer_(layer) {}
        const SessionParams& Record() override;
        int Send(const std::uint8_t* bytes, int length) override;
        bool AesNegotiated() override;
        BindProtocolVersion BindVersion() override;
        std::string TerminalName(int emulationType) override;
        std::string LocalIp() override;
        std::string LocalMac() override;
        void GiveLinkUp() override;
        void KeyExchange(std::uint8_t option, const std::uint8_t* data, std::size_t length) override;

    private:
        ProtocolLayer& layer_;
    };

    // The cipher slot's way out: the telnet session it sits under.
    class CipherHost final : public ITelnetCipherHost {
    public:
        explicit CipherHost(ProtocolLayer& layer) : layer_(layer) {}
        const SessionParams& Record() override;
        int Send(const std::uint8_t* bytes, int length) override;
        void SendTerminalType() override;
        std::string LocalIp() override;
        std::string LocalMac() override;
        std::uint8_t StreamCipherMode() override;
        void GiveLinkUp() override;
        void ShowOnScreen(const char* text) override;

    private:
        ProtocolLayer& layer_;
    };

    // The telnet codec's sink: option handling, and after each
    // subnegotiation a pause where the host's cipher changed.
    class DecodeSink final : public ITelnetCodecSink {
    public:
        explicit DecodeSink(ProtocolLayer& layer) : layer_(layer) {}
        void OnNegotiation(std::uint8_t command, std::uint8_t option) override;
        void OnSubnegotiation(std::uint8_t option, const std::uint8_t* data, std::size_t length) override;
        void OnIdentityQuery() override;
        void OnIdentityCheck() override;

    private:
        ProtocolLayer& layer_;
    };

    // The login prompt's way out: the connect once the fields are typed.
    class LoginHost final : public ILocalLoginHost {
    public:
        explicit LoginHost(ProtocolLayer& layer) : layer_(layer) {}
        SessionParams& Record() override;
        int ConnectHostSocket(const char* host, std::int16_t port) override;
        void Echo(const char* text, int length) override;

    private:
        ProtocolLayer& layer_;
    };

    // The SSH client's way out: TCP unit 0 itself (packets are enciphered
    // by the client), the screen and the login prompt's fields.
    class SshHost final : public ISshClientHost {
    public:
        SshHost(IProtocolEngine& engine, ITcpLink& tcp, LocalLogin& login)
            : engine_(engine), tcp_(tcp), login_(login) {}
        const SessionParams& Record() override;
        int SendToHost(const std::uint8_t* bytes, int length) override;
        void CloseHostConnection() override;
        std::string LocalMac() override;
        std::string TerminalName(int emulationType) override;
        LocalLoginSession& LoginFields() override;
        void AskPasswordAgain() override;
        void Echo(const char* text, int length) override;

    private:
        IProtocolEngine& engine_;
        ITcpLink& tcp_;
        LocalLogin& login_;
    };

    SessionParams& Record() { return engine_.LiveRecord(); }
    // Local echo, as the login prompt and the SSH client show their texts.
    static int EchoOnScreen(IProtocolEngine& engine, const char* text, int length);
    // The local end of the socket of TCP unit `unit`: the dotted IPv4
    // address, the MAC as 12 hex digits; empty when unknown.
    static std::string LocalIpOf(ITcpLink& tcp, int unit);
    static std::string LocalMacOf(ITcpLink& tcp, int unit);

    std::uint64_t NewSessionTag();
    int OpenHostConnection(const char* host, std::int16_t port);
    void StartTelnetSession(const char* host, std::uint16_t port);
    void ReadBindProtocolVersion();
    void SshSessionInit(const char* host, std::int16_t port);
    int SendToSshClient(const std::uint8_t* data, int length);

    // What the telnet slots' hosts do for them.
    bool AesNegotiated();
    void GiveTelnetLinkUp();
    void ShowOnScreen(const char* text);
    // Decodes one received chunk, deciphering what the host enciphered.
    void DecodeFollowingHostCipher(const std::uint8_t* received, std::size_t length,
                                   std::vector<std::uint8_t>& plain);
    // Behind a subnegotiation of the chunk being decoded: the codec stops
    // there when the host's cipher started or stopped with it.
    void PauseWhereHostCipherChanges();

    IProtocolEngine& engine_;
    ITcpLink& tcp_;
    PlainTelnet plain_;
    ITelnetCipher& cipher_;
    ISshClient* ssh_;

    bool telnetStarted_ = false;
    TelnetSession telnet_;
    TelnetCodec codec_;
    OptionsHost optionsHost_{*this};
    TelnetOptions options_{optionsHost_, telnet_};
    DecodeSink decodeSink_{*this};
    CipherHost cipherHost_{*this};
    bool sshStarted_ = false;
    LoginHost loginHost_{*this};
    LocalLogin login_{loginHost_};
    SshHost sshHost_{engine_, tcp_, login_};

    BindProtocolVersion bindVersion_;
    std::uint64_t sessionTag_ = 0;
    std::uint32_t tagCounter_ = 0;
    // Kept between calls, so neither a send nor a receive allocates once the
    // buffers have their size.
    std::vector<std::uint8_t> wire_;
    // The chunk being decoded, while TelnetReceive runs.
    struct ReceivingChunk {
        bool enciphered = false;  // the mode of the stretch being decoded
        std::vector<std::uint8_t>* plain = nullptr;  // what the chunk gave so far
    };
    ReceivingChunk receiving_;
    // Enciphered stretches are deciphered ahead in windows: this many bytes
    // (room for the command that stops the cipher and a little more) after
    // each start of the host's cipher, each next window twice the last
    // while the host keeps enciphering, up to the most a receive holds.
    static constexpr std::size_t kFirstDecipherWindow = 16;
    static constexpr std::size_t kLastDecipherWindow = 256 * 1024;
    // Where the last chunk left off: the window of its last stretch, and
    // whether that stretch was enciphered.
    std::size_t decipherWindow_ = kFirstDecipherWindow;
    bool lastStretchEnciphered_ = false;
    // The deciphered bytes, at the same places as in the chunk.
    std::vector<std::uint8_t> chunkText_;
    std::vector<std::uint8_t> enciphered_;
};

}  // namespace kelvara::protocols
