// Inserting, deleting, erasing, filling and copying cells; margins, page
// size, line attributes and scrolling.
#include <algorithm>
#include <string>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/ModesAndReports.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {

namespace {

bool IsType(const TerminalCore& engine, std::uint8_t type) { return Params(engine).EmulationType == type; }

int Row(const TerminalCore& engine) { return engine.screen.cursor.row; }
int Column(const TerminalCore& engine) { return engine.screen.cursor.column; }

// A count from the host, at least 1 and at most `limit`.
int ClampCount(int count, int limit) { return std::clamp(count, 1, std::max(limit, 1)); }

// Builds the blank fill every erase here uses: it writes a space and kDefaultAttribute, replacing
// both. `selective` is only passed on as the FillOptions flag, and FillArea decides which cells it
// spares.
FillOptions EraseOptions(bool selective) {
    FillOptions options;
    options.operation = kFillReplace;
    options.selective = selective ? 1 : 0;
    options.setCharacter = 1;
    options.setAttribute = 1;
    return options;
}

// Corners are 1-based and inclusive, in the order top, left, bottom, right, as Area takes them.
void EraseRectangle(TerminalCore& engine, int top, int left, int bottom, int right, bool selective) {
    FillArea(engine.screen, Area{top, left, bottom, right, false}, ' ', kDefaultAttribute, EraseOptions(selective));
}

// A page rectangle with 1-based, inclusive corners, as ReadRectangle fills it from the host's
// parameters.
struct Rectangle {
    int top, left, bottom, right;
};

// Four parameters from `first`: 0 means the page edge; each is clamped to
// the page. False for an empty rectangle.
bool ReadRectangle(const TerminalCore& engine, int first, Rectangle& rect) {
    const int rows = engine.screen.rowCount;
    const int columns = engine.screen.columnCount;
    // Only the upper bound is clamped here. For example, on 24 rows by 80 columns the parameters
    // 2;3;30;90 give 2,3,24,80.
    rect.top = std::min(ParamOr(engine, first, 1), rows);
    rect.left = std::min(ParamOr(engine, first + 1, 1), columns);
    rect.bottom = std::min(ParamOr(engine, first + 2, rows), rows);
    rect.right = std::min(ParamOr(engine, first + 3, columns), columns);
    // Inverted corners return false, so the caller changes nothing. For example, a top of 5 with a
    // bottom of 3.
    return rect.top <= rect.bottom && rect.left <= rect.right;
}

// Rows from..to become single width.
void MakeRowsSingleWidth(TerminalCore& engine, int from, int to) {
    // Does nothing when `from` exceeds `to`, as with row + 1 on the last row or row - 1 on the
    // first.
    for (int row = from; row <= to; ++row) SetLineAttributes(engine.screen, row, 0);
}

void EraseDisplay(TerminalCore& engine, bool selective) {
    const int rows = engine.screen.rowCount;
    int right = engine.screen.columnCount;
    // The width shrinks by kNarrowColumns. On a page that is exactly narrow, `right` becomes 0,
    // and each case below resets line attributes and then returns before filling.
    if (ProfileErasesNarrowWidthOnly(Params(engine))) right -= kNarrowColumns;
    const int row = Row(engine);
    const int column = Column(engine);
    const FillOptions options = EraseOptions(selective);
    switch (Param(engine, 0)) {
        case 0:
            // Only rows below the cursor lose double width; the cursor's own row keeps its line
            // attributes.
            MakeRowsSingleWidth(engine, row + 1, rows);
            if (right < 1) return;  // an empty area erases nothing
            // If the cursor stands right of the erase limit, the partial row is skipped but the
            // rows below are still erased.
            if (column <= right) FillArea(engine.screen, Area{row, column, row, right, false}, ' ', kDefaultAttribute, options);
            if (row < rows) FillArea(engine.screen, Area{row + 1, 1, rows, right, false}, ' ', kDefaultAttribute, options);
            break;
        case 1:
            MakeRowsSingleWidth(engine, 1, row - 1);
            if (right < 1) return;
            if (row > 1) FillArea(engine.screen, Area{1, 1, row - 1, right, false}, ' ', kDefaultAttribute, options);
            // The cursor cell itself is erased; its column is capped at the limit when it stands
            // beyond it.
            FillArea(engine.screen, Area{row, 1, row, std::min(column, right), false}, ' ', kDefaultAttribute, options);
            break;
        case 2:
            MakeRowsSingleWidth(engine, 1, rows);
            if (right < 1) return;
            FillArea(engine.screen, Area{1, 1, rows, right, false}, ' ', kDefaultAttribute, options);
            break;
        default:
            return;
    }
    // Reached only after a fill ran. The early returns and any unknown parameter leave the cursor
    // as it was.
    SeatCursor(engine.screen, Row(engine), Column(engine));
}

// Unlike EraseDisplay, this keeps line attributes and has no narrow-width limit. Cases 0 and 1
// both include the cursor column.
void EraseLine(TerminalCore& engine, bool selective) {
    const int row = Row(engine);
    const int column = Column(engine);
    const int columns = engine.screen.columnCount;
    switch (Param(engine, 0)) {
        case 0: EraseRectangle(engine, row, column, row, columns, selective); break;
        case 1: EraseRectangle(engine, row, 1, row, column, selective); break;
        case 2: EraseRectangle(engine, row, 1, row, columns, selective); break;
        default: break;
    }
}

void ScrollLines(TerminalCore& engine, int direction) {
    const int top = engine.screen.topMargin;
    const int bottom = engine.screen.bottomMargin;
    // The count is capped at the region height. For example, with margins 5..10 and a parameter of
    // 100, there are 6 single-step scrolls. A region with no rows still gets one scroll, through
    // ClampCount's floor.
    const int count = ClampCount(ParamOr(engine, 0, 1), bottom - top + 1);
    for (int i = 0; i < count; ++i) ScrollRegion(engine.screen, top, bottom, direction);
}

// Works on the region from the cursor row down to the bottom margin. A cursor below that margin
// does nothing. For example, from row 20 with bottom 24 and a parameter of 9, there are 5 steps.
void EditLines(TerminalCore& engine, int direction) {
    const int row = Row(engine);
    const int bottom = engine.screen.bottomMargin;
    if (row < 1 || row > bottom) return;
    const int count = ClampCount(ParamOr(engine, 0, 1), bottom - row + 1);
    for (int i = 0; i < count; ++i) ScrollRegion(engine.screen, row, bottom, direction);
}

// Attribute changes of the rectangle actions, in the bits SGR uses.
struct AttributeChange {
    // `mask` holds the bits each cell keeps, and it is ANDed in first. `bits` holds what is then
    // ORed in. The start value 0xFFFF keeps every bit.
    std::uint16_t mask = 0xFFFF;
    std::uint16_t bits = 0;
    void SetColour(std::uint16_t colour) {
        // The colour field leaves the mask, so the old colour is cleared, and its bits are
        // replaced by `colour`.
        mask = static_cast<std::uint16_t>(mask & ~kCellColourMask);
        bits = static_cast<std::uint16_t>((bits & ~kCellColourMask) | colour);
    }
    // Only adds to `bits`; the mask is unchanged, because keeping the old bit is harmless when it
    // is set anyway.
    void Set(std::uint16_t flag) { bits = static_cast<std::uint16_t>(bits | flag); }
    void Clear(std::uint16_t flag) {
        mask = static_cast<std::uint16_t>(mask & ~flag);
        bits = static_cast<std::uint16_t>(bits & ~flag);
    }
};

// This value is ORed into every mask, so area attribute changes never clear these cell bits.
constexpr std::uint16_t kCellBitsKeptByAreaChanges = 0x7E00;  // halves and line attributes

void ApplyAttributeChange(TerminalCore& engine, const Rectangle& rect, const AttributeChange& change) {
    const Area area{rect.top, rect.left, rect.bottom, rect.right, false};
    FillOptions options;
    options.setAttribute = 1;
    // The AND pass must come before the OR pass. For example, a change that clears the colour
    // field and sets a new colour first drops the old colour, then writes the new one. In the
    // reverse order, the AND would wipe the new colour.
    options.operation = kFillAnd;
    FillArea(engine.screen, area, 0, static_cast<std::uint16_t>(change.mask | kCellBitsKeptByAreaChanges), options);
    options.operation = kFillOr;
    FillArea(engine.screen, area, 0, change.bits, options);
}

}  // namespace

// --- characters and lines ----------------------------------------------------

void InsertCharacters(TerminalCore& engine, std::uint8_t) {
    // A ct100 always inserts one blank cell whatever the parameter. Other types clamp the count to
    // the usable width.
    const int count = IsType(engine, kEmuCt100) ? 1 : ClampCount(ParamOr(engine, 0, 1), engine.screen.usableWidth);
    InsertBlankCells(engine.screen, Row(engine), Column(engine), count);
}

void DeleteCharacters(TerminalCore& engine, std::uint8_t) {
    const int count = ClampCount(ParamOr(engine, 0, 1), engine.screen.usableWidth);
    // The end is passed as the cursor column plus the count.
    DeleteCells(engine.screen, Row(engine), Column(engine), Column(engine) + count);
}

void EraseCharacters(TerminalCore& engine, std::uint8_t) {
    const int column = Column(engine);
    const int count = ClampCount(ParamOr(engine, 0, 1), engine.screen.columnCount);
    // The last column is capped at the page edge. For example, column 75 with a count of 10 on 80
    // columns erases 75..80.
    EraseRectangle(engine, Row(engine), column, Row(engine), std::min(column + count - 1, int{engine.screen.columnCount}),
                   false);
}

void DestructiveDelete(TerminalCore& engine, std::uint8_t) {
    // On-line link mode ignores this byte.
    if (Params(engine).LocalMode == kLinkOnLine) return;
    if (!IsType(engine, kEmuCt100)) {
        // Non-ct100 types step left and delete the cell there, and do nothing in column 1. A ct100
        // deletes at the cursor without moving.
        if (Column(engine) == 1) return;
        MoveCursorBy(engine, 0, -1);
    }
    DeleteCells(engine.screen, Row(engine), Column(engine), Column(engine) + 1);
}

void Substitute(TerminalCore& engine, std::uint8_t) {
    // GL is switched before the output, so the '?' is shown through kCharsetQuestion.
    engine.charsets.fields.glInUse = kCharsetQuestion;
    TtyOutput(engine, '?');
}

// Erases the whole page with the default attribute, then homes the cursor.
void Tvi925ClearPage(TerminalCore& engine, std::uint8_t) {
    EraseRectangle(engine, 1, 1, engine.screen.rowCount, engine.screen.columnCount, false);
    MoveCursorTo(engine, 1, 1);
}

void InsertLines(TerminalCore& engine, std::uint8_t) { EditLines(engine, kScrollDown); }
void DeleteLines(TerminalCore& engine, std::uint8_t) { EditLines(engine, kScrollUp); }

void InsertColumns(TerminalCore& engine, std::uint8_t) {
    const int count = ClampCount(ParamOr(engine, 0, 1), engine.screen.columnCount);
    // Every row of the page is shifted at the cursor column, regardless of the margins.
    for (int row = 1; row <= engine.screen.rowCount; ++row) InsertBlankCells(engine.screen, row, Column(engine), count);
}

void DeleteColumns(TerminalCore& engine, std::uint8_t) {
    const int count = ClampCount(ParamOr(engine, 0, 1), engine.screen.columnCount);
    for (int row = 1; row <= engine.screen.rowCount; ++row) {
        DeleteCells(engine.screen, row, Column(engine), Column(engine) + count);
    }
}

void ScrollUpLines(TerminalCore& engine, std::uint8_t) { ScrollLines(engine, kScrollUp); }
void ScrollDownLines(TerminalCore& engine, std::uint8_t) { ScrollLines(engine, kScrollDown); }

// --- erasing -------------------------------------------------------------------

void EraseInDisplay(TerminalCore& engine, std::uint8_t) { EraseDisplay(engine, false); }
void EraseInLine(TerminalCore& engine, std::uint8_t) { EraseLine(engine, false); }
void SelectiveEraseInDisplay(TerminalCore& engine, std::uint8_t) { EraseDisplay(engine, true); }
void SelectiveEraseInLine(TerminalCore& engine, std::uint8_t) { EraseLine(engine, true); }

// --- rectangles ------------------------------------------------------------------

void FillRectangularArea(TerminalCore& engine, std::uint8_t) {
    // Parameter 0 is the fill character; the rectangle's four parameters start at index 1.
    const int character = Param(engine, 0);
    // Only a graphic character fills; a control would leave cells no row can show.
    const bool graphic = (character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFE);
    Rectangle rect{};
    if (!graphic || !ReadRectangle(engine, 1, rect)) return;
    FillOptions options;
    options.setCharacter = 1;
    options.setAttribute = 1;
    // The fill uses the current rendition (screen.attribute), not the default one.
    FillArea(engine.screen, Area{rect.top, rect.left, rect.bottom, rect.right, false}, static_cast<std::uint8_t>(character),
             engine.screen.attribute, options);
}

void EraseRectangularArea(TerminalCore& engine, std::uint8_t) {
    Rectangle rect{};
    if (ReadRectangle(engine, 0, rect)) EraseRectangle(engine, rect.top, rect.left, rect.bottom, rect.right, false);
}

void SelectiveEraseRectangularArea(TerminalCore& engine, std::uint8_t) {
    Rectangle rect{};
    if (ReadRectangle(engine, 0, rect)) EraseRectangle(engine, rect.top, rect.left, rect.bottom, rect.right, true);
}

void CopyRectangularArea(TerminalCore& engine, std::uint8_t) {
    Rectangle source{};
    if (!ReadRectangle(engine, 0, source)) return;
    // Parameters 0..3 are the source; parameter 4 is not read. The destination's top-left corner
    // comes from parameters 5 and 6, each defaulting to 1.
    CopyArea(engine.screen, source.top, source.left, source.bottom, source.right, ParamOr(engine, 5, 1),
             ParamOr(engine, 6, 1));
}

void ChangeAttributesInArea(TerminalCore& engine, std::uint8_t) {
    Rectangle rect{};
    if (!ReadRectangle(engine, 0, rect)) return;
    AttributeChange change;
    const int count = ParamCount(engine);
    // With no rendition parameters, every bit except kCellProtected (and the kept bits) is
    // cleared, and kDefaultAttribute is ORed in.
    if (count <= 4) {
        change.mask = kCellProtected;
        change.bits = kDefaultAttribute;
    }
    // Each rendition means here what it means to SGR on this terminal.
    for (int i = 4; i < count; ++i) {
        std::uint16_t keep = 0;
        std::uint16_t set = 0;
        // A rendition RenditionMaskAndBits rejects is skipped. If all are rejected, the mask stays
        // 0xFFFF and the bits stay 0, so the cells are unchanged.
        if (!RenditionMaskAndBits(engine, Param(engine, i) & 0xFF, &keep, &set)) continue;
        change.mask = static_cast<std::uint16_t>(change.mask & keep);
        // Bits set by an earlier rendition survive only where the later one keeps them.
        change.bits = static_cast<std::uint16_t>((change.bits & keep) | set);
    }
    ApplyAttributeChange(engine, rect, change);
}

void ReverseAttributesInArea(TerminalCore& engine, std::uint8_t) {
    Rectangle rect{};
    if (!ReadRectangle(engine, 0, rect)) return;
    std::uint16_t flip = 0;
    const int count = ParamCount(engine);
    // With no renditions, underline, blink and reverse are all toggled, as with rendition 0.
    if (count <= 4) flip = kCellUnderline | kCellBlink | kCellReverse;
    for (int i = 4; i < count; ++i) {
        switch (Param(engine, i) & 0xFF) {
            case 0: flip |= kCellUnderline | kCellBlink | kCellReverse; break;
            case 4: flip |= kCellUnderline; break;
            case 5: flip |= kCellBlink; break;
            case 7: flip |= kCellReverse; break;
            default: break;
        }
    }
    // Renditions that toggle nothing leave the area untouched.
    if (flip == 0) return;
    FillOptions options;
    options.setAttribute = 1;
    options.operation = kFillXor;
    FillArea(engine.screen, Area{rect.top, rect.left, rect.bottom, rect.right, false}, 0, flip, options);
}

// --- margins and page size -------------------------------------------------------

void SetTopBottomMargins(TerminalCore& engine, std::uint8_t) {
    const int rows = engine.screen.rowCount;
    const int top = ParamOr(engine, 0, 1);
    const int given = Param(engine, 1);
    // A bottom of 0, or one past the page, means the page bottom. For example, "5;30" on 24 rows
    // gives margins 5..24.
    const int bottom = (given != 0 && given <= rows) ? given : rows;
    // The region needs at least two rows, so a top at or below the bottom is refused and the
    // margins stay as they were.
    if (top >= bottom) return;
    SetMargins(engine.screen, top, bottom);
    // In origin mode the cursor goes to the new top margin row; otherwise to row 1, column 1.
    if (engine.motion.originMode) {
        MoveCursorTo(engine, top, 1);
    } else {
        MoveCursorTo(engine, 1, 1);
    }
}

void SetColumnsPerPage(TerminalCore& engine, std::uint8_t) {
    // Acts only with exactly one parameter. A value of 0 or kNarrowColumns picks narrow,
    // kMaxColumns picks the maximum, and any other value is ignored.
    if (ParamCount(engine) != 1) return;
    const int columns = Param(engine, 0);
    if (columns == 0 || columns == kNarrowColumns) {
        SetColumnCount(engine.screen, kNarrowColumns);
    } else if (columns == kMaxColumns) {
        SetColumnCount(engine.screen, kMaxColumns);
    }
}

void SetLinesPerScreen(TerminalCore& engine, std::uint8_t) {
    const int lines = Param(engine, 0);
    // Only 24 or 25 lines are accepted. EditLines25 records which, and if the record already
    // matches, the row count is left alone.
    if (lines != 24 && lines != 25) return;
    const std::uint8_t wanted = lines == 25 ? 1 : 0;
    if (Params(engine).EditLines25 == wanted) return;
    Params(engine).EditLines25 = wanted;
    SetRowCount(engine.screen, lines);
}

void SelectActiveStatusDisplay(TerminalCore& engine, std::uint8_t b) {
    switch (Param(engine, 0)) {
        case 1:
            // The cursor is saved before moving to row kMaxRows, so that case 0 can bring it back.
            // The flag is cleared before the restore.
            SaveCursor(engine, b);
            MoveCursorTo(engine, kMaxRows, 1);
            engine.motion.statusDisplay = 1;
            break;
        case 0:
            engine.motion.statusDisplay = 0;
            RestoreCursor(engine, b);
            break;
        default:
            break;
    }
}

// --- line attributes ----------------------------------------------------------------

void SetCursorRowLineAttributes(TerminalCore& engine, std::uint32_t attributes) {
    const int row = Row(engine);
    const int column = Column(engine);
    // Read before SetLineAttributes overwrites it, because the cursor is moved only on a change
    // from single to double width.
    const bool wasWide = (GetRowLineAttributes(engine.screen, row) & kLineDoubleWidth) != 0;
    SetLineAttributes(engine.screen, row, attributes);
    // On a row that was wide already the column counts wide cells.
    if ((attributes & kLineDoubleWidth) && !wasWide) MoveCursorTo(engine, row, (column + 1) / 2);
}

void LineAttributeTopOnly(TerminalCore& engine, std::uint8_t) { SetCursorRowLineAttributes(engine, kLineDoubleHeightTop); }
void LineAttributeBottomOnly(TerminalCore& engine, std::uint8_t) {
    SetCursorRowLineAttributes(engine, kLineDoubleHeightBottom);
}
void DoubleHeightTop(TerminalCore& engine, std::uint8_t) {
    SetCursorRowLineAttributes(engine, kLineDoubleHeightTop | kLineDoubleWidth);
}
void DoubleHeightBottom(TerminalCore& engine, std::uint8_t) {
    SetCursorRowLineAttributes(engine, kLineDoubleHeightBottom | kLineDoubleWidth);
}
void SingleWidthLine(TerminalCore& engine, std::uint8_t) { SetCursorRowLineAttributes(engine, 0); }
void DoubleWidthLine(TerminalCore& engine, std::uint8_t) { SetCursorRowLineAttributes(engine, kLineDoubleWidth); }

// Resets every row to single width. The 'E' fill sets only the character, so cell attributes are
// kept. It then homes the cursor and redraws all rows.
void ScreenAlignmentPattern(TerminalCore& engine, std::uint8_t) {
    const int rows = engine.screen.rowCount;
    MakeRowsSingleWidth(engine, 1, rows);
    FillOptions options;
    options.setCharacter = 1;
    FillArea(engine.screen, Area{1, 1, rows, engine.screen.columnCount, false}, 'E', 0, options);
    MoveCursorTo(engine, 1, 1);
    RedrawRows(engine, 1, rows);
}

// --- reports ---------------------------------------------------------------------------

void RequestPresentationState(TerminalCore& engine, std::uint8_t) {
    // Only parameter 2, the tab-stop report, is answered. Any other parameter gets no reply.
    if (Param(engine, 0) != 2) return;
    // At the maximum width, the columns scanned are every bit of the tab-stop bytes; otherwise
    // only the narrow width.
    const int columns = engine.screen.columnCount == kMaxColumns ? kTabStopBytes * 8 : kNarrowColumns;
    std::string report = "\x1bP2$u";
    for (int column = 1; column <= columns; ++column) {
        // Each stop is followed by a slash, the last one too. For example, stops at 9 and 17 give
        // "9/17/".
        if (TabStopAt(engine, column)) report += std::to_string(column) + "/";
    }
    report += "\x1b\\";
    // The whole report goes out as one reply piece.
    SendReplyWhole(engine, reinterpret_cast<const std::uint8_t*>(report.data()), static_cast<int>(report.size()));
}

}  // namespace kelvara::engine
