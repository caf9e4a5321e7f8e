// The host-byte parser: three chained ByteHandler slots (InputRouter,
// ByteDecoder, EscapeState) over the parser state. Which byte sequence
// reaches which action is in the rows of SequenceRows.h.
//
// The roads a host byte can take. Every road but the first is a shortcut
// of it, taken only where it leaves the screen, the replies and the
// parser's state exactly as the per-byte road would:
//   per-byte road    InputRouter -> ByteDecoder -> EscapeState, one byte at
//                    a time through the three slots; the one road while the
//                    bytes go to a printer, an aux port, the host parameter
//                    protocol or a device-control string.
//   plain road       FeedHostBytes while the first two slots hold
//                    RouteToDecoder and DecodeHostByte: their two calls are
//                    skipped. Its three parts:
//     printable runs   in the ground state, a run of shown bytes written at
//                      once (PutAsciiRun for graphic ASCII, PutTextRun for
//                      double-byte pairs), unless auto print copies the
//                      bytes to the printer;
//     plain controls   a C0 control in the ground state run straight from
//                      GroundState; CR LF in one step (CarriageReturnLineFeed)
//                      unless the line feed prints the row; an ESC that takes
//                      back a pending lead goes the per-byte road;
//     open sequences   bytes 0x20-0x7E of an open sequence handed straight to
//                      EscapeState, a control sequence's bytes looked up in
//                      the CSI rows in place (FeedSequenceBytes).
//   lines road       right after a CR LF that scrolled at the bottom margin,
//                    whole lines of graphic ASCII each ended by CR LF,
//                    written and scrolled at once (PutLinesAtBottom).
#pragma once

#include <cstdint>

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

// Feeds host bytes through the current InputRouter, one at a time. Bytes
// looped back while a feed is running (local echo of a reply) are queued
// and fed after the current byte's action has returned. Does not redraw.
void FeedHostBytes(TerminalCore& engine, const std::uint8_t* data, int length);
void FeedHostByte(TerminalCore& engine, std::uint8_t byte);

void ResetParser(TerminalCore& engine);
void SelectInputRouter(TerminalCore& engine);

// Slot routines.
void RouteToDecoder(TerminalCore& engine, std::uint8_t byte);
void PrintThroughRouter(TerminalCore& engine, std::uint8_t byte);
void DecodeHostByte(TerminalCore& engine, std::uint8_t byte);
void StringDecoder(TerminalCore& engine, std::uint8_t byte);
void GroundState(TerminalCore& engine, std::uint8_t byte);
void EscapeDispatch(TerminalCore& engine, std::uint8_t byte);
void CsiState(TerminalCore& engine, std::uint8_t byte);

// A graphic byte to the screen (and the auto-print copy where it applies).
void PutHostChar(TerminalCore& engine, std::uint8_t byte);

// Parameters of the sequence being acted on. `Param` gives the raw value
// (absent = 0); `ParamOr` gives `fallback` for 0; `ParamCount` is the
// number of parameters given (separators + 1).
// Inline: every action with parameters reads them.
inline int Param(const TerminalCore& engine, int index) {
    if (index < 0 || index >= kParameterCount) return 0;
    return engine.parser.params[index];
}
inline int ParamOr(const TerminalCore& engine, int index, int fallback) {
    const int value = Param(engine, index);
    return value == 0 ? fallback : value;
}
inline int ParamCount(const TerminalCore& engine) { return engine.parser.paramIndex + 1; }

// Handing the escape state over: a multi-byte state sets itself as the
// next EscapeState; GroundState ends the sequence.
inline void SetEscapeState(TerminalCore& engine, ByteHandler state) { engine.parser.escapeState = state; }
// Keeps the current sequence open after a handler returns.
inline void KeepSequenceOpen(TerminalCore& engine) { engine.parser.sequenceDone = 0; }

// The macro store: CSI Pn * z plays a macro back to the host; the free
// space is reported in 16-byte units.
void SendMacro(TerminalCore& engine, int macroNumber);
int FreeMacroSpace(const TerminalCore& engine);

}  // namespace kelvara::engine
