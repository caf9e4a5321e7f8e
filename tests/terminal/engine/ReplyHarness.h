// A fresh engine with the default record and wired devices, fed through the
// whole host road (ProcessHostBytes), with every reply recorded piece by
// piece. Rows read back as in TerminalHarness.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineHost.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"
#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::harness {

using testing::ReplyRecorder;

// Answers the two unit commands the reports read: the LPT status and the
// local address.
class ReportDevices : public IDeviceUnits {
public:
    int ComUnitCommand(int, DeviceUnitCommand, void*) override { return 1; }
    int TcpUnitCommand(int, DeviceUnitCommand command, void* data) override {
        if (command == UNIT_LOCAL_IP && data != nullptr) localAddress.copy(static_cast<char*>(data), 15);
        return 1;
    }
    int LptUnitCommand(int, DeviceUnitCommand command, void* data) override {
        if (command == UNIT_STATUS && data != nullptr) *static_cast<int*>(data) = lptStatus;
        return 1;
    }
    int ComUnitWrite(int, const std::uint8_t*, int length) override { return length; }
    int ComUnitRead(int, std::uint8_t*, int) override { return 0; }
    int ComUnitIsOpen(int) override { return 1; }
    int TcpSend(int, const std::uint8_t*, int length) override { return length; }
    int TcpReceive(int, std::uint8_t*, int) override { return 0; }
    int LptUnitWrite(int, const std::uint8_t*, int length) override { return length; }
    int ReadLptStatus() override { return 0; }

    std::string localAddress;
    int lptStatus = 0x88;
};

class Terminal {
public:
    explicit Terminal(int emulationType = kEmuVt100) : engine_(std::make_unique<Engine>()) {
        SessionParams& params = Record();
        SetSessionRecordDefaults(&params);
        params.EmulationType = static_cast<std::uint8_t>(emulationType);
        params.CommunicationMode = 1;  // replies go to the network layer
        params.LocalMode = kLinkOnLine;
        engine_->host.protocols = &replies;
        engine_->host.devices = &devices;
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

    const ScreenCell& Cell(int row, int column) { return *CellAt(*engine_, row, column); }

    ReplyRecorder replies;
    ReportDevices devices;

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace kelvara::engine::harness
