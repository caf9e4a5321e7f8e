// Screen memory: six pages of up to 25 rows of up to 132 cells, the cursor,
// the character-output routines, wrap, scrolling and the editing primitives.
// Rows and columns are 1-based; every operation works on the current page.
// An operation that touches only the screen takes the Screen; one that also
// reads the record, the character sets or the parser, or reaches the screen
// unit (the caret, a redraw), takes the core.
#pragma once

#include <algorithm>
#include <cstdint>

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

// Links the row records to the cell store and blanks everything; InitScreen
// starts with it.
void LinkScreenRows(Screen& screen);
// Widens Screen::columnsInUse to cover cells written up to `columns`.
void NoteColumnsInUse(Screen& screen, int columns);

void InitScreen(TerminalCore& engine);
void SelectOutputMode(Screen& screen, int chineseCommunicationCode);

// The current character-output routine, after resolving a pending wrap.
void TtyOutput(TerminalCore& engine, std::uint8_t byte);

// Graphic ASCII bytes (0x20-0x7E) from `data` written as TtyOutput would
// write them one by one, where that is plain: GB or no-Chinese output, no
// monitor mode, nothing pending, and not into the last usable column. Returns how many were written; 0: use TtyOutput for this byte;
// -1: the output mode takes no runs (it cannot change within a run of
// graphic bytes).
int PutAsciiRun(TerminalCore& engine, const std::uint8_t* data, int length);
// Right after a CR LF that scrolled the region at its bottom margin:
// lines of graphic ASCII, each ended by CR LF, written and scrolled as
// PutAsciiRun and the line feed would write and scroll them, with the
// settings that no such byte changes read once. Returns the bytes taken,
// whole runs and whole CR LFs; the parser's current byte is the last one
// taken. 0 when the settings leave the lines to those roads.
int PutLinesAtBottom(TerminalCore& engine, const std::uint8_t* data, int length);
// Double-byte pairs (a high lead byte and the trail that completes it)
// and the graphic ASCII between them, written as PutGbByte would write
// them one by one, on the terms of PutAsciiRun and outside insert mode:
// the row, the pair rules and the cursor are settled once for the whole
// run. Returns the bytes written (whole pairs); 0: use TtyOutput for this
// byte; -1: the output mode or the settings take no such runs.
int PutTextRun(TerminalCore& engine, const std::uint8_t* data, int length);

// Output routines (the slot holds one of these).
void PutPlainByte(TerminalCore& engine, std::uint8_t byte);
void PutGbByte(TerminalCore& engine, std::uint8_t byte);
void PutTypedCodeByte(TerminalCore& engine, std::uint8_t byte);

// Copies G(GL) and G(GR) into the four character-set fields.
void RecomputeShiftState(TerminalCore& engine);

// Geometry.
void SetRowCount(Screen& screen, int rows);
int SetMargins(Screen& screen, int top, int bottom);
void SetColumnCount(Screen& screen, int columns);
void SwitchPage(TerminalCore& engine, int page);

// Bounds that every host number passes through (inline: every cursor move
// goes through them).
inline int ClampRow(const Screen& screen, int row) {
    return std::clamp(row, 1, static_cast<int>(screen.rowCount));
}
inline int ClampColumn(const Screen& screen, int column) {
    return std::clamp(column, 1, static_cast<int>(screen.columnCount));
}

// Cursor.
void MoveCursorTo(TerminalCore& engine, int row, int column);
void MoveCursorBy(TerminalCore& engine, int deltaRow, int deltaColumn);
void SeatCursor(Screen& screen, int row, int column);
void NewLine(Screen& screen);
struct CursorLocation {
    int row;
    int column;
    std::uint32_t lineAttributes;
};
CursorLocation GetCursorPosition(Screen& screen);
// 0 none, 1 single, 2 lead half, 3 trail half, for the cell `offset` columns
// right of the cursor.
int GetCursorCellKind(Screen& screen, int offset);
void SetCaretFlags(TerminalCore& engine, int steady, int visible, int block);
int GetCaretFlags(const Screen& screen);

// Rows and cells.
// Inline: every stored character goes through these.
inline ScreenRow& RowRecord(Screen& screen, int row) {
    const int bounded = row < 1 ? 1 : (row > kMaxRows ? kMaxRows : row);
    return screen.rows[screen.page * kMaxRows + bounded];
}
inline ScreenCell* CellAt(Screen& screen, int row, int column) {
    const int bounded = column < 1 ? 1 : (column > kMaxColumns ? kMaxColumns : column);
    return RowRecord(screen, row).cells + (bounded - 1);
}
inline ScreenCell* CursorCell(Screen& screen) {
    return CellAt(screen, screen.cursor.row, screen.cursor.column);
}
inline void MarkRowDirty(Screen& screen, int row) { RowRecord(screen, row).dirty = 1; }
inline std::uint32_t GetRowLineAttributes(Screen& screen, int row) { return RowRecord(screen, row).lineAttributes; }

// Scrolling (rotates row records; cells are never copied).
void ScrollUp(Screen& screen, int first, int last);

// Lines fed one after another at the bottom margin of a region of two or
// more rows, all of them marked for redrawing by an earlier scroll: between
// the scrolls only the bottom row and the row above it are read or written.
// Each step keeps those two records right and leaves the others as they
// were; EndBottomScroll puts the region's records where ScrollUp would
// have put them, step by step, and must come before anything else reads
// the page.
struct BottomScroll {
    int first = 0;
    int last = 0;
    long steps = 0;
    int nextFreed = 0;          // index in `saved` of the cells the next step frees
    ScreenRow saved[kMaxRows];  // the region's records before the first step
};
// False when the region has fewer than two rows.
bool BeginBottomScroll(Screen& screen, BottomScroll& scroll);
// One line up. Returns the cells of the new bottom row, not yet blanked:
// the caller writes every cell of the row in use.
ScreenCell* StepBottomScroll(Screen& screen, BottomScroll& scroll);
void EndBottomScroll(Screen& screen, BottomScroll& scroll);
void ScrollDown(Screen& screen, int first, int last);
enum ScrollDirection { kScrollUp = 0, kScrollDown = 1 };
void ScrollRegion(Screen& screen, int first, int last, int direction);

// Editing primitives.
void InsertBlankCells(Screen& screen, int row, int column, int count);
void DeleteCells(Screen& screen, int row, int column, int toColumn);
void SetLineAttributes(Screen& screen, int row, std::uint32_t attributes);

enum FillOperation : std::uint8_t { kFillAnd = 1, kFillOr = 16, kFillXor = 17, kFillReplace = 0 };
struct FillOptions {
    std::uint8_t operation = kFillReplace;
    std::uint8_t reserved = 0;
    std::uint8_t selective = 0;     // skip cells with the protection bit
    std::uint8_t setCharacter = 0;
    std::uint8_t setAttribute = 0;
};
struct Area {
    int top, left, bottom, right;
    bool stream;  // false: rectangle
};
void FillArea(Screen& screen, const Area& area, std::uint8_t character, std::uint16_t attribute,
              const FillOptions& options);
void CopyArea(Screen& screen, int sourceTop, int sourceLeft, int sourceBottom, int sourceRight,
              int targetTop, int targetLeft);

struct CellReading {
    std::uint16_t code;
    std::uint16_t attribute;
};
CellReading ReadCell(Screen& screen, int row, int column);
// Copies the row's cells joined into characters; returns the count.
int ReadScreenRow(Screen& screen, int row, std::uint16_t* characters, std::uint16_t* attributes,
                  std::uint32_t* lineAttributes);

void LoadSoftChar(Screen& screen, int code, const std::uint8_t* glyph);
constexpr int kClearAllSoftChars = 255;

// Drawing through the screen unit.
void RedrawDirtyRows(TerminalCore& engine);
void RedrawRows(TerminalCore& engine, int first, int last);
void RedrawTimedRows(TerminalCore& engine);
void UpdateCaretPosition(TerminalCore& engine);
// Builds the draw entries of one row; returns the count.
int BuildDrawRow(TerminalCore& engine, int row, ScreenCell* entries);

// Selection.
int MarkSelection(TerminalCore& engine, int row1, int column1, int row2, int column2);
int UnmarkSelection(TerminalCore& engine, int row1, int column1, int row2, int column2);
int CopySelectionText(TerminalCore& engine, int row1, int column1, int row2, int column2, char* buffer,
                      int size);

}  // namespace kelvara::engine
