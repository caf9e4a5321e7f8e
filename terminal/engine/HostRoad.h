// The host data road as the parser and the actions see it.
#pragma once

#include <cstdint>

#include "terminal/engine/Engine.h"

namespace kelvara::engine {

// Sends bytes to the host by the route the link gives (network, serial, or
// looped back onto the screen while local or disconnected). Returns the
// route's result. Defined by the host-road code.
int SendToHost(Engine& engine, const std::uint8_t* data, int length);

// Writes a reply of the terminal core through the reply port: the plugged
// one, else the host road (SendToHost).
int WriteReply(Engine& engine, const std::uint8_t* data, int length);

// Hands waiting aux output to the routed aux port or the printer.
void FlushAuxOutput(Engine& engine);

// A receive of the TCP unit: length <= 0 means the connection is gone. The
// protocol layer deciphers them in place and turns them into plain bytes.
void OnNetworkData(Engine& engine, int unit, std::uint8_t* data, int length);
// Bytes read from COM unit `unit`: the host line (unit 0 of a serial
// session) or an aux device.
void OnSerialData(Engine& engine, int unit, const std::uint8_t* data, int length);
// COM unit `unit` lost its line (its far end hung up, or the port failed)
// and was closed. The host line of an online serial session ends as a
// closed network connection does: "断开", and "联机" opens the port again.
void OnSerialLineLost(Engine& engine, int unit);
// Feeds host bytes through the parser, redraws, writes waiting aux output
// and runs the auto-login matcher. Returns length.
int ProcessHostBytes(Engine& engine, const std::uint8_t* data, int length);
// Looks for the login and password prompts in the text received since the
// connection started and answers them.
void MatchAutoLogin(Engine& engine, const std::uint8_t* data, int length);

// Aux and printer output.
void AppendAuxOutput(Engine& engine, const std::uint8_t* data, std::uint32_t count);
void WriteAuxPort(Engine& engine);
int PrintAuxOutput(Engine& engine);
// Prints the waiting printer output on the parallel port (direct printing).
// Always ends: a printer that cannot print is cancelled or asked about.
void FlushToLpt(Engine& engine);
// The printer thread's write through the one parallel-port object.
int WriteParallelPort(Engine& engine, const std::uint8_t* data, int length);
// The keep-open flag of "LPT1", process-wide: set while the host runs a print
// job, so the port stays open between the job's background print runs.
bool IsLptKeptOpen();
void SetLptKeptOpen(bool keep);
// The session's init string for `port` (at most its 40 bytes) into the aux
// output, flushed.
void EmitPortPrefix(Engine& engine, int port);
// Throws the printer output away until the next session.
void CancelPrinting(Engine& engine);

// Busy printer: status reads (10 ms apart) before the paper-end prompt asks.
constexpr int kBusyPrinterPolls = 300;
// Failed parallel-port writes in a row before the user is asked.
constexpr int kFailedLptWritesBeforeAsking = 10;

// Writes bytes to the traffic trace under a tag (nothing when no trace is
// wired). Inline: every printed run passes here, and without a trace it is
// one test.
inline void TraceTraffic(Engine& engine, const char* tag, const void* data, int length) {
    if (engine.host.trace && data && length > 0) engine.host.trace->TraceTraffic(tag, data, length);
}

}  // namespace kelvara::engine
