// The tables of the three states every sequence passes (the ground state's
// controls, ESC and CSI), built from the rows, and the two ways a state
// runs the entry it finds. Used by the parser files only.
#pragma once

#include <cstdint>

#include "terminal/engine/core/DispatchTables.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/SequenceRows.h"

namespace kelvara::engine {

inline constexpr auto kControlTable = MakeTable<Span::kControls, kControlLists>();
inline constexpr auto kEscTable = MakeTable<Span::kSequenceBytes, kEscLists>();
inline constexpr auto kCsiTable = MakeTable<Span::kSequenceBytes, kCsiLists>();

template <class Table>
const DispatchEntry& FindEntry(const TerminalCore& engine, const Table& table, std::uint8_t byte) {
    return table.Find(TypeColumn(Params(engine)), SequenceIndex(byte));
}

// The byte's row in ESC and the states behind it: a state takes the next
// byte; an action runs after the sequence has ended.
template <class Table>
void DispatchFinal(TerminalCore& engine, const Table& table, std::uint8_t byte) {
    const DispatchEntry& entry = FindEntry(engine, table, byte);
    if (entry.becomesState) {
        engine.parser.escapeState = entry.run;
        return;
    }
    engine.parser.escapeState = GroundState;
    entry.run(engine, byte);
}

// A control sequence's byte, by its row: an intermediate or the private
// marker becomes the state; anything else runs in the CSI state (a
// parameter byte keeps the sequence open) and, when it has ended the
// sequence, the state returns to ground.
inline void RunCsiEntry(TerminalCore& engine, const DispatchEntry& entry, std::uint8_t byte) {
    if (entry.becomesState) {
        engine.parser.escapeState = entry.run;
        return;
    }
    entry.run(engine, byte);
    if ((engine.parser.sequenceDone & kSequenceDone) && engine.parser.escapeState == CsiState) {
        engine.parser.escapeState = GroundState;
    }
}

inline void RunCsiByte(TerminalCore& engine, std::uint8_t byte) { RunCsiEntry(engine, FindEntry(engine, kCsiTable, byte), byte); }

}  // namespace kelvara::engine
