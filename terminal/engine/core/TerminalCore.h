// The terminal core's state block: the live session record, the status
// bytes no file stores, the screen, the parser and its routing, the motion,
// character-set and mode state of the actions, the reply buffer and the key
// bindings the host defines. Every core function is a free function taking
// the core first.
//
// The floors built on the core add their own state to it: RoadEngine (the
// host road, road/RoadEngine.h) derives from it and Engine (the session
// services, session/Engine.h) from that; an Engine is what the program,
// the tests and the fuzz targets build. The core reaches the floors above
// only through the hooks of FloorHooks (CorePorts.h), which they fill.
//
// The object is large (the cell store alone is ~116 KiB): allocate it on the
// heap (std::make_unique).
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/core/CorePorts.h"
#include "terminal/engine/core/EmulationModeState.h"
#include "terminal/engine/core/ScreenCell.h"

namespace kelvara::engine {

// ---------------------------------------------------------------------------
// Geometry
constexpr int kPageCount = 6;
constexpr int kMaxRows = 25;
constexpr int kMaxColumns = 132;
constexpr int kNarrowColumns = 80;
constexpr int kRowRecordCount = (kPageCount + 1) * kMaxRows + 1;  // k = page * 25 + row, 26..175
constexpr int kCellStoreSize = kPageCount * kMaxRows * kMaxColumns;  // 19 800 cells

// Line attributes of a row.
enum LineAttributeBits : std::uint32_t {
    kLineDoubleHeightTop = 0x1,
    kLineDoubleHeightBottom = 0x2,
    kLineDoubleWidth = 0x4,
};

// Caret flags.
enum CaretFlagBits : std::int32_t {
    kCaretSteady = 0x01,
    kCaretUnderline = 0x02,
    kCaretHidden = 0x04,
    kCaretOnDoubleWidthRow = 0x08,
    kCaretOnLeadHalf = 0x10,
    kCaretStyleMask = 0x07,
};

// Character-set codes (high byte of a cell's code).
enum CharsetCode : std::uint16_t {
    kCharsetAscii = 0x000,
    kCharset96 = 0x100,  // G1..G3 only; G0 stores 0
    kCharsetQuestion = 0x300,
    kCharsetLineDrawing = 0x400,
    kCharsetSoft = 0x500,
    kCharsetGr = 0x600,
    kCharsetUk = 0x700,
    kCharsetMonitor = 0x800,
};

constexpr std::uint16_t kDefaultAttribute = 0x0005;
constexpr std::uint16_t kSgrResetAttribute = 0x8005;

// ---------------------------------------------------------------------------
// Status bytes kept directly behind the live record.
struct EngineStatus {
    std::uint8_t ScrollPaused = 0;
    std::uint8_t PrintMode = 0;  // 0 normal, 1 auto print, 2 printer-controller (transparent)
    std::uint8_t Reserved[2] = {0, 0};
    std::uint8_t KeyboardLocked = 0;
    std::uint8_t PrintCancelled = 0;
    std::uint8_t Connecting = 0;
    std::int32_t BlinkRowFlags[kMaxRows] = {};  // index row - 1
};

// ---------------------------------------------------------------------------
// Screen (pages, rows, cells, cursor)

struct ScreenRow {
    std::uint32_t lineAttributes = 0;
    std::int32_t dirty = 0;
    ScreenCell* cells = nullptr;  // run of 132 cells in the cell store
};

// Saved and loaded whole by page switches. The cursor's cell is found from
// row and column each time (scrolling moves the row records, not the cells).
struct CursorBlock {
    std::int32_t reserved = 0;
    std::uint8_t column = 1;  // 1-based
    std::uint8_t row = 1;     // 1-based
    std::int32_t pendingWrap = 0;
    std::int32_t caretFlags = 0;
};

// The four character-set fields that the output routine reads: the set code
// in use for GL (a single shift changes only this one), the locked GL code,
// and the same pair for GR.
struct CharsetFields {
    std::uint16_t glInUse = 0;
    std::uint16_t glLocked = 0;
    std::uint16_t grInUse = kCharsetGr;
    std::uint16_t grLocked = kCharsetGr;
};

// G0..G3 and the shift state.
struct CharsetState {
    std::uint16_t g[4] = {kCharsetAscii, kCharsetLineDrawing, kCharsetGr, kCharsetGr};
    std::uint8_t glIndex = 0;
    std::uint8_t grIndex = 0;
    CharsetFields fields;
};

struct PageState {
    CursorBlock cursor;
    std::uint16_t attribute = kDefaultAttribute;
    std::uint8_t topMargin = 1;
    std::uint8_t bottomMargin = kMaxRows;
};

// Cursor save/restore record (ESC 7 / ESC 8), one per page.
struct SavedCursor {
    std::uint8_t row = 0;  // 0: nothing saved
    std::uint8_t column = 0;
    std::uint16_t g[4] = {};
    CharsetFields fields;
    std::uint16_t attribute = kDefaultAttribute;
    std::uint8_t flags = 0;  // kSavedOriginMode or kSavedAutoWrap
};
constexpr std::uint8_t kSavedOriginMode = 0x40;
constexpr std::uint8_t kSavedAutoWrap = 0x80;

// Typed-code input (idcode / cnc).
struct CompositionState {
    std::uint8_t mode = 0;  // 0 none, 2 idcode, 3 cnc
    std::uint16_t held = 0; // 0..2
    std::uint8_t first = 0, second = 0;
    ScreenCell* firstCell = nullptr;
    ScreenCell* secondCell = nullptr;
};

constexpr int kSoftCharCount = 96;
constexpr int kSoftCharEntrySize = 64;
constexpr int kSoftGlyphSize = 48;

struct Screen {
    ScreenCell cellStore[kCellStoreSize];
    ScreenRow rows[kRowRecordCount];
    std::uint8_t columnCount = kNarrowColumns;
    // Past this many columns every cell of every page is blank, so a scroll
    // blanks no more than these (80 until the screen has been wider).
    std::uint8_t columnsInUse = kNarrowColumns;
    std::uint8_t rowCount = 24;
    std::uint8_t page = 1;
    std::uint8_t topMargin = 1;
    std::uint8_t bottomMargin = 24;
    std::uint16_t attribute = kDefaultAttribute;
    CursorBlock cursor;
    std::uint8_t usableWidth = kNarrowColumns;  // halved on a double-width cursor row
    std::uint8_t cursorRowDoubleWidth = 0;
    std::uint8_t caretHideSent = 0;  // the caret was hidden in this feed and not placed since
    PageState pages[kPageCount + 1];  // 1..6
    ByteHandler outputRoutine = nullptr;
    std::uint8_t leadPending = 0;     // a lead half waits for its trail
    std::uint8_t lastLead = 0;
    CompositionState composition;
    std::uint8_t softChars[kSoftCharCount][kSoftCharEntrySize] = {};
    int lastCaretStyle = -1;          // caret flags bits 0-2 last handed to the screen unit
    // A blank cell beside the page edge for neighbour tests.
    ScreenCell edgeDummy = kBlankCell;
};

// ---------------------------------------------------------------------------
// Parser

constexpr int kParameterCount = 20;
constexpr int kUserKeyMaxBytes = 40;
constexpr int kMacroStoreSize = 1024;
constexpr int kMacroCount = 64;
constexpr int kLoopbackLimit = 64 * 1024;  // looped-back bytes taken per outer feed

constexpr std::uint8_t kSequenceDone = 0x01;
constexpr std::uint8_t kHexDataSeen = 0x80;

struct MacroStore {
    std::uint8_t bytes[kMacroStoreSize] = {};
    std::uint16_t start[kMacroCount] = {};
    std::uint16_t length[kMacroCount] = {};
    std::uint16_t used = 0;
};

struct ParserState {
    ByteHandler inputRouter = nullptr;
    ByteHandler byteDecoder = nullptr;
    ByteHandler escapeState = nullptr;

    std::uint8_t currentByte = 0;
    std::uint8_t sequenceDone = kSequenceDone;
    std::uint8_t paramIndex = 0;
    std::uint16_t params[kParameterCount] = {};

    // Device-control strings: user keys, macros, soft characters.
    std::uint8_t stringBuffer[kUserKeyMaxBytes] = {};
    std::uint8_t stringLength = 0;
    std::uint8_t nibbleCount = 0;
    std::uint16_t userKeyWord = 0;
    std::uint8_t userKeyPending = 0;  // a key whose definition is complete but not stored
    std::uint8_t dcsKind = 0;         // which kind of string is open

    MacroStore macros;
    std::uint8_t macroId = 0;
    std::uint8_t macroHex = 0;        // Pen 1: hex pairs
    std::uint16_t macroRepeatCount = 0;  // count of the repeat run being read

    std::uint8_t softGlyph[kSoftGlyphSize] = {};
    std::uint8_t softCode = 0;        // character code index 0..94
    std::uint8_t softColumn = 0;
    std::uint8_t softBand = 0;
    std::uint8_t softWidth = 13;
    std::uint8_t softNameIntermediate = 0;  // 0: none
    std::uint8_t softNameFinal = 0;
    std::uint8_t softGlyphUsed = 0;   // sixel data seen for the current glyph
    std::uint8_t scsMatchStep = 0;
    std::uint16_t userKeyNumber = 0;

    // Looped-back bytes (local echo of replies) wait here until the current
    // action has returned, so a reply never re-enters the parser. The room
    // grows as replies need it, up to kLoopbackLimit: most engines never
    // loop a reply back.
    std::uint8_t feeding = 0;
    std::vector<std::uint8_t> loopback;
    int loopbackCount = 0;
    int loopbackTaken = 0;
    // The route the bytes being fed came in on: the host road names it for
    // each receive, looped-back bytes are drained as local echo, and bytes
    // fed outside any receive are the terminal's own. An answer that must
    // reach whoever sent a request goes back on it, whatever earlier bytes of
    // the same receive did to the link state.
    HostRoute receivedOn = HostRoute::kLoopBack;
};

// RoutingFlags bits beside the aux ports' own (a pass-through and an
// input-hook bit per port, road/AuxPorts.h).
constexpr std::uint32_t kRouteScreen = 0x0001;
constexpr std::uint32_t kRouteTransparent = 0x0002;

// Routing of host bytes to the screen, the printer and the aux ports.
struct RoutingState {
    std::uint32_t RoutingFlags = 1;  // bit 0: screen
    AuxInputHook auxHook = nullptr;
    std::uint8_t printerDiscard = 0;
    std::uint8_t routerReselectPending = 0;
    std::uint8_t monitorEscapeHeld = 0;  // tvi925 monitor mode: an ESC waits for its next byte
};

// Reply buffer: every report is built here and sent whole.
constexpr int kReplyBufferSize = 38;
struct ReplyBuffer {
    std::uint8_t bytes[kReplyBufferSize] = {};
    std::uint8_t length = 0;
};

// Cursor motion, tabs, save/restore and the editing actions.
constexpr int kTabStopBytes = 17;
struct MotionState {
    std::uint8_t tabStops[kTabStopBytes] = {};
    std::uint8_t originMode = 0;
    std::uint8_t statusDisplay = 0;
    std::uint8_t printerLinePending = 0;  // a host character went to the printer since the last CUP
    SavedCursor saved[kPageCount + 1];  // 1..6
};

// ---------------------------------------------------------------------------
struct TerminalCore {
    // A started screen and parser over a zero record, with no floor above:
    // the floors that complete an engine fill their hooks after it.
    TerminalCore();
    TerminalCore(const TerminalCore&) = delete;
    TerminalCore& operator=(const TerminalCore&) = delete;

    // The engine's own record and key table; the program points `params` and
    // `keyBindings` at the process-wide objects of the settings library.
    SessionParams ownRecord{};
    EngineStatus status;
    SessionParams* params = &ownRecord;

    Screen screen;
    ParserState parser;
    RoutingState routing;
    MotionState motion;
    CharsetState charsets;
    EmulationModeState modes;
    ReplyBuffer reply;

    // The user key table: the session's bindings and the keys the host
    // defines (DCS ... |).
    KeyBindingTable ownKeyBindings{};
    KeyBindingTable* keyBindings = &ownKeyBindings;

    EngineHost host;
    FloorHooks floors;
    std::thread::id uiThread{};  // the thread that started the engine; none yet: any
};

// The live record.
inline SessionParams& Params(TerminalCore& engine) { return *engine.params; }
inline const SessionParams& Params(const TerminalCore& engine) { return *engine.params; }

// Runs a hook of the floors above with the core and `args`; a hook no floor
// filled (the core alone) does nothing and gives 0.
template <class Result, class... Parameters, class... Arguments>
Result CallUp(TerminalCore& engine, Result (*FloorHooks::*hook)(TerminalCore&, Parameters...),
              Arguments&&... args) {
    const auto run = engine.floors.*hook;
    if (run == nullptr) return Result();
    return run(engine, std::forward<Arguments>(args)...);
}

// A dispatch row's handler whose work is a floor's above (the aux escapes,
// the host parameter protocol, the IME selection): the row names the hook.
template <ByteHandler FloorHooks::*Hook>
void Upward(TerminalCore& engine, std::uint8_t byte) {
    CallUp(engine, Hook, byte);
}

// Writes bytes to the traffic trace under a tag (nothing when no trace is
// wired). Inline: every printed run passes here, and without a trace it is
// one test.
inline void TraceTraffic(TerminalCore& engine, const char* tag, const void* data, int length) {
    if (engine.host.trace && data && length > 0) engine.host.trace->TraceTraffic(tag, data, length);
}

// Debug builds: asserts that the caller is the thread that started the
// engine. Every entry point runs on the UI thread.
void AssertOnUiThread(const TerminalCore& engine);

}  // namespace kelvara::engine
