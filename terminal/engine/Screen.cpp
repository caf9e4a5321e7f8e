/*
 * Links every page's row records to its own slice of the shared cell store, then blanks every
 * cell.
 */
#include "terminal/engine/Screen.h"

namespace kelvara::engine {

void LinkScreenRows(Engine& engine) {
    Screen& screen = engine.screen;
    for (int page = 1; page <= kPageCount; ++page) {
        for (int row = 1; row <= kMaxRows; ++row) {
            // Row records are indexed page * kMaxRows + row (1-based), while their cells use the
            // zero-based slot (page - 1) * kMaxRows + (row - 1).
            ScreenRow& record = screen.rows[page * kMaxRows + row];
            record.lineAttributes = 0;
            record.dirty = 1;
            record.cells = &screen.cellStore[((page - 1) * kMaxRows + (row - 1)) * kMaxColumns];
        }
    }
    for (ScreenCell& cell : screen.cellStore) cell = ScreenCell{kBlankCode, kBlankAttribute, 0, 0};
}

}  // namespace kelvara::engine
