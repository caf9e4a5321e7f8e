// A fresh engine with the default record and wired devices, fed through the
// whole host road (ProcessHostBytes): replies take the host road's way out
// to the network host, where every piece is recorded. Rows read back as in
// TerminalHarness.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "tests/support/EngineStandIns.h"
#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::harness {

using ReplyRecorder = ::kelvara::testing::RecordingNetworkLink;
using ReportDevices = ::kelvara::testing::StandInDeviceUnits;

class Terminal {
public:
    explicit Terminal(int emulationType = kEmuVt100) : engine_(std::make_unique<Engine>()) {
        SessionParams& params = Record();
        SetSessionRecordDefaults(&params);
        params.EmulationType = static_cast<std::uint8_t>(emulationType);
        params.CommunicationMode = 1;  // replies go out to the network host
        params.LocalMode = kLinkOnLine;
        engine_->host.network = &replies;
        engine_->host.devices = &devices;
        engine_->host.drawnRows = drawnRows_.get();
        Restart();
    }

    // Starts screen and parser again from the record (after a test changed it).
    void Restart() {
        InitScreen(*engine_);
        ResetParser(*engine_);
        replies.sends.clear();
    }

    Terminal& Feed(const std::string& bytes) {
        ProcessHostBytes(*engine_, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        return *this;
    }

    Engine& engine() { return *engine_; }
    SessionParams& Record() { return *engine_->params; }
    int CursorRow() const { return engine_->screen.cursor.row; }
    int CursorColumn() const { return engine_->screen.cursor.column; }
    std::uint16_t Attribute() const { return engine_->screen.attribute; }

    std::string Row(int row) { return testing::RowText(*engine_, row); }

    const ScreenCell& Cell(int row, int column) { return *CellAt(engine_->screen, row, column); }

    ReplyRecorder replies;
    ReportDevices devices;

private:
    std::unique_ptr<Engine> engine_;
    // Kept beside the engine, as the program keeps it.
    std::unique_ptr<DrawnRowCache> drawnRows_ = std::make_unique<DrawnRowCache>();
};

}  // namespace kelvara::engine::harness
