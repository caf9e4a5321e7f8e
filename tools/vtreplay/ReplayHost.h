// What the replayed terminal finds around it: a host link that takes what
// the terminal sends (its replies) and hands every piece on, and device
// units where every port opens and takes every byte and the printer is
// always ready. On a serial session the replies go out on COM unit 0, the
// host line; they are handed on the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "terminal/engine/EngineHost.h"

namespace kelvara::vtreplay {

using ReplyHandler = std::function<void(const std::uint8_t* bytes, int length)>;

// The recorded stream is the plain host data: nothing to decipher.
class ReplayLink : public engine::IProtocolLayer {
public:
    explicit ReplayLink(ReplyHandler onReply) : onReply_(std::move(onReply)) {}
    int NetworkSessionStart() override { return 0; }
    int NetworkSendToHost(const std::uint8_t* bytes, int length) override {
        if (bytes != nullptr && length > 0) onReply_(bytes, length);
        return 0;
    }
    int NetworkReceive(std::uint8_t* bytes, int length, std::vector<std::uint8_t>& plain) override {
        plain.assign(bytes, bytes + std::max(length, 0));
        return static_cast<int>(plain.size());
    }

private:
    ReplyHandler onReply_;
};

class ReplayDevices : public engine::IDeviceUnits {
public:
    explicit ReplayDevices(ReplyHandler onReply) : onReply_(std::move(onReply)) {}
    int ComUnitCommand(int, engine::DeviceUnitCommand, void*) override { return 1; }
    int TcpUnitCommand(int, engine::DeviceUnitCommand command, void* data) override {
        if (command == engine::UNIT_STATUS && data != nullptr) *static_cast<std::int32_t*>(data) = 0;
        if (command == engine::UNIT_LOCAL_IP && data != nullptr) *static_cast<char*>(data) = '\0';
        return 1;
    }
    int LptUnitCommand(int, engine::DeviceUnitCommand command, void* data) override {
        if (command == engine::UNIT_STATUS && data != nullptr) *static_cast<std::int32_t*>(data) = kLptHandleStatus;
        return 1;
    }
    int ComUnitWrite(int unit, const std::uint8_t* bytes, int length) override {
        if (unit == kHostLine && bytes != nullptr && length > 0) onReply_(bytes, length);
        return length;
    }
    int ComUnitRead(int, std::uint8_t*, int) override { return 0; }
    int ComUnitIsOpen(int) override { return 1; }
    int TcpSend(int, const std::uint8_t*, int length) override { return length; }
    int TcpReceive(int, std::uint8_t*, int) override { return 0; }
    int LptUnitWrite(int, const std::uint8_t*, int length) override { return length; }
    int ReadLptStatus() override { return kPrinterReady; }

private:
    static constexpr int kHostLine = 0;
    static constexpr std::int32_t kLptHandleStatus = 0x88;  // what the LPT unit always reports
    static constexpr int kPrinterReady = 0;
    ReplyHandler onReply_;
};

}  // namespace kelvara::vtreplay
