// Character output: host bytes into cells at the cursor (single-byte,
// GB/GBK double-byte pairs, and the typed-code input modes), then the cursor
// advance with its wrap rules.
#include <algorithm>

#include "terminal/engine/core/CellWords.h"
#include "terminal/engine/core/HostByteScan.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {

namespace {

constexpr std::uint16_t kKeptCellBits = 0x0E00;  // line attributes copied into the cell
constexpr std::uint16_t kWrittenAttributeMask = 0xF1FF;

std::uint16_t WrittenAttribute(std::uint16_t old, std::uint16_t current) {
    return static_cast<std::uint16_t>((old & kKeptCellBits) | (current & kWrittenAttributeMask));
}

bool IsXenixOrAnsiWrap(const SessionParams& params) {
    return WrapsTheXenixAnsiWay(params);
}

void AdvanceCursor(TerminalCore& engine) {
    Screen& screen = engine.screen;
    const int width = screen.usableWidth;
    if (screen.cursor.column < width) {
        ++screen.cursor.column;
        const ScreenCell* cell = CursorCell(engine.screen);
        std::int32_t flags = screen.cursor.caretFlags & ~(kCaretOnDoubleWidthRow | kCaretOnLeadHalf);
        if (cell->attribute & kCellDoubleWidth) flags |= kCaretOnDoubleWidthRow;
        if ((cell->attribute & kCellLeadHalf) && screen.cursor.column < width) flags |= kCaretOnLeadHalf;
        screen.cursor.caretFlags = flags;
        return;
    }
    const SessionParams& params = Params(engine);
    if (params.LineFeed != 1) return;  // the next character overwrites the last cell
    if (IsXenixOrAnsiWrap(params)) {
        NewLine(engine.screen);
    } else {
        screen.cursor.pendingWrap = 1;
    }
}

// Makes room at the cursor in insert mode: the last cell falls off.
void ShiftForInsert(TerminalCore& engine) {
    if (Params(engine).InsertState == 1) {
        InsertBlankCells(engine.screen, engine.screen.cursor.row, engine.screen.cursor.column, 1);
    }
}

void PutCell(TerminalCore& engine, std::uint8_t byte) {
    Screen& screen = engine.screen;
    CharsetFields& fields = engine.charsets.fields;
    ScreenCell* cell = CursorCell(engine.screen);
    std::uint16_t set;
    if (Params(engine).MonitorControl == 1) {
        set = kCharsetMonitor;
    } else {
        set = (byte & 0x80) ? fields.grInUse : fields.glInUse;
    }
    cell->code = static_cast<std::uint16_t>(set | byte);
    cell->attribute = WrittenAttribute(cell->attribute, screen.attribute);
    // A single shift lasts for one character.
    fields.grInUse = fields.grLocked;
    fields.glInUse = fields.glLocked;
    screen.leadPending = 0;
    MarkRowDirty(engine.screen, screen.cursor.row);
}

void PutLead(TerminalCore& engine, std::uint8_t byte) {
    if (byte < 0x80) {
        PutCell(engine, byte);
        return;
    }
    Screen& screen = engine.screen;
    ScreenCell* cell = CursorCell(engine.screen);
    cell->code = static_cast<std::uint16_t>(byte << 8);
    cell->attribute = static_cast<std::uint16_t>(WrittenAttribute(cell->attribute, screen.attribute) | kCellDoubleByte);
    screen.leadPending = 1;
    screen.lastLead = byte;
    MarkRowDirty(engine.screen, screen.cursor.row);
}

// The row of the current page whose cell run holds `cell`, or 0.
int RowOfCell(TerminalCore& engine, const ScreenCell* cell) {
    const auto holds = [&](int row) {
        const ScreenCell* start = RowRecord(engine.screen, row).cells;
        return cell >= start && cell < start + kMaxColumns;
    };
    // Nearly always the cursor row (or the row above, for a pair split by a
    // wrap): look there before searching the page.
    const int cursorRow = engine.screen.cursor.row;
    if (holds(cursorRow)) return cursorRow;
    if (cursorRow > 1 && holds(cursorRow - 1)) return cursorRow - 1;
    for (int row = 1; row <= kMaxRows; ++row) {
        if (holds(row)) return row;
    }
    return 0;
}

void JoinPair(TerminalCore& engine, std::uint16_t code, std::uint16_t attribute, ScreenCell* first, ScreenCell* second) {
    const SessionParams& params = Params(engine);
    const bool keepBit40 = params.ColorMode && ProfileColourBackgroundBits(params);
    const std::uint16_t mask = keepBit40 ? 0xD1FF : 0xD1BF;
    first->code = code;
    second->code = code;
    first->attribute = static_cast<std::uint16_t>((first->attribute & kKeptCellBits) |
                                                  ((attribute | kCellLeadHalf | kCellDoubleByte) & mask));
    if (second != first + 1) first->attribute &= ~kCellLeadHalf;
    second->attribute = static_cast<std::uint16_t>((second->attribute & kKeptCellBits) |
                                                   (attribute & kWrittenAttributeMask) | kCellTrailHalf |
                                                   kCellDoubleByte);
    const int firstRow = RowOfCell(engine, first);
    const int secondRow = RowOfCell(engine, second);
    if (firstRow != 0) MarkRowDirty(engine.screen, firstRow);
    if (secondRow != 0) MarkRowDirty(engine.screen, secondRow);
    engine.screen.leadPending = 0;
}

// The cell before the cursor: the last usable cell of the row above when the
// cursor is in column 1, a blank outside the page on row 1.
ScreenCell* PreviousCell(TerminalCore& engine) {
    Screen& screen = engine.screen;
    const int row = screen.cursor.row;
    if (screen.cursor.column > 1) return CursorCell(engine.screen) - 1;
    if (row == 1) {
        screen.edgeDummy = kBlankCell;
        return &screen.edgeDummy;
    }
    const int width = (RowRecord(engine.screen, row - 1).lineAttributes & kLineDoubleWidth) ? screen.columnCount / 2
                                                                                      : screen.columnCount;
    return CellAt(engine.screen, row - 1, width);
}

ScreenCell* NextCell(TerminalCore& engine) {
    Screen& screen = engine.screen;
    if (screen.cursor.column < screen.columnCount) return CursorCell(engine.screen) + 1;
    screen.edgeDummy = kBlankCell;
    return &screen.edgeDummy;
}

bool IsWaitingLead(const ScreenCell& cell) {
    return (cell.attribute & kCellDoubleByte) && !(cell.attribute & kCellTrailHalf);
}

// Returns false when the byte was dropped (the cursor stays).
bool PutTrail(TerminalCore& engine, std::uint8_t byte, ScreenCell* previous) {
    Screen& screen = engine.screen;
    const std::uint16_t code = static_cast<std::uint16_t>(screen.lastLead << 8 | byte);
    screen.leadPending = 0;
    if (screen.cursor.column != 1) {
        JoinPair(engine, code, screen.attribute, previous, CursorCell(engine.screen));
        return true;
    }
    // The lead ended the row above: the pair is completed across the wrap.
    if (Params(engine).LineFeed != 1) return false;
    ScreenCell* cell = CursorCell(engine.screen);
    cell->code = code;
    cell->attribute = static_cast<std::uint16_t>(WrittenAttribute(cell->attribute, screen.attribute) |
                                                 kCellTrailHalf | kCellDoubleByte);
    previous->code = code;
    screen.cursor.pendingWrap = 0;
    MarkRowDirty(engine.screen, screen.cursor.row);
    if (screen.cursor.row > 1) MarkRowDirty(engine.screen, screen.cursor.row - 1);
    return true;
}

bool PutGbHalf(TerminalCore& engine, std::uint8_t byte) {
    Screen& screen = engine.screen;
    const SessionParams& params = Params(engine);
    if (params.ChineseUseVram != 1 && !screen.leadPending) {
        PutLead(engine, byte);
        return true;
    }
    ScreenCell* previous = PreviousCell(engine);
    if (!IsWaitingLead(*previous)) {
        if (byte <= 0x80) {
            PutCell(engine, byte);
            return true;
        }
        ScreenCell* next = NextCell(engine);
        const bool nextIsTrail = ProfileMarksTrailByDoubleByteBit(params) ? (next->attribute & kCellDoubleByte) != 0
                                                          : (next->attribute & kCellTrailHalf) != 0;
        if (nextIsTrail && next != &screen.edgeDummy) {
            JoinPair(engine, static_cast<std::uint16_t>(byte << 8 | (next->code & 0xFF)), screen.attribute,
                     CursorCell(engine.screen), next);
            return true;
        }
        PutLead(engine, byte);
        return true;
    }
    if (byte == 0x20 || byte == 0xFF) {
        PutCell(engine, byte);
        return true;
    }
    const std::uint8_t lowestTrail = params.SupportGbk ? 0x40 : 0xA0;
    if (byte >= lowestTrail) return PutTrail(engine, byte, previous);
    if (previous->code != 0) {
        PutCell(engine, byte);
        return true;
    }
    previous->code = kBlankCode;
    previous->attribute &= ~(kCellLeadHalf | kCellTrailHalf | kCellDoubleByte);
    PutLead(engine, byte);
    return true;
}

int LetterValue(std::uint8_t c) {
    if (c >= 'G' && c <= 'Z') return c - 'G';
    if (c >= 'g' && c <= 'z') return c - 'g' + 20;
    return -1;
}

// Composes a GB code from three typed characters; 0 when they do not form one.
std::uint16_t ComposeTypedCode(TerminalCore& engine, std::uint8_t first, std::uint8_t second, std::uint8_t third) {
    const CompositionState& composition = engine.screen.composition;
    if (composition.mode == 2) {
        if (first != Params(engine).ChineseLeadingCode) return 0;
        return static_cast<std::uint16_t>(second << 8 | third);
    }
    const int a = LetterValue(first);
    const int c = LetterValue(third);
    if (a < 0 || c < 0 || second < '0' || second > '9') return 0;
    const std::uint16_t n = static_cast<std::uint16_t>((second - '0') * 1600 + a + c * 40);
    return static_cast<std::uint16_t>(((n / 94) << 8) + (n % 94) + 0x2121);
}

}  // namespace

void RecomputeShiftState(TerminalCore& engine) {
    CharsetState& charsets = engine.charsets;
    charsets.fields.glInUse = charsets.fields.glLocked = charsets.g[charsets.glIndex & 3];
    charsets.fields.grInUse = charsets.fields.grLocked = charsets.g[charsets.grIndex & 3];
}

void SelectOutputMode(Screen& screen, int chineseCommunicationCode) {
    switch (chineseCommunicationCode) {
        case 1:
            screen.outputRoutine = PutPlainByte;
            screen.composition = CompositionState{};
            break;
        case 2:
        case 3:
            screen.outputRoutine = PutTypedCodeByte;
            screen.composition = CompositionState{};
            screen.composition.mode = static_cast<std::uint8_t>(chineseCommunicationCode);
            break;
        default:
            screen.outputRoutine = PutGbByte;
            screen.composition = CompositionState{};
            break;
    }
}

namespace {

// The caret flags AdvanceCursor leaves with the cursor on `next`.
void SetCaretFlagsAt(TerminalCore& engine, const ScreenCell* cells, int next) {
    Screen& screen = engine.screen;
    const ScreenCell& nextCell = cells[next - 1];
    std::int32_t flags = screen.cursor.caretFlags & ~(kCaretOnDoubleWidthRow | kCaretOnLeadHalf);
    if (nextCell.attribute & kCellDoubleWidth) flags |= kCaretOnDoubleWidthRow;
    if ((nextCell.attribute & kCellLeadHalf) && next < screen.usableWidth) flags |= kCaretOnLeadHalf;
    screen.cursor.caretFlags = flags;
}

// A lead and trail PutGbByte would join into one pair: the lead a high
// byte, the trail one that completes it (not 0xFF, not DEL).
bool IsPlainPair(std::uint8_t lead, std::uint8_t trail, bool gbk) {
    // 0x80 is written as a single byte where leads are read back.
    const std::uint8_t lowestLead = gbk ? 0x81 : 0xA0;
    const std::uint8_t lowestTrail = gbk ? 0x40 : 0xA0;
    return lead >= lowestLead && lead != 0xFF && trail >= lowestTrail && trail != 0x7F && trail != 0xFF;
}

// After single-byte characters: a single shift lasted for the first one,
// and no lead waits.
inline void EndSingleShift(TerminalCore& engine) {
    CharsetFields& fields = engine.charsets.fields;
    fields.grInUse = fields.grLocked;
    fields.glInUse = fields.glLocked;
    engine.screen.leadPending = 0;
}

// Insert mode: byte by byte, the row shifts once per character and every
// character lands in a blank that kept the line bits of the cell first at
// the cursor; one shift by the whole run leaves the same row.
void WriteInsertedAsciiRun(TerminalCore& engine, ScreenCell* start, const std::uint8_t* data, int count) {
    Screen& screen = engine.screen;
    const std::uint16_t insertedBits = start->attribute & kKeptCellBits;
    InsertBlankCells(engine.screen, screen.cursor.row, screen.cursor.column, count);
    const CharsetFields& fields = engine.charsets.fields;
    std::uint16_t set = fields.glInUse;  // a single shift covers the first character only
    for (int k = 0; k < count; ++k) {
        start[k].code = static_cast<std::uint16_t>(set | data[k]);
        start[k].attribute = WrittenAttribute(insertedBits, screen.attribute);
        set = fields.glLocked;
    }
}

// Graphic ASCII cells at `start` in overwrite mode, as PutCell leaves them
// one by one: a single shift covers the first character only.
inline void WriteAsciiCells(TerminalCore& engine, ScreenCell* start, const std::uint8_t* data, int count) {
    CharsetFields& fields = engine.charsets.fields;
    const std::uint16_t attribute = engine.screen.attribute;
    int written = 0;
    if (fields.glInUse != fields.glLocked) {
        WriteByteCells(start, data, 1, fields.glInUse, attribute, kKeptCellBits);
        written = 1;
    }
    WriteByteCells(start + written, data + written, count - written, fields.glLocked, attribute, kKeptCellBits);
    EndSingleShift(engine);
}

// What PutLead and then JoinPair leave in the two cells of a pair, and
// where a pair run has to stop; the same for every pair of a run.
struct PairRunRules {
    bool gbk = false;
    bool readsCells = false;       // leads are read back from the cells
    std::uint16_t trailBit = 0;    // the bit that marks a trail under the next cell
    std::uint16_t leadBits = 0;
    std::uint16_t trailBits = 0;
};

PairRunRules PairRunRulesOf(const TerminalCore& engine) {
    const SessionParams& params = Params(engine);
    const std::uint16_t attribute = engine.screen.attribute;
    PairRunRules rules;
    rules.gbk = params.SupportGbk != 0;
    rules.readsCells = params.ChineseUseVram == 1;
    rules.trailBit = ProfileMarksTrailByDoubleByteBit(params) ? kCellDoubleByte : kCellTrailHalf;
    const bool keepBit40 = params.ColorMode && ProfileColourBackgroundBits(params);
    rules.leadBits =
        static_cast<std::uint16_t>((attribute | kCellLeadHalf | kCellDoubleByte) & (keepBit40 ? 0xD1FF : 0xD1BF));
    rules.trailBits =
        static_cast<std::uint16_t>((attribute & kWrittenAttributeMask) | kCellTrailHalf | kCellDoubleByte);
    return rules;
}

// Whether a trail lies under any of the trail halves of `pairs` pairs
// whose first trail half is at `trail`.
bool TrailUnderPairs(const ScreenCell* trail, int pairs, std::uint16_t trailBit) {
    std::uint16_t under = 0;
    for (int k = 0; k < pairs; ++k) under = static_cast<std::uint16_t>(under | trail[2 * k].attribute);
    return (under & trailBit) != 0;
}

// Pairs from `data` into the row from `column` on, while they are plain
// pairs, do not reach the last usable column (TtyOutput owns the wrap
// rules) and, reading leads back, find no trail under their trail half
// (the per-byte road joins that one differently). Returns the bytes taken
// and moves `column` past the pairs.
int WritePairRun(ScreenCell* cells, int& column, int width, const std::uint8_t* data, int length,
                 const PairRunRules& rules) {
    // Locals: read once, not again after every store into the cells.
    const bool gbk = rules.gbk;
    const bool readsCells = rules.readsCells;
    const std::uint16_t trailBit = rules.trailBit;
    const int start = column;
    const int room = std::min(length / 2, (width - start) / 2);
    // The pairs whose bytes are all of the common range, found 16 bytes at
    // a time; reading leads back, those with no trail under their trail
    // halves: all of them in one look, else eight at a time up to the
    // first that has one.
    const int common = CommonPairBytePrefix(data, 2 * room, length) / 2;
    int pairs = common;
    if (readsCells && TrailUnderPairs(cells + start, common, trailBit)) {
        pairs = 0;
        while (pairs + 8 <= common && !TrailUnderPairs(cells + start + 2 * pairs, 8, trailBit)) pairs += 8;
        while (pairs < common && !(cells[start + 2 * pairs].attribute & trailBit)) ++pairs;
    }
    while (pairs < room && IsPlainPair(data[2 * pairs], data[2 * pairs + 1], gbk) &&
           !(readsCells && (cells[start + 2 * pairs].attribute & trailBit))) {
        ++pairs;
    }
    WritePairCellRun(cells + (start - 1), data, pairs, rules.leadBits, rules.trailBits, kKeptCellBits);
    column = start + 2 * pairs;
    return 2 * pairs;
}

// A lead half before the cursor would take the next byte as its trail.
bool LeadWaitsBeforeCursor(TerminalCore& engine, const ScreenCell* cells, int column) {
    return IsWaitingLead(column > 1 ? cells[column - 2] : *PreviousCell(engine));
}

// The cursor after a run written into its row.
inline void EndRun(TerminalCore& engine, ScreenRow& record, int column) {
    record.dirty = 1;
    engine.screen.cursor.column = static_cast<std::uint8_t>(column);
    SetCaretFlagsAt(engine, record.cells, column);
}

bool TakesNoRuns(const TerminalCore& engine) {
    const Screen& screen = engine.screen;
    return screen.leadPending || screen.cursor.pendingWrap;
}

// Pairs are written as runs only where PutGbByte writes them and nothing
// (monitor mode, insert mode, pair bits in the attribute) changes them.
bool TakesNoPairRuns(const TerminalCore& engine) {
    constexpr std::uint16_t kPairBits = kCellLeadHalf | kCellTrailHalf | kCellDoubleByte;
    const SessionParams& params = Params(engine);
    return engine.screen.outputRoutine != PutGbByte || params.MonitorControl == 1 || params.InsertState == 1 ||
           (engine.screen.attribute & kPairBits);
}

// Whether the output mode takes runs of graphic ASCII at all: GB or
// no-Chinese output, no monitor mode, no pair bits in the attribute.
// `gb`: the output routine is PutGbByte.
bool TakesAsciiRuns(const TerminalCore& engine, bool gb) {
    const Screen& screen = engine.screen;
    return (gb || screen.outputRoutine == PutPlainByte) && Params(engine).MonitorControl != 1 &&
           !(screen.attribute & kCellDoubleByte);
}

// Whether PutLinesAtBottom may take over: PutAsciiRun would write each run
// in overwrite mode with no single shift to end, and CR LF is the line
// feed of the bottom margin (not tvi925's, which can go home instead), with
// the caret hidden for this feed already. Nothing in the lines changes any
// of it.
bool LinesAtBottomTakeOver(const TerminalCore& engine) {
    const Screen& screen = engine.screen;
    const SessionParams& params = Params(engine);
    const CharsetFields& fields = engine.charsets.fields;
    const bool runs = TakesAsciiRuns(engine, screen.outputRoutine == PutGbByte) && params.InsertState != 1 &&
                      !TakesNoRuns(engine) && fields.glInUse == fields.glLocked && fields.grInUse == fields.grLocked;
    const bool lineFeeds = !IsTvi925(params) && screen.cursor.row == screen.bottomMargin && screen.cursor.column == 1;
    return runs && lineFeeds && screen.caretHideSent && engine.parser.feeding && engine.parser.loopbackCount == 0;
}

}  // namespace

int PutAsciiRun(TerminalCore& engine, const std::uint8_t* data, int length) {
    Screen& screen = engine.screen;
    const SessionParams& params = Params(engine);
    const bool gb = screen.outputRoutine == PutGbByte;
    if (!TakesAsciiRuns(engine, gb)) return -1;
    if (length <= 0 || TakesNoRuns(engine)) return 0;
    const int width = screen.usableWidth;
    const int column = screen.cursor.column;
    ScreenRow& record = RowRecord(engine.screen, screen.cursor.row);
    ScreenCell* cells = record.cells;
    if (gb && params.ChineseUseVram == 1 && LeadWaitsBeforeCursor(engine, cells, column)) return 0;

    // The byte in the last usable column is left to TtyOutput: it owns the
    // wrap rules.
    const int count = GraphicAsciiPrefix(data, std::min(length, width - column));
    if (count <= 0) return 0;
    ScreenCell* const start = cells + (column - 1);
    if (params.InsertState == 1) {
        WriteInsertedAsciiRun(engine, start, data, count);
        EndSingleShift(engine);
    } else {
        WriteAsciiCells(engine, start, data, count);
    }
    EndRun(engine, record, column + count);
    return count;
}

int PutTextRun(TerminalCore& engine, const std::uint8_t* data, int length) {
    if (TakesNoPairRuns(engine)) return -1;
    if (length <= 0 || TakesNoRuns(engine)) return 0;
    Screen& screen = engine.screen;
    const int width = screen.usableWidth;
    int column = screen.cursor.column;
    ScreenRow& record = RowRecord(engine.screen, screen.cursor.row);
    ScreenCell* cells = record.cells;
    if (Params(engine).ChineseUseVram == 1 && LeadWaitsBeforeCursor(engine, cells, column)) return 0;
    PairRunRules rules;
    bool rulesKnown = false;  // most runs between control sequences hold no pair
    int taken = 0;
    int lastPairAt = -1;
    while (taken < length) {
        if (IsGraphicAscii(data[taken])) {
            const int ascii = GraphicAsciiPrefix(data + taken, std::min(length - taken, width - column));
            if (ascii == 0) break;
            WriteAsciiCells(engine, cells + (column - 1), data + taken, ascii);
            column += ascii;
            taken += ascii;
            continue;
        }
        if (data[taken] < 0x80) break;
        if (!rulesKnown) {
            rules = PairRunRulesOf(engine);
            rulesKnown = true;
        }
        const int pairs = WritePairRun(cells, column, width, data + taken, length - taken, rules);
        if (pairs == 0) break;
        taken += pairs;
        lastPairAt = taken - 2;
    }
    if (taken == 0) return 0;
    if (lastPairAt >= 0) screen.lastLead = data[lastPairAt];
    EndRun(engine, record, column);
    return taken;
}

int PutLinesAtBottom(TerminalCore& engine, const std::uint8_t* data, int length) {
    Screen& screen = engine.screen;
    // Worth it only when a whole line comes first; anything else is left
    // to the other roads at the cost of this one scan.
    int count = GraphicAsciiPrefix(data, std::min(length, screen.usableWidth - 1));
    if (!IsCarriageReturnLineFeed(data + count, length - count)) return 0;
    BottomScroll scroll;
    if (!LinesAtBottomTakeOver(engine) || !BeginBottomScroll(engine.screen, scroll)) return 0;
    // Only the row above the first line can hold a lead: the rows above the
    // later ones are rows these lines wrote, their last cell blank.
    ScreenCell* cells = RowRecord(engine.screen, screen.cursor.row).cells;
    const bool readsLeads = screen.outputRoutine == PutGbByte && Params(engine).ChineseUseVram == 1;
    if (count > 0 && readsLeads && LeadWaitsBeforeCursor(engine, cells, screen.cursor.column)) return 0;
    // What PutAsciiRun leaves in a blank cell, for every run of the lines,
    // and the blank after the run.
    const ByteRowPattern pattern = MakeByteRowPattern(
        engine.charsets.fields.glLocked, static_cast<std::uint16_t>(screen.attribute & kWrittenAttributeMask),
        kBlankCell);
    ParserState& parser = engine.parser;
    // The line feed before blanked the first line's row. The cursor stays
    // on a blank cell of a single-width row, so its caret flags stay as
    // that line feed left them.
    WriteWholeRowOfByteCells(cells, data, count, length, count, pattern);
    int taken = 0;
    for (;;) {
        if (count > 0) {
            TraceTraffic(engine, "TTY", data + taken, count);
            taken += count;
            parser.currentByte = data[taken - 1];
            screen.cursor.column = static_cast<std::uint8_t>(1 + count);
        }
        if (!IsCarriageReturnLineFeed(data + taken, length - taken)) break;
        taken += 2;
        parser.currentByte = 0x0A;
        cells = StepBottomScroll(engine.screen, scroll);
        screen.cursor.column = 1;
        // The row a step freed is written whole: the run and the blank after.
        count = GraphicAsciiPrefix(data + taken, std::min(length - taken, screen.usableWidth - 1));
        WriteWholeRowOfByteCells(cells, data + taken, count, length - taken, screen.columnsInUse, pattern);
    }
    EndBottomScroll(engine.screen, scroll);
    return taken;
}

void TtyOutput(TerminalCore& engine, std::uint8_t byte) {
    TraceTraffic(engine, "TTY", &byte, 1);
    if (engine.screen.cursor.pendingWrap) NewLine(engine.screen);
    engine.screen.outputRoutine(engine, byte);
}

void PutPlainByte(TerminalCore& engine, std::uint8_t byte) {
    ShiftForInsert(engine);
    PutCell(engine, byte & 0x7F);
    AdvanceCursor(engine);
}

void PutGbByte(TerminalCore& engine, std::uint8_t byte) {
    ShiftForInsert(engine);
    if (PutGbHalf(engine, byte)) AdvanceCursor(engine);
}

void PutTypedCodeByte(TerminalCore& engine, std::uint8_t byte) {
    CompositionState& composition = engine.screen.composition;
    if (composition.mode == 2 && byte == ' ') {
        PutGbByte(engine, byte);
        return;
    }
    if (composition.held < 2) {
        if (composition.held == 0) {
            composition.first = byte;
            composition.firstCell = CursorCell(engine.screen);
        } else {
            composition.second = byte;
            composition.secondCell = CursorCell(engine.screen);
        }
        ++composition.held;
        PutGbByte(engine, byte);
        return;
    }
    const std::uint16_t code = ComposeTypedCode(engine, composition.first, composition.second, byte);
    if (code != 0) {
        composition.held = 0;
        JoinPair(engine, static_cast<std::uint16_t>(code | 0x8080), engine.screen.attribute, composition.firstCell,
                 composition.secondCell);
        if (Params(engine).ChineseIn3Columns == 1) TtyOutput(engine, ' ');
        return;
    }
    composition.first = composition.second;
    composition.firstCell = composition.secondCell;
    composition.second = byte;
    composition.secondCell = CursorCell(engine.screen);
    PutGbByte(engine, byte);
}

}  // namespace kelvara::engine
