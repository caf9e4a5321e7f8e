#include "terminal/engine/OutputRouter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "terminal/engine/EngineSession.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/StatusLine.h"
#include "terminal/engine/TrafficTrace.h"

namespace kelvara::engine {
namespace {

constexpr std::uint32_t kAuxPassThroughBits = 0x554;
constexpr std::uint32_t kFlagPrinterBytePolling = 0x1;
constexpr std::uint32_t kBusyPollIntervalMs = 10;

// Printer status (LptPrinterStatus).
enum : int { kLptReady = 0, kLptBusySelected = 1, kLptError = 4 };
// The paper-end prompt's "继续": the printer is waited for once more.
constexpr int kPaperEndContinue = kPrintWait;

int LptCommand(Engine& engine, DeviceUnitCommand command) {
    return engine.host.devices->LptUnitCommand(0, command, nullptr);
}

// The direct road's side of the printer job loop, on the UI thread. Block
// mode writes the rest in one call and never reads the status. Byte mode
// writes one byte per ready status; paper out, off line or an error is put
// to the paper-end prompt, and so is a printer that stays busy too long.
class DirectPrinterSteps final : public IPrinterJobSteps {
public:
    DirectPrinterSteps(Engine& engine, bool bytePolling)
        : engine_(engine), devices_(*engine.host.devices), bytePolling_(bytePolling) {}

    int NextAction() override {
        if (!bytePolling_) return kPrintWriteNow;
        const int status = devices_.ReadLptStatus();
        if (status == kLptReady) {
            busyPolls_ = 0;
            return kPrintWriteNow;
        }
        if (status == kLptBusySelected && ++busyPolls_ <= kBusyPrinterPolls) return kPrintWait;
        // No port access (255) or an unknown status: nothing can be printed.
        // Busy for too long, not selected (2), paper out (3) or an error (4)
        // is put to the paper-end prompt.
        if (status < kLptBusySelected || status > kLptError) return kPrintFailed;
        busyPolls_ = 0;
        if (AskPaperEnd() != kPaperEndContinue) return kPrintCancelled;  // cancel, quit, no prompt
        Reopen();
        return kPrintWait;
    }
    int Write(const std::uint8_t* bytes, int remaining) override {
        return devices_.LptUnitWrite(0, bytes, bytePolling_ ? 1 : remaining);
    }
    bool AskContinue() override { return AskContinuePrinting(); }
    void Reopen() override { LptCommand(engine_, UNIT_OPEN); }
    void Wait() override { platform::Clock().SleepMilliseconds(kBusyPollIntervalMs); }
    // The unit's write has waited for the printer already.
    void AfterFailedWrite() override {}

private:
    // 4 continue; 3 cancel, 9 quitting, 5 no prompt.
    int AskPaperEnd() { return engine_.host.printer ? engine_.host.printer->WaitPaperEndDialog() : kPrintFailed; }

    Engine& engine_;
    IDeviceUnits& devices_;
    const bool bytePolling_;
    int busyPolls_ = 0;
};

bool PassThroughRouted(const Engine& engine) {
    return engine.hostRoad.routedAuxUnit >= 0 && (engine.routing.RoutingFlags & kAuxPassThroughBits);
}

void WriteToDevice(Engine& engine, int unit) {
    HostRoadState& road = engine.hostRoad;
    char tag[16];
    std::snprintf(tag, sizeof tag, "TOAUX%d", unit);
    TraceTraffic(engine, tag, road.auxOutput.data(), road.auxOutputCount);
    if (engine.host.devices) engine.host.devices->ComUnitWrite(unit, road.auxOutput.data(), road.auxOutputCount);
    road.auxOutputCount = 0;
}

// What waits goes to the destination it was routed to.
void SendWaitingOutput(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (road.auxOutputCount <= 0) return;
    if (road.auxOutputDestination != kOutputToPrinter) return WriteToDevice(engine, road.auxOutputDestination);
    PrintAuxOutput(engine);
    road.auxOutputCount = 0;
    road.lptFailedWrites = 0;
}

std::atomic<bool> lptKeptOpen{false};  // read by the printer thread

}  // namespace

int CurrentOutputDestination(const Engine& engine) {
    const HostRoadState& road = engine.hostRoad;
    return (PassThroughRouted(engine) || (road.forceAux && road.routedAuxUnit >= 0)) ? road.routedAuxUnit
                                                                                      : kOutputToPrinter;
}

void AppendAuxOutput(Engine& engine, const std::uint8_t* data, std::uint32_t count) {
    HostRoadState& road = engine.hostRoad;
    if (!data || count == 0) return;
    if (count > static_cast<std::uint32_t>(INT_MAX - road.auxOutputCount)) return;
    const int destination = CurrentOutputDestination(engine);
    if (road.auxOutputCount > 0 && destination != road.auxOutputDestination) SendWaitingOutput(engine);
    road.auxOutputDestination = destination;
    const std::size_t needed = static_cast<std::size_t>(road.auxOutputCount) + count;
    if (needed > road.auxOutput.size()) {
        road.auxOutput.resize(std::max(needed, std::max<std::size_t>(road.auxOutput.size() * 2, kAuxOutputFlushThreshold)));
    }
    std::memcpy(&road.auxOutput[road.auxOutputCount], data, count);
    road.auxOutputCount += static_cast<int>(count);
    if (road.auxOutputCount >= kAuxOutputFlushThreshold) FlushAuxOutput(engine);
}

void FlushAuxOutput(Engine& engine) {
    engine.hostRoad.forceAux = 0;
    SendWaitingOutput(engine);
}

void WriteAuxPort(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (road.auxOutputCount > 0 && road.auxOutputDestination != kOutputToPrinter) SendWaitingOutput(engine);
    if (road.auxOutputCount <= 0) road.forceAux = 0;
}

int PrintAuxOutput(Engine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (engine.status.PrintCancelled) {
        road.auxOutputCount = 0;  // printer output is thrown away until the next session
        return 0;
    }
    if (!engine.host.printer || road.auxOutputCount <= 0) return 0;
    int length = road.auxOutputCount;
    return engine.host.printer->NotifyHandlers(road.auxOutput.data(), &length);
}

void FlushToLpt(Engine& engine) {
    AssertOnUiThread(engine);
    HostRoadState& road = engine.hostRoad;
    TraceTraffic(engine, "TOLPT", road.auxOutput.data(), road.auxOutputCount);
    if (engine.status.PrintCancelled || !engine.host.devices) {
        road.auxOutputCount = 0;
        return;
    }
    LptCommand(engine, UNIT_OPEN);
    DirectPrinterSteps steps(engine, static_cast<std::uint32_t>(Params(engine).FlagSpecial) & kFlagPrinterBytePolling);
    const int result = WritePrinterJob(steps, road.auxOutput.data(), road.auxOutputCount, road.lptFailedWrites);
    if (result != kPrintDone && result != kPrintNothingToPrint) CancelPrinting(engine);
    LptCommand(engine, UNIT_CLOSE);
    road.auxOutputCount = 0;
}

void CancelPrinting(Engine& engine) {
    engine.hostRoad.auxOutputCount = 0;
    engine.status.PrintCancelled = 1;
    engine.status.PrintMode = 0;
    RefreshStatusLine(engine);
    if (Params(engine).PrinterContentDisplay) {
        engine.routing.routerReselectPending = 1;
    } else {
        SelectInputRouter(engine);
    }
}

bool IsLptKeptOpen() { return lptKeptOpen.load(); }
void SetLptKeptOpen(bool keep) { lptKeptOpen.store(keep); }

int WriteParallelPort(Engine& engine, const std::uint8_t* data, int length) {
    return engine.host.printer ? engine.host.printer->WriteParallelPort(data, length) : 0;
}

void EmitPortPrefix(Engine& engine, int port) {
    const UserInitPortBlock& prefix = Params(engine).UserInitPort;
    if (prefix.Length == 0 || prefix.Port != port) return;
    // The length byte comes from a file: the buffer holds at most 40 bytes.
    const std::uint32_t length = std::min<std::uint32_t>(prefix.Length, UserInitPortBlock::kCommandSize);
    AppendAuxOutput(engine, reinterpret_cast<const std::uint8_t*>(prefix.CommandBuffer), length);
    FlushAuxOutput(engine);
}

}  // namespace kelvara::engine
