// Stand-ins for what the protocol layer reaches: an engine that records what
// the layer asks of it, and a TCP link that records connects and sent bytes;
// and for what plugs into its slots: the AES kind after its key exchange,
// and an SSH client that gives more than came in.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/protocols/ProtocolHost.h"
#include "terminal/protocols/SshClientSlot.h"
#include "terminal/protocols/TelnetCipher.h"

namespace kelvara::testing {

class RecordingProtocolEngine : public protocols::IProtocolEngine {
public:
    RecordingProtocolEngine() { std::memset(&record, 0, sizeof record); }

    SessionParams& LiveRecord() override { return record; }
    void SetConnecting(bool on) override { connecting = on; }
    void RefreshStatusLine() override { ++statusRefreshes; }
    int DropHostConnection(int tcpUnit) override {
        ++drops;
        record.LocalMode = kLinkDisconnected;
        return tcp != nullptr ? tcp->TcpUnitCommand(tcpUnit, engine::UNIT_CLOSE, nullptr) : 1;
    }
    void EchoToScreen(const std::uint8_t* bytes, int length) override {
        echoed.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    }
    std::string TerminalName(int type) override {
        static const char* const kNames[] = {"vt100", "vt220", "vt400", "ct100",
                                             "xenix", "vt400", "tvi925", "ansi"};
        return type >= 0 && type < 8 ? kNames[type] : kNames[0];
    }
    // "key:value;" pairs of AdditionalData, the value taken raw.
    bool FindAdditionalValue(const char* key, std::string* value) override {
        const std::string text(record.AdditionalData, ::strnlen(record.AdditionalData, sizeof record.AdditionalData));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string pair = text.substr(start, end - start);
            const std::size_t colon = pair.find(':');
            if (colon != std::string::npos && pair.substr(0, colon) == key) {
                *value = pair.substr(colon + 1);
                return true;
            }
            start = end + 1;
        }
        return false;
    }
    void PrepareLocalLoginConnect() override {
        ++localLoginConnects;
        record.LocalMode = kLinkOnLine;
    }
    std::uint32_t NetworkGeneration() override { return generation; }
    void NetworkSessionEnded(std::uint32_t ended) override { endedGenerations.push_back(ended); }

    SessionParams record;
    protocols::ITcpLink* tcp = nullptr;
    bool connecting = false;
    int statusRefreshes = 0;
    int drops = 0;
    int localLoginConnects = 0;
    std::string echoed;
    std::uint32_t generation = 1;
    std::vector<std::uint32_t> endedGenerations;
};

class RecordingTcpLink : public protocols::ITcpLink {
public:
    int TcpUnitCommand(int /*unit*/, engine::DeviceUnitCommand command, void* data) override {
        switch (command) {
        case engine::UNIT_OPEN:
            opens.push_back(*static_cast<const engine::TcpHostBlock*>(data));
            return openAnswer;
        case engine::UNIT_CLOSE:
            ++closes;
            return 1;
        case engine::UNIT_LOCAL_IP:
            std::strcpy(static_cast<char*>(data), "192.168.7.9");
            return 1;
        default:
            return 1;
        }
    }
    int TcpSend(int /*unit*/, const std::uint8_t* bytes, int length) override {
        sent.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return length;
    }
    char* GetTcpLocalIp(int /*unit*/, char* buffer, unsigned size) override {
        if (localIp.size() >= size) {
            return nullptr;
        }
        std::memcpy(buffer, localIp.c_str(), localIp.size() + 1);
        return buffer;
    }
    char* GetTcpLocalMac(int /*unit*/, char* buffer, int size) override {
        if (size < 12) {
            return nullptr;
        }
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        std::memcpy(buffer, mac.data(), mac.size() < 12 ? mac.size() : 12);
        return buffer;
    }
    std::string Take() {
        std::string out;
        out.swap(sent);
        return out;
    }

    std::vector<engine::TcpHostBlock> opens;
    int openAnswer = 1;
    int closes = 0;
    std::string sent;
    std::string localIp = "10.1.2.3";
    std::string mac = "001122AABBCC";
};

// The cipher slot's stand-in: the AES kind after its key exchange
// (negotiated type 1, no cipher running), every later exchange recorded as
// its option byte and data.
class AesNegotiatedStub : public protocols::ITelnetCipher {
public:
    int AesNegotiatedType() override { return 1; }
    bool Encrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    bool HostEnciphers() override { return false; }
    bool Decrypt(const std::uint8_t*, std::uint8_t*, int) override { return false; }
    void TakeBackDecrypt(const std::uint8_t*, int) override {}
    void StartSession() override {}
    void KeyExchange(std::uint8_t option, const std::uint8_t* data, int length) override {
        exchanges.emplace_back(1, static_cast<char>(option));
        exchanges.back().append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    void EndSession() override { ++ends; }
    std::vector<std::string> exchanges;
    int ends = 0;
};

// The SSH client slot's stand-in: each received byte becomes a line of
// text ("byte 65\r\n"), more out than in; sent bytes and the session's
// life are recorded.
class EchoingSshClient : public protocols::ISshClient {
public:
    void InitSession(const char* host, std::int16_t port) override {
        inits.push_back(std::string(host) + ":" + std::to_string(port));
    }
    int Receive(const std::uint8_t* data, int length, std::vector<std::uint8_t>& plain) override {
        for (int k = 0; k < length; ++k) {
            const std::string line = "byte " + std::to_string(data[k]) + "\r\n";
            plain.insert(plain.end(), line.begin(), line.end());
        }
        return 0;
    }
    int Send(const std::uint8_t* data, int length) override {
        sent.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        return 0;
    }
    void EndSession() override { ++ends; }

    std::vector<std::string> inits;
    std::string sent;
    int ends = 0;
};

// Wires the engine to the link and sets its record for a network
// connection of `protocol` (0 telnet, 1 SSH) to host:port.
inline void SetUpNetworkRecord(RecordingProtocolEngine& engine, RecordingTcpLink& tcp, int protocol, const char* host,
                               int port) {
    engine.tcp = &tcp;
    SessionParams& record = engine.record;
    record.CommunicationMode = 1;
    record.ConnectionProtocol = static_cast<decltype(record.ConnectionProtocol)>(protocol);
    std::snprintf(record.HostName, sizeof record.HostName, "%s", host);
    record.HostPort = static_cast<decltype(record.HostPort)>(port);
}

// The two stand-ins wired to each other, the record set for a telnet
// connection to 127.0.0.1:23.
struct TelnetStandIns {
    TelnetStandIns() { SetUpNetworkRecord(engine, tcp, 0, "127.0.0.1", 23); }
    RecordingProtocolEngine engine;
    RecordingTcpLink tcp;
};

}  // namespace kelvara::testing
