// The aux ports and PIN pads: a session record from the first bytes (host
// profile, PIN-pad style and interface, aux mapping, port blocks), then
// pieces taken in turn as host bytes (the aux escape sequences and the
// pass-through) or as what a COM unit's device sends back (the input hooks).
// Checks memory safety and that the collection stays bounded whatever the
// device sends. The waits (the passbook's status polls and glyph-mode
// pause, the printer's) pass on a clock of the target's own and cost
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/EngineStandIns.h"

namespace {

using namespace kelvara::engine;

class SilentSink : public kelvara::platform::IMessageSink {
public:
    int Show(std::string_view, std::string_view, unsigned, void*) override { return kelvara::platform::kIdOk; }
};

constexpr std::size_t kRecordBytes = 16;

SessionParams RecordFrom(const std::uint8_t* data) {
    SessionParams record{};
    record.CommunicationMode = data[0] & 1;
    record.LocalMode = kLinkOnLine;
    record.UserVersion = data[1] % 20;
    record.PinpadStyle = data[2] % 6;
    record.PinpadInterface = data[3] % 7;
    record.SupportBp8901 = data[4] & 1;
    record.ComParameterLock = data[5] & 1;
    for (int i = 0; i < 4; ++i) {
        record.AuxPorts[i].PhysicalCom = data[6 + i] % 8;
        record.AuxPorts[i].ExtentPort = data[10 + i] % 6;
    }
    record.PrinterPort = data[14] % 6;
    record.PrinterType = data[15] % 7;
    std::strcpy(record.HostName, "127.0.0.1");
    record.HostPort = 23;
    return record;
}

// The engine of one input, made afresh in the same memory every time: a new
// allocation of its screen pages would be mapped page by page for every
// input and cost more than most inputs do.
class EngineOfOneInput {
public:
    EngineOfOneInput() : engine_(new (storage_) Engine()) {}
    ~EngineOfOneInput() { engine_->~Engine(); }
    EngineOfOneInput(const EngineOfOneInput&) = delete;
    EngineOfOneInput& operator=(const EngineOfOneInput&) = delete;
    Engine& operator*() { return *engine_; }
    Engine* operator->() { return engine_; }

private:
    alignas(Engine) static inline unsigned char storage_[sizeof(Engine)];
    Engine* engine_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kRecordBytes) return 0;
    static SilentSink sink;
    kelvara::platform::ScopedMessageSink quiet(&sink);
    static kelvara::platform::ManualClock clock;
    kelvara::platform::SetClock(&clock);
    EngineOfOneInput engine;
    kelvara::testing::StandInDeviceUnits devices;
    devices.trackComOpen = true;
    kelvara::engine::MemorySessionStore session(*engine, RecordFrom(data));
    engine->host.devices = &devices;
    engine->host.session = &session;
    StartEngine(*engine);
    data += kRecordBytes;
    size -= kRecordBytes;
    // Pieces: a length byte (low 7 bits), the top bit says host or device;
    // device pieces go to the COM unit the aux routing uses.
    while (size > 0) {
        const std::size_t length = std::min<std::size_t>(data[0] & 0x7F, size - 1);
        const bool fromDevice = data[0] & 0x80;
        const std::uint8_t* piece = data + 1;
        if (fromDevice) {
            const int unit = engine->hostRoad.routedAuxUnit >= 0 ? engine->hostRoad.routedAuxUnit : 1;
            OnSerialData(*engine, unit, piece, static_cast<int>(length));
        } else {
            ProcessHostBytes(*engine, piece, static_cast<int>(length));
        }
        if (engine->aux.ringCount < 0 || engine->aux.ringCount > kPinpadRingSize) __builtin_trap();
        data += length + 1;
        size -= length + 1;
    }
    kelvara::platform::SetClock(nullptr);
    return 0;
}
