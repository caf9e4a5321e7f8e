// Throughput of the engine on deterministic host streams, in chunks of
// 1 KiB and 256 KiB, beside libvterm's screen layer (80x24) fed the same
// bytes. After every chunk both sides do what a program showing its screen
// must do: the engine draws its dirty rows (ProcessHostBytes does that, into
// a view that drops the draw calls); libvterm's damage, merged by row, is
// flushed and every cell of each damaged row is read back. Neither side
// moves drawn rows on a scroll: libvterm gets no moverect callback, so a
// scroll damages the rows it moved, as a scroll marks the engine's rows
// dirty. The two terminals take turns pass by pass, so that a change of
// machine load falls on both alike.
//
// Prints MB/s for both and their ratio, a checksum of the engine's final
// screen (every cell and attribute: it changes only when what the engine
// puts on the screen changes, so two builds can be compared), and whether
// the two final screens show the same text with the cursor in the same
// place; the rows that differ are listed below the table. Fails when either
// final screen is empty (the bytes did not reach a screen, and the figure
// would mean nothing) or when the stream generator could emit a double-byte
// code that names no character.
//
//   engine_throughput [seconds-per-measurement [stream-name-part [chunk]]]
//   (default 0.3 s, every stream, 1 KiB and 256 KiB; a chunk of 1 feeds
//   the first 256 KiB of the stream byte by byte)
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bench/BenchStreams.h"
#include "platform/Gbk.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
// The engine in its three floors, whose drawn-row cache is the drawing
// side's and whose screen readers take the screen; engine_before_after.sh
// also builds this program from an earlier engine in one folder, which kept
// that cache inside itself and whose readers took the whole engine.
#if __has_include("terminal/engine/session/Engine.h")
#include "terminal/engine/core/CorePorts.h"
#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/Engine.h"
#define KELVARA_BENCH_ENGINE_FLOORS 1
#else
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineHost.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"
#define KELVARA_BENCH_ENGINE_FLOORS 0
#endif

#if __has_include(<vterm.h>)
#include <vterm.h>
#define KELVARA_BENCH_VTERM 1
#else
#define KELVARA_BENCH_VTERM 0
#endif

namespace {

using kelvara::engine::Engine;
using namespace kelvara::bench;

constexpr int kRows = 24;
constexpr int kColumns = 80;

// FNV-1a over the values given.
struct Checksummer {
    std::uint32_t value = 2166136261u;
    void Add(std::uint32_t item) {
        for (int shift = 0; shift < 32; shift += 8) {
            value ^= (item >> shift) & 0xFF;
            value *= 16777619u;
        }
    }
};

// The final screen in the one form both terminals can give: 24 rows of 80
// cells, each the byte the host put there with bit 7 cleared, and the
// cursor (1-based). The engine keeps a GBK pair as one code in two cells;
// libvterm, reading 8-bit bytes without GBK, shows each byte of the pair in
// its own cell, through its G1 set as the 7-bit character. A line-drawing
// character is taken back to the byte that chose it. `leadHalves` marks the
// cells the engine holds as the first half of a pair (libvterm has none).
struct ScreenText {
    std::string rows[kRows];
    std::bitset<kColumns> leadHalves[kRows];
    int cursorRow = 0;
    int cursorColumn = 0;
    bool HasText() const {
        for (const std::string& row : rows)
            if (row.find_first_not_of(' ') != std::string::npos) return true;
        return false;
    }
};

// The one difference the two terminals are known to have on these streams,
// printed once below the list of differing rows: a host byte written over
// the trail half of a pair (a cursor jump into a field of hanzi) is joined
// with the lead half before it, and that cell takes the lead byte the
// engine kept from the last lead it wrote, a byte the host did not send
// there; libvterm keeps every byte in its own cell. A row that differs only
// in cells the engine holds as lead halves is put down to it.
constexpr char kJoinedLead[] = "joined lead";
constexpr char kJoinedLeadReason[] =
    "joined lead: the engine joins a byte written over the trail half of a pair with the lead half before it, "
    "and that cell takes the lead byte the engine kept last (libvterm has no pairs: each byte keeps its cell)";

std::string ColumnList(const std::vector<int>& columns) {
    std::string list;
    for (int column : columns) list += (list.empty() ? "" : ",") + std::to_string(column);
    return list;
}

// What differs between the two final screens, one line each (empty when
// they agree): each differing row with its columns and both texts, and
// whether the joined-lead difference explains it.
std::vector<std::string> DescribeDifferences(const ScreenText& engine, const ScreenText& vterm) {
    std::vector<std::string> lines;
    for (int row = 0; row < kRows; ++row) {
        if (engine.rows[row] == vterm.rows[row]) continue;
        std::vector<int> columns;
        bool allJoinedLeads = true;
        for (int column = 0; column < kColumns; ++column) {
            if (engine.rows[row][column] == vterm.rows[row][column]) continue;
            columns.push_back(column + 1);
            allJoinedLeads = allJoinedLeads && engine.leadHalves[row][column];
        }
        lines.push_back("row " + std::to_string(row + 1) + ", columns " + ColumnList(columns) + " (" +
                        (allJoinedLeads ? kJoinedLead : "NOT EXPLAINED") + ")");
        lines.push_back("  engine   \"" + engine.rows[row] + "\"");
        lines.push_back("  libvterm \"" + vterm.rows[row] + "\"");
    }
    if (engine.cursorRow != vterm.cursorRow || engine.cursorColumn != vterm.cursorColumn) {
        lines.push_back("cursor: engine " + std::to_string(engine.cursorRow) + ";" +
                        std::to_string(engine.cursorColumn) + ", libvterm " + std::to_string(vterm.cursorRow) +
                        ";" + std::to_string(vterm.cursorColumn) + " (NOT EXPLAINED)");
    }
    return lines;
}

// ---- the two terminals ----

// A view that takes the draw calls and does nothing with them, so the
// engine's redraw work is measured as the program does it.
class NullScreen : public kelvara::engine::IScreenUnit {
public:
    int ScreenUnitCommand(int, kelvara::engine::DeviceUnitCommand, void*) override { return 1; }
    void ScreenDrawCells(int, int, const ScreenCell*, int) override {}
    void ScreenBlitRows(int, int) override {}
    void ScreenCreateCaret(int) override {}
    void ScreenHideCaret() override {}
    void ScreenSetCaretPos(int, int) override {}
    int SetStatusPaneText(int, int, const char*) override { return 1; }
};

bool IsLeadHalf(const ScreenCell& cell) {
    return (cell.attribute & kCellDoubleByte) && !(cell.attribute & kCellTrailHalf);
}

// The host byte behind one cell: the lead byte for the first half of a
// pair, the trail byte for the second, the character itself otherwise
// (the high byte of a single cell's code is its character set).
char EngineCellByte(const ScreenCell& cell) {
    const int byte = IsLeadHalf(cell) ? cell.code >> 8 : cell.code & 0xFF;
    return static_cast<char>(byte & 0x7F);
}

class EngineTerminal {
    // What the screen's readers take (defined first: its type is deduced).
    auto& ReadScreen() {
#if KELVARA_BENCH_ENGINE_FLOORS
        return engine_->screen;
#else
        return *engine_;
#endif
    }

public:
    EngineTerminal() : engine_(std::make_unique<Engine>()) {
        SetSessionRecordDefaults(engine_->params);
        engine_->params->SupportGbk = 1;
        engine_->params->LineFeed = 1;
        engine_->params->EditLines25 = 0;
        engine_->params->LocalMode = kLinkOnLine;
        engine_->host.screen = &screen_;
#if KELVARA_BENCH_ENGINE_FLOORS
        // Kept beside the engine, as the program keeps it.
        engine_->host.drawnRows = drawnRows_.get();
#endif
        kelvara::engine::InitScreen(*engine_);
        kelvara::engine::ResetParser(*engine_);
    }
    // ProcessHostBytes draws the rows the chunk made dirty before it returns.
    void Feed(const char* bytes, std::size_t length) {
        kelvara::engine::ProcessHostBytes(*engine_, reinterpret_cast<const std::uint8_t*>(bytes),
                                          static_cast<int>(length));
    }
    ScreenText Text() {
        ScreenText text;
        for (int row = 1; row <= kRows; ++row) {
            const ScreenCell* cells = kelvara::engine::CellAt(ReadScreen(), row, 1);
            for (int column = 0; column < kColumns; ++column) {
                text.rows[row - 1] += EngineCellByte(cells[column]);
                text.leadHalves[row - 1][column] = IsLeadHalf(cells[column]);
            }
        }
        const kelvara::engine::CursorLocation cursor = kelvara::engine::GetCursorPosition(ReadScreen());
        text.cursorRow = cursor.row;
        text.cursorColumn = cursor.column;
        return text;
    }
    // Every cell of every row of the page (all 132 columns, so that cells
    // past the 80 in use count too), the line attributes and the cursor.
    std::uint32_t Checksum() {
        Checksummer sum;
        for (int row = 1; row <= kelvara::engine::kMaxRows; ++row) {
            const ScreenCell* cells = kelvara::engine::CellAt(ReadScreen(), row, 1);
            for (int column = 0; column < kelvara::engine::kMaxColumns; ++column) {
                sum.Add(cells[column].code);
                sum.Add(cells[column].attribute);
                sum.Add(cells[column].selected);
            }
            sum.Add(kelvara::engine::GetRowLineAttributes(ReadScreen(), row));
        }
        const kelvara::engine::CursorLocation cursor = kelvara::engine::GetCursorPosition(ReadScreen());
        sum.Add(static_cast<std::uint32_t>(cursor.row));
        sum.Add(static_cast<std::uint32_t>(cursor.column));
        return sum.value;
    }

private:
    NullScreen screen_;
#if KELVARA_BENCH_ENGINE_FLOORS
    std::unique_ptr<kelvara::engine::DrawnRowCache> drawnRows_ = std::make_unique<kelvara::engine::DrawnRowCache>();
#endif
    std::unique_ptr<Engine> engine_;
};

#if KELVARA_BENCH_VTERM
// A character of libvterm's line-drawing set and the byte that chose it.
struct LineDrawingChar {
    std::uint32_t character;
    char byte;
};

class VtermTerminal {
public:
    VtermTerminal() : vt_(vterm_new(kRows, kColumns)) {
        vterm_set_utf8(vt_, 0);
        vterm_output_set_callback(vt_, [](const char*, std::size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.damage = &VtermTerminal::NoteDamage;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_ROW);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermTerminal() { vterm_free(vt_); }
    VtermTerminal(const VtermTerminal&) = delete;
    VtermTerminal& operator=(const VtermTerminal&) = delete;
    void Feed(const char* bytes, std::size_t length) {
        vterm_input_write(vt_, bytes, length);
        vterm_screen_flush_damage(screen_);
        ReadDamagedRows();
    }
    ScreenText Text() const {
        static const std::vector<LineDrawingChar> lineDrawing = ReadLineDrawingSet();
        ScreenText text;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column)
                text.rows[row] += HostByte(CellAt(row, column).chars[0], lineDrawing);
        }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
        text.cursorRow = cursor.row + 1;
        text.cursorColumn = cursor.col + 1;
        return text;
    }

private:
    // Damage comes row by row; a row damaged more than once in a chunk is
    // read once, as the engine draws a dirty row once per chunk.
    static int NoteDamage(VTermRect rect, void* user) {
        auto* self = static_cast<VtermTerminal*>(user);
        for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, kRows); ++row)
            self->damaged_[row] = true;
        return 1;
    }
    void ReadDamagedRows() {
        for (int row = 0; row < kRows; ++row) {
            if (!damaged_[row]) continue;
            damaged_[row] = false;
            for (int column = 0; column < kColumns; ++column)
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &drawnRow_[column]);
        }
    }
    VTermScreenCell CellAt(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    // libvterm's own line-drawing set, asked of a terminal of its own: the
    // character each byte 0x5F..0x7E shows after ESC ( 0.
    static std::vector<LineDrawingChar> ReadLineDrawingSet() {
        std::string bytes = "\x1b(0";
        for (char byte = 0x5F; byte <= 0x7E; ++byte) bytes += byte;
        VtermTerminal scratch;
        scratch.Feed(bytes.data(), bytes.size());
        std::vector<LineDrawingChar> set;
        for (int column = 0; column <= 0x7E - 0x5F; ++column)
            set.push_back({scratch.CellAt(0, column).chars[0], static_cast<char>(0x5F + column)});
        return set;
    }
    static char HostByte(std::uint32_t character, const std::vector<LineDrawingChar>& lineDrawing) {
        if (character == 0) return ' ';  // never written
        if (character < 0x80) return static_cast<char>(character);
        for (const LineDrawingChar& entry : lineDrawing)
            if (entry.character == character) return entry.byte;
        return '?';
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool damaged_[kRows] = {};
    VTermScreenCell drawnRow_[kColumns];
};
#endif

// Every code the stream generator can emit must be a character that
// GB2312 and code page 936 assign: an unassigned code would put on both
// screens a cell that no host sends and no font draws.
bool GeneratorEmitsAssignedHanziOnly() {
    bool allAssigned = true;
    for (std::uint32_t index = 0; index < kHanziCount; ++index) {
        const std::uint16_t code = HanziCode(index);
        const char bytes[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const std::u16string text = kelvara::platform::GbkToUtf16(std::string_view(bytes, sizeof bytes));
        const bool ideograph = text.size() == 1 && text[0] >= 0x4E00 && text[0] <= 0x9FFF;
        if (!ideograph) {
            std::fprintf(stderr, "the streams could emit %04X, which is no hanzi (U+%04X)\n", code,
                         text.empty() ? 0u : static_cast<unsigned>(text[0]));
            allAssigned = false;
        }
    }
    return allAssigned;
}

// One terminal's side of a measurement: the time spent and the bytes fed
// over its passes, and the final screen of its last pass.
struct Side {
    double elapsed = 0;
    std::size_t fed = 0;
    ScreenText lastScreen;
    std::uint32_t lastScreenChecksum = 0;
    double MegabytesPerSecond() const { return elapsed > 0 ? static_cast<double>(fed) / elapsed / 1e6 : 0; }
};

// Feeds the whole stream in chunks to a fresh terminal.
template <typename TerminalType>
void RunPass(const std::string& stream, std::size_t chunk, Side& side) {
    using Clock = std::chrono::steady_clock;
    TerminalType terminal;
    const auto start = Clock::now();
    for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, stream.size() - offset);
        terminal.Feed(stream.data() + offset, length);
    }
    side.elapsed += std::chrono::duration<double>(Clock::now() - start).count();
    side.fed += stream.size();
    side.lastScreen = terminal.Text();
    if constexpr (std::is_same_v<TerminalType, EngineTerminal>) side.lastScreenChecksum = terminal.Checksum();
}

struct Stream {
    const char* name;
    std::function<std::string(std::size_t)> build;
};

// The lines above the table: what each side does per chunk and what the
// last column compares.
void PrintPreamble() {
    std::printf("# hanzi: the %u GB2312 codes the streams draw from all convert to CJK ideographs\n",
                static_cast<unsigned>(kHanziCount));
    std::printf("# engine: after each chunk, its dirty rows drawn (into a view that drops the draw calls)\n");
#if KELVARA_BENCH_VTERM
    std::printf("# vterm: after each chunk, its damage (merged by row) flushed and every cell of each damaged row "
                "read back\n");
    std::printf("# screens: the final screens' text (each cell's byte, bit 7 cleared) and cursor, engine against "
                "libvterm; rows that differ are listed below the table\n");
#else
    std::printf("# vterm: not built (no vterm.h)\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.3;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::size_t onlyChunk = argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 0;
    // Plain ASCII, the mixed stream and GBK text first: the three the
    // engine's fast paths are for.
    const Stream streams[] = {
        {"plain ASCII, CR LF", PlainTextLines},
        {"mixed GBK screen", MixedGbkScreen},
        {"GBK text", GbkPairs},
        {"SGR-coloured words", ColouredWords},
        {"form repaints", FormRepaints},
        {"scrolling region", RegionScrolling},
        {"insert mode", InsertMode},
        {"line-drawing shifts", LineDrawingShifts},
    };
    const std::size_t defaultChunks[] = {1024, 256 * 1024};
    const std::size_t chosenChunk[] = {onlyChunk};
    const auto chunks = onlyChunk != 0 ? std::vector<std::size_t>(std::begin(chosenChunk), std::end(chosenChunk))
                                       : std::vector<std::size_t>(std::begin(defaultChunks), std::end(defaultChunks));
    constexpr std::size_t kStreamSize = 4 * 1024 * 1024;
    constexpr std::size_t kByteByByteSize = 256 * 1024;  // 1-byte chunks are slow on both sides

    if (!GeneratorEmitsAssignedHanziOnly()) return 1;
    PrintPreamble();
    bool failed = false;
    std::vector<std::string> differences;
    std::printf("%-20s %7s %12s %11s %8s %9s %s\n", "stream", "chunk", "engine MB/s", "vterm MB/s", "ratio",
                "engine #", "screens");
    for (const Stream& stream : streams) {
        if (std::string(stream.name).find(only) == std::string::npos) continue;
        const std::string large = stream.build(kStreamSize);
        const std::string small = large.substr(0, kByteByByteSize);
        for (std::size_t chunk : chunks) {
            const std::string& bytes = chunk == 1 ? small : large;
            Side engine, vterm;
            while (engine.elapsed < seconds || (KELVARA_BENCH_VTERM && vterm.elapsed < seconds)) {
                RunPass<EngineTerminal>(bytes, chunk, engine);
#if KELVARA_BENCH_VTERM
                RunPass<VtermTerminal>(bytes, chunk, vterm);
#endif
            }
#if KELVARA_BENCH_VTERM
            const std::vector<std::string> differing = DescribeDifferences(engine.lastScreen, vterm.lastScreen);
            std::printf("%-20s %7zu %12.1f %11.1f %7.2fx %08x %s\n", stream.name, chunk,
                        engine.MegabytesPerSecond(), vterm.MegabytesPerSecond(),
                        engine.MegabytesPerSecond() / vterm.MegabytesPerSecond(), engine.lastScreenChecksum,
                        differing.empty() ? "same" : "DIFFER");
            if (!differing.empty()) differences.push_back(std::string(stream.name) + ", chunk " + std::to_string(chunk) + ":");
            for (const std::string& line : differing) differences.push_back("  " + line);
            if (!vterm.lastScreen.HasText()) {
                std::fprintf(stderr, "%s: libvterm's final screen is empty\n", stream.name);
                failed = true;
            }
#else
            std::printf("%-20s %7zu %12.1f %11s %8s %08x %s\n", stream.name, chunk, engine.MegabytesPerSecond(), "-",
                        "-", engine.lastScreenChecksum, "-");
#endif
            if (!engine.lastScreen.HasText()) {
                std::fprintf(stderr, "%s: the engine's final screen is empty\n", stream.name);
                failed = true;
            }
        }
    }
    for (const std::string& line : differences) std::printf("# %s\n", line.c_str());
    if (!differences.empty()) std::printf("# %s\n", kJoinedLeadReason);
    return failed ? 1 : 0;
}
