#include "terminal/devices/DeviceUnits.h"

namespace kelvara::devices {
namespace {

// The error a COM unit keeps when it has no port to open.
constexpr std::uint32_t kNoSuchPort = 2;

int ComSlot(int unit) { return unit < 0 ? -1 : unit % kComUnitCount; }

}  // namespace

DeviceUnits::DeviceUnits(TcpUnitHooks hooks, TcpUnitTimings timings)
    : tcp_(std::move(hooks), timings) {}

int DeviceUnits::ComUnitCommand(int unit, engine::DeviceUnitCommand command, void* /*data*/) {
    const int slot = ComSlot(unit);
    if (slot < 0) {
        return 0;
    }
    switch (command) {
    case engine::UNIT_INIT:
        for (std::uint32_t& error : comLastError_) {
            error = 0;
        }
        break;
    case engine::UNIT_OPEN:
    case engine::UNIT_SETUP:
    case engine::UNIT_BREAK:
        comLastError_[slot] = kNoSuchPort;
        break;
    default:
        break;
    }
    return comLastError_[slot] == 0 ? 1 : 0;
}

int DeviceUnits::TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) {
    return tcp_.TcpUnitCommand(unit, command, data);
}

int DeviceUnits::LptUnitCommand(int /*unit*/, engine::DeviceUnitCommand command, void* data) {
    return lpt_.Command(command, data);
}

int DeviceUnits::ComUnitWrite(int /*unit*/, const std::uint8_t* /*bytes*/, int /*length*/) { return 0; }

int DeviceUnits::ComUnitRead(int /*unit*/, std::uint8_t* /*bytes*/, int /*size*/) { return 0; }

int DeviceUnits::ComUnitIsOpen(int /*unit*/) { return 0; }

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
