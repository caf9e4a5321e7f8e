// Recording fakes of everything the engine reaches outside itself, and a
// fixture that wires them into a fresh engine. Shared by the engine tests;
// the stand-ins that tools and fuzz targets share too are in
// tests/support/EngineStandIns.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/session/SessionPorts.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "terminal/engine/core/StatusLine.h"
#include "tests/support/EngineStandIns.h"

namespace kelvara::engine::testing {

using ::kelvara::testing::BytesOf;
using ::kelvara::testing::Describe;
using ::kelvara::testing::UnitCall;
using RecordingDevices = ::kelvara::testing::StandInDeviceUnits;

class RecordingScreen : public IScreenUnit {
public:
    int ScreenUnitCommand(int unit, DeviceUnitCommand command, void* data) override {
        UnitCall call{'S', unit, static_cast<int>(command), {}};
        if (command == UNIT_SETUP && data) call.data = BytesOf(*static_cast<ColourSchemeBlock*>(data));
        calls.push_back(call);
        return 1;
    }
    void ScreenDrawCells(int, int, const ScreenCell*, int) override { ++draws; }
    void ScreenBlitRows(int, int) override {}
    void ScreenCreateCaret(int style) override { caretStyles.push_back(style); }
    void ScreenHideCaret() override { ++caretHides; }
    void ScreenSetCaretPos(int, int) override {}
    int SetStatusPaneText(int pane, int, const char* text) override {
        panes[pane] = text;
        paneWrites.push_back(pane);
        return 1;
    }

    std::vector<UnitCall> calls;
    std::vector<int> caretStyles;
    std::map<int, std::string> panes;
    std::vector<int> paneWrites;
    int draws = 0;
    int caretHides = 0;
};

// The session file in memory, with every load and save recorded; a save
// that a test makes fail keeps nothing.
class FakeSessionStore : public MemorySessionStore {
public:
    bool LoadCurrentSessionSettings(int kind) override {
        loads.push_back(kind);
        return MemorySessionStore::LoadCurrentSessionSettings(kind);
    }
    bool SaveCurrentSessionSettings(int kind) override {
        saves.push_back(kind);
        return saveSucceeds && MemorySessionStore::SaveCurrentSessionSettings(kind);
    }

    std::vector<int> loads;
    std::vector<int> saves;
    bool saveSucceeds = true;
};

// The printer as the engine's output router sees it: every hand-over kept,
// answered with `answer` (printed or queued, unless a test says otherwise),
// and where the print jobs end.
class RecordingPrinter : public IPrinterOutput {
public:
    int PrintOutput(std::uint8_t* data, int length) override {
        handed.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        if (onPrint) onPrint();
        return answer;
    }
    void EndOfPrintJob() override { jobEndsAfter.push_back(handed.size()); }

    std::vector<std::string> handed;
    std::vector<std::size_t> jobEndsAfter;  // the count of hand-overs at each job end
    std::function<void()> onPrint;
    int answer = kPrintDone;
};

class RecordingFrame : public IFrameActions {
public:
    void OpenCalculator() override { ++calculators; }
    void PrintScreen() override { ++screenPrints; }
    int calculators = 0;
    int screenPrints = 0;
};

class RecordingTrace : public ITrafficTrace {
public:
    void StartTrace(const SessionParams&) override { ++starts; }
    void TraceTraffic(const char* tag, const void* data, int length) override {
        runs.emplace_back(tag, std::string(static_cast<const char*>(data), static_cast<std::size_t>(length)));
    }
    int starts = 0;
    std::vector<std::pair<std::string, std::string>> runs;
};

// A fresh engine with every arrow wired to a recording fake.
struct EngineFixture {
    EngineFixture() : engine(std::make_unique<Engine>()) {
        network.onStart = [this] { ConnectAsTheTelnetLayerDoes(); };
        store.engine = engine.get();
        EngineHost& host = engine->host;
        host.screen = &screen;
        host.devices = &devices;
        host.network = &network;
        host.session = &store;
        host.printer = &printer;
        host.frame = &frame;
        host.trace = &trace;
    }

    SessionParams& Live() { return *engine->params; }
    // A receive of TCP unit 0 whose bytes are the plain host data.
    void Receive(std::string bytes) {
        ::kelvara::testing::DeliverPlainNetworkBytes(*engine, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                     static_cast<int>(bytes.size()));
    }

    // A session start connects TCP unit 0 as the telnet layer does: the
    // Connecting flag and the status line, the connect command; a refused
    // command leaves the link disconnected.
    void ConnectAsTheTelnetLayerDoes() {
        hostsStarted.emplace_back(engine->params->HostName);
        engine->status.Connecting = 1;
        RefreshStatusLine(*engine);
        if (devices.TcpUnitCommand(0, UNIT_OPEN, nullptr) == 0) {
            engine->status.Connecting = 0;
            engine->params->LocalMode = kLinkDisconnected;
            RefreshStatusLine(*engine);
        }
    }

    std::unique_ptr<Engine> engine;
    RecordingScreen screen;
    RecordingDevices devices;
    ::kelvara::testing::RecordingNetworkLink network;
    std::vector<std::string> hostsStarted;
    FakeSessionStore store;
    RecordingPrinter printer;
    RecordingFrame frame;
    RecordingTrace trace;
};

// Records stored with the fields the session tests vary.
inline SessionParams NetworkRecord() {
    SessionParams record{};
    record.CommunicationMode = 1;
    std::strcpy(record.HostName, "127.0.0.1");
    record.HostPort = 23;
    record.BackgroundColor = 0x000000;
    record.ForegroundColor = 0xC0C0C0;
    return record;
}

inline SessionParams SerialRecord() {
    SessionParams record{};
    record.CommunicationMode = 0;
    record.ComPorts[0] = ComPortBlock{0, 0, 0, 0, 1, 0};
    return record;
}

}  // namespace kelvara::engine::testing
