// Shifts between the four character sets G0-G3: locking shifts into GL and
// GR, single shifts for one character, and the announcers that put G0 back.
// tvi925 has no character sets: its SO and SI switch the host line's flow
// control instead.
#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t kFlowXonXoff = 1;
constexpr std::uint8_t kFlowDsrDtr = 2;


void LockIntoGl(TerminalCore& engine, std::uint8_t set) {
    engine.charsets.glIndex = set;
    RecomputeShiftState(engine);
}

void LockIntoGr(TerminalCore& engine, std::uint8_t set) {
    engine.charsets.grIndex = set;
    RecomputeShiftState(engine);
}

// Only the in-use GL field changes; the character written next falls back
// to the locked copy.
void SingleShift(TerminalCore& engine, int set) { engine.charsets.fields.glInUse = engine.charsets.g[set]; }

}  // namespace

void ShiftOut(TerminalCore& engine, std::uint8_t) { LockIntoGl(engine, 1); }
void ShiftIn(TerminalCore& engine, std::uint8_t) { LockIntoGl(engine, 0); }

// tvi925 reads SO and SI as the host port's flow control.
void Tvi925FlowControlDsrDtr(TerminalCore& engine, std::uint8_t) { Params(engine).ComPorts[0].ComProtocol = kFlowDsrDtr; }
void Tvi925FlowControlXonXoff(TerminalCore& engine, std::uint8_t) { Params(engine).ComPorts[0].ComProtocol = kFlowXonXoff; }

void SingleShift2(TerminalCore& engine, std::uint8_t) { SingleShift(engine, 2); }
void SingleShift3(TerminalCore& engine, std::uint8_t) { SingleShift(engine, 3); }
void LockingShift2(TerminalCore& engine, std::uint8_t) { LockIntoGl(engine, 2); }
void LockingShift3(TerminalCore& engine, std::uint8_t) { LockIntoGl(engine, 3); }
void LockingShift3Right(TerminalCore& engine, std::uint8_t) { LockIntoGr(engine, 3); }
void LockingShift2Right(TerminalCore& engine, std::uint8_t) { LockIntoGr(engine, 2); }
void LockingShift1Right(TerminalCore& engine, std::uint8_t) { LockIntoGr(engine, 1); }

// ESC SP L and ESC SP N: G0 ASCII in GL, G1 in GR; ESC SP M leaves GR.
void AnnounceConformance(TerminalCore& engine, std::uint8_t final) {
    CharsetState& charsets = engine.charsets;
    charsets.g[0] = kCharsetAscii;
    charsets.glIndex = 0;
    if (final == 'L' || final == 'N') charsets.grIndex = 1;
    RecomputeShiftState(engine);
}

// The 7-bit and 8-bit forms of vt400 differ only in how they reply.
void SelectC1Replies7Bit(TerminalCore& engine, std::uint8_t) {
    if (Params(engine).EmulationType == kEmuVt400Bit8) Params(engine).EmulationType = kEmuVt400Bit7;
}

void SelectC1Replies8Bit(TerminalCore& engine, std::uint8_t) {
    if (Params(engine).EmulationType == kEmuVt400Bit7) Params(engine).EmulationType = kEmuVt400Bit8;
}

}  // namespace kelvara::engine
