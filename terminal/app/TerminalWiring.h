// The wiring root of one terminal: the engine, the device units, the
// protocol layer and the answer to a TCP unit's hand-over, owned in one
// place and wired to each other here. The engine sees the units and the
// layer only through its own interfaces, the layer sees the engine and the
// TCP units only through its own; neither library includes the other.
//
// Qt-free, so the network tests build the same wiring as the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "terminal/app/PrinterSide.h"
#include "terminal/devices/DeviceUnits.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/TrafficTrace.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/ProtocolHost.h"
#include "terminal/protocols/ProtocolLayer.h"
#include "terminal/protocols/SshClient.h"

namespace kelvara::app {

// The engine as the protocol layer sees it.
class EngineProtocolView final : public protocols::IProtocolEngine {
public:
    explicit EngineProtocolView(engine::Engine& engine) : engine_(engine) {}

    SessionParams& LiveRecord() override;
    void SetConnecting(bool connecting) override;
    void RefreshStatusLine() override;
    int DropHostConnection(int tcpUnit) override;
    void EchoToScreen(const std::uint8_t* bytes, int length) override;
    std::string TerminalName(int emulationType) override;
    bool FindAdditionalValue(const char* key, std::string* value) override;
    void PrepareLocalLoginConnect() override;
    std::uint32_t NetworkGeneration() override;
    void NetworkSessionEnded(std::uint32_t generation) override;

private:
    engine::Engine& engine_;
};

// The TCP units as the protocol layer sees them.
class TcpLinkOfUnits final : public protocols::ITcpLink {
public:
    explicit TcpLinkOfUnits(devices::DeviceUnits& units) : units_(units) {}

    int TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override {
        return units_.TcpUnitCommand(unit, command, data);
    }
    int TcpSend(int unit, const std::uint8_t* bytes, int length) override {
        return units_.TcpSend(unit, bytes, length);
    }
    char* GetTcpLocalIp(int unit, char* buffer, unsigned size) override {
        return units_.GetTcpLocalIp(unit, buffer, size);
    }
    char* GetTcpLocalMac(int unit, char* buffer, int size) override {
        return units_.GetTcpLocalMac(unit, buffer, size);
    }

private:
    devices::DeviceUnits& units_;
};

// One buffer a link receives into, kept for the life of the link. A
// hand-over that arrives while the buffer is still being read (a message box
// shown while data is handled runs the event loop) gets a buffer of its own,
// so nothing is overwritten under the reader.
class ReceiveBuffer {
public:
    static constexpr int kSize = 256 * 1024;

    class Lease {
    public:
        std::uint8_t* data() { return data_; }
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        friend class ReceiveBuffer;
        Lease(ReceiveBuffer& owner, std::uint8_t* data, std::unique_ptr<std::uint8_t[]> own);
        ReceiveBuffer& owner_;
        std::uint8_t* data_;
        std::unique_ptr<std::uint8_t[]> own_;
    };

    Lease Take();

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    bool leased_ = false;
};

class TerminalWiring {
public:
    // The plug-ins of the protocol layer's two slots. `cipher` may be null:
    // the encrypted modes of the own server kinds; `ssh` may be null: the
    // SSH-1 client. Both must outlive the wiring.
    explicit TerminalWiring(devices::TcpUnitTimings timings = {}, protocols::ITelnetCipher* cipher = nullptr,
                            protocols::ISshClient* ssh = nullptr);
    // The workers stop before the protocol layer their hooks reach goes.
    ~TerminalWiring();
    TerminalWiring(const TerminalWiring&) = delete;
    TerminalWiring& operator=(const TerminalWiring&) = delete;

    engine::Engine& Engine() { return *engine_; }
    devices::DeviceUnits& Units() { return units_; }
    protocols::ProtocolLayer& Protocol() { return protocol_; }
    engine::TrafficTrace& Trace() { return trace_; }
    PrinterSide& Printer() { return printer_; }

    // The view's answer to a TCP unit's hand-over: receive up to 256 KB and
    // give it to the engine; a receive of 0 or less tells the engine the link
    // has ended.
    void DeliverTcpData(int unit);
    // Ends every connection and closes every serial port; once the UI bridge
    // answers "gone".
    void Shutdown();

    // UNIT_QUIT: the main frame's shutdown without prompt.
    std::function<void()> quitProgram;
    // The view's serial handler (wParam: event mask and line errors; the COM
    // unit): reads the unit for the engine; 0 asks for another read.
    std::function<int(std::uint32_t wParam, int unit)> serialMessage;

private:
    std::unique_ptr<engine::Engine> engine_;
    devices::DeviceUnits units_;
    TcpLinkOfUnits tcpLink_;
    EngineProtocolView engineView_;
    protocols::EncryptedTelnet encryption_;
    protocols::SshClient ssh_;
    protocols::ProtocolLayer protocol_;
    ReceiveBuffer receiveBuffer_;
    engine::TrafficTrace trace_{&units_};
    // Last: the printer thread stops before the units and the engine go.
    PrinterSide printer_;
};

}  // namespace kelvara::app
