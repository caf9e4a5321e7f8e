// The wiring root of one terminal: the engine with the drawing side's
// cache of drawn rows, the device units, the protocol layer, the printer
// side and the answer to a TCP unit's hand-over, owned in one place and
// wired to each other here.
//
// Bytes flow one way along each road, and this is where the roads meet:
//   received:  TCP unit -> DeliverTcpData -> protocol layer -> plain bytes
//              -> engine parser (the engine notes the receive first);
//   sent:      engine -> its network link (the protocol layer) -> TCP unit;
//   printed:   engine -> its printer output (the printer side) -> LPT unit.
// The engine sees the units, the layer and the printer only through its own
// interfaces and never calls up; the layer sees the engine and the TCP units
// only through its own.
//
// Qt-free, so the network tests build the same wiring as the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/app/PrinterSide.h"
#include "terminal/devices/DeviceUnits.h"
#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/TrafficTrace.h"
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

// The room one receive of a link is handed up in: the bytes as they came
// off the socket and the plain bytes the protocol layer makes of them, kept
// for the life of the link so a receive does not allocate. A hand-over that
// arrives while the room is still in use (a message box shown while data is
// handled runs the event loop) gets a room of its own, so nothing is
// overwritten under the reader.
class ReceiveBuffer {
public:
    static constexpr int kSize = 256 * 1024;

private:
    struct Room {
        // Not zeroed: the receive writes what it reports.
        std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[kSize]};
        std::vector<std::uint8_t> plain;
    };

public:
    class Lease {
    public:
        std::uint8_t* data() { return room_->bytes.get(); }
        // The plain bytes the protocol layer makes of them.
        std::vector<std::uint8_t>& plain() { return room_->plain; }
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        friend class ReceiveBuffer;
        Lease(ReceiveBuffer& owner, Room* shared, std::unique_ptr<Room> own);
        ReceiveBuffer& owner_;
        std::unique_ptr<Room> own_;
        Room* room_;
    };

    Lease Take();

private:
    std::unique_ptr<Room> room_;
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
    // pass it up the road. The engine takes note of the receive (a receive of
    // 0 or less tells it the link has ended), the protocol layer turns the
    // bytes into plain bytes, and those go to the engine's parser.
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
    // The drawing side's record of the rows last handed to the view, kept
    // beside the engine: a scrolled row of hanzi is drawn again from it.
    std::unique_ptr<engine::DrawnRowCache> drawnRows_;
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
