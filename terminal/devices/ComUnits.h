// The six COM units: COM unit 0 is the host line of a serial session (and
// the trace's serial output), units 1-5 serve the aux ports. Each unit is one
// CSerialWnd whose listener hands received data to the view's serial
// handler on the UI thread. Every entry runs on the UI thread.
//
// A unit whose line goes (its far end hung up, or a read or the port's wait
// failed) is closed, as a TCP unit closes a socket the network ended, and
// the line-lost hook is told; the next open starts afresh.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/SerialDevice.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/devices/Serial.h"
#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::devices {

constexpr int kComUnitCount = 6;
constexpr int kComInQueue = 4096;
constexpr int kComOutQueue = 1024;
constexpr int kComWriteAttempts = 10;        // zero-byte writes before a write gives up
constexpr std::uint32_t kComWriteRetryMs = 500;
constexpr std::uint32_t kAuxReadWaitMs = 100;

// The line settings of one ComPortBlock; false when a byte is out of its
// range (a speed code above 7, flow control or parity above 2).
struct ComLineSettings {
    std::uint32_t baudRate = 9600;
    int dataBits = 8;
    int parity = CSerial::EParNone;
    int stopBits = CSerial::EStop1;
    int handshake = CSerial::EHandshakeOff;
};
bool ComLineSettingsOf(const ComPortBlock& block, ComLineSettings* settings);

struct ComUnitHooks {
    // The view's serial handler (wParam: event mask and line errors, unit):
    // 0 asks for the same event again.
    std::function<int(std::uint32_t wParam, int unit)> serialMessage;
    // The live session record (aux mapping and host profile are read at open).
    std::function<const SessionParams*()> liveRecord;
    // The unit's line has gone and the unit is closed.
    std::function<void(int unit)> lineLost;
};

class ComUnits {
public:
    explicit ComUnits(platform::SerialDeviceFactory factory = {});
    ~ComUnits();
    ComUnits(const ComUnits&) = delete;
    ComUnits& operator=(const ComUnits&) = delete;

    void SetHooks(ComUnitHooks hooks) { hooks_ = std::move(hooks); }

    // 1 when the unit's last error is 0 after the command, else 0.
    int ComUnitCommand(int unit, engine::DeviceUnitCommand command, void* data);
    // Bytes written; a port held by flow control is tried again (at most ten
    // writes that move nothing, 500 ms apart); a closed port or an error
    // ends the call at once.
    int ComUnitWrite(int unit, const std::uint8_t* bytes, int length);
    // Bytes read, 0 on any error.
    int ComUnitRead(int unit, std::uint8_t* bytes, int size);
    int ComUnitIsOpen(int unit);
    // Closes every port (at program end).
    void CloseAll();

    CSerialWnd* Unit(int unit);  // null before UNIT_INIT

private:
    int Open(int slot, const ComPortBlock* block);
    int ApplyBlock(int slot, const ComPortBlock* block);
    bool WantsAuxReadWait(int slot) const;
    int DeliverToView(std::uint32_t wParam, int unit);
    int DeliverLineLost(int unit);
    // Runs one hand-over, or answers "busy" while another runs.
    int RunAlone(const std::function<int()>& handOver);
    void EndLostLine(int slot);

    platform::SerialDeviceFactory factory_;
    ComUnitHooks hooks_;
    std::unique_ptr<CSerialWnd> units_[kComUnitCount];
    bool refused_[kComUnitCount] = {};  // the last command's block was out of range
    bool readFailed_[kComUnitCount] = {};  // a read of the running hand-over found the line failed
    std::atomic<bool> delivering_{false};
};

}  // namespace kelvara::devices
