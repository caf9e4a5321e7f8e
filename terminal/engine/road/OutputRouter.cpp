#include "terminal/engine/road/OutputRouter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr std::uint32_t kAuxPassThroughBits = 0x554;

// A job the printer side stopped (the operator cancelled or quit, the
// printer could not print) ends printing for the session. A job given up
// with nobody to ask ends alone: the printer side drops the rest of it.
bool StopsPrinting(int answer) {
    return answer != kPrintDone && answer != kPrintNothingToPrint && answer != kPrintJobGivenUp;
}

bool PassThroughRouted(const RoadEngine& engine) {
    return engine.hostRoad.routedAuxUnit >= 0 && (engine.routing.RoutingFlags & kAuxPassThroughBits);
}

void WriteToDevice(RoadEngine& engine, int unit) {
    HostRoadState& road = engine.hostRoad;
    char tag[16];
    std::snprintf(tag, sizeof tag, "TOAUX%d", unit);
    TraceTraffic(engine, tag, road.auxOutput.data(), road.auxOutputCount);
    if (engine.host.devices) engine.host.devices->ComUnitWrite(unit, road.auxOutput.data(), road.auxOutputCount);
    road.auxOutputCount = 0;
}

// What waits goes to the destination it was routed to.
void SendWaitingOutput(RoadEngine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (road.auxOutputCount <= 0) return;
    if (road.auxOutputDestination != kOutputToPrinter) return WriteToDevice(engine, road.auxOutputDestination);
    PrintAuxOutput(engine);
}

// A full block goes out in the middle of what produces it: a print job
// goes on after it.
void SendFullBlock(RoadEngine& engine) {
    engine.hostRoad.forceAux = 0;
    SendWaitingOutput(engine);
}

std::atomic<bool> lptKeptOpen{false};  // read by the printer thread

}  // namespace

int CurrentOutputDestination(const RoadEngine& engine) {
    const HostRoadState& road = engine.hostRoad;
    return (PassThroughRouted(engine) || (road.forceAux && road.routedAuxUnit >= 0)) ? road.routedAuxUnit
                                                                                      : kOutputToPrinter;
}

void AppendAuxOutput(RoadEngine& engine, const std::uint8_t* data, std::uint32_t count) {
    HostRoadState& road = engine.hostRoad;
    if (!data || count == 0) return;
    if (count > static_cast<std::uint32_t>(INT_MAX - road.auxOutputCount)) return;
    const int destination = CurrentOutputDestination(engine);
    // Bytes that came while the printer had the last job wait for their own
    // destination too.
    while (road.auxOutputCount > 0 && destination != road.auxOutputDestination) SendWaitingOutput(engine);
    road.auxOutputDestination = destination;
    const std::size_t needed = static_cast<std::size_t>(road.auxOutputCount) + count;
    if (needed > road.auxOutput.size()) {
        road.auxOutput.resize(std::max(needed, std::max<std::size_t>(road.auxOutput.size() * 2, kAuxOutputFlushThreshold)));
    }
    std::memcpy(&road.auxOutput[road.auxOutputCount], data, count);
    road.auxOutputCount += static_cast<int>(count);
    if (road.auxOutputCount >= kAuxOutputFlushThreshold) SendFullBlock(engine);
}

void FlushAuxOutput(RoadEngine& engine) {
    SendFullBlock(engine);
    // Whatever printed the bytes (a host job's end, a screen print, a row)
    // is done with them: the printer's job ends here.
    if (engine.host.printer) engine.host.printer->EndOfPrintJob();
}

void WriteAuxPort(RoadEngine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (road.auxOutputCount > 0 && road.auxOutputDestination != kOutputToPrinter) SendWaitingOutput(engine);
    if (road.auxOutputCount <= 0) road.forceAux = 0;
}

int PrintAuxOutput(RoadEngine& engine) {
    HostRoadState& road = engine.hostRoad;
    if (engine.status.PrintCancelled || !engine.host.printer) {
        road.auxOutputCount = 0;  // printer output is thrown away until the next session
        return kPrintNothingToPrint;
    }
    if (road.auxOutputCount <= 0) return kPrintNothingToPrint;
    // The job leaves the buffer before the printer has it: a direct job may
    // ask the operator, and a host hand-over that runs inside the question
    // appends printer bytes (and flushes a full block) meanwhile. They go
    // into a buffer of their own and wait there; the job's bytes are neither
    // overwritten nor printed twice. The room comes back when nothing came.
    std::vector<std::uint8_t> job;
    job.swap(road.auxOutput);
    const int length = std::exchange(road.auxOutputCount, 0);
    const int answer = engine.host.printer->PrintOutput(job.data(), length);
    if (road.auxOutput.empty()) road.auxOutput.swap(job);
    if (StopsPrinting(answer)) CancelPrinting(engine);
    return answer;
}

void CancelPrinting(RoadEngine& engine) {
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

void EmitPortPrefix(RoadEngine& engine, int port) {
    const UserInitPortBlock& prefix = Params(engine).UserInitPort;
    if (prefix.Length == 0 || prefix.Port != port) return;
    // The length byte comes from a file: the buffer holds at most 40 bytes.
    const std::uint32_t length = std::min<std::uint32_t>(prefix.Length, UserInitPortBlock::kCommandSize);
    AppendAuxOutput(engine, reinterpret_cast<const std::uint8_t*>(prefix.CommandBuffer), length);
    FlushAuxOutput(engine);
}

}  // namespace kelvara::engine
