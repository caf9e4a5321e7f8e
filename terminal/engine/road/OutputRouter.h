// The router of printer and aux-device bytes: the one place that decides
// where the bytes the parser and the actions send past the screen go, and
// the one way each kind leaves the engine.
//
// The bytes wait in AuxOutputBuffer (HostRoadState::auxOutput) for one
// destination at a time: the COM unit of the routed aux port while a
// pass-through bit of RoutingFlags (or the force flag) is set, else the
// printer. The destination is taken when the bytes come, not when they
// leave: a route that changes while they wait (a pass-through ended, a port
// opened or closed, a print job redirected and given back) never sends them
// elsewhere, and bytes for another destination first send what waits on.
//
// Device bytes go to their COM unit. Printer bytes go to the printer
// through its one interface (IPrinterOutput), whatever the printing mode:
// the printer side prints them at once or queues them for the printer
// thread, both through the one printer job loop that retries and asks
// (terminal/devices/PrinterJob.h). A direct job the printer side had to
// stop comes back as its answer, and the engine cancels printing; a job it
// gave up with nobody to ask ends alone, at the end of the job that the
// engine tells it (FlushAuxOutput).
#pragma once

#include <cstdint>

#include "terminal/engine/road/RoadEngine.h"

namespace kelvara::engine {

// The destination of aux output that is not a COM unit.
constexpr int kOutputToPrinter = -1;

// Where bytes sent now would go: the routed aux unit or kOutputToPrinter.
int CurrentOutputDestination(const RoadEngine& engine);

// These bytes go where the routing says now. 512 waiting bytes or more are
// sent at once, as a block of the print job that goes on.
void AppendAuxOutput(RoadEngine& engine, const std::uint8_t* data, std::uint32_t count);
// Everything waiting goes to where it was routed; clears the force flag.
// Every route change passes here before it takes effect, and so does the end
// of everything that prints (a host job, a screen print, a row): the
// printer's job ends here.
void FlushAuxOutput(RoadEngine& engine);
// The end of a host chunk: bytes for an aux device go out; printer bytes
// wait for a full block or the next flush.
void WriteAuxPort(RoadEngine& engine);
// Hands the waiting bytes to the printer (or drops them while printing is
// cancelled) and cancels printing when the printer stopped the job (not when
// it gave up the job with nobody to ask); returns the printer's answer, a
// PrintAction.
int PrintAuxOutput(RoadEngine& engine);

// The keep-open flag of "LPT1", process-wide: set while the host runs a print
// job, so the port stays open between the job's background print runs.
bool IsLptKeptOpen();
void SetLptKeptOpen(bool keep);
// Throws the printer output away until the next session.
void CancelPrinting(RoadEngine& engine);

// The session's init string for `port` (at most its 40 bytes) into the aux
// output, flushed.
void EmitPortPrefix(RoadEngine& engine, int port);

}  // namespace kelvara::engine
