// Host bytes of any kind into a fresh engine. The first byte picks the
// emulation type, GBK support, colour mode, whether the link is local
// (replies then loop back into the parser), whether double-byte leads are
// read back from the cells, and profile 5 (an ESC takes back a pending
// lead); the rest is fed in chunks cut at every 0xFF byte so that sequences
// also arrive split. After every chunk the engine must hold: cursor inside
// the page and the usable width of its row, valid margins, parameter index
// below the parameter count. A second engine fed byte by byte through the
// input router (no printable-run or control-sequence shortcut, looped-back
// bytes queued the same way) must show the same escape state and cursor
// after every chunk, and end with the same cells and the same replies.
// The screen's shortcuts hold: the draw entries the drawing side's cache
// gives for a row are the ones a fresh build gives (after every chunk), and
// no cell past the columns a scroll blanks holds anything (at the end).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "tests/support/EngineStandIns.h"
#include "tests/support/ScreenChecks.h"

namespace {

using namespace kelvara::engine;

[[noreturn]] void Violation(const char* what, int a, int b) {
    std::fprintf(stderr, "engine invariant broken: %s (%d, %d)\n", what, a, b);
    std::abort();
}

void CheckInvariants(Engine& engine) {
    const Screen& screen = engine.screen;
    const int rows = screen.rowCount;
    const int columns = screen.columnCount;
    if (rows != 24 && rows != 25) Violation("row count", rows, 0);
    if (columns != kNarrowColumns && columns != kMaxColumns) Violation("column count", columns, 0);
    if (screen.page < 1 || screen.page > kPageCount) Violation("page", screen.page, 0);

    const int row = screen.cursor.row;
    const int column = screen.cursor.column;
    if (row < 1 || row > rows) Violation("cursor row", row, rows);
    const bool doubleWidth = (RowRecord(engine.screen, row).lineAttributes & kLineDoubleWidth) != 0;
    const int usable = doubleWidth ? columns / 2 : columns;
    if (screen.usableWidth != usable) Violation("usable width", screen.usableWidth, usable);
    if (column < 1 || column > usable) Violation("cursor column", column, usable);

    if (screen.topMargin < 1 || screen.bottomMargin > rows || screen.topMargin > screen.bottomMargin) {
        Violation("margins", screen.topMargin, screen.bottomMargin);
    }
    if (engine.parser.paramIndex >= kParameterCount) Violation("parameter index", engine.parser.paramIndex, 0);
    if (engine.reply.length > kReplyBufferSize) Violation("reply length", engine.reply.length, 0);
    const int drawnRow = kelvara::testing::FirstRowDrawnUnlikeAFreshBuild(engine);
    if (drawnRow != 0) Violation("reused draw entries differ from a fresh build", drawnRow, 0);
}

// Replies to the host go through the host road to the shared network link
// stand-in, which keeps them in order.
using ReplyRecorder = kelvara::testing::RecordingNetworkLink;

std::unique_ptr<Engine> StartEngine(std::uint8_t selector, ReplyRecorder& replies) {
    auto engine = std::make_unique<Engine>();
    SessionParams& params = *engine->params;
    SetSessionRecordDefaults(&params);
    params.EmulationType = selector & 0x07;
    params.SupportGbk = (selector >> 3) & 1;
    params.ColorMode = (selector >> 4) & 1;
    params.LocalMode = (selector >> 5) & 1 ? kLinkLocal : kLinkOnLine;
    if ((selector >> 6) & 1) params.ChineseUseVram = 0;
    if ((selector >> 7) & 1) params.UserVersion = 5;
    params.CommunicationMode = 1;  // replies on line go to the recorder
    engine->host.network = &replies;
    InitScreen(*engine);
    ResetParser(*engine);
    return engine;
}

// The parser's feed without its printable-run shortcut: every byte through
// the input router as received from the network host, looped-back replies
// queued and drained as local echo after each byte.
void FeedByteByByte(Engine& engine, const std::uint8_t* data, std::size_t length) {
    ParserState& parser = engine.parser;
    parser.feeding = 1;
    parser.loopbackTaken = 0;
    for (std::size_t i = 0; i < length; ++i) {
        parser.receivedOn = HostRoute::kNetwork;
        parser.inputRouter(engine, data[i]);
        parser.receivedOn = HostRoute::kLoopBack;
        for (int next = 0; next < parser.loopbackCount; ++next) parser.inputRouter(engine, parser.loopback[next]);
        parser.loopbackCount = 0;
    }
    parser.feeding = 0;
    RedrawDirtyRows(engine);
}

void CheckSameParser(const Engine& runs, const Engine& bytes) {
    if (runs.parser.escapeState != bytes.parser.escapeState) {
        Violation("escape state differs from the byte-by-byte road", runs.parser.paramIndex, bytes.parser.paramIndex);
    }
    if (runs.screen.cursor.row != bytes.screen.cursor.row || runs.screen.cursor.column != bytes.screen.cursor.column) {
        Violation("cursor differs from the byte-by-byte road", runs.screen.cursor.column, bytes.screen.cursor.column);
    }
    // Inside a sequence the next chunk goes on from the parameters.
    if (runs.parser.escapeState != GroundState &&
        (runs.parser.paramIndex != bytes.parser.paramIndex ||
         std::memcmp(runs.parser.params, bytes.parser.params, sizeof runs.parser.params) != 0)) {
        Violation("parameters differ from the byte-by-byte road", runs.parser.paramIndex, bytes.parser.paramIndex);
    }
}

void CheckSameScreen(const Engine& runs, const Engine& bytes) {
    const int pastInUse = kelvara::testing::FirstCellInUsePastColumnsInUse(runs);
    if (pastInUse >= 0) Violation("a cell past the columns in use is not blank", pastInUse, runs.screen.columnsInUse);
    if (std::memcmp(runs.screen.cellStore, bytes.screen.cellStore, sizeof runs.screen.cellStore) != 0) {
        Violation("cells differ from the byte-by-byte road", 0, 0);
    }
    if (runs.screen.cursor.row != bytes.screen.cursor.row || runs.screen.cursor.column != bytes.screen.cursor.column) {
        Violation("cursor differs from the byte-by-byte road", runs.screen.cursor.row, bytes.screen.cursor.row);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    ReplyRecorder replies;
    ReplyRecorder byteByByteReplies;
    auto engine = StartEngine(selector, replies);
    auto byteByByte = StartEngine(selector, byteByByteReplies);
    // The runs' engine draws as the program's does, from the drawing side's
    // record of drawn rows, which the invariants compare with fresh builds.
    auto drawnRows = std::make_unique<DrawnRowCache>();
    engine->host.drawnRows = drawnRows.get();
    CheckInvariants(*engine);

    std::size_t start = 1;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        if (i > start) {
            ProcessHostBytes(*engine, data + start, static_cast<int>(i - start), HostRoute::kNetwork);
            FeedByteByByte(*byteByByte, data + start, i - start);
        }
        CheckInvariants(*engine);
        CheckSameParser(*engine, *byteByByte);
        start = i + 1;
    }
    CheckSameScreen(*engine, *byteByByte);
    if (replies.All() != byteByByteReplies.All()) {
        Violation("replies differ from the byte-by-byte road", static_cast<int>(replies.All().size()),
                  static_cast<int>(byteByByteReplies.All().size()));
    }
    return 0;
}
