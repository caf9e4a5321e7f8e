// Screen pages: geometry, the cursor, scrolling and the editing primitives.
#include "terminal/engine/core/Screen.h"

#include <algorithm>
#include <cstring>

#include "terminal/engine/core/CellWords.h"

namespace kelvara::engine {

namespace {

// The row-shape bits a cell carries (double-height top, double-height bottom, double width);
// blanks and fills keep them so a cleared cell still draws at its row's size.
constexpr std::uint16_t kLineBitsOfCell = kCellDoubleHeightTop | kCellDoubleHeightBottom | kCellDoubleWidth;

// Only the row-shape bits of keptBits survive; any other bit passed in is dropped, and the default
// gives a plain single-size blank.
ScreenCell BlankCell(std::uint16_t keptBits = 0) {
    return ScreenCell{kBlankCode, static_cast<std::uint16_t>(kBlankAttribute | (keptBits & kLineBitsOfCell)), 0, 0};
}

// Usable width of a row: the column count, halved on a double-width row.
int UsableWidthOfRow(Screen& screen, int row) {
    const int columns = screen.columnCount;
    // For example, 80 columns on a double-width row give 40 usable columns.
    return (RowRecord(screen, row).lineAttributes & kLineDoubleWidth) ? columns / 2 : columns;
}

// Hidden once a feed: a second hide before the caret is placed again
// changes nothing on the screen unit.
void HideCaret(TerminalCore& engine) {
    Screen& screen = engine.screen;
    // Within one feed a hide already sent is not repeated; outside a feed every call reaches the
    // screen unit.
    if (screen.caretHideSent && engine.parser.feeding) return;
    screen.caretHideSent = 1;
    if (engine.host.screen != nullptr) engine.host.screen->ScreenHideCaret();
}

// The record of `row` takes the one below, marked for redrawing.
inline void MoveRecordUp(ScreenRow* rows, int row) {
    // The whole record is copied, cell pointer included, so two rows share one cell run until the
    // caller hands the last row other cells.
    rows[row] = rows[row + 1];
    rows[row].dirty = 1;
}

// SeatCursor's work, inline in the moves of this file: CR and LF move the
// cursor once each per line of text.
inline void SeatCursorAt(Screen& screen, int row, int column) {
    row = ClampRow(screen, row);
    // The row is within the page and the column within the row, so the
    // record and the cell are read straight, without RowRecord's bounds.
    const ScreenRow& record = screen.rows[screen.page * kMaxRows + row];
    const bool doubleWidth = (record.lineAttributes & kLineDoubleWidth) != 0;
    // Example: 80 columns on a double-width row give a usable width of 40, and a requested column
    // 50 is clamped to 40.
    const int usableWidth = doubleWidth ? screen.columnCount / 2 : screen.columnCount;
    screen.cursorRowDoubleWidth = doubleWidth ? 1 : 0;
    screen.usableWidth = static_cast<std::uint8_t>(usableWidth);
    column = std::clamp(column, 1, usableWidth);
    screen.cursor.row = static_cast<std::uint8_t>(row);
    screen.cursor.column = static_cast<std::uint8_t>(column);
    // Only the double-width and lead-half bits are recomputed; the caret style and every other bit
    // keep their values.
    std::int32_t flags = screen.cursor.caretFlags & ~(kCaretOnDoubleWidthRow | kCaretOnLeadHalf);
    if (doubleWidth) flags |= kCaretOnDoubleWidthRow;
    // The lead-half flag is set only when the trail half fits in the row, so on the last usable
    // column it stays clear.
    if ((record.cells[column - 1].attribute & kCellLeadHalf) && column < usableWidth) flags |= kCaretOnLeadHalf;
    screen.cursor.caretFlags = flags;
}

inline void MoveCursorToCell(TerminalCore& engine, int row, int column) {
    // An explicit move hides the caret and cancels any pending wrap; SeatCursor alone does
    // neither.
    HideCaret(engine);
    engine.screen.cursor.pendingWrap = 0;
    SeatCursorAt(engine.screen, row, column);
}

}  // namespace

namespace {

// Blanks `count` cells by copying the blanks already made, doubling each
// time: a handful of block copies instead of a store-wide loop (an engine
// start blanks the whole store, and the fuzz targets start one per input).
void FillWithBlanks(ScreenCell* cells, int count) {
    // Copies never overlap because each copies at most what is done. Example for 10 cells: one
    // store, then copies of 1, 2, 4 and 2 cells.
    if (count <= 0) return;
    cells[0] = BlankCell();
    for (int done = 1; done < count;) {
        const int copy = std::min(done, count - done);
        std::memcpy(cells + done, cells, static_cast<std::size_t>(copy) * sizeof(ScreenCell));
        done += copy;
    }
}

}  // namespace

void LinkScreenRows(Screen& screen) {
    // Row records are indexed by page * kMaxRows + row with 1-based page and row, while cells of
    // page p, row r start at ((p - 1) * kMaxRows + r - 1) * kMaxColumns in the store.
    for (int page = 1; page <= kPageCount; ++page) {
        for (int row = 1; row <= kMaxRows; ++row) {
            ScreenRow& record = screen.rows[page * kMaxRows + row];
            record.lineAttributes = 0;
            record.dirty = 1;
            record.cells = &screen.cellStore[((page - 1) * kMaxRows + (row - 1)) * kMaxColumns];
        }
    }
    // Every cell of the store is blanked once the rows point into it, and columnsInUse restarts
    // from the column count held at this point.
    FillWithBlanks(screen.cellStore, kCellStoreSize);
    screen.columnsInUse = screen.columnCount;
}

void NoteColumnsInUse(Screen& screen, int columns) {
    // columnsInUse only grows and never passes kMaxColumns; scrolls blank this many cells of a
    // freed row, so widening the screen makes later scrolls clear the wide part too.
    if (columns > screen.columnsInUse) screen.columnsInUse = static_cast<std::uint8_t>(std::min(columns, kMaxColumns));
}

void InitScreen(TerminalCore& engine) {
    Screen& screen = engine.screen;
    // Order: rows linked and blanked, each page's saved state reset, then SetRowCount reseats the
    // cursor on page 1 before the output mode and charsets are set.
    LinkScreenRows(engine.screen);
    screen.page = 1;
    screen.columnCount = kNarrowColumns;
    screen.attribute = kDefaultAttribute;
    screen.leadPending = 0;
    screen.lastLead = 0;
    screen.composition = CompositionState{};
    for (int page = 1; page <= kPageCount; ++page) {
        PageState& state = screen.pages[page];
        state.cursor = CursorBlock{};
        state.attribute = kDefaultAttribute;
        state.topMargin = 1;
        state.bottomMargin = kMaxRows;
    }
    screen.cursor = CursorBlock{};
    // EditLines25 set gives 25 rows, clear gives 24.
    SetRowCount(engine.screen, Params(engine).EditLines25 ? 25 : 24);
    SelectOutputMode(engine.screen, Params(engine).ChineseCommunicationCode);
    engine.charsets.fields = CharsetFields{};
    const SessionParams& params = Params(engine);
    const int style = (params.CursorLineShape ? kCaretUnderline : 0) | (params.CursorStable ? kCaretSteady : 0) |
                      (params.CursorHide ? kCaretHidden : 0);
    screen.cursor.caretFlags = (screen.cursor.caretFlags & ~kCaretStyleMask) | style;
    // The host's caret is created again only when the style differs from the last one created.
    if (style != screen.lastCaretStyle) {
        screen.lastCaretStyle = style;
        if (engine.host.screen != nullptr) engine.host.screen->ScreenCreateCaret(style);
    }
}

// ---------------------------------------------------------------------------
// Rows and cells


// ---------------------------------------------------------------------------
// Geometry

void SetRowCount(Screen& screen, int rows) {
    // Any count other than 25 becomes 24, e.g. 30 gives 24; the margins of the screen and of the
    // current page are reset to the full height.
    rows = rows == 25 ? 25 : 24;
    screen.rowCount = static_cast<std::uint8_t>(rows);
    screen.topMargin = 1;
    screen.bottomMargin = static_cast<std::uint8_t>(rows);
    screen.pages[screen.page].topMargin = 1;
    screen.pages[screen.page].bottomMargin = static_cast<std::uint8_t>(rows);
    // The cursor row is capped at the new count, so a cursor on row 25 moves to row 24.
    SeatCursor(screen, std::min<int>(screen.cursor.row, rows), screen.cursor.column);
}

// Returns the bottom margin actually set. With 24 rows: 5 and 30 give 5..24; 24 and 30 give bottom
// 24, top not above it, so the full page 1..24; a top below 1 or not above the bottom also gives
// the full page.
int SetMargins(Screen& screen, int top, int bottom) {
    if (top >= 1 && top < bottom) {
        bottom = std::min<int>(bottom, screen.rowCount);
        if (top >= bottom) {
            top = 1;
            bottom = screen.rowCount;
        }
    } else {
        top = 1;
        bottom = screen.rowCount;
    }
    screen.topMargin = static_cast<std::uint8_t>(top);
    screen.bottomMargin = static_cast<std::uint8_t>(bottom);
    screen.pages[screen.page].topMargin = screen.topMargin;
    screen.pages[screen.page].bottomMargin = screen.bottomMargin;
    return bottom;
}

void SetColumnCount(Screen& screen, int columns) {
    // Only the narrow and the maximum widths are taken; any other value, or the width already set,
    // changes nothing.
    if (columns != kNarrowColumns && columns != kMaxColumns) return;
    if (screen.columnCount == columns) return;
    screen.columnCount = static_cast<std::uint8_t>(columns);
    NoteColumnsInUse(screen, columns);
    // Reseating clamps the cursor column to the new width, halved on a double-width row.
    SeatCursor(screen, screen.cursor.row, screen.cursor.column);
}

void SwitchPage(TerminalCore& engine, int page) {
    Screen& screen = engine.screen;
    // A page out of range is ignored; otherwise the cursor, attribute and margins of the page
    // being left are saved before the new page's are loaded.
    if (page < 1 || page > kPageCount) return;
    PageState& current = screen.pages[screen.page];
    current.cursor = screen.cursor;
    current.attribute = screen.attribute;
    current.topMargin = screen.topMargin;
    current.bottomMargin = screen.bottomMargin;

    screen.page = static_cast<std::uint8_t>(page);
    const PageState& next = screen.pages[page];
    screen.cursor = next.cursor;
    screen.attribute = next.attribute;
    // Saved margins are fitted to the current row count: a page left with margins 1..25 comes back
    // with 1..24 on a 24-row screen, and a top no longer above the bottom falls back to 1.
    screen.bottomMargin = std::min(next.bottomMargin, screen.rowCount);
    screen.topMargin = next.topMargin < screen.bottomMargin ? next.topMargin : 1;
    // The page may have been left with 25 rows while the screen has 24 now.
    SeatCursor(engine.screen, ClampRow(engine.screen, screen.cursor.row), screen.cursor.column);
    // Every row of the page is redrawn, since the whole visible content changes.
    RedrawRows(engine, 1, screen.rowCount);
}

// ---------------------------------------------------------------------------
// Cursor

void SeatCursor(Screen& screen, int row, int column) { SeatCursorAt(screen, row, column); }

// Unlike SeatCursor, this hides the caret and clears a pending wrap.
void MoveCursorTo(TerminalCore& engine, int row, int column) { MoveCursorToCell(engine, row, column); }

void MoveCursorBy(TerminalCore& engine, int deltaRow, int deltaColumn) {
    const Screen& screen = engine.screen;
    const int row = screen.cursor.row;
    // Both targets are floored at 1; the column's upper bound comes from SeatCursorAt's clamp to
    // the usable width.
    int targetRow = std::max(row + deltaRow, 1);
    const int targetColumn = std::max(screen.cursor.column + deltaColumn, 1);
    // A margin stops the move only when the cursor starts inside it: with margins 5..20, row 7
    // moving up 10 stops at row 5, but row 3 moving up 10 reaches row 1.
    if (deltaRow < 0 && row >= screen.topMargin) targetRow = std::max<int>(targetRow, screen.topMargin);
    if (deltaRow > 0 && row <= screen.bottomMargin) targetRow = std::min<int>(targetRow, screen.bottomMargin);
    MoveCursorToCell(engine, targetRow, targetColumn);
}

void NewLine(Screen& screen) {
    const int row = screen.cursor.row;
    int nextRow = row;
    // The bottom margin is checked first: on it the region scrolls; on the last row below the
    // region the whole page scrolls; on any other row, above the top margin too, the cursor only
    // moves down.
    if (row == screen.bottomMargin) {
        ScrollUp(screen, screen.topMargin, screen.bottomMargin);
    } else if (row == screen.rowCount) {
        ScrollUp(screen, 1, screen.rowCount);
    } else {
        nextRow = row + 1;
    }
    screen.cursor.pendingWrap = 0;
    // Each new line starts at column 1; the caret is not hidden here.
    SeatCursor(screen, nextRow, 1);
}

CursorLocation GetCursorPosition(Screen& screen) {
    const CursorBlock& cursor = screen.cursor;
    return CursorLocation{cursor.row, cursor.column, GetRowLineAttributes(screen, cursor.row)};
}

// Returns 0 outside columns 1..columnCount, 1 for a single-byte cell, 2 for a lead half and 3 for
// a trail half; offset picks a neighbour, e.g. -1 for the cell left of the cursor.
int GetCursorCellKind(Screen& screen, int offset) {
    const int column = screen.cursor.column + offset;
    if (column < 1 || column > screen.columnCount) return 0;
    const std::uint16_t attribute = CellAt(screen, screen.cursor.row, column)->attribute;
    if (!(attribute & kCellDoubleByte)) return 1;
    return (attribute & kCellTrailHalf) ? 3 : 2;
}

void SetCaretFlags(TerminalCore& engine, int steady, int visible, int block) {
    Screen& screen = engine.screen;
    // block clear gives an underline caret and visible clear a hidden one; only the style bits of
    // the caret flags are replaced.
    const int style = (steady ? kCaretSteady : 0) | (block ? 0 : kCaretUnderline) | (visible ? 0 : kCaretHidden);
    screen.cursor.caretFlags = (screen.cursor.caretFlags & ~kCaretStyleMask) | style;
    if (style != screen.lastCaretStyle) {
        screen.lastCaretStyle = style;
        if (engine.host.screen != nullptr) engine.host.screen->ScreenCreateCaret(style);
    }
}

int GetCaretFlags(const Screen& screen) { return screen.cursor.caretFlags; }

// ---------------------------------------------------------------------------
// Scrolling

namespace {

// The scroll's rows of the page, clamped to it; false when none are left.
bool ClampScrolledRows(const Screen& screen, int& first, int& last) {
    // With 24 rows, 0..30 becomes 1..24, and a first row of 25 leaves nothing to scroll.
    first = std::max(first, 1);
    last = std::min<int>(last, screen.rowCount);
    return first <= last;
}

// The pointer sits at page * kMaxRows so that 1-based row numbers index the current page's records
// directly.
ScreenRow* PageRows(Screen& screen) { return screen.rows + screen.page * kMaxRows; }

// The record a scroll frees takes the row that comes in: single width,
// marked for redrawing; its cells are blanked by the caller.
void TakeFreedCells(ScreenRow& record, ScreenCell* freed) {
    // The freed cells keep their old content; every caller blanks or fills them afterwards.
    record.cells = freed;
    record.lineAttributes = 0;
    record.dirty = 1;
}

}  // namespace

// Scrolls by moving pointers: for rows 1..3, records 2 and 3 move to 1 and 2, and the old row 1
// cells become row 3 and are blanked.
void ScrollUp(Screen& screen, int first, int last) {
    if (!ClampScrolledRows(screen, first, last)) return;
    ScreenRow* rows = PageRows(screen);
    ScreenCell* const freed = rows[first].cells;
    // One pass moves each record up and marks it for redrawing, unrolled:
    // a scroll of the whole page moves 23 records per line fed.
#pragma GCC unroll 8
    for (int row = first; row < last; ++row) MoveRecordUp(rows, row);
    TakeFreedCells(rows[last], freed);
    // Only the first columnsInUse cells of the freed run are blanked.
    SetCellRun(freed, screen.columnsInUse, BlankCell());
}

bool BeginBottomScroll(Screen& screen, BottomScroll& scroll) {
    int first = screen.topMargin;
    int last = screen.bottomMargin;
    // Needs at least two rows between the margins; otherwise it returns false and no scroll state
    // is set.
    if (!ClampScrolledRows(screen, first, last) || last - first + 1 < 2) return false;
    scroll.first = first;
    scroll.last = last;
    scroll.steps = 0;
    scroll.nextFreed = 0;
    return true;
}

// Each step moves only the last record up one row and gives the bottom record the next saved cell
// run, which is returned for the caller to fill; the rows above stay as they were until
// EndBottomScroll rebuilds the region.
ScreenCell* StepBottomScroll(Screen& screen, BottomScroll& scroll) {
    ScreenRow* rows = PageRows(screen);
    // The region's records are saved on the first step only, so every step draws on the same
    // snapshot.
    if (scroll.steps == 0) std::copy(rows + scroll.first, rows + scroll.last + 1, scroll.saved);
    // The rows leave at the top in their old order, again and again.
    ScreenCell* const freed = scroll.saved[scroll.nextFreed].cells;
    // nextFreed cycles through 0..count - 1: for 3 rows the steps hand out saved[0], saved[1],
    // saved[2], then saved[0] again.
    if (++scroll.nextFreed > scroll.last - scroll.first) scroll.nextFreed = 0;
    ++scroll.steps;
    rows[scroll.last - 1] = rows[scroll.last];
    TakeFreedCells(rows[scroll.last], freed);
    return freed;
}

void EndBottomScroll(Screen& screen, BottomScroll& scroll) {
    // Example with 3 rows: after 1 step rows 0 and 1 get the old rows 1 and 2 with their line
    // attributes and row 2 gets saved[0]'s cells at single width; after 4 steps the cells are
    // rotated by one and every row is single width.
    if (scroll.steps == 0) return;
    ScreenRow* rows = PageRows(screen);
    const int count = scroll.last - scroll.first + 1;
    // Row j of the region now shows what came in at step j + steps of the
    // old rows, in the cells freed in turn; a row that came in by a step
    // is single width.
    for (int j = 0; j < count; ++j) {
        const long shifted = j + scroll.steps;
        ScreenRow& record = rows[scroll.first + j];
        record.cells = scroll.saved[shifted % count].cells;
        record.lineAttributes = shifted < count ? scroll.saved[shifted].lineAttributes : 0;
        record.dirty = 1;
    }
    scroll.steps = 0;
}

void ScrollDown(Screen& screen, int first, int last) {
    if (!ClampScrolledRows(screen, first, last)) return;
    ScreenRow* rows = PageRows(screen);
    ScreenCell* const freed = rows[last].cells;
    // memmove because the source and target records overlap.
    std::memmove(&rows[first + 1], &rows[first], sizeof(ScreenRow) * static_cast<std::size_t>(last - first));
    // Only the shifted records are marked here; TakeFreedCells marks the top one.
    for (int row = first + 1; row <= last; ++row) rows[row].dirty = 1;
    TakeFreedCells(rows[first], freed);
    SetCellRun(freed, screen.columnsInUse, BlankCell());
}

void ScrollRegion(Screen& screen, int first, int last, int direction) {
    // Any direction other than kScrollDown scrolls up.
    if (direction == kScrollDown) {
        ScrollDown(screen, first, last);
    } else {
        ScrollUp(screen, first, last);
    }
    // Reseating recomputes the usable width, since the cursor's row now holds another record with
    // its own line attributes.
    SeatCursor(screen, screen.cursor.row, screen.cursor.column);
}

// ---------------------------------------------------------------------------
// Editing primitives

void InsertBlankCells(Screen& screen, int row, int column, int count) {
    row = ClampRow(screen, row);
    const int end = UsableWidthOfRow(screen, row);
    // Cells shift right within the usable width and those pushed past it are lost; with width 80,
    // column 78 and count 5, count becomes 3, nothing moves and 78..80 are blanked.
    if (column < 1 || column > end || count <= 0) return;
    count = std::min(count, end - column + 1);
    ScreenCell* cells = RowRecord(screen, row).cells;
    std::memmove(cells + column - 1 + count, cells + column - 1,
                 sizeof(ScreenCell) * static_cast<std::size_t>(end - column + 1 - count));
    // Each blank keeps the row-shape bits of the cell it replaces.
    for (int c = column; c < column + count; ++c) cells[c - 1] = BlankCell(cells[c - 1].attribute);
    MarkRowDirty(screen, row);
}

void DeleteCells(Screen& screen, int row, int column, int toColumn) {
    row = ClampRow(screen, row);
    const int end = UsableWidthOfRow(screen, row);
    // toColumn is exclusive: with width 80, column 10 and toColumn 15, cells 15..80 move to 10..75
    // and 76..80 are blanked with their row-shape bits kept.
    if (column < 1 || column > end || toColumn <= column) return;
    toColumn = std::min(toColumn, end + 1);
    ScreenCell* cells = RowRecord(screen, row).cells;
    const int moved = end - toColumn + 1;
    std::memmove(cells + column - 1, cells + toColumn - 1, sizeof(ScreenCell) * static_cast<std::size_t>(moved));
    for (int c = column + moved; c <= end; ++c) cells[c - 1] = BlankCell(cells[c - 1].attribute);
    MarkRowDirty(screen, row);
}

void SetLineAttributes(Screen& screen, int row, std::uint32_t attributes) {
    row = ClampRow(screen, row);
    ScreenRow& record = RowRecord(screen, row);
    const std::uint32_t old = record.lineAttributes;
    // The same attributes change nothing and mark no redraw.
    if (old == attributes) return;
    const int columns = screen.columnCount;
    ScreenCell* cells = record.cells;
    const bool wideBefore = (old & kLineDoubleWidth) != 0;
    const bool wideAfter = (attributes & kLineDoubleWidth) != 0;
    // Narrow to wide caps the cursor column at half width on this row and sets double width on
    // every cell; wide to narrow clears it on the left half and blanks the right half, keeping
    // only the attribute bits in 0x0005.
    if (!wideBefore && wideAfter) {
        if (row == screen.cursor.row)
            screen.cursor.column = static_cast<std::uint8_t>(std::min(screen.cursor.column, static_cast<std::uint8_t>(columns / 2)));
        for (int c = 0; c < columns; ++c) cells[c].attribute |= kCellDoubleWidth;
    } else if (wideBefore && !wideAfter) {
        for (int c = 0; c < columns / 2; ++c) cells[c].attribute &= ~kCellDoubleWidth;
        for (int c = columns / 2; c < columns; ++c) {
            cells[c].code = kBlankCode;
            cells[c].attribute &= 0x0005;
        }
    }
    const std::uint32_t heightBits = kLineDoubleHeightTop | kLineDoubleHeightBottom;
    // On a height change every cell up to kMaxColumns is rewritten, hence columnsInUse is raised
    // first; a height bit is set only when newly turned on, bottom winning when both are, and
    // turning height off clears the bits.
    if ((old & heightBits) != (attributes & heightBits)) {
        std::uint16_t cellBits = 0;
        if ((attributes & kLineDoubleHeightTop) && !(old & kLineDoubleHeightTop)) cellBits = kCellDoubleHeightTop;
        if ((attributes & kLineDoubleHeightBottom) && !(old & kLineDoubleHeightBottom)) cellBits = kCellDoubleHeightBottom;
        NoteColumnsInUse(screen, kMaxColumns);
        for (int c = 0; c < kMaxColumns; ++c) {
            cells[c].attribute = static_cast<std::uint16_t>(
                (cells[c].attribute & ~(kCellDoubleHeightTop | kCellDoubleHeightBottom)) | cellBits | 5);
        }
    }
    record.lineAttributes = attributes;
    record.dirty = 1;
    // Reseating picks up the cursor row's new usable width.
    SeatCursor(screen, screen.cursor.row, screen.cursor.column);
}

namespace {

std::uint16_t CombineAttribute(std::uint16_t cell, std::uint16_t given, std::uint8_t operation,
                               std::uint16_t lineBits) {
    // The operand takes the cell's own row-shape bits in place of those of the given attribute; an
    // operation other than AND, OR or XOR stores that operand as is.
    const std::uint16_t operand = static_cast<std::uint16_t>((given & ~kLineBitsOfCell) | lineBits);
    switch (operation) {
        case kFillAnd: return static_cast<std::uint16_t>(cell & operand);
        case kFillOr: return static_cast<std::uint16_t>(cell | operand);
        case kFillXor: return static_cast<std::uint16_t>(cell ^ operand);
        default: return operand;
    }
}

void FillCells(Screen& screen, int row, int left, int right, std::uint8_t character, std::uint16_t attribute,
               const FillOptions& options) {
    ScreenCell* cells = RowRecord(screen, row).cells;
    // The common erase and fill: every cell gets the character and the
    // attribute beside its own line bits.
    if (options.setCharacter && options.setAttribute && !options.selective && options.operation != kFillAnd &&
        options.operation != kFillOr && options.operation != kFillXor) {
        FillCellRun(cells + (left - 1), right - left + 1, character, attribute, kLineBitsOfCell);
        MarkRowDirty(screen, row);
        return;
    }
    for (int column = left; column <= right; ++column) {
        ScreenCell& cell = cells[column - 1];
        // A selective erase skips protected cells.
        if (options.selective && (cell.attribute & kCellProtected)) continue;
        const std::uint16_t lineBits = cell.attribute & kLineBitsOfCell;
        if (options.setCharacter) {
            cell.code = character;
            // Writing a character makes the cell a single-byte one.
            cell.attribute &= ~(kCellTrailHalf | kCellDoubleByte);
        }
        if (options.setAttribute) {
            cell.attribute = CombineAttribute(cell.attribute, attribute, options.operation, lineBits);
        }
    }
    MarkRowDirty(screen, row);
}

}  // namespace

void FillArea(Screen& screen, const Area& area, std::uint8_t character, std::uint16_t attribute,
              const FillOptions& options) {
    const int rows = screen.rowCount;
    const int columns = screen.columnCount;
    const int top = std::clamp(area.top, 1, rows);
    const int bottom = std::clamp(area.bottom, 1, rows);
    const int left = std::clamp(area.left, 1, columns);
    const int right = std::clamp(area.right, 1, columns);
    if (top > bottom) return;
    // A rectangle fills left..right on every row; a stream runs from left on the first row to
    // right on the last, e.g. on 80 columns rows 2..3 from 70 to 10 fill row 2 at 70..80 and row 3
    // at 1..10.
    if (!area.stream) {
        if (left > right) return;
        for (int row = top; row <= bottom; ++row) FillCells(screen, row, left, right, character, attribute, options);
        return;
    }
    for (int row = top; row <= bottom; ++row) {
        const int from = row == top ? left : 1;
        const int to = row == bottom ? right : columns;
        if (from <= to) FillCells(screen, row, from, to, character, attribute, options);
    }
    // Only the stream path reseats the cursor.
    SeatCursor(screen, screen.cursor.row, screen.cursor.column);
}

void CopyArea(Screen& screen, int sourceTop, int sourceLeft, int sourceBottom, int sourceRight, int targetTop,
              int targetLeft) {
    const int rows = screen.rowCount;
    const int columns = screen.columnCount;
    sourceTop = std::clamp(sourceTop, 1, rows);
    sourceBottom = std::clamp(sourceBottom, 1, rows);
    sourceLeft = std::clamp(sourceLeft, 1, columns);
    sourceRight = std::clamp(sourceRight, 1, columns);
    if (sourceTop > sourceBottom || sourceLeft > sourceRight) return;
    // A target outside the page copies nothing.
    if (targetTop < 1 || targetLeft < 1 || targetTop > rows || targetLeft > columns) return;
    // The target is clipped to the page: what would fall outside is not copied.
    const int height = std::min(sourceBottom - sourceTop, rows - targetTop) + 1;
    const int width = std::min(sourceRight - sourceLeft, columns - targetLeft) + 1;
    // Rows go bottom-up when the target is lower and columns right-to-left when it is further
    // right, so overlapping cells are read before they are overwritten.
    const bool backwardRows = targetTop > sourceTop;
    for (int i = 0; i < height; ++i) {
        const int offset = backwardRows ? height - 1 - i : i;
        const ScreenCell* from = RowRecord(screen, sourceTop + offset).cells + (sourceLeft - 1);
        ScreenCell* to = RowRecord(screen, targetTop + offset).cells + (targetLeft - 1);
        for (int j = 0; j < width; ++j) {
            const int k = (targetLeft > sourceLeft) ? width - 1 - j : j;
            to[k].code = from[k].code;
            to[k].attribute = from[k].attribute;
        }
        MarkRowDirty(screen, targetTop + offset);
    }
}

CellReading ReadCell(Screen& screen, int row, int column) {
    // Positions are clamped, so a cell is always read.
    const ScreenCell* cell = CellAt(screen, ClampRow(screen, row), ClampColumn(screen, column));
    return CellReading{cell->code, cell->attribute};
}

void LoadSoftChar(Screen& screen, int code, const std::uint8_t* glyph) {
    // kClearAllSoftChars clears every glyph; any other code out of range, or a null glyph, is
    // ignored.
    if (code == kClearAllSoftChars) {
        std::memset(screen.softChars, 0, sizeof(screen.softChars));
        return;
    }
    if (code < 0 || code >= kSoftCharCount || glyph == nullptr) return;
    std::memcpy(screen.softChars[code], glyph, kSoftGlyphSize);
}

}  // namespace kelvara::engine
