// Stand-ins for what the engine reaches outside itself, one per interface,
// shared by the engine tests, vtreplay and the fuzz targets:
//   - StandInDeviceUnits: the COM, TCP and LPT units; records every unit
//     command with the bytes its data pointed at, and answers from values
//     and queues a test sets (nothing set: every command succeeds, writes
//     take everything, the printer is ready);
//   - RecordingReplyPort: the terminal core's reply port, each reply piece
//     kept apart;
//   - RecordingNetworkLink: the way out to a network host, each piece sent
//     kept apart and every session start counted;
//   - DeliverPlainNetworkBytes: a receive handed up as the terminal's wiring
//     does, for bytes that are plain already (no protocol layer between).
// A stand-in with keepRecords false keeps nothing and only calls its hooks:
// a tool replaying a long stream does not grow with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/road/HostRoad.h"

namespace kelvara::testing {

// One unit command as the engine issued it, with the bytes its data pointed
// at (port blocks, colour schemes, gate values).
struct UnitCall {
    char kind;  // 'T' TCP, 'C' COM, 'L' LPT, 'S' screen
    int unit;
    int command;
    std::vector<std::uint8_t> data;

    bool operator==(const UnitCall& other) const {
        return kind == other.kind && unit == other.unit && command == other.command && data == other.data;
    }
};

inline std::string Describe(const UnitCall& call) {
    std::string text = std::string(1, call.kind) + std::to_string(call.unit) + ":" + std::to_string(call.command);
    for (std::uint8_t b : call.data) text += " " + std::to_string(b);
    return text;
}

template <typename T>
std::vector<std::uint8_t> BytesOf(const T& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    return std::vector<std::uint8_t>(p, p + sizeof(T));
}

class StandInDeviceUnits : public engine::IDeviceUnits {
public:
    int ComUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override {
        UnitCall call{'C', unit, static_cast<int>(command), {}};
        if ((command == engine::UNIT_OPEN || command == engine::UNIT_SETUP) && data) {
            call.data = BytesOf(*static_cast<ComPortBlock*>(data));
        }
        if (command == engine::UNIT_GATE && data) call.data = {static_cast<std::uint8_t>(*static_cast<int*>(data))};
        Keep(call);
        if (command == engine::UNIT_OPEN && comAnswer == 1) comOpen.insert(unit % 6);
        if (command == engine::UNIT_CLOSE) comOpen.erase(unit % 6);
        return comAnswer;
    }
    int TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override {
        UnitCall call{'T', unit, static_cast<int>(command), {}};
        if (command == engine::UNIT_STATUS && data) *static_cast<std::int32_t*>(data) = tcpState;
        if (command == engine::UNIT_LOCAL_IP && data) localAddress.copy(static_cast<char*>(data), 15);
        if (command == engine::UNIT_GATE && data) call.data = {static_cast<std::uint8_t>(*static_cast<int*>(data))};
        Keep(call);
        if (command == engine::UNIT_OPEN && onTcpOpen) onTcpOpen();
        return tcpAnswer;
    }
    int LptUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) override {
        if (command == engine::UNIT_STATUS && data) *static_cast<int*>(data) = lptHandleStatus;
        Keep(UnitCall{'L', unit, static_cast<int>(command), {}});
        return 1;
    }
    int ComUnitWrite(int unit, const std::uint8_t* bytes, int length) override {
        if (keepRecords) {
            comWrites[unit].append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(length, 0)));
        }
        if (onComWrite) onComWrite(unit, bytes, length);
        return length;
    }
    int ComUnitRead(int unit, std::uint8_t* bytes, int size) override {
        std::string& waiting = comInput[unit];
        const int count = std::min(size, static_cast<int>(waiting.size()));
        if (count <= 0) return 0;
        waiting.copy(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(count));
        waiting.erase(0, static_cast<std::size_t>(count));
        return count;
    }
    int ComUnitIsOpen(int unit) override { return !trackComOpen || comOpen.count(unit % 6) ? 1 : 0; }
    int TcpSend(int, const std::uint8_t*, int length) override { return length; }
    int TcpReceive(int, std::uint8_t*, int) override { return 0; }
    int LptUnitWrite(int, const std::uint8_t* bytes, int length) override {
        int taken = length;
        if (!lptWriteLimits.empty()) {
            taken = std::min(length, lptWriteLimits.front());
            lptWriteLimits.pop_front();
        }
        if (keepRecords) {
            lptOutput.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(taken, 0)));
        }
        return taken;
    }
    int ReadLptStatus() override {
        ++statusReads;
        if (lptStatuses.empty()) return lptStatusWhenEmpty;
        const int status = lptStatuses.front();
        lptStatuses.pop_front();
        return status;
    }

    // Calls other than the gate commands, which every status refresh sends.
    std::vector<UnitCall> CallsWithoutGates() const {
        std::vector<UnitCall> result;
        for (const UnitCall& call : calls) {
            if (call.command != engine::UNIT_GATE) result.push_back(call);
        }
        return result;
    }
    int Count(char kind, int command) const {
        int n = 0;
        for (const UnitCall& call : calls) n += (call.kind == kind && call.command == command);
        return n;
    }

    bool keepRecords = true;         // false: calls, COM writes and printer output are not kept
    std::vector<UnitCall> calls;
    std::map<int, std::string> comWrites;
    std::map<int, std::string> comInput;  // what each COM unit's reads give, in order
    std::function<void(int unit, const std::uint8_t* bytes, int length)> onComWrite;
    std::int32_t tcpState = 0;       // UNIT_STATUS of every TCP unit
    int tcpAnswer = 1;
    int comAnswer = 1;
    bool trackComOpen = false;       // else every COM unit reads as open
    std::set<int> comOpen;           // with trackComOpen: the units opened and not closed
    std::function<void()> onTcpOpen;
    std::string localAddress;        // UNIT_LOCAL_IP (at most 15 characters copied)
    int lptHandleStatus = 0x88;      // LPT UNIT_STATUS
    std::string lptOutput;
    std::deque<int> lptWriteLimits;  // bytes each write takes (front first); empty: all
    std::deque<int> lptStatuses;     // statuses read (front first)
    int lptStatusWhenEmpty = 0;
    int statusReads = 0;

private:
    void Keep(UnitCall call) {
        if (keepRecords) calls.push_back(std::move(call));
    }
};

// Byte pieces in the order they went out, each kept apart.
class RecordedSends {
public:
    std::string All() const {
        std::string all;
        for (const std::string& send : sends) all += send;
        return all;
    }
    std::vector<std::string> sends;
    std::function<void(const std::uint8_t* bytes, int length)> onSend;
    bool keepRecords = true;  // false: only onSend sees the pieces

protected:
    void Record(const std::uint8_t* bytes, int length) {
        if (bytes == nullptr || length <= 0) return;
        if (keepRecords) sends.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        if (onSend) onSend(bytes, length);
    }
};

class RecordingReplyPort : public engine::IReplyPort, public RecordedSends {
public:
    int WriteReply(const std::uint8_t* bytes, int length) override {
        Record(bytes, length);
        return 0;
    }
};

class RecordingNetworkLink : public engine::INetworkLink, public RecordedSends {
public:
    int NetworkSessionStart() override {
        ++starts;
        if (onStart) onStart();
        return 0;
    }
    int NetworkSendToHost(const std::uint8_t* bytes, int length) override {
        Record(bytes, length);
        return 0;
    }

    int starts = 0;
    std::function<void()> onStart;  // what a start does beyond being counted
};

// One receive of TCP unit 0 handed up as the terminal's wiring does, with
// nothing between the socket and the parser: the engine notes the receive
// (a length of 0 or less ends the link), then the bytes go to the parser as
// they are.
inline void DeliverPlainNetworkBytes(engine::RoadEngine& engine, const std::uint8_t* data, int length) {
    if (engine::OnNetworkData(engine, 0, data, length)) {
        engine::ProcessHostBytes(engine, data, length, engine::HostRoute::kNetwork);
    }
}

}  // namespace kelvara::testing
