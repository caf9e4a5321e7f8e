// The ports of the host road: the device units, the way out to a network
// host and the printer. The program hands them in with the core's own
// (EngineHost, core/CorePorts.h).
#pragma once

#include <cstdint>

#include "terminal/engine/core/CorePorts.h"

namespace kelvara::engine {

// The COM, TCP and LPT units behind their (unit, command, data) entries,
// and the data-path functions beside them.
class IDeviceUnits {
public:
    virtual ~IDeviceUnits() = default;
    virtual int ComUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual int TcpUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual int LptUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual int ComUnitWrite(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual int ComUnitRead(int unit, std::uint8_t* bytes, int size) = 0;
    virtual int ComUnitIsOpen(int unit) = 0;
    virtual int TcpSend(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual int TcpReceive(int unit, std::uint8_t* bytes, int size) = 0;
    virtual int LptUnitWrite(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual int ReadLptStatus() = 0;  // LptPrinterStatus: 0 ready .. 4 error, 255 no port access
};

// The way out to a network host: the protocol layer (telnet, encrypted
// telnet, SSH-1) over TCP unit 0, as the engine drives it. Typed keys,
// replies and pasted text go down through it; nothing comes back up through
// it (received bytes reach the engine from the wiring). Starting a session
// is here too: the engine's session control decides when one starts (at
// the engine's start, Enter on a dropped link, the reconnecting host
// profile, a new record, a start that waited for the old connection's end),
// and the start runs the same way down as the bytes that follow it.
class INetworkLink {
public:
    virtual ~INetworkLink() = default;
    // Starts the link of the live record on TCP unit 0.
    virtual int NetworkSessionStart() = 0;
    // 0 sent, -1 failed, 1 fewer bytes went out than the packet holds.
    virtual int NetworkSendToHost(const std::uint8_t* bytes, int length) = 0;
};

// PrintAction: what a printer job does next, and how it ended. Even answers
// keep the writer going, odd ones end it. The paper-end prompt answers with
// the same numbers (3 cancel, 4 continue, 5 no prompt, 9 the program is
// quitting). A namespace of its own, so that the printer classes take the
// names in with one line.
inline namespace print_actions {
enum PrintAction : int {
    kPrintNoChecker = -1,      // nobody says what to do: nothing is written
    kPrintDone = 0,            // every byte written
    kPrintNothingToPrint = 1,  // an empty job
    kPrintWriteNow = 2,
    kPrintCancelled = 3,
    kPrintWait = 4,
    kPrintFailed = 5,
    // "打印是否继续?" got a No that nobody gave (a console that answers by
    // itself gave up on a printer that took nothing): this job ends, and
    // only this job; printing goes on with the next one.
    kPrintJobGivenUp = 7,
    kPrintQuitting = 9,
};
}  // namespace print_actions

// The printer as the engine's output router reaches it: one call for the
// printer output, whatever the printing mode. Direct printing prints the
// bytes on "LPT1" before it returns (asking the operator as the printer
// needs); background printing queues a copy for the printer thread.
// A print job (a host print job, a screen print, a printed row) may come in
// several hand-overs, full blocks first; the engine says where it ends.
class IPrinterOutput {
public:
    virtual ~IPrinterOutput() = default;
    // A PrintAction: kPrintDone when the bytes were printed or
    // queued, kPrintNothingToPrint when there was nothing to do,
    // kPrintJobGivenUp when the job the bytes belong to was given up, or the
    // odd answer that stopped a direct job (cancelled, failed, the program
    // quitting); the engine then cancels printing.
    virtual int PrintOutput(std::uint8_t* data, int length) = 0;
    // The bytes handed over since the last call were one print job: a job
    // given up is given up up to here, and the next bytes are a new job.
    virtual void EndOfPrintJob() = 0;
};

}  // namespace kelvara::engine
