// The device units behind their (unit, command, data) entries: six COM
// units, four TCP units and the LPT unit. The engine reaches them through
// engine::IDeviceUnits; the terminal program hands the TCP side to the
// protocol layer (this library knows nothing of that layer).
//
// The COM units are six serial ports (ComUnits.h); the LPT unit is "LPT1"
// (LptUnit.h).
#pragma once

#include <cstdint>

#include "terminal/devices/ComUnits.h"
#include "terminal/devices/LptUnit.h"
#include "terminal/devices/TcpUnits.h"
#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::devices {

class DeviceUnits : public engine::IDeviceUnits {
public:
    // `serialDevices` makes the COM units' port devices (termios when empty).
    explicit DeviceUnits(TcpUnitHooks hooks = {}, TcpUnitTimings timings = {},
                         platform::SerialDeviceFactory serialDevices = {});

    TcpUnits& Tcp() { return tcp_; }
    ComUnits& Com() { return com_; }
    LptUnit& Lpt() { return lpt_; }

    // engine::IDeviceUnits
    int ComUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override;
    int TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override;
    int LptUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override;
    int ComUnitWrite(int unit, const std::uint8_t* bytes, int length) override;
    int ComUnitRead(int unit, std::uint8_t* bytes, int size) override;
    int ComUnitIsOpen(int unit) override;
    int TcpSend(int unit, const std::uint8_t* bytes, int length) override;
    int TcpReceive(int unit, std::uint8_t* bytes, int size) override;
    int LptUnitWrite(int unit, const std::uint8_t* bytes, int length) override;
    int ReadLptStatus() override;

    // The local end of TCP unit `unit`: dotted IPv4 address, MAC as 12 hex
    // digits; null when the unit has no connection or the buffer is short.
    char* GetTcpLocalIp(int unit, char* buffer, unsigned size);
    char* GetTcpLocalMac(int unit, char* buffer, int size);

private:
    TcpUnits tcp_;
    ComUnits com_;
    LptUnit lpt_;
};

}  // namespace kelvara::devices
