// The escape machine behind ESC and CSI: the states that take a sequence's
// bytes after its introducer, the parameter collection they share, and the
// small actions only the dispatch rows name. Which byte reaches which of
// them is in the rows (SequenceRows.h). Used inside the parser files only.
#pragma once

#include <cstdint>
#include <cstring>

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

inline bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// What every byte of the ground state does first (ESC and DCS included):
// no parameters.
inline void ClearParameters(ParserState& parser) {
    // In pieces of at most 16 bytes, which compilers make plain stores;
    // the whole 40 may become a string store, slow for a path this hot.
    static_assert(sizeof(parser.params) == 40, "20 parameters of 16 bits");
    static constexpr std::uint8_t kZeros[16] = {};
    auto* bytes = reinterpret_cast<std::uint8_t*>(parser.params);
    std::memcpy(bytes, kZeros, 16);
    std::memcpy(bytes + 16, kZeros, 16);
    std::memcpy(bytes + 32, kZeros, 8);
    parser.paramIndex = 0;
}

// The empty handler: unassigned bytes, and the controls that do nothing.
void Nothing(TerminalCore& engine, std::uint8_t byte);

// A parameter after one more decimal digit: 16-bit, wrapping.
inline std::uint16_t WithDigit(std::uint16_t value, std::uint8_t digitByte) {
    return static_cast<std::uint16_t>(value * 10 + (digitByte - '0'));
}

// Parameter collection: a digit into the current parameter (16-bit, wraps);
// a separator to the next one. The 20th separator abandons the sequence
// (NextParameter returns false and the state is ground).
void CollectDigit(TerminalCore& engine, std::uint8_t byte);
bool NextParameter(TerminalCore& engine);
// Digit or separator: collected, returns true.
bool CollectParameterByte(TerminalCore& engine, std::uint8_t byte);
// The same as rows' handlers: ',' ';' move to the next parameter; a byte
// that keeps the sequence open without meaning anything ('+').
void SeparateParameter(TerminalCore& engine, std::uint8_t byte);
void KeepOpen(TerminalCore& engine, std::uint8_t byte);

// Introducers.
void EnterEscape(TerminalCore& engine, std::uint8_t byte);  // ESC
void EnterCsi(TerminalCore& engine, std::uint8_t byte);     // CSI (0x9B)
void EnterDcs(TerminalCore& engine, std::uint8_t byte);     // DCS (0x90, ESC P)

// States entered from ESC.
void EscSpaceState(TerminalCore& engine, std::uint8_t byte);    // ESC SP, ESC DEL
void EscBangState(TerminalCore& engine, std::uint8_t byte);     // ESC !
void EscHashState(TerminalCore& engine, std::uint8_t byte);     // ESC #
void EscPercentState(TerminalCore& engine, std::uint8_t byte);  // ESC %
void EscQueryState(TerminalCore& engine, std::uint8_t byte);    // ESC ?
void EscZState(TerminalCore& engine, std::uint8_t byte);        // ESC z
void EscBracketState(TerminalCore& engine, std::uint8_t byte);  // ESC ]
void EscTildeState(TerminalCore& engine, std::uint8_t byte);    // ESC ~ (not vt400)
// ESC ( ) * + - . /: remembers the target G set; the designator follows.
void ScsIntroAction(TerminalCore& engine, std::uint8_t byte);
// Takes one more byte and ends the sequence (CSI &, ESC z z).
void SwallowOneState(TerminalCore& engine, std::uint8_t byte);
// ESC ^ x: the sequence ends with x, whatever the session services (the
// IME selection hook) make of it.
void EscCaretState(TerminalCore& engine, std::uint8_t byte);

// States entered from CSI.
void CsiSpaceState(TerminalCore& engine, std::uint8_t byte);    // CSI SP, CSI DEL
void CsiBangState(TerminalCore& engine, std::uint8_t byte);     // CSI !
void CsiQuoteState(TerminalCore& engine, std::uint8_t byte);    // CSI "
void CsiDollarState(TerminalCore& engine, std::uint8_t byte);   // CSI $
void CsiPercentState(TerminalCore& engine, std::uint8_t byte);  // CSI %
void CsiTickState(TerminalCore& engine, std::uint8_t byte);     // CSI '
void CsiStarState(TerminalCore& engine, std::uint8_t byte);     // CSI *
void CsiSlashState(TerminalCore& engine, std::uint8_t byte);    // CSI /
void CsiPrivateState(TerminalCore& engine, std::uint8_t byte);  // CSI ?
void CsiPrivateDollarState(TerminalCore& engine, std::uint8_t byte);  // CSI ? $, CSI ? DEL
// ansi CSI =: the aux transparent command, then (no separator seen) the
// cursor-shape form CSI = Ps ; Ps C.
void AnsiEqualsAction(TerminalCore& engine, std::uint8_t byte);

// Small actions that only rows name.
void SwitchPageByDigit(TerminalCore& engine, std::uint8_t digit);  // ESC % 0 .. ESC % 9
void SelectPageByBang(TerminalCore& engine, std::uint8_t byte);    // ESC ! Q
void SendMacroAction(TerminalCore& engine, std::uint8_t byte);     // CSI Pn * z

}  // namespace kelvara::engine
