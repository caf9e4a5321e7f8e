// Screen pages: geometry, the cursor, scrolling and the editing primitives.
#include "terminal/engine/core/Screen.h"

#include <algorithm>
#include <cstring>

#include "terminal/engine/core/CellWords.h"

namespace kelvara::engine {

namespace {

constexpr std::uint16_t kLineBitsOfCell = kCellDoubleHeightTop | kCellDoubleHeightBottom | kCellDoubleWidth;

ScreenCell BlankCell(std::uint16_t keptBits = 0) {
    return ScreenCell{kBlankCode, static_cast<std::uint16_t>(kBlankAttribute | (keptBits & kLineBitsOfCell)), 0, 0};
}

// Usable width of a row: the column count, halved on a double-width row.
int UsableWidthOfRow(TerminalCore& engine, int row) {
    const int columns = engine.screen.columnCount;
    return (RowRecord(engine, row).lineAttributes & kLineDoubleWidth) ? columns / 2 : columns;
}

// Hidden once a feed: a second hide before the caret is placed again
// changes nothing on the screen unit.
void HideCaret(TerminalCore& engine) {
    Screen& screen = engine.screen;
    if (screen.caretHideSent && engine.parser.feeding) return;
    screen.caretHideSent = 1;
    if (engine.host.screen != nullptr) engine.host.screen->ScreenHideCaret();
}

// The record of `row` takes the one below, marked for redrawing.
inline void MoveRecordUp(ScreenRow* rows, int row) {
    rows[row] = rows[row + 1];
    rows[row].dirty = 1;
}

// SeatCursor's work, inline in the moves of this file: CR and LF move the
// cursor once each per line of text.
inline void SeatCursorAt(TerminalCore& engine, int row, int column) {
    Screen& screen = engine.screen;
    row = ClampRow(engine, row);
    // The row is within the page and the column within the row, so the
    // record and the cell are read straight, without RowRecord's bounds.
    const ScreenRow& record = screen.rows[screen.page * kMaxRows + row];
    const bool doubleWidth = (record.lineAttributes & kLineDoubleWidth) != 0;
    const int usableWidth = doubleWidth ? screen.columnCount / 2 : screen.columnCount;
    screen.cursorRowDoubleWidth = doubleWidth ? 1 : 0;
    screen.usableWidth = static_cast<std::uint8_t>(usableWidth);
    column = std::clamp(column, 1, usableWidth);
    screen.cursor.row = static_cast<std::uint8_t>(row);
    screen.cursor.column = static_cast<std::uint8_t>(column);
    std::int32_t flags = screen.cursor.caretFlags & ~(kCaretOnDoubleWidthRow | kCaretOnLeadHalf);
    if (doubleWidth) flags |= kCaretOnDoubleWidthRow;
    if ((record.cells[column - 1].attribute & kCellLeadHalf) && column < usableWidth) flags |= kCaretOnLeadHalf;
    screen.cursor.caretFlags = flags;
}

inline void MoveCursorToCell(TerminalCore& engine, int row, int column) {
    HideCaret(engine);
    engine.screen.cursor.pendingWrap = 0;
    SeatCursorAt(engine, row, column);
}

}  // namespace

namespace {

// Blanks `count` cells by copying the blanks already made, doubling each
// time: a handful of block copies instead of a store-wide loop (an engine
// start blanks the whole store, and the fuzz targets start one per input).
void FillWithBlanks(ScreenCell* cells, int count) {
    if (count <= 0) return;
    cells[0] = BlankCell();
    for (int done = 1; done < count;) {
        const int copy = std::min(done, count - done);
        std::memcpy(cells + done, cells, static_cast<std::size_t>(copy) * sizeof(ScreenCell));
        done += copy;
    }
}

}  // namespace

void LinkScreenRows(TerminalCore& engine) {
    Screen& screen = engine.screen;
    for (int page = 1; page <= kPageCount; ++page) {
        for (int row = 1; row <= kMaxRows; ++row) {
            ScreenRow& record = screen.rows[page * kMaxRows + row];
            record.lineAttributes = 0;
            record.dirty = 1;
            record.cells = &screen.cellStore[((page - 1) * kMaxRows + (row - 1)) * kMaxColumns];
        }
    }
    FillWithBlanks(screen.cellStore, kCellStoreSize);
    screen.columnsInUse = screen.columnCount;
}

void NoteColumnsInUse(TerminalCore& engine, int columns) {
    Screen& screen = engine.screen;
    if (columns > screen.columnsInUse) screen.columnsInUse = static_cast<std::uint8_t>(std::min(columns, kMaxColumns));
}

void InitScreen(TerminalCore& engine) {
    Screen& screen = engine.screen;
    LinkScreenRows(engine);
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
    SetRowCount(engine, Params(engine).EditLines25 ? 25 : 24);
    SelectOutputMode(engine, Params(engine).ChineseCommunicationCode);
    engine.charsets.fields = CharsetFields{};
    const SessionParams& params = Params(engine);
    const int style = (params.CursorLineShape ? kCaretUnderline : 0) | (params.CursorStable ? kCaretSteady : 0) |
                      (params.CursorHide ? kCaretHidden : 0);
    screen.cursor.caretFlags = (screen.cursor.caretFlags & ~kCaretStyleMask) | style;
    if (style != screen.lastCaretStyle) {
        screen.lastCaretStyle = style;
        if (engine.host.screen != nullptr) engine.host.screen->ScreenCreateCaret(style);
    }
}

// ---------------------------------------------------------------------------
// Rows and cells


// ---------------------------------------------------------------------------
// Geometry

void SetRowCount(TerminalCore& engine, int rows) {
    Screen& screen = engine.screen;
    rows = rows == 25 ? 25 : 24;
    screen.rowCount = static_cast<std::uint8_t>(rows);
    screen.topMargin = 1;
    screen.bottomMargin = static_cast<std::uint8_t>(rows);
    screen.pages[screen.page].topMargin = 1;
    screen.pages[screen.page].bottomMargin = static_cast<std::uint8_t>(rows);
    SeatCursor(engine, std::min<int>(screen.cursor.row, rows), screen.cursor.column);
}

int SetMargins(TerminalCore& engine, int top, int bottom) {
    Screen& screen = engine.screen;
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

void SetColumnCount(TerminalCore& engine, int columns) {
    if (columns != kNarrowColumns && columns != kMaxColumns) return;
    Screen& screen = engine.screen;
    if (screen.columnCount == columns) return;
    screen.columnCount = static_cast<std::uint8_t>(columns);
    NoteColumnsInUse(engine, columns);
    SeatCursor(engine, screen.cursor.row, screen.cursor.column);
}

void SwitchPage(TerminalCore& engine, int page) {
    Screen& screen = engine.screen;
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
    screen.bottomMargin = std::min(next.bottomMargin, screen.rowCount);
    screen.topMargin = next.topMargin < screen.bottomMargin ? next.topMargin : 1;
    // The page may have been left with 25 rows while the screen has 24 now.
    SeatCursor(engine, ClampRow(engine, screen.cursor.row), screen.cursor.column);
    RedrawRows(engine, 1, screen.rowCount);
}

// ---------------------------------------------------------------------------
// Cursor

void SeatCursor(TerminalCore& engine, int row, int column) { SeatCursorAt(engine, row, column); }

void MoveCursorTo(TerminalCore& engine, int row, int column) { MoveCursorToCell(engine, row, column); }

void MoveCursorBy(TerminalCore& engine, int deltaRow, int deltaColumn) {
    const Screen& screen = engine.screen;
    const int row = screen.cursor.row;
    int targetRow = std::max(row + deltaRow, 1);
    const int targetColumn = std::max(screen.cursor.column + deltaColumn, 1);
    if (deltaRow < 0 && row >= screen.topMargin) targetRow = std::max<int>(targetRow, screen.topMargin);
    if (deltaRow > 0 && row <= screen.bottomMargin) targetRow = std::min<int>(targetRow, screen.bottomMargin);
    MoveCursorToCell(engine, targetRow, targetColumn);
}

void NewLine(TerminalCore& engine) {
    Screen& screen = engine.screen;
    const int row = screen.cursor.row;
    int nextRow = row;
    if (row == screen.bottomMargin) {
        ScrollUp(engine, screen.topMargin, screen.bottomMargin);
    } else if (row == screen.rowCount) {
        ScrollUp(engine, 1, screen.rowCount);
    } else {
        nextRow = row + 1;
    }
    screen.cursor.pendingWrap = 0;
    SeatCursor(engine, nextRow, 1);
}

CursorLocation GetCursorPosition(TerminalCore& engine) {
    const CursorBlock& cursor = engine.screen.cursor;
    return CursorLocation{cursor.row, cursor.column, GetRowLineAttributes(engine, cursor.row)};
}

int GetCursorCellKind(TerminalCore& engine, int offset) {
    const int column = engine.screen.cursor.column + offset;
    if (column < 1 || column > engine.screen.columnCount) return 0;
    const std::uint16_t attribute = CellAt(engine, engine.screen.cursor.row, column)->attribute;
    if (!(attribute & kCellDoubleByte)) return 1;
    return (attribute & kCellTrailHalf) ? 3 : 2;
}

void SetCaretFlags(TerminalCore& engine, int steady, int visible, int block) {
    Screen& screen = engine.screen;
    const int style = (steady ? kCaretSteady : 0) | (block ? 0 : kCaretUnderline) | (visible ? 0 : kCaretHidden);
    screen.cursor.caretFlags = (screen.cursor.caretFlags & ~kCaretStyleMask) | style;
    if (style != screen.lastCaretStyle) {
        screen.lastCaretStyle = style;
        if (engine.host.screen != nullptr) engine.host.screen->ScreenCreateCaret(style);
    }
}

int GetCaretFlags(const TerminalCore& engine) { return engine.screen.cursor.caretFlags; }

// ---------------------------------------------------------------------------
// Scrolling

namespace {

// The scroll's rows of the page, clamped to it; false when none are left.
bool ClampScrolledRows(const TerminalCore& engine, int& first, int& last) {
    first = std::max(first, 1);
    last = std::min<int>(last, engine.screen.rowCount);
    return first <= last;
}

ScreenRow* PageRows(TerminalCore& engine) { return engine.screen.rows + engine.screen.page * kMaxRows; }

// The record a scroll frees takes the row that comes in: single width,
// marked for redrawing; its cells are blanked by the caller.
void TakeFreedCells(ScreenRow& record, ScreenCell* freed) {
    record.cells = freed;
    record.lineAttributes = 0;
    record.dirty = 1;
}

}  // namespace

void ScrollUp(TerminalCore& engine, int first, int last) {
    if (!ClampScrolledRows(engine, first, last)) return;
    ScreenRow* rows = PageRows(engine);
    ScreenCell* const freed = rows[first].cells;
    // One pass moves each record up and marks it for redrawing, unrolled:
    // a scroll of the whole page moves 23 records per line fed.
#pragma GCC unroll 8
    for (int row = first; row < last; ++row) MoveRecordUp(rows, row);
    TakeFreedCells(rows[last], freed);
    SetCellRun(freed, engine.screen.columnsInUse, BlankCell());
}

bool BeginBottomScroll(TerminalCore& engine, BottomScroll& scroll) {
    int first = engine.screen.topMargin;
    int last = engine.screen.bottomMargin;
    if (!ClampScrolledRows(engine, first, last) || last - first + 1 < 2) return false;
    scroll.first = first;
    scroll.last = last;
    scroll.steps = 0;
    scroll.nextFreed = 0;
    return true;
}

ScreenCell* StepBottomScroll(TerminalCore& engine, BottomScroll& scroll) {
    ScreenRow* rows = PageRows(engine);
    if (scroll.steps == 0) std::copy(rows + scroll.first, rows + scroll.last + 1, scroll.saved);
    // The rows leave at the top in their old order, again and again.
    ScreenCell* const freed = scroll.saved[scroll.nextFreed].cells;
    if (++scroll.nextFreed > scroll.last - scroll.first) scroll.nextFreed = 0;
    ++scroll.steps;
    rows[scroll.last - 1] = rows[scroll.last];
    TakeFreedCells(rows[scroll.last], freed);
    return freed;
}

void EndBottomScroll(TerminalCore& engine, BottomScroll& scroll) {
    if (scroll.steps == 0) return;
    ScreenRow* rows = PageRows(engine);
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

void ScrollDown(TerminalCore& engine, int first, int last) {
    if (!ClampScrolledRows(engine, first, last)) return;
    ScreenRow* rows = PageRows(engine);
    ScreenCell* const freed = rows[last].cells;
    std::memmove(&rows[first + 1], &rows[first], sizeof(ScreenRow) * static_cast<std::size_t>(last - first));
    for (int row = first + 1; row <= last; ++row) rows[row].dirty = 1;
    TakeFreedCells(rows[first], freed);
    SetCellRun(freed, engine.screen.columnsInUse, BlankCell());
}

void ScrollRegion(TerminalCore& engine, int first, int last, int direction) {
    if (direction == kScrollDown) {
        ScrollDown(engine, first, last);
    } else {
        ScrollUp(engine, first, last);
    }
    SeatCursor(engine, engine.screen.cursor.row, engine.screen.cursor.column);
}

// ---------------------------------------------------------------------------
// Editing primitives

void InsertBlankCells(TerminalCore& engine, int row, int column, int count) {
    row = ClampRow(engine, row);
    const int end = UsableWidthOfRow(engine, row);
    if (column < 1 || column > end || count <= 0) return;
    count = std::min(count, end - column + 1);
    ScreenCell* cells = RowRecord(engine, row).cells;
    std::memmove(cells + column - 1 + count, cells + column - 1,
                 sizeof(ScreenCell) * static_cast<std::size_t>(end - column + 1 - count));
    for (int c = column; c < column + count; ++c) cells[c - 1] = BlankCell(cells[c - 1].attribute);
    MarkRowDirty(engine, row);
}

void DeleteCells(TerminalCore& engine, int row, int column, int toColumn) {
    row = ClampRow(engine, row);
    const int end = UsableWidthOfRow(engine, row);
    if (column < 1 || column > end || toColumn <= column) return;
    toColumn = std::min(toColumn, end + 1);
    ScreenCell* cells = RowRecord(engine, row).cells;
    const int moved = end - toColumn + 1;
    std::memmove(cells + column - 1, cells + toColumn - 1, sizeof(ScreenCell) * static_cast<std::size_t>(moved));
    for (int c = column + moved; c <= end; ++c) cells[c - 1] = BlankCell(cells[c - 1].attribute);
    MarkRowDirty(engine, row);
}

void SetLineAttributes(TerminalCore& engine, int row, std::uint32_t attributes) {
    row = ClampRow(engine, row);
    ScreenRow& record = RowRecord(engine, row);
    const std::uint32_t old = record.lineAttributes;
    if (old == attributes) return;
    Screen& screen = engine.screen;
    const int columns = screen.columnCount;
    ScreenCell* cells = record.cells;
    const bool wideBefore = (old & kLineDoubleWidth) != 0;
    const bool wideAfter = (attributes & kLineDoubleWidth) != 0;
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
    if ((old & heightBits) != (attributes & heightBits)) {
        std::uint16_t cellBits = 0;
        if ((attributes & kLineDoubleHeightTop) && !(old & kLineDoubleHeightTop)) cellBits = kCellDoubleHeightTop;
        if ((attributes & kLineDoubleHeightBottom) && !(old & kLineDoubleHeightBottom)) cellBits = kCellDoubleHeightBottom;
        NoteColumnsInUse(engine, kMaxColumns);
        for (int c = 0; c < kMaxColumns; ++c) {
            cells[c].attribute = static_cast<std::uint16_t>(
                (cells[c].attribute & ~(kCellDoubleHeightTop | kCellDoubleHeightBottom)) | cellBits | 5);
        }
    }
    record.lineAttributes = attributes;
    record.dirty = 1;
    SeatCursor(engine, screen.cursor.row, screen.cursor.column);
}

namespace {

std::uint16_t CombineAttribute(std::uint16_t cell, std::uint16_t given, std::uint8_t operation,
                               std::uint16_t lineBits) {
    const std::uint16_t operand = static_cast<std::uint16_t>((given & ~kLineBitsOfCell) | lineBits);
    switch (operation) {
        case kFillAnd: return static_cast<std::uint16_t>(cell & operand);
        case kFillOr: return static_cast<std::uint16_t>(cell | operand);
        case kFillXor: return static_cast<std::uint16_t>(cell ^ operand);
        default: return operand;
    }
}

void FillCells(TerminalCore& engine, int row, int left, int right, std::uint8_t character, std::uint16_t attribute,
               const FillOptions& options) {
    ScreenCell* cells = RowRecord(engine, row).cells;
    // The common erase and fill: every cell gets the character and the
    // attribute beside its own line bits.
    if (options.setCharacter && options.setAttribute && !options.selective && options.operation != kFillAnd &&
        options.operation != kFillOr && options.operation != kFillXor) {
        FillCellRun(cells + (left - 1), right - left + 1, character, attribute, kLineBitsOfCell);
        MarkRowDirty(engine, row);
        return;
    }
    for (int column = left; column <= right; ++column) {
        ScreenCell& cell = cells[column - 1];
        if (options.selective && (cell.attribute & kCellProtected)) continue;
        const std::uint16_t lineBits = cell.attribute & kLineBitsOfCell;
        if (options.setCharacter) {
            cell.code = character;
            cell.attribute &= ~(kCellTrailHalf | kCellDoubleByte);
        }
        if (options.setAttribute) {
            cell.attribute = CombineAttribute(cell.attribute, attribute, options.operation, lineBits);
        }
    }
    MarkRowDirty(engine, row);
}

}  // namespace

void FillArea(TerminalCore& engine, const Area& area, std::uint8_t character, std::uint16_t attribute,
              const FillOptions& options) {
    const int rows = engine.screen.rowCount;
    const int columns = engine.screen.columnCount;
    const int top = std::clamp(area.top, 1, rows);
    const int bottom = std::clamp(area.bottom, 1, rows);
    const int left = std::clamp(area.left, 1, columns);
    const int right = std::clamp(area.right, 1, columns);
    if (top > bottom) return;
    if (!area.stream) {
        if (left > right) return;
        for (int row = top; row <= bottom; ++row) FillCells(engine, row, left, right, character, attribute, options);
        return;
    }
    for (int row = top; row <= bottom; ++row) {
        const int from = row == top ? left : 1;
        const int to = row == bottom ? right : columns;
        if (from <= to) FillCells(engine, row, from, to, character, attribute, options);
    }
    SeatCursor(engine, engine.screen.cursor.row, engine.screen.cursor.column);
}

void CopyArea(TerminalCore& engine, int sourceTop, int sourceLeft, int sourceBottom, int sourceRight, int targetTop,
              int targetLeft) {
    const int rows = engine.screen.rowCount;
    const int columns = engine.screen.columnCount;
    sourceTop = std::clamp(sourceTop, 1, rows);
    sourceBottom = std::clamp(sourceBottom, 1, rows);
    sourceLeft = std::clamp(sourceLeft, 1, columns);
    sourceRight = std::clamp(sourceRight, 1, columns);
    if (sourceTop > sourceBottom || sourceLeft > sourceRight) return;
    if (targetTop < 1 || targetLeft < 1 || targetTop > rows || targetLeft > columns) return;
    // The target is clipped to the page: what would fall outside is not copied.
    const int height = std::min(sourceBottom - sourceTop, rows - targetTop) + 1;
    const int width = std::min(sourceRight - sourceLeft, columns - targetLeft) + 1;
    const bool backwardRows = targetTop > sourceTop;
    for (int i = 0; i < height; ++i) {
        const int offset = backwardRows ? height - 1 - i : i;
        const ScreenCell* from = RowRecord(engine, sourceTop + offset).cells + (sourceLeft - 1);
        ScreenCell* to = RowRecord(engine, targetTop + offset).cells + (targetLeft - 1);
        for (int j = 0; j < width; ++j) {
            const int k = (targetLeft > sourceLeft) ? width - 1 - j : j;
            to[k].code = from[k].code;
            to[k].attribute = from[k].attribute;
        }
        MarkRowDirty(engine, targetTop + offset);
    }
}

CellReading ReadCell(TerminalCore& engine, int row, int column) {
    const ScreenCell* cell = CellAt(engine, ClampRow(engine, row), ClampColumn(engine, column));
    return CellReading{cell->code, cell->attribute};
}

void LoadSoftChar(TerminalCore& engine, int code, const std::uint8_t* glyph) {
    if (code == kClearAllSoftChars) {
        std::memset(engine.screen.softChars, 0, sizeof(engine.screen.softChars));
        return;
    }
    if (code < 0 || code >= kSoftCharCount || glyph == nullptr) return;
    std::memcpy(engine.screen.softChars[code], glyph, kSoftGlyphSize);
}

}  // namespace kelvara::engine
