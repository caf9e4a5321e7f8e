// Host bytes of any kind into a fresh engine. The first byte picks the
// emulation type, GBK support, colour mode and whether the link is local
// (replies then loop back into the parser); the rest is fed in chunks cut
// at every 0xFF byte so that sequences also arrive split. After every chunk
// the engine must hold: cursor inside the page and the usable width of its
// row, valid margins, parameter index below the parameter count. A second
// engine fed byte by byte through the input router (no printable-run
// shortcut, looped-back bytes queued the same way) must end with the same
// cells and cursor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"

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
    const bool doubleWidth = (RowRecord(engine, row).lineAttributes & kLineDoubleWidth) != 0;
    const int usable = doubleWidth ? columns / 2 : columns;
    if (screen.usableWidth != usable) Violation("usable width", screen.usableWidth, usable);
    if (column < 1 || column > usable) Violation("cursor column", column, usable);

    if (screen.topMargin < 1 || screen.bottomMargin > rows || screen.topMargin > screen.bottomMargin) {
        Violation("margins", screen.topMargin, screen.bottomMargin);
    }
    if (engine.parser.paramIndex >= kParameterCount) Violation("parameter index", engine.parser.paramIndex, 0);
    if (engine.reply.length > kReplyBufferSize) Violation("reply length", engine.reply.length, 0);
}

std::unique_ptr<Engine> StartEngine(std::uint8_t selector) {
    auto engine = std::make_unique<Engine>();
    SessionParams& params = *engine->params;
    SetSessionRecordDefaults(&params);
    params.EmulationType = selector & 0x07;
    params.SupportGbk = (selector >> 3) & 1;
    params.ColorMode = (selector >> 4) & 1;
    params.LocalMode = (selector >> 5) & 1 ? kLinkLocal : kLinkOnLine;
    InitScreen(*engine);
    ResetParser(*engine);
    return engine;
}

// The parser's feed without its printable-run shortcut: every byte through
// the input router, looped-back replies queued and drained after each byte.
void FeedByteByByte(Engine& engine, const std::uint8_t* data, std::size_t length) {
    ParserState& parser = engine.parser;
    parser.feeding = 1;
    parser.loopbackTaken = 0;
    for (std::size_t i = 0; i < length; ++i) {
        parser.inputRouter(engine, data[i]);
        for (int next = 0; next < parser.loopbackCount; ++next) parser.inputRouter(engine, parser.loopback[next]);
        parser.loopbackCount = 0;
    }
    parser.feeding = 0;
    RedrawDirtyRows(engine);
}

void CheckSameScreen(const Engine& runs, const Engine& bytes) {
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
    auto engine = StartEngine(selector);
    auto byteByByte = StartEngine(selector);
    CheckInvariants(*engine);

    std::size_t start = 1;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0xFF) continue;
        if (i > start) {
            ProcessHostBytes(*engine, data + start, static_cast<int>(i - start));
            FeedByteByByte(*byteByByte, data + start, i - start);
        }
        CheckInvariants(*engine);
        start = i + 1;
    }
    CheckSameScreen(*engine, *byteByByte);
    return 0;
}
