// Throughput of the engine on deterministic host streams, in chunks of
// 1 KiB and 256 KiB, beside libvterm's screen layer (80x24) fed the same
// bytes. The two terminals take turns pass by pass, so that a change of
// machine load falls on both alike. Prints MB/s for both, their ratio and a
// checksum of each final screen (the engine's changes only when what it
// puts on the screen changes, so two builds can be compared), and fails
// when either final screen is empty (the bytes did not reach a screen, and
// the figure would mean nothing).
//
//   engine_throughput [seconds-per-measurement [stream-name-part [chunk]]]
//   (default 0.3 s, every stream, 1 KiB and 256 KiB; a chunk of 1 feeds
//   the first 256 KiB of the stream byte by byte)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStreams.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineHost.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"

#if __has_include(<vterm.h>)
#include <vterm.h>
#define KELVARA_BENCH_VTERM 1
#else
#define KELVARA_BENCH_VTERM 0
#endif

namespace {

using kelvara::engine::Engine;
using namespace kelvara::bench;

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

class EngineTerminal {
public:
    EngineTerminal() : engine_(std::make_unique<Engine>()) {
        SetSessionRecordDefaults(engine_->params);
        engine_->params->SupportGbk = 1;
        engine_->params->LineFeed = 1;
        engine_->params->EditLines25 = 0;
        engine_->params->LocalMode = kLinkOnLine;
        engine_->host.screen = &screen_;
        kelvara::engine::InitScreen(*engine_);
        kelvara::engine::ResetParser(*engine_);
    }
    void Feed(const char* bytes, std::size_t length) {
        kelvara::engine::ProcessHostBytes(*engine_, reinterpret_cast<const std::uint8_t*>(bytes),
                                          static_cast<int>(length));
    }
    bool HasText() {
        for (int row = 1; row <= 24; ++row)
            for (int column = 1; column <= 80; ++column)
                if ((kelvara::engine::CellAt(*engine_, row, column)->code & 0xFF) != ' ') return true;
        return false;
    }
    // Every cell of every row of the page (all 132 columns, so that cells
    // past the 80 in use count too), the line attributes and the cursor.
    std::uint32_t Checksum() {
        Checksummer sum;
        for (int row = 1; row <= kelvara::engine::kMaxRows; ++row) {
            const ScreenCell* cells = kelvara::engine::CellAt(*engine_, row, 1);
            for (int column = 0; column < kelvara::engine::kMaxColumns; ++column) {
                sum.Add(cells[column].code);
                sum.Add(cells[column].attribute);
                sum.Add(cells[column].selected);
            }
            sum.Add(kelvara::engine::GetRowLineAttributes(*engine_, row));
        }
        const kelvara::engine::CursorLocation cursor = kelvara::engine::GetCursorPosition(*engine_);
        sum.Add(static_cast<std::uint32_t>(cursor.row));
        sum.Add(static_cast<std::uint32_t>(cursor.column));
        return sum.value;
    }

private:
    NullScreen screen_;
    std::unique_ptr<Engine> engine_;
};

#if KELVARA_BENCH_VTERM
class VtermTerminal {
public:
    VtermTerminal() : vt_(vterm_new(24, 80)) {
        vterm_set_utf8(vt_, 0);
        vterm_output_set_callback(vt_, [](const char*, std::size_t, void*) {}, nullptr);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermTerminal() { vterm_free(vt_); }
    VtermTerminal(const VtermTerminal&) = delete;
    VtermTerminal& operator=(const VtermTerminal&) = delete;
    void Feed(const char* bytes, std::size_t length) { vterm_input_write(vt_, bytes, length); }
    bool HasText() const {
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 80; ++column) {
                VTermScreenCell cell;
                if (vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell) && cell.chars[0] != 0 &&
                    cell.chars[0] != ' ')
                    return true;
            }
        }
        return false;
    }
    std::uint32_t Checksum() const {
        Checksummer sum;
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 80; ++column) {
                VTermScreenCell cell;
                if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) continue;
                sum.Add(cell.chars[0]);
                sum.Add(static_cast<std::uint32_t>(cell.attrs.bold | cell.attrs.underline << 1 |
                                                   cell.attrs.reverse << 3 | cell.attrs.blink << 4));
                sum.Add(static_cast<std::uint32_t>(cell.fg.type | cell.fg.indexed.idx << 8));
                sum.Add(static_cast<std::uint32_t>(cell.bg.type | cell.bg.indexed.idx << 8));
            }
        }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
        sum.Add(static_cast<std::uint32_t>(cursor.row));
        sum.Add(static_cast<std::uint32_t>(cursor.col));
        return sum.value;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};
#endif

// One terminal's side of a measurement: the time spent and the bytes fed
// over its passes, whether the screen of its last pass held text and its
// checksum.
struct Side {
    double elapsed = 0;
    std::size_t fed = 0;
    bool lastScreenHasText = false;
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
    side.lastScreenHasText = terminal.HasText();
    side.lastScreenChecksum = terminal.Checksum();
}

struct Stream {
    const char* name;
    std::function<std::string(std::size_t)> build;
};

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

    bool failed = false;
    std::printf("%-20s %7s %12s %11s %8s %9s %9s\n", "stream", "chunk", "engine MB/s", "vterm MB/s", "ratio",
                "engine #", "vterm #");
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
            std::printf("%-20s %7zu %12.1f %11.1f %7.2fx %08x %08x\n", stream.name, chunk,
                        engine.MegabytesPerSecond(), vterm.MegabytesPerSecond(),
                        engine.MegabytesPerSecond() / vterm.MegabytesPerSecond(), engine.lastScreenChecksum,
                        vterm.lastScreenChecksum);
            if (!vterm.lastScreenHasText) {
                std::fprintf(stderr, "%s: libvterm's final screen is empty\n", stream.name);
                failed = true;
            }
#else
            std::printf("%-20s %7zu %12.1f %11s %8s %08x %9s\n", stream.name, chunk, engine.MegabytesPerSecond(),
                        "-", "-", engine.lastScreenChecksum, "-");
#endif
            if (!engine.lastScreenHasText) {
                std::fprintf(stderr, "%s: the engine's final screen is empty\n", stream.name);
                failed = true;
            }
        }
    }
    return failed ? 1 : 0;
}
