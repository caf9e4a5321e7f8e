// Drawing speed of the terminal view's renderer. A deterministic host
// stream is replayed through the engine; the rows the engine hands to its
// screen unit are kept, and then drawn again and again through the real
// renderer into its offscreen surface. Prints rows per second (a row is one
// draw call of the engine, normally a whole screen row) for each stream and
// surface size (each row rasterised at once: the renderer otherwise keeps
// a row's calls until its surface is read), and the replay of the stream
// with the renderer as the engine's screen unit, the surface read at every
// blit (a paint after every receive, the most the program does), in
// receives of 4 KiB (a slow host) and of 256 KiB (the most the program
// takes at once: a flood).
//
//   renderer_throughput [seconds-per-measurement [stream-name-part [png]]]
//   (default 0.5 s, every stream; the png, when named, gets the last
//   surface drawn, to look at)
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchStreams.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "terminal/app/ScreenRenderer.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"

namespace {

using namespace kelvara::bench;
using Clock = std::chrono::steady_clock;
using kelvara::app::ScreenRenderer;

struct DrawnRow {
    int row;
    int column;
    std::vector<ScreenCell> cells;
};

// The engine's screen unit: keeps what it is asked to draw, and draws it
// when a renderer is given.
class BenchScreen : public kelvara::engine::IScreenUnit {
public:
    explicit BenchScreen(ScreenRenderer* renderer, std::vector<DrawnRow>* kept, std::size_t keep)
        : renderer_(renderer), kept_(kept), keep_(keep) {}
    int ScreenUnitCommand(int, kelvara::engine::DeviceUnitCommand, void*) override { return 1; }
    void ScreenDrawCells(int row, int column, const ScreenCell* cells, int count) override {
        ++rows_;
        if (renderer_) renderer_->DrawCells(row, column, cells, count);
        if (kept_ && kept_->size() < keep_) kept_->push_back({row, column, std::vector<ScreenCell>(cells, cells + count)});
    }
    void ScreenBlitRows(int, int) override {
        if (renderer_) renderer_->DrawPending();
    }
    void ScreenCreateCaret(int) override {}
    void ScreenHideCaret() override {}
    void ScreenSetCaretPos(int, int) override {}
    int SetStatusPaneText(int, int, const char*) override { return 1; }
    long long Rows() const { return rows_; }

private:
    ScreenRenderer* renderer_;
    std::vector<DrawnRow>* kept_;
    std::size_t keep_;
    long long rows_ = 0;
};

SessionParams BenchRecord() {
    SessionParams record{};
    SetSessionRecordDefaults(&record);
    record.SupportGbk = 1;
    record.LineFeed = 1;
    record.EditLines25 = 0;
    record.LocalMode = kLinkOnLine;
    record.ColorMode = 1;
    record.BackgroundColor = 0x000000;
    record.ForegroundColor = 0xC0C0C0;
    return record;
}

// Replays `stream` in chunks of `chunk` bytes through a fresh engine
// drawing into `screen`; returns the seconds it took.
double Replay(const std::string& stream, std::size_t chunk, BenchScreen& screen) {
    auto engine = std::make_unique<kelvara::engine::Engine>();
    *engine->params = BenchRecord();
    engine->host.screen = &screen;
    kelvara::engine::InitScreen(*engine);
    kelvara::engine::ResetParser(*engine);
    const auto start = Clock::now();
    for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, stream.size() - offset);
        kelvara::engine::ProcessHostBytes(*engine, reinterpret_cast<const std::uint8_t*>(stream.data() + offset),
                                          static_cast<int>(length));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Draws the kept rows again and again until `seconds` have passed; rows/s.
double DrawRows(ScreenRenderer& renderer, const std::vector<DrawnRow>& rows, double seconds) {
    long long drawn = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        const auto start = Clock::now();
        for (const DrawnRow& row : rows) {
            renderer.DrawCells(row.row, row.column, row.cells.data(), static_cast<int>(row.cells.size()));
            renderer.DrawPending();
        }
        elapsed += std::chrono::duration<double>(Clock::now() - start).count();
        drawn += static_cast<long long>(rows.size());
    }
    return static_cast<double>(drawn) / elapsed;
}

// The same screen with every row made double width and the odd rows the
// top halves of double-height pairs, to time the scaled faces.
std::vector<DrawnRow> DoubleSizeRows(const std::vector<DrawnRow>& rows) {
    std::vector<DrawnRow> out;
    for (const DrawnRow& row : rows) {
        DrawnRow wide{row.row, row.column, {}};
        const std::uint16_t half = row.row % 2 ? kCellDoubleHeightTop : kCellDoubleHeightBottom;
        for (std::size_t i = 0; i < row.cells.size() / 2; ++i) {
            ScreenCell cell = row.cells[i];
            cell.attribute |= kCellDoubleWidth | half;
            wide.cells.push_back(cell);
        }
        out.push_back(std::move(wide));
    }
    return out;
}

struct Stream {
    const char* name;
    std::function<std::string(std::size_t)> build;
};

struct Surface {
    int width, height;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const std::string only = argc > 2 ? argv[2] : "";
    const QString picture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const Stream streams[] = {
        {"mixed GBK screen", MixedGbkScreen},
        {"plain text, CR LF", PlainTextLines},
        {"SGR-coloured words", ColouredWords},
        {"GBK pairs", GbkPairs},
        {"line-drawing shifts", LineDrawingShifts},
    };
    const Surface surfaces[] = {{800, 600}, {1600, 1000}};
    constexpr std::size_t kStreamSize = 2 * 1024 * 1024;
    constexpr std::size_t kKeptRows = 4000;
    constexpr std::size_t kChunk = 4096;
    constexpr std::size_t kFloodChunk = 256 * 1024;

    const SessionParams record = BenchRecord();
    std::printf("%-22s %11s %10s %10s %14s %16s\n", "stream", "surface", "rows/s", "2x rows/s", "4K replay MB/s",
                "256K replay MB/s");
    for (const Stream& stream : streams) {
        if (std::string(stream.name).find(only) == std::string::npos) continue;
        const std::string bytes = stream.build(kStreamSize);
        std::vector<DrawnRow> kept;
        BenchScreen keeper(nullptr, &kept, kKeptRows);
        Replay(bytes, kChunk, keeper);
        const std::vector<DrawnRow> doubled = DoubleSizeRows(kept);
        for (const Surface& surface : surfaces) {
            ScreenRenderer renderer(&record);
            renderer.Resize(surface.width, surface.height);
            renderer.SetBlinkPhase([] { return false; });
            const double rowsPerSecond = DrawRows(renderer, kept, seconds);
            const double doubledPerSecond = DrawRows(renderer, doubled, seconds);
            BenchScreen drawing(&renderer, nullptr, 0);
            const double megabytes = static_cast<double>(bytes.size()) / 1e6;
            const double slowHost = megabytes / Replay(bytes, kChunk, drawing);
            const double flood = megabytes / Replay(bytes, kFloodChunk, drawing);
            std::printf("%-22s %5dx%-5d %10.0f %10.0f %14.1f %16.1f\n", stream.name, surface.width, surface.height,
                        rowsPerSecond, doubledPerSecond, slowHost, flood);
            if (!picture.isEmpty()) renderer.Surface().save(picture);
        }
    }
    return 0;
}
