// The drawing side's record of what it last handed the screen unit, one
// entry per run of the cell store (one row's worth of cells). A row holding
// double-byte cells is drawn from entries built pair by pair; when its
// cells are still those of the last draw (a scroll moved the row, nothing
// wrote it) the entries are used again. The program keeps one beside its
// engine and hands it in (EngineHost::drawnRows); an engine without one
// builds every such row afresh and draws the same.
#pragma once

#include <cstdint>

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

struct DrawnRun {
    std::uint8_t width = 0;   // cells compared and drawn; 0: nothing kept
    std::uint8_t count = 0;   // entries
    std::uint16_t attributes = 0;  // OR of the entries' attributes
    ScreenCell cells[kMaxColumns];
    ScreenCell entries[kMaxColumns + 1];  // one spare: entries are stored as whole words
};

struct DrawnRowCache {
    DrawnRun runs[kPageCount * kMaxRows];  // by run of the cell store
};

// The run of the cell store that `cells` (a row record's cells) start.
inline int CellStoreRun(const Screen& screen, const ScreenCell* cells) {
    return static_cast<int>((cells - screen.cellStore) / kMaxColumns);
}

}  // namespace kelvara::engine
