/*
 * Forwards each engine::IDeviceUnits entry to one of three members it owns: COM calls go to com_,
 * TCP calls go to tcp_ and LPT calls go to lpt_. Each forward passes the arguments and result
 * through unchanged. The two local-address queries are extra TCP forwards outside the interface.
 * The members keep no state in common, so the three sides can be called in any order.
 */
#include "terminal/devices/DeviceUnits.h"

namespace kelvara::devices {

// The hooks and timings are moved into the TCP units and the serial device factory into the COM
// units, while the LPT unit is built with its defaults.
DeviceUnits::DeviceUnits(TcpUnitHooks hooks, TcpUnitTimings timings, platform::SerialDeviceFactory serialDevices)
    : tcp_(std::move(hooks), timings), com_(std::move(serialDevices)) {}

int DeviceUnits::ComUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) {
    return com_.ComUnitCommand(unit, command, data);
}

int DeviceUnits::TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) {
    return tcp_.TcpUnitCommand(unit, command, data);
}

// The unit number is dropped: every LPT unit number reaches the same single LptUnit, and so does
// LptUnitWrite.
int DeviceUnits::LptUnitCommand(int /*unit*/, engine::DeviceUnitCommand command, void* data) {
    return lpt_.Command(command, data);
}

int DeviceUnits::ComUnitWrite(int unit, const std::uint8_t* bytes, int length) {
    return com_.ComUnitWrite(unit, bytes, length);
}

int DeviceUnits::ComUnitRead(int unit, std::uint8_t* bytes, int size) { return com_.ComUnitRead(unit, bytes, size); }

int DeviceUnits::ComUnitIsOpen(int unit) { return com_.ComUnitIsOpen(unit); }

int DeviceUnits::TcpSend(int unit, const std::uint8_t* bytes, int length) {
    return tcp_.TcpSend(unit, bytes, length);
}

int DeviceUnits::TcpReceive(int unit, std::uint8_t* bytes, int size) {
    return tcp_.TcpReceive(unit, bytes, size);
}

int DeviceUnits::LptUnitWrite(int /*unit*/, const std::uint8_t* bytes, int length) { return lpt_.Write(bytes, length); }

int DeviceUnits::ReadLptStatus() { return lpt_.ReadStatus(); }

char* DeviceUnits::GetTcpLocalIp(int unit, char* buffer, unsigned size) {
    return tcp_.GetTcpLocalIp(unit, buffer, size);
}

char* DeviceUnits::GetTcpLocalMac(int unit, char* buffer, int size) {
    return tcp_.GetTcpLocalMac(unit, buffer, size);
}

}  // namespace kelvara::devices
