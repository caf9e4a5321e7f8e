// Recording fakes of everything the engine reaches outside itself, and a
// fixture that wires them into a fresh engine. Shared by the engine tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineHost.h"
#include "terminal/engine/MemorySessionStore.h"
#include "terminal/engine/StatusLine.h"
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

// The protocol layer as the engine sees it. A start connects TCP unit 0 the
// way the telnet layer does (Connecting, status, connect command); received
// bytes pass through unchanged unless a test sets `plainCount`.
class FakeProtocol : public IProtocolLayer {
public:
    int NetworkSessionStart() override;
    int NetworkSendToHost(const std::uint8_t* bytes, int length) override {
        sent.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return 0;
    }
    int NetworkReceive(std::uint8_t* bytes, int length, std::vector<std::uint8_t>& plain) override {
        if (!plainText.empty()) {
            plain.assign(plainText.begin(), plainText.end());
        } else {
            plain.assign(bytes, bytes + (plainCount >= 0 ? std::min(plainCount, length) : length));
        }
        if (onReceive) onReceive();
        return static_cast<int>(plain.size());
    }

    Engine* engine = nullptr;
    IDeviceUnits* devices = nullptr;
    int starts = 0;
    std::vector<std::string> hostsStarted;
    int plainCount = -1;
    std::string plainText;             // given instead of the received bytes when set
    std::function<void()> onReceive;   // after the plain bytes are written
    std::string sent;
};

inline int FakeProtocol::NetworkSessionStart() {
    ++starts;
    hostsStarted.emplace_back(engine->params->HostName);
    engine->status.Connecting = 1;
    RefreshStatusLine(*engine);
    if (devices->TcpUnitCommand(0, UNIT_OPEN, nullptr) == 0) {
        engine->status.Connecting = 0;
        engine->params->LocalMode = kLinkDisconnected;
        RefreshStatusLine(*engine);
    }
    return 0;
}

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

class RecordingPrinter : public IPrinterEvents {
public:
    int NotifyHandlers(std::uint8_t* data, int* length) override {
        handed.emplace_back(reinterpret_cast<const char*>(data), static_cast<std::size_t>(*length));
        if (onNotify) onNotify();
        return 1;
    }
    int WaitPaperEndDialog() override {
        ++prompts;
        if (answers.empty()) return answerWhenEmpty;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int WriteParallelPort(const std::uint8_t*, int length) override { return length; }

    std::vector<std::string> handed;
    std::function<void()> onNotify;
    std::deque<int> answers;
    int answerWhenEmpty = 3;
    int prompts = 0;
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
        protocol.engine = engine.get();
        protocol.devices = &devices;
        store.engine = engine.get();
        EngineHost& host = engine->host;
        host.screen = &screen;
        host.devices = &devices;
        host.protocols = &protocol;
        host.session = &store;
        host.printer = &printer;
        host.frame = &frame;
        host.trace = &trace;
    }

    SessionParams& Live() { return *engine->params; }

    std::unique_ptr<Engine> engine;
    RecordingScreen screen;
    RecordingDevices devices;
    FakeProtocol protocol;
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
