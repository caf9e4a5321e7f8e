// Handing rows to the screen unit, the blink tick, the caret, the selection
// and the row readers.
#include <algorithm>
#include <cstring>

#include "terminal/engine/core/CellWords.h"
#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {

namespace {

int DrawWidth(TerminalCore& engine, int row) {
    const int columns = engine.screen.columnCount;
    return (RowRecord(engine.screen, row).lineAttributes & kLineDoubleWidth) ? columns / 2 : columns;
}

bool IsLeadHalf(const ScreenCell& cell) {
    return (cell.attribute & kCellDoubleByte) && !(cell.attribute & kCellTrailHalf);
}

bool IsOwnTrail(const ScreenCell& lead, const ScreenCell& next) {
    return (next.attribute & kCellTrailHalf) && (next.attribute & kCellDoubleByte) && next.code == lead.code;
}

// One draw entry from the cell at `column`: a single-byte cell as it is, a
// lead half followed by its own trail as the lead carrying the trail's bit
// 0x40, any other half as a blank. Returns the cells it takes.
int EntryAt(const ScreenCell* cells, int column, int width, ScreenCell& entry) {
    entry = cells[column];
    if (!(entry.attribute & kCellDoubleByte)) return 1;
    if (!(entry.attribute & kCellTrailHalf) && column + 1 < width && IsOwnTrail(entry, cells[column + 1])) {
        entry.attribute = static_cast<std::uint16_t>(entry.attribute | (cells[column + 1].attribute & 0x0040));
        return 2;
    }
    entry.code = kBlankCode;
    entry.attribute &= ~(kCellDoubleByte | kCellLeadHalf | kCellTrailHalf);
    return 1;
}

// Four cells as words: whether none is a double-byte half, and whether they
// are two whole pairs (a lead, its own trail, a lead, its own trail).
constexpr std::uint16_t kHalfBits = kCellDoubleByte | kCellTrailHalf;
constexpr GroupWords kDoubleByteFields =
    AttributeFields(kCellDoubleByte, kCellDoubleByte, kCellDoubleByte, kCellDoubleByte);
constexpr GroupWords kHalfFields = AttributeFields(kHalfBits, kHalfBits, kHalfBits, kHalfBits);
constexpr GroupWords kTwoPairsFields = AttributeFields(kCellDoubleByte, kHalfBits, kCellDoubleByte, kHalfBits);

bool HoldsNoDoubleByteCell(const GroupWords& four) { return MatchesFields(four, kDoubleByteFields, GroupWords{}); }

bool HoldsTwoWholePairs(const GroupWords& four) {
    return MatchesFields(four, kHalfFields, kTwoPairsFields) && CodeOf(four, 0) == CodeOf(four, 1) &&
           CodeOf(four, 2) == CodeOf(four, 3);
}

// The entry of the pair whose lead is cell `lead` of the four, as the low
// six bytes of a word.
std::uint64_t PairEntryBits(const GroupWords& four, int lead) {
    return CellBitsOf(four, lead) | std::uint64_t{static_cast<std::uint16_t>(AttributeOf(four, lead + 1) & 0x0040)}
                                        << 16;
}

GroupWords OrOfFourCells(const GroupWords& seen, const GroupWords& four) {
    return GroupWords{{seen.word[0] | four.word[0], seen.word[1] | four.word[1], seen.word[2] | four.word[2]}};
}

std::uint16_t AttributesOfFourCells(const GroupWords& four) {
    return static_cast<std::uint16_t>(AttributeOf(four, 0) | AttributeOf(four, 1) | AttributeOf(four, 2) |
                                      AttributeOf(four, 3));
}

// The draw entries of a row, built as EntryAt builds them one by one, and
// the cells copied to `copy`. Four cells at a time where they are four
// single-byte cells or two whole pairs, the shapes nearly every row of
// text is made of. Returns the entry count; `attributes` gets the OR of the
// entries' attributes.
int BuildPairedEntries(const ScreenCell* cells, int width, ScreenCell* entries, ScreenCell* copy,
                       std::uint16_t& attributes) {
    const auto* in = reinterpret_cast<const unsigned char*>(cells);
    auto* out = reinterpret_cast<unsigned char*>(entries);
    auto* kept = reinterpret_cast<unsigned char*>(copy);
    GroupWords singles{};
    std::uint16_t seen = 0;
    int count = 0;
    int column = 0;
    while (column < width) {
        if (kCellWordsLittleEndian && column + kCellsPerGroup <= width) {
            const GroupWords four = LoadFourCells(in + CellOffset(column));
            StoreFourCells(kept + CellOffset(column), four);
            if (HoldsNoDoubleByteCell(four)) {
                StoreFourCells(out + CellOffset(count), four);
                singles = OrOfFourCells(singles, four);
                column += kCellsPerGroup;
                count += kCellsPerGroup;
                continue;
            }
            if (HoldsTwoWholePairs(four)) {
                const std::uint64_t first = PairEntryBits(four, 0), second = PairEntryBits(four, 2);
                StoreWord(out + CellOffset(count), first);
                StoreWord(out + CellOffset(count + 1), second);
                seen = static_cast<std::uint16_t>(seen | first >> 16 | second >> 16);
                column += kCellsPerGroup;
                count += 2;
                continue;
            }
        }
        ScreenCell entry;
        const int taken = EntryAt(cells, column, width, entry);
        copy[column] = cells[column];
        copy[column + taken - 1] = cells[column + taken - 1];
        entries[count++] = entry;
        seen = static_cast<std::uint16_t>(seen | entry.attribute);
        column += taken;
    }
    attributes = static_cast<std::uint16_t>(seen | AttributesOfFourCells(singles));
    return count;
}

// The draw entries of one row, and the OR of their attributes. A row of
// single-byte cells is drawn as it is: `entries` then points at the row's
// own cells. A row with double-byte cells is built into its run's entry of
// the drawing side's cache, unless that still holds the entries of exactly
// these cells; without a cache, into `scratch`.
int BuildDrawEntries(TerminalCore& engine, int row, DrawnRun& scratch, const ScreenCell*& entries,
                     std::uint16_t& attributes) {
    const ScreenCell* cells = RowRecord(engine.screen, row).cells;
    const int width = DrawWidth(engine, row);
    const std::size_t bytes = sizeof(ScreenCell) * static_cast<std::size_t>(width);
    DrawnRowCache* cache = engine.host.drawnRows;
    DrawnRun& drawn = cache != nullptr ? cache->runs[CellStoreRun(engine.screen, cells)] : scratch;
    if (cache != nullptr && drawn.width == width && std::memcmp(drawn.cells, cells, bytes) == 0) {
        entries = drawn.entries;
        attributes = drawn.attributes;
        return drawn.count;
    }
    attributes = OrOfAttributes(cells, width);
    if (!(attributes & kCellDoubleByte)) {
        drawn.width = 0;
        entries = cells;
        return width;
    }
    const int count = BuildPairedEntries(cells, width, drawn.entries, drawn.cells, attributes);
    drawn.width = static_cast<std::uint8_t>(width);
    drawn.count = static_cast<std::uint8_t>(count);
    drawn.attributes = attributes;
    entries = drawn.entries;
    return count;
}

void DrawRow(TerminalCore& engine, int row) {
    DrawnRun scratch;
    const ScreenCell* entries = nullptr;
    std::uint16_t attributes = 0;
    const int count = BuildDrawEntries(engine, row, scratch, entries, attributes);
    engine.status.BlinkRowFlags[row - 1] = (attributes & kCellBlink) ? 1 : 0;
    if (engine.host.screen != nullptr) engine.host.screen->ScreenDrawCells(row, 1, entries, count);
    RowRecord(engine.screen, row).dirty = 0;
}

// Corners in view columns: on a double-width row a view column c is cell
// (c - 1) / 2 + 1. Returns false for a corner with row or column 0.
bool SelectionBounds(TerminalCore& engine, int row1, int column1, int row2, int column2, int& first, int& last) {
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0) return false;
    row1 = std::min(row1, kMaxRows);
    row2 = std::min(row2, kMaxRows);
    if (RowRecord(engine.screen, row1).lineAttributes & kLineDoubleWidth) column1 = (column1 - 1) / 2 + 1;
    if (RowRecord(engine.screen, row2).lineAttributes & kLineDoubleWidth) column2 = (column2 - 1) / 2 + 1;
    column1 = std::min(column1, kMaxColumns);
    column2 = std::min(column2, kMaxColumns);
    const int a = (row1 - 1) * kMaxColumns + (column1 - 1);
    const int b = (row2 - 1) * kMaxColumns + (column2 - 1);
    first = std::min(a, b);
    last = std::max(a, b);
    return true;
}

ScreenCell& StreamCell(TerminalCore& engine, int position) {
    return RowRecord(engine.screen, position / kMaxColumns + 1).cells[position % kMaxColumns];
}

int SetSelectionMarks(TerminalCore& engine, int row1, int column1, int row2, int column2, std::uint8_t mark) {
    int first = 0;
    int last = 0;
    if (!SelectionBounds(engine, row1, column1, row2, column2, first, last)) return 0;
    // The stream runs through all 132 cells of the rows it spans.
    const bool oneRow = first / kMaxColumns == last / kMaxColumns;
    NoteColumnsInUse(engine.screen, oneRow ? last % kMaxColumns + 1 : kMaxColumns);
    for (int position = first; position <= last; ++position) StreamCell(engine, position).selected = mark;
    RedrawRows(engine, first / kMaxColumns + 1, last / kMaxColumns + 1);
    return last - first + 1;
}

}  // namespace

int BuildDrawRow(TerminalCore& engine, int row, ScreenCell* entries) {
    DrawnRun scratch;
    const ScreenCell* built = nullptr;
    std::uint16_t attributes = 0;
    const int count = BuildDrawEntries(engine, row, scratch, built, attributes);
    if (built != entries) std::memcpy(entries, built, sizeof(ScreenCell) * static_cast<std::size_t>(count));
    return count;
}

void RedrawDirtyRows(TerminalCore& engine) {
    bool drawn = false;
    for (int row = 1; row <= engine.screen.rowCount; ++row) {
        if (RowRecord(engine.screen, row).dirty != 1) continue;
        DrawRow(engine, row);
        drawn = true;
    }
    if (drawn && engine.host.screen != nullptr) engine.host.screen->ScreenBlitRows(0, 0);
}

void RedrawRows(TerminalCore& engine, int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, kMaxRows);
    for (int row = first; row <= last; ++row) DrawRow(engine, row);
    if (engine.host.screen != nullptr) engine.host.screen->ScreenBlitRows(first, last);
}

void RedrawTimedRows(TerminalCore& engine) {
    for (int row = 1; row <= kMaxRows; ++row) {
        if (engine.status.BlinkRowFlags[row - 1]) RedrawRows(engine, row, row);
    }
}

void UpdateCaretPosition(TerminalCore& engine) {
    const CursorBlock& cursor = engine.screen.cursor;
    int column = cursor.column;
    if (RowRecord(engine.screen, cursor.row).lineAttributes & kLineDoubleWidth) column = 2 * column - 1;
    engine.screen.caretHideSent = 0;
    if (engine.host.screen != nullptr) engine.host.screen->ScreenSetCaretPos(cursor.row, column);
}

int MarkSelection(TerminalCore& engine, int row1, int column1, int row2, int column2) {
    return SetSelectionMarks(engine, row1, column1, row2, column2, 1);
}

int UnmarkSelection(TerminalCore& engine, int row1, int column1, int row2, int column2) {
    return SetSelectionMarks(engine, row1, column1, row2, column2, 0);
}

int CopySelectionText(TerminalCore& engine, int row1, int column1, int row2, int column2, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = '\0';
    int first = 0;
    int last = 0;
    if (!SelectionBounds(engine, row1, column1, row2, column2, first, last)) return 0;
    int length = 0;
    for (int position = first; position <= last && length + 1 < size; ++position) {
        const ScreenCell& cell = StreamCell(engine, position);
        if (!(cell.attribute & kCellDoubleByte)) {
            buffer[length++] = static_cast<char>(cell.code & 0xFF);
            continue;
        }
        const bool lead = IsLeadHalf(cell);
        const bool pairInside = lead && position < last && (position % kMaxColumns) + 1 < kMaxColumns &&
                                IsOwnTrail(cell, StreamCell(engine, position + 1));
        if (pairInside && length + 2 < size) {
            buffer[length++] = static_cast<char>(cell.code >> 8);
            buffer[length++] = static_cast<char>(cell.code & 0xFF);
            ++position;
        } else {
            buffer[length++] = ' ';
        }
    }
    buffer[length] = '\0';
    RedrawRows(engine, first / kMaxColumns + 1, last / kMaxColumns + 1);
    return length;
}

int ReadScreenRow(Screen& screen, int row, std::uint16_t* characters, std::uint16_t* attributes,
                  std::uint32_t* lineAttributes) {
    row = ClampRow(screen, row);
    const ScreenCell* cells = RowRecord(screen, row).cells;
    const int columns = screen.columnCount;
    int count = 0;
    for (int column = 0; column < columns; ++column) {
        const ScreenCell& cell = cells[column];
        if (IsLeadHalf(cell) && column + 1 < columns && IsOwnTrail(cell, cells[column + 1])) {
            characters[count] = cell.code;
            attributes[count] = cells[column + 1].attribute;
            ++count;
            ++column;
            continue;
        }
        characters[count] = cell.code;
        attributes[count] = cell.attribute;
        ++count;
    }
    if (lineAttributes != nullptr) *lineAttributes = RowRecord(screen, row).lineAttributes;
    return count;
}

}  // namespace kelvara::engine
