// The wiring of the network link to one engine: the protocol layer's view of
// the engine, the view's answer to a TCP hand-over, and one object that holds
// the device units and the protocol layer with their hooks set.
//
// Header-only: it is compiled by whatever links the engine, the devices and
// the protocols together (the terminal program, the network tests); neither
// library depends on the other through it.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Utility/StringHelpers.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/devices/DeviceUnits.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineSession.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"
#include "terminal/engine/StatusLine.h"
#include "terminal/engine/TerminalNames.h"
#include "terminal/protocols/ProtocolLayer.h"

namespace kelvara::protocols {

// The engine as the protocol layer sees it.
class EngineProtocolLink : public IProtocolEngine {
public:
    explicit EngineProtocolLink(engine::Engine& engine) : engine_(engine) {}

    SessionParams& LiveRecord() override { return engine::Params(engine_); }
    void SetConnecting(bool connecting) override { engine_.status.Connecting = connecting ? 1 : 0; }
    void RefreshStatusLine() override { engine::RefreshStatusLine(engine_); }
    int DropHostConnection(int tcpUnit) override {
        SessionParams scratch{};
        return engine::DropHostConnection(engine_, scratch, tcpUnit);
    }
    void EchoToScreen(const std::uint8_t* bytes, int length) override {
        engine::FeedHostBytes(engine_, bytes, length);
        engine::RedrawDirtyRows(engine_);
        engine::UpdateCaretPosition(engine_);
    }
    std::string TerminalName(int emulationType) override {
        const char* name = engine::GetTerminalName(emulationType, 0);
        if (name == nullptr) {
            name = engine::GetTerminalName(0, 0);
        }
        return name != nullptr ? name : "";
    }
    bool FindAdditionalValue(const char* key, std::string* value) override {
        const SessionParams& record = engine::Params(engine_);
        char text[sizeof record.AdditionalData + 1] = {};
        std::memcpy(text, record.AdditionalData, sizeof record.AdditionalData);
        char found[128] = {};
        if (Tessaro::FindKeyedValue(text, key, found, sizeof found) == nullptr) {
            return false;
        }
        *value = found;
        return true;
    }
    void PrepareLocalLoginConnect() override {
        engine::ResetSessionState(engine_);
        engine::ResetParser(engine_);
        engine_.hostRoad.autoLoginState = engine::kAutoLoginDone;
        engine::Params(engine_).LocalMode = kLinkOnLine;
    }
    std::uint32_t NetworkGeneration() override { return engine::NetworkGeneration(engine_); }
    void NetworkSessionEnded(std::uint32_t generation) override {
        engine::OnNetworkSessionEnded(engine_, generation);
    }

private:
    engine::Engine& engine_;
};

// The view's answer to a TCP unit's hand-over (the data-arrival message):
// receive up to 256 KB and give it to the engine; a receive of 0 or less
// tells the engine the link has ended.
inline void DeliverTcpData(engine::Engine& engine, devices::DeviceUnits& units, int unit) {
    static constexpr int kReceiveSize = 256 * 1024;
    std::vector<std::uint8_t> buffer(kReceiveSize);
    const int received = units.TcpReceive(unit, buffer.data(), kReceiveSize);
    engine::OnNetworkData(engine, unit, buffer.data(), received);
}

// The device units and the protocol layer of one terminal, wired to its
// engine (engine.host.devices and .protocols point here). The program sets
// its own quit action and the process-wide UI bridge; Shutdown() before the
// engine goes, once the bridge answers "gone".
class NetworkLink {
public:
    explicit NetworkLink(engine::Engine& engine, devices::TcpUnitTimings timings = {},
                         ITelnetCipher* cipher = nullptr)
        : engine_(engine), units_({}, timings), engineLink_(engine), protocol_(engineLink_, units_, cipher) {
        devices::TcpUnitHooks hooks;
        hooks.dataArrived = [this](int unit) { DeliverTcpData(engine_, units_, unit); };
        hooks.sessionEnded = [this](int, std::uint64_t tag) { protocol_.OnConnectionEnded(tag); };
        hooks.quitProgram = [this] {
            if (quitProgram) {
                quitProgram();
            }
        };
        units_.Tcp().SetHooks(hooks);
        engine.host.devices = &units_;
        engine.host.protocols = &protocol_;
    }

    // The workers stop before the protocol layer their hooks reach goes.
    ~NetworkLink() { Shutdown(); }
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    devices::DeviceUnits& Units() { return units_; }
    ProtocolLayer& Protocol() { return protocol_; }
    void Shutdown() { units_.Tcp().Shutdown(); }

    // UNIT_QUIT: the main frame's shutdown without prompt.
    std::function<void()> quitProgram;

private:
    engine::Engine& engine_;
    devices::DeviceUnits units_;
    EngineProtocolLink engineLink_;
    ProtocolLayer protocol_;
};

}  // namespace kelvara::protocols
