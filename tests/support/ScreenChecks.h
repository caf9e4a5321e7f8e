// Checks of the screen's own shortcuts, shared by the engine tests and the
// engine fuzz target: the columns a scroll blanks, and the draw entries
// reused for rows whose cells did not change.
#pragma once

#include <cstring>

#include "terminal/engine/core/Engine.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::testing {

// The index in the cell store of the first cell past Screen::columnsInUse
// (in any row of any page) that is not a blank, or -1. A scroll blanks only
// the columns in use, so every other cell must already be blank.
inline int FirstCellInUsePastColumnsInUse(const engine::Engine& engine) {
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

// The first row of the page whose draw entries differ from the ones built
// afresh (the reused entries of its run forgotten first), or 0.
inline int FirstRowDrawnUnlikeAFreshBuild(engine::Engine& engine) {
    for (int row = 1; row <= engine.screen.rowCount; ++row) {
        ScreenCell kept[engine::kMaxColumns];
        ScreenCell fresh[engine::kMaxColumns];
        const int keptCount = engine::BuildDrawRow(engine, row, kept);
        const ScreenCell* cells = engine::RowRecord(engine, row).cells;
        engine.screen.drawnRuns[(cells - engine.screen.cellStore) / engine::kMaxColumns].width = 0;
        const int freshCount = engine::BuildDrawRow(engine, row, fresh);
        if (keptCount != freshCount ||
            std::memcmp(kept, fresh, sizeof(ScreenCell) * static_cast<std::size_t>(keptCount)) != 0)
            return row;
    }
    return 0;
}

}  // namespace kelvara::testing
