// Control characters, cursor motion, tab stops, cursor save and restore, and
// the terminal reset the parser performs.
#include <algorithm>
#include <cstring>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {

namespace {



int Row(const TerminalCore& engine) { return engine.screen.cursor.row; }
int Column(const TerminalCore& engine) { return engine.screen.cursor.column; }

void ResetTabStops(TerminalCore& engine) { std::memset(engine.motion.tabStops, 0x80, sizeof(engine.motion.tabStops)); }

// A BEL, or a BS in column 1, settles a pending wrap where the cursor is.
void SettlePendingWrap(TerminalCore& engine) {
    if (engine.screen.cursor.pendingWrap) MoveCursorBy(engine, 0, 0);
}

// Every caller moves the cursor right after, and that move seats it on the
// new row; seating it here as well would be done twice for each scroll.
void ScrollRegionUp(TerminalCore& engine) { ScrollUp(engine.screen, engine.screen.topMargin, engine.screen.bottomMargin); }

bool AtBottomMargin(const TerminalCore& engine) { return Row(engine) == engine.screen.bottomMargin; }

void DoIndex(TerminalCore& engine) {
    if (AtBottomMargin(engine)) ScrollRegionUp(engine);
    MoveCursorBy(engine, 1, 0);
}

// tvi925's LF and US at the bottom margin: without auto wrap the cursor
// goes home (true: the move is done); with it the region scrolls up first.
bool Tvi925HomedAtBottom(TerminalCore& engine) {
    if (!AtBottomMargin(engine)) return false;
    if (Params(engine).LineFeed != 1) {
        MoveCursorTo(engine, 1, 1);
        return true;
    }
    ScrollRegionUp(engine);
    return false;
}

// The two line feeds, kept here so that LineFeed, which the CR LF of
// nearly every line of text runs, has them at hand.
void LineFeedOfAnsiStyle(TerminalCore& engine) {
    if (LineFeedPrintsCursorRow(engine)) CallUp(engine, &FloorHooks::printCursorRow);
    if (AtBottomMargin(engine)) ScrollRegionUp(engine);
    if (Params(engine).PinpadNewline == 1) {
        MoveCursorBy(engine, 1, 1 - Column(engine));
    } else {
        MoveCursorBy(engine, 1, 0);
    }
}

void LineFeedOfTvi925(TerminalCore& engine) {
    if (Tvi925HomedAtBottom(engine)) return;
    MoveCursorBy(engine, 1, 0);
}

SavedCursor& SavedRecord(TerminalCore& engine) { return engine.motion.saved[engine.screen.page]; }

}  // namespace

void ResetTerminalState(TerminalCore& engine) {
    CharsetState& charsets = engine.charsets;
    charsets.glIndex = 0;
    charsets.grIndex = 0;
    charsets.g[1] = kCharsetLineDrawing;
    charsets.fields.glInUse = charsets.fields.glLocked = charsets.g[0];
    engine.motion.originMode = 0;
    SavedCursor reset;
    std::memcpy(reset.g, charsets.g, sizeof(reset.g));
    reset.fields = charsets.fields;
    reset.attribute = kDefaultAttribute;
    reset.flags = Params(engine).LineFeed == 1 ? kSavedAutoWrap : 0;
    for (SavedCursor& saved : engine.motion.saved) saved = reset;
    ResetTabStops(engine);
}

// --- C0 and C1 format effectors ------------------------------------------

void Bell(TerminalCore& engine, std::uint8_t) { SettlePendingWrap(engine); }

void Backspace(TerminalCore& engine, std::uint8_t) {
    if (Column(engine) > 1) {
        MoveCursorBy(engine, 0, -1);
    } else {
        SettlePendingWrap(engine);
    }
}

void HorizontalTab(TerminalCore& engine, std::uint8_t) {
    bool anyStop = false;
    for (std::uint8_t byte : engine.motion.tabStops) anyStop = anyStop || byte != 0;
    if (!anyStop) {
        MoveCursorTo(engine, Row(engine), kNarrowColumns);
        return;
    }
    const int last = engine.screen.usableWidth;
    const int column = Column(engine);
    if (column >= last) return;
    int target = last;
    for (int c = column + 1; c < last; ++c) {
        if (TabStopAt(engine, c)) {
            target = c;
            break;
        }
    }
    MoveCursorTo(engine, Row(engine), target);
}

// The line feed of whatever type the session is: the CR LF of the plain
// road and the monitor mode's line end come here.
void LineFeed(TerminalCore& engine, std::uint8_t) {
    if (IsTvi925(Params(engine))) {
        LineFeedOfTvi925(engine);
    } else {
        LineFeedOfAnsiStyle(engine);
    }
}

void AnsiStyleLineFeed(TerminalCore& engine, std::uint8_t) { LineFeedOfAnsiStyle(engine); }
void Tvi925LineFeed(TerminalCore& engine, std::uint8_t) { LineFeedOfTvi925(engine); }

void Tvi925CursorUp(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, -1, 0); }
void Tvi925CursorDown(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, 1, 0); }
void Tvi925CursorRight(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, 0, 1); }

void CarriageReturn(TerminalCore& engine, std::uint8_t) { MoveCursorTo(engine, Row(engine), 1); }

// Every road of the line feed reads only the cursor's row and column, hides
// the caret, clears the pending wrap and seats the cursor itself, so of the
// return's move only the column is left to set. (A line feed that prints
// the cursor row first is left to the two actions one by one.)
void CarriageReturnLineFeed(TerminalCore& engine) {
    engine.screen.cursor.row = static_cast<std::uint8_t>(ClampRow(engine.screen, Row(engine)));
    engine.screen.cursor.column = 1;
    LineFeed(engine, 0x0A);
}

void Tvi925Home(TerminalCore& engine, std::uint8_t) { MoveCursorTo(engine, 1, 1); }

void Tvi925NewLine(TerminalCore& engine, std::uint8_t) {
    if (Tvi925HomedAtBottom(engine)) return;
    MoveCursorBy(engine, 1, 1 - Column(engine));
}

void Index(TerminalCore& engine, std::uint8_t) { DoIndex(engine); }

void NextLine(TerminalCore& engine, std::uint8_t) {
    if (engine.routing.RoutingFlags & 0x0002) return;
    DoIndex(engine);
    MoveCursorTo(engine, Row(engine), 1);
}

void ReverseIndex(TerminalCore& engine, std::uint8_t) {
    if (Row(engine) == engine.screen.topMargin) {
        ScrollRegion(engine.screen, engine.screen.topMargin, engine.screen.bottomMargin, kScrollDown);
    }
    MoveCursorBy(engine, -1, 0);
}

void HorizontalTabSet(TerminalCore& engine, std::uint8_t) { SetTabStopAt(engine, Column(engine), true); }

// --- control-sequence cursor motion ----------------------------------------

void CursorUp(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, -ParamOr(engine, 0, 1), 0); }
void CursorDown(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, ParamOr(engine, 0, 1), 0); }
void CursorForward(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, 0, ParamOr(engine, 0, 1)); }
void CursorBackward(TerminalCore& engine, std::uint8_t) { MoveCursorBy(engine, 0, -ParamOr(engine, 0, 1)); }

void CursorHorizontalAbsolute(TerminalCore& engine, std::uint8_t) {
    MoveCursorTo(engine, Row(engine), ParamOr(engine, 0, 1));
}

void CursorPosition(TerminalCore& engine, std::uint8_t) {
    int row = ParamOr(engine, 0, 1);
    int column = ParamCount(engine) >= 2 ? ParamOr(engine, 1, 1) : 1;
    if (engine.motion.originMode) {
        row = std::min(row + engine.screen.topMargin - 1, static_cast<int>(engine.screen.bottomMargin));
    }
    row = ClampRow(engine.screen, row);
    if (GetRowLineAttributes(engine.screen, row) & kLineDoubleWidth) column = (column + 1) / 2;
    if (ProfileCopiesToPrinter(Params(engine)) && engine.motion.printerLinePending) CallUp(engine, &FloorHooks::emitPrinterByte, 0x0A);
    engine.motion.printerLinePending = 0;
    MoveCursorTo(engine, row, column);
}

void CursorBackwardTab(TerminalCore& engine, std::uint8_t) {
    const int column = Column(engine);
    if (column <= 1) return;
    int remaining = ParamOr(engine, 0, 1);
    int target = 1;
    for (int c = column - 1; c >= 1; --c) {
        if (TabStopAt(engine, c) && --remaining == 0) {
            target = c;
            break;
        }
    }
    MoveCursorTo(engine, Row(engine), target);
}

void TabClear(TerminalCore& engine, std::uint8_t) {
    switch (Param(engine, 0)) {
        case 0: SetTabStopAt(engine, Column(engine), false); break;
        case 3: std::memset(engine.motion.tabStops, 0, sizeof(engine.motion.tabStops)); break;
        case 62:
            ResetTabStops(engine);
            SetTabStopAt(engine, 1, false);
            break;
        default: break;
    }
}

// --- save and restore --------------------------------------------------------

void SaveCursor(TerminalCore& engine, std::uint8_t) {
    SavedCursor& saved = SavedRecord(engine);
    saved.row = engine.screen.cursor.row;
    saved.column = engine.screen.cursor.column;
    std::memcpy(saved.g, engine.charsets.g, sizeof(saved.g));
    saved.fields = engine.charsets.fields;
    saved.attribute = engine.screen.attribute;
    saved.flags = static_cast<std::uint8_t>((engine.motion.originMode ? kSavedOriginMode : 0) |
                                            (Params(engine).LineFeed == 1 ? kSavedAutoWrap : 0));
}

void RestoreCursor(TerminalCore& engine, std::uint8_t) {
    SavedCursor& saved = SavedRecord(engine);
    if (saved.row == 0 || saved.column == 0) {
        saved.row = 1;
        saved.column = 1;
    }
    MoveCursorTo(engine, saved.row, saved.column);
    std::memcpy(engine.charsets.g, saved.g, sizeof(saved.g));
    engine.charsets.fields = saved.fields;
    engine.screen.attribute = saved.attribute;
    Params(engine).LineFeed = (saved.flags & kSavedAutoWrap) ? 1 : 0;
    engine.motion.originMode = (saved.flags & kSavedOriginMode) ? 1 : 0;
}

void XenixSaveCursor(TerminalCore& engine, std::uint8_t b) { SaveCursor(engine, b); }
void XenixRestoreCursor(TerminalCore& engine, std::uint8_t b) { RestoreCursor(engine, b); }

}  // namespace kelvara::engine
