// The escape machine: ESC dispatch for every emulation type, the states
// behind ESC (SP ! # % ? z ] ~ and the character-set designators) and the
// control-sequence states (CSI, its intermediates and its private marker).
// Which byte does what is in the rows of SequenceRows.h; the tables here
// are built from them.
#include "terminal/engine/core/ParserStates.h"

#include <cstring>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/ParserTables.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {

namespace {

// --- the tables -------------------------------------------------------------

// The finals of the secondary states; the tables of ESC and CSI themselves
// are in ParserTables.h.
constexpr Span kBytes = Span::kSequenceBytes;
constexpr auto kEscSpaceFinals = MakeTable<kBytes, kEscLists, 0, ' '>();
constexpr auto kEscHashFinals = MakeTable<kBytes, kEscLists, 0, '#'>();
constexpr auto kEscPercentFinals = MakeTable<kBytes, kEscLists, 0, '%'>();
constexpr auto kEscBangFinals = MakeTable<kBytes, kEscLists, 0, '!'>();
constexpr auto kEscQueryFinals = MakeTable<kBytes, kEscLists, 0, '?'>();  // no rows: all do nothing
constexpr auto kEscZFinals = MakeTable<kBytes, kEscLists, 0, 'z'>();
constexpr auto kEscTildeFinals = MakeTable<kBytes, kEscLists, 0, '~'>();

constexpr auto kCsiBangFinals = MakeTable<kBytes, kCsiLists, 0, '!'>();
constexpr auto kCsiQuoteFinals = MakeTable<kBytes, kCsiLists, 0, '"'>();
constexpr auto kCsiDollarFinals = MakeTable<kBytes, kCsiLists, 0, '$'>();
constexpr auto kCsiPercentFinals = MakeTable<kBytes, kCsiLists, 0, '%'>();
constexpr auto kCsiTickFinals = MakeTable<kBytes, kCsiLists, 0, '\''>();
constexpr auto kCsiStarFinals = MakeTable<kBytes, kCsiLists, 0, '*'>();
constexpr auto kCsiSlashFinals = MakeTable<kBytes, kCsiLists, 0, '/'>();
constexpr auto kCsiPrivateFinals = MakeTable<kBytes, kCsiLists, '?', 0>();
constexpr auto kCsiPrivateDollarFinals = MakeTable<kBytes, kCsiLists, '?', '$'>();

// Bytes that keep a sequence open without meaning anything: SP + - inside
// ESC z and CSI ?, and DEL as well inside ESC ! and ESC ?.
bool IsBlankOrSign(std::uint8_t b) { return b == ' ' || b == '+' || b == '-'; }
bool IsFiller(std::uint8_t b) { return IsBlankOrSign(b) || b == 0x7F; }

// The states that take numbers before their final byte: a digit or a
// separator is collected, a byte that `keepsOpen` keeps the sequence open,
// any other byte is looked up in the state's finals.
template <class Table>
void ParameterOrFinal(TerminalCore& engine, std::uint8_t b, bool keepsOpen, const Table& finals) {
    if (CollectParameterByte(engine, b)) return;
    if (keepsOpen) {
        KeepSequenceOpen(engine);
        return;
    }
    DispatchFinal(engine, finals, b);
}

// --- character-set designation ------------------------------------------------

int CurrentScsTarget(const TerminalCore& engine) {
    const ParserState& parser = engine.parser;
    return parser.paramIndex > 0 ? parser.params[parser.paramIndex - 1] : 0;
}

void DesignateCharset(TerminalCore& engine, std::uint16_t code, bool valid) {
    const int target = CurrentScsTarget(engine);
    if (valid && target < 4) {
        if (target == 0 && code == kCharset96) code = kCharsetAscii;
        engine.charsets.g[target] = code;
        RecomputeShiftState(engine);
    }
    engine.parser.escapeState = GroundState;
}

void ScsPercentState(TerminalCore& engine, std::uint8_t b) { DesignateCharset(engine, kCharset96, b == '5'); }

// Types 2 and 5: a soft-character set named by its intermediate (at most
// one) and final byte.
void ScsMultiState(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (b < 0x30) {
        const bool expected = parser.softNameIntermediate != 0 && parser.scsMatchStep == 0 &&
                              b == parser.softNameIntermediate;
        if (!expected) {
            DesignateCharset(engine, kCharsetSoft, false);
            return;
        }
        parser.scsMatchStep = 1;
        KeepSequenceOpen(engine);
        return;
    }
    const bool intermediatesMatch = parser.scsMatchStep == (parser.softNameIntermediate != 0 ? 1 : 0);
    DesignateCharset(engine, kCharsetSoft,
                     intermediatesMatch && parser.softNameFinal != 0 && b == parser.softNameFinal);
}

// The designators and the set code each one stands for.
void ScsFinalState(TerminalCore& engine, std::uint8_t b) {
    static const char kFinals[] = "AB0DE<12";
    static const std::uint16_t kCodes[] = {kCharsetUk, kCharsetAscii, kCharsetLineDrawing, kCharsetGr,
                                           kCharsetGr, kCharsetQuestion, kCharsetSoft, kCharsetSoft};
    if (b == '%') {
        engine.parser.escapeState = ScsPercentState;
        return;
    }
    const char* found = b != 0 ? std::strchr(kFinals, b) : nullptr;
    if (found != nullptr) {
        const bool valid = !(b == 'A' && CurrentScsTarget(engine) >= 2);
        DesignateCharset(engine, kCodes[found - kFinals], valid);
        return;
    }
    if (IsVt400(Params(engine))) {
        engine.parser.scsMatchStep = 0;
        engine.parser.escapeState = ScsMultiState;
        ScsMultiState(engine, b);
        return;
    }
    DesignateCharset(engine, kCharsetAscii, false);
}

// ansi, after CSI = with no separator: CSI = 14;12 C and CSI = 10;12 C set
// the cursor shape; any other final is shown as a character.
void AnsiEqualsState(TerminalCore& engine, std::uint8_t b) {
    if (IsDigit(b)) {
        CollectDigit(engine, b);
        return;
    }
    if (b == ';' || b == '\'') {
        NextParameter(engine);
        return;
    }
    engine.parser.escapeState = GroundState;
    const bool shape = b == 'C' && ParamCount(engine) == 2 && Param(engine, 1) == 12 &&
                       (Param(engine, 0) == 14 || Param(engine, 0) == 10);
    if (shape) {
        AnsiCursorShape(engine, b);
    } else {
        PutHostChar(engine, b);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Introducers and the handlers only rows name.

void Nothing(TerminalCore&, std::uint8_t) {}

void EnterEscape(TerminalCore& engine, std::uint8_t) {
    engine.parser.paramIndex = 0;
    engine.parser.escapeState = EscapeDispatch;
}

void EnterCsi(TerminalCore& engine, std::uint8_t) {
    engine.parser.paramIndex = 0;
    engine.parser.escapeState = CsiState;
}

void SeparateParameter(TerminalCore& engine, std::uint8_t) { NextParameter(engine); }
void KeepOpen(TerminalCore& engine, std::uint8_t) { KeepSequenceOpen(engine); }

void SwitchPageByDigit(TerminalCore& engine, std::uint8_t digit) {
    const int page = (digit - '0') % kPageCount + 1;
    if (page != engine.screen.page) SwitchPage(engine, page);
}

void SelectPageByBang(TerminalCore& engine, std::uint8_t) {
    const int second = Param(engine, 1);
    if (second == 1 || second == 2) {
        SwitchPage(engine, second);
        return;
    }
    const int first = Param(engine, 0);
    if (first >= 8 && first <= 13) SwitchPage(engine, first - 7);
}

void SendMacroAction(TerminalCore& engine, std::uint8_t) { SendMacro(engine, Param(engine, 0)); }

void SwallowOneState(TerminalCore& engine, std::uint8_t) { engine.parser.escapeState = GroundState; }

void EscCaretState(TerminalCore& engine, std::uint8_t byte) {
    engine.parser.escapeState = GroundState;
    CallUp(engine, &FloorHooks::imeSelection, byte);
}

// ---------------------------------------------------------------------------
// ESC

void EscapeDispatch(TerminalCore& engine, std::uint8_t byte) { DispatchFinal(engine, kEscTable, byte); }

void EscSpaceState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kEscSpaceFinals, b); }
void EscHashState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kEscHashFinals, b); }
void EscPercentState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kEscPercentFinals, b); }
void EscTildeState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kEscTildeFinals, b); }

void EscBangState(TerminalCore& engine, std::uint8_t b) { ParameterOrFinal(engine, b, IsFiller(b), kEscBangFinals); }
void EscQueryState(TerminalCore& engine, std::uint8_t b) { ParameterOrFinal(engine, b, IsFiller(b), kEscQueryFinals); }
void EscZState(TerminalCore& engine, std::uint8_t b) { ParameterOrFinal(engine, b, IsBlankOrSign(b), kEscZFinals); }

// ESC ] digits and one more byte: swallowed.
void EscBracketState(TerminalCore& engine, std::uint8_t b) {
    if (IsDigit(b)) return;
    engine.parser.escapeState = GroundState;
}

void ScsIntroAction(TerminalCore& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (parser.paramIndex >= kParameterCount) return;  // a sequence keeps at most 20
    parser.params[parser.paramIndex] = static_cast<std::uint16_t>(b & 3);
    ++parser.paramIndex;
    parser.escapeState = ScsFinalState;
}

// ---------------------------------------------------------------------------
// CSI

void CsiState(TerminalCore& engine, std::uint8_t byte) { RunCsiByte(engine, byte); }

// CSI SP: a digit returns to the CSI state and is collected; anything else
// ends the sequence with no effect.
void CsiSpaceState(TerminalCore& engine, std::uint8_t b) {
    if (IsDigit(b)) {
        engine.parser.escapeState = CsiState;
        CollectDigit(engine, b);
        return;
    }
    engine.parser.escapeState = GroundState;
}

void CsiBangState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kCsiBangFinals, b); }
void CsiQuoteState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kCsiQuoteFinals, b); }
void CsiDollarState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kCsiDollarFinals, b); }
void CsiTickState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kCsiTickFinals, b); }
void CsiStarState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kCsiStarFinals, b); }
void CsiPrivateDollarState(TerminalCore& engine, std::uint8_t b) { DispatchFinal(engine, kCsiPrivateDollarFinals, b); }

void CsiPercentState(TerminalCore& engine, std::uint8_t b) { ParameterOrFinal(engine, b, false, kCsiPercentFinals); }
void CsiSlashState(TerminalCore& engine, std::uint8_t b) { ParameterOrFinal(engine, b, false, kCsiSlashFinals); }
void CsiPrivateState(TerminalCore& engine, std::uint8_t b) {
    ParameterOrFinal(engine, b, IsBlankOrSign(b), kCsiPrivateFinals);
}

void AnsiEqualsAction(TerminalCore& engine, std::uint8_t b) {
    const bool noSeparator = engine.parser.paramIndex == 0;
    CallUp(engine, &FloorHooks::auxTransparentCommand, b);
    if (noSeparator && engine.parser.escapeState == CsiState) {
        engine.parser.escapeState = AnsiEqualsState;
        KeepSequenceOpen(engine);
    }
}

// ---------------------------------------------------------------------------
// Parameter collection shared by the states that take numbers.

void CollectDigit(TerminalCore& engine, std::uint8_t byte) {
    ParserState& parser = engine.parser;
    parser.currentByte = static_cast<std::uint8_t>(byte - '0');
    std::uint16_t& param = parser.params[parser.paramIndex % kParameterCount];
    param = WithDigit(param, byte);
    // Inside a device-control string's hex data a digit ends nothing either.
    if (!(parser.sequenceDone & kHexDataSeen)) parser.sequenceDone = 0;
}

bool NextParameter(TerminalCore& engine) {
    ParserState& parser = engine.parser;
    ++parser.paramIndex;
    if (parser.paramIndex >= kParameterCount) {
        parser.paramIndex = 0;
        parser.escapeState = GroundState;
        return false;
    }
    parser.params[parser.paramIndex] = 0;
    parser.sequenceDone = 0;
    return true;
}

bool CollectParameterByte(TerminalCore& engine, std::uint8_t byte) {
    if (IsDigit(byte)) {
        CollectDigit(engine, byte);
        return true;
    }
    if (byte == ',' || byte == ';') {
        NextParameter(engine);
        return true;
    }
    return false;
}

}  // namespace kelvara::engine
