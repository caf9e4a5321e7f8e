// Checks of the screen's own shortcuts, shared by the engine tests and the
// engine fuzz target: the columns a scroll blanks, and the draw entries
// reused for rows whose cells did not change.
#pragma once

#include <cstring>

#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/core/TerminalCore.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::testing {

// The index in the cell store of the first cell past Screen::columnsInUse
// (in any row of any page) that is not a blank, or -1. A scroll blanks only
// the columns in use, so every other cell must already be blank.
inline int FirstCellInUsePastColumnsInUse(const engine::TerminalCore& engine) {
    const engine::Screen& screen = engine.screen;
    for (int run = 0; run < engine::kPageCount * engine::kMaxRows; ++run) {
        for (int column = screen.columnsInUse; column < engine::kMaxColumns; ++column) {
            const int index = run * engine::kMaxColumns + column;
            const ScreenCell& cell = screen.cellStore[index];
            if (cell.code != kBlankCode || cell.attribute != kBlankAttribute || cell.selected != 0 || cell.spare != 0)
                return index;
        }
    }
    return -1;
}

// The draw entries of `row` built with `cache` (null: afresh, with none).
inline int BuildDrawRowWith(engine::TerminalCore& engine, engine::DrawnRowCache* cache, int row,
                            ScreenCell* entries) {
    engine::DrawnRowCache* const handedIn = engine.host.drawnRows;
    engine.host.drawnRows = cache;
    const int count = engine::BuildDrawRow(engine, row, entries);
    engine.host.drawnRows = handedIn;
    return count;
}

// The first row of the page whose draw entries, as the drawing side's
// cache handed to the engine gives them, differ from the ones built afresh,
// or 0.
inline int FirstRowDrawnUnlikeAFreshBuild(engine::TerminalCore& engine) {
    for (int row = 1; row <= engine.screen.rowCount; ++row) {
        ScreenCell kept[engine::kMaxColumns];
        ScreenCell fresh[engine::kMaxColumns];
        const int keptCount = BuildDrawRowWith(engine, engine.host.drawnRows, row, kept);
        const int freshCount = BuildDrawRowWith(engine, nullptr, row, fresh);
        if (keptCount != freshCount ||
            std::memcmp(kept, fresh, sizeof(ScreenCell) * static_cast<std::size_t>(keptCount)) != 0)
            return row;
    }
    return 0;
}

}  // namespace kelvara::testing
