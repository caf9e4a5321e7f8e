// The tvi925 escape set: ESC followed by one byte acts at once. The
// multi-byte sequences (ESC = G f . [) are in MultiByteSequences.cpp.
#include <algorithm>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/ModesAndReports.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t kOn = 0xFF;
constexpr std::uint8_t kOff = 0;
// Report bytes are the 1-based number plus 31: row 1 is SP.
constexpr int kReportOffset = 31;

bool ProtectMode(const TerminalCore& engine) { return engine.modes.protectMode != kOff; }

int Row(const TerminalCore& engine) { return engine.screen.cursor.row; }
int Column(const TerminalCore& engine) { return engine.screen.cursor.column; }

// Fills the page from the cursor (or from the home position) to its end.
// While protect mode is on the protected cells keep their contents.
void FillPage(TerminalCore& engine, int fromRow, int fromColumn, std::uint8_t character, bool protectAware) {
    FillOptions options;
    options.setCharacter = 1;
    options.setAttribute = 1;
    options.selective = protectAware && ProtectMode(engine) ? 1 : 0;
    const Screen& screen = engine.screen;
    FillArea(engine.screen, Area{fromRow, fromColumn, screen.rowCount, screen.columnCount, true}, character,
             kDefaultAttribute, options);
}

void SendReportByte(TerminalCore& engine, int value) {
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    WriteReply(engine, &byte, 1);
}

void SetLinkState(TerminalCore& engine, std::uint8_t state) {
    Params(engine).LocalMode = state;
    engine.modes.statusMessageFlag = 0;
    RefreshStatusLine(engine);
}

// ESC E / ESC R: a blank row at the cursor row, or the cursor row taken out,
// over the rows below it.
void ShiftRowsBelow(TerminalCore& engine, int direction) {
    const int row = Row(engine);
    if (row < 1 || row > engine.screen.rowCount) return;
    ScrollRegion(engine.screen, row, engine.screen.rowCount, direction);
}

void SetMonitorMode(TerminalCore& engine, std::uint8_t on) {
    Params(engine).MonitorControl = on;
    SelectInputRouter(engine);
}

}  // namespace

void Tvi925KeyboardUnlock(TerminalCore& engine, std::uint8_t) {
    if (engine.status.KeyboardLocked != 1) return;
    engine.status.KeyboardLocked = 0;
    RefreshStatusLine(engine);
}

void Tvi925KeyboardLock(TerminalCore& engine, std::uint8_t) {
    if (engine.status.KeyboardLocked != 0) return;
    engine.status.KeyboardLocked = 1;
    RefreshStatusLine(engine);
}

void Tvi925ProtectOn(TerminalCore& engine, std::uint8_t) { engine.modes.protectMode = kOn; }
void Tvi925ProtectOff(TerminalCore& engine, std::uint8_t) { engine.modes.protectMode = kOff; }

// ESC (: blue, magenta and white become black.
void Tvi925DimOff(TerminalCore& engine, std::uint8_t) {
    const int colour = engine.screen.attribute & kCellColourMask;
    if (colour == 1 || colour == 4 || colour == 5) SetForegroundColour(engine, 0);
}

// ESC ): black, blue, magenta and white become red.
void Tvi925DimOn(TerminalCore& engine, std::uint8_t) {
    const int colour = engine.screen.attribute & kCellColourMask;
    if (colour == 0 || colour == 1 || colour == 4 || colour == 5) SetForegroundColour(engine, 7);
}

// ESC *: every row single width, the page NUL-filled, cursor home.
void Tvi925ClearToNulls(TerminalCore& engine, std::uint8_t) {
    for (int row = 1; row <= engine.screen.rowCount; ++row) SetLineAttributes(engine.screen, row, 0);
    SetForegroundColour(engine, 0);
    FillPage(engine, 1, 1, NUL, false);
    MoveCursorTo(engine, 1, 1);
}

// ESC + and ESC ;
void Tvi925ClearHome(TerminalCore& engine, std::uint8_t) {
    SetForegroundColour(engine, 0);
    FillPage(engine, 1, 1, ' ', true);
    MoveCursorTo(engine, 1, 1);
}

// ESC ,: as ESC + with the cursor left where it is.
void Tvi925ClearUnprotected(TerminalCore& engine, std::uint8_t) {
    const int row = Row(engine);
    const int column = Column(engine);
    FillPage(engine, 1, 1, ' ', true);
    MoveCursorTo(engine, row, column);
}

// ESC :
void Tvi925ClearToNullsProtected(TerminalCore& engine, std::uint8_t) {
    SetForegroundColour(engine, 0);
    FillPage(engine, 1, 1, NUL, true);
    MoveCursorTo(engine, 1, 1);
}

// ESC /: page, row, column (each + 31) and CR, one send each.
void Tvi925ReportPageCursor(TerminalCore& engine, std::uint8_t) {
    const int page = engine.screen.page;
    const int row = Row(engine);
    const int column = Column(engine);
    SendReportByte(engine, page + kReportOffset);
    SendReportByte(engine, row + kReportOffset);
    SendReportByte(engine, column + kReportOffset);
    SendReportByte(engine, CR);
}

// ESC ?: row, column (each + 31) and CR, one send each.
void Tvi925ReportCursor(TerminalCore& engine, std::uint8_t) {
    const int row = Row(engine);
    const int column = Column(engine);
    SendReportByte(engine, row + kReportOffset);
    SendReportByte(engine, column + kReportOffset);
    SendReportByte(engine, CR);
}

// ESC 1: stops every eight columns from 9 on, none at column 1.
void Tvi925SetDefaultTabs(TerminalCore& engine, std::uint8_t) {
    if (ProtectMode(engine)) return;
    std::uint8_t* stops = engine.motion.tabStops;
    stops[0] = 0;
    std::fill(stops + 1, stops + kTabStopBytes, 0x80);
}

void Tvi925ClearTab(TerminalCore& engine, std::uint8_t) { SetTabStopAt(engine, Column(engine), false); }

void Tvi925ClearAllTabs(TerminalCore& engine, std::uint8_t) {
    std::fill(engine.motion.tabStops, engine.motion.tabStops + kTabStopBytes, 0);
}

void Tvi925LocalMode(TerminalCore& engine, std::uint8_t) { SetLinkState(engine, kLinkLocal); }
void Tvi925OnlineMode(TerminalCore& engine, std::uint8_t) { SetLinkState(engine, kLinkOnLine); }

// ESC E: a blank row at the cursor row; the cursor goes to its column 1.
void Tvi925InsertLine(TerminalCore& engine, std::uint8_t) {
    if (ProtectMode(engine)) return;
    ShiftRowsBelow(engine, kScrollDown);
    MoveCursorTo(engine, Row(engine), 1);
    RefreshStatusLine(engine);
}

// ESC R: the cursor row is taken out; the cursor keeps its column.
void Tvi925DeleteLine(TerminalCore& engine, std::uint8_t) {
    if (ProtectMode(engine)) return;
    ShiftRowsBelow(engine, kScrollUp);
}

// ESC I
void Tvi925BackTab(TerminalCore& engine, std::uint8_t) {
    const int column = Column(engine);
    if (column <= 1) return;
    if (ProtectMode(engine)) {
        MoveCursorTo(engine, 1, 1);
        return;
    }
    int target = 1;
    for (int stop = column - 1; stop >= 2; --stop) {
        if (TabStopAt(engine, stop)) {
            target = stop;
            break;
        }
    }
    MoveCursorTo(engine, Row(engine), target);
}

// ESC i: the next stop before the last column, else the last column.
void Tvi925Tab(TerminalCore& engine, std::uint8_t) {
    if (ProtectMode(engine)) return;
    const int last = engine.screen.columnCount == kMaxColumns ? kMaxColumns : kNarrowColumns;
    int target = last;
    for (int stop = Column(engine) + 1; stop < last; ++stop) {
        if (TabStopAt(engine, stop)) {
            target = stop;
            break;
        }
    }
    MoveCursorTo(engine, Row(engine), target);
}

// ESC j: reverse line feed. Row 1 scrolls only with protect mode off and the
// scroll flag on.
void Tvi925ReverseLineFeed(TerminalCore& engine, std::uint8_t) {
    const Screen& screen = engine.screen;
    const int row = Row(engine);
    if (row == 1 && (ProtectMode(engine) || engine.modes.scrollFlag == kOff)) return;
    if (row == screen.topMargin) ScrollRegion(engine.screen, screen.topMargin, screen.bottomMargin, kScrollDown);
    MoveCursorBy(engine, -1, 0);
}

// ESC P: print the screen, then (online, answerback not automatic) the
// answerback text.
void Tvi925PrintScreen(TerminalCore& engine, std::uint8_t final) {
    CallUp(engine, &FloorHooks::printScreen, final);
    const SessionParams& params = Params(engine);
    if (params.LocalMode == kLinkOnLine && params.AutoAnswer == 0) SendAnswerbackText(engine);
}

void Tvi925InsertChar(TerminalCore& engine, std::uint8_t) { InsertBlankCells(engine.screen, Row(engine), Column(engine), 1); }

void Tvi925DeleteChar(TerminalCore& engine, std::uint8_t) {
    DeleteCells(engine.screen, Row(engine), Column(engine), Column(engine) + 1);
}

// ESC T and ESC t
void Tvi925EraseToEndOfRow(TerminalCore& engine, std::uint8_t) {
    FillOptions options;
    options.setCharacter = 1;
    options.setAttribute = 1;
    const int row = Row(engine);
    FillArea(engine.screen, Area{row, Column(engine), row, engine.screen.columnCount, false}, ' ', kDefaultAttribute,
             options);
}

// ESC Y and ESC y: the rows below the cursor row become single width.
void Tvi925EraseToEndOfPage(TerminalCore& engine, std::uint8_t) {
    const int row = Row(engine);
    const int column = Column(engine);
    for (int below = row + 1; below <= engine.screen.rowCount; ++below) SetLineAttributes(engine.screen, below, 0);
    FillPage(engine, row, column, ' ', false);
    MoveCursorTo(engine, row, column);
}

void Tvi925MonitorOn(TerminalCore& engine, std::uint8_t) { SetMonitorMode(engine, 1); }
void Tvi925MonitorOff(TerminalCore& engine, std::uint8_t) { SetMonitorMode(engine, 0); }

void Tvi925ShowStatusMessage(TerminalCore& engine, std::uint8_t) {
    engine.modes.statusMessageFlag = 1;
    RefreshStatusLine(engine);
}

void Tvi925HideStatusMessage(TerminalCore& engine, std::uint8_t) {
    engine.modes.statusMessageFlag = 0;
    RefreshStatusLine(engine);
}

void Tvi925ScrollOn(TerminalCore& engine, std::uint8_t) { engine.modes.scrollFlag = kOn; }
void Tvi925ScrollOff(TerminalCore& engine, std::uint8_t) { engine.modes.scrollFlag = kOff; }

}  // namespace kelvara::engine
