// Throughput of the engine on deterministic host streams, in chunks of
// 1 byte, 1 KiB and 256 KiB, beside libvterm's screen layer (80x24) fed the
// same bytes. Prints MB/s for both and their ratio.
//
//   engine_throughput [seconds-per-measurement [stream-name-part [chunk]]]
//   (default 0.3 s, every stream, every chunk size)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// ---- deterministic streams ----
// Each stream is built once, long enough that a pass takes a measurable time.
// The generators use a fixed linear congruential sequence so that every run
// feeds the same bytes.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    std::uint32_t state_;
};

void AppendWord(std::string& out, Sequence& seq) {
    const std::uint32_t length = 2 + seq.Next(8);
    for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>('a' + seq.Next(26));
}

std::string PlainTextLines(std::size_t size) {
    std::string out;
    Sequence seq(1);
    while (out.size() < size) {
        const std::uint32_t length = 20 + seq.Next(60);
        for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>(0x20 + seq.Next(95));
        out += "\r\n";
    }
    return out;
}

std::string ColouredWords(std::size_t size) {
    std::string out;
    Sequence seq(2);
    int column = 0;
    while (out.size() < size) {
        out += "\x1b[";
        out += seq.Next(2) ? "1;" : "";
        out += std::to_string(30 + seq.Next(8));
        out += ';';
        out += std::to_string(40 + seq.Next(8));
        out += 'm';
        const std::size_t before = out.size();
        AppendWord(out, seq);
        out += "\x1b[0m ";
        column += static_cast<int>(out.size() - before) - 4 + 1;
        if (column > 70) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

std::string FormRepaints(std::size_t size) {
    std::string out;
    Sequence seq(3);
    while (out.size() < size) {
        out += "\x1b[H\x1b[2J";
        for (int row = 2; row <= 22; row += 2) {
            out += "\x1b[" + std::to_string(row) + ";3H";
            AppendWord(out, seq);
            out += ':';
            out += "\x1b[" + std::to_string(row) + ";20H\x1b[7m";
            const std::uint32_t width = 10 + seq.Next(30);
            for (std::uint32_t i = 0; i < width; ++i) out += static_cast<char>('0' + seq.Next(10));
            out += "\x1b[0m\x1b[K";
        }
        out += "\x1b[24;1H\x1b[1K\x1b[23;1H\x1b[J";
    }
    return out;
}

// Lead bytes 0xB0..0xF7 and trail bytes 0xA1..0xFE: GB2312 hanzi, which
// stay clear of the C1 range for a terminal reading 8-bit bytes.
std::string GbkPairs(std::size_t size) {
    std::string out;
    Sequence seq(4);
    while (out.size() < size) {
        for (int i = 0; i < 38; ++i) {
            out += static_cast<char>(0xB0 + seq.Next(0xF8 - 0xB0));
            out += static_cast<char>(0xA1 + seq.Next(0xFF - 0xA1));
        }
        out += "\r\n";
    }
    return out;
}

std::string RegionScrolling(std::size_t size) {
    std::string out = "\x1b[5;20r\x1b[20;1H";
    Sequence seq(5);
    while (out.size() < size) {
        AppendWord(out, seq);
        out += ' ';
        AppendWord(out, seq);
        out += seq.Next(4) == 0 ? "\x1bM\x1b[20;1H" : "\r\n";
    }
    return out;
}

std::string InsertMode(std::size_t size) {
    std::string out = "\x1b[4h";
    Sequence seq(6);
    while (out.size() < size) {
        out += "\x1b[" + std::to_string(1 + seq.Next(24)) + ';' + std::to_string(1 + seq.Next(60)) + 'H';
        AppendWord(out, seq);
        out += ' ';
        AppendWord(out, seq);
    }
    out += "\x1b[4l";
    return out;
}

std::string LineDrawingShifts(std::size_t size) {
    std::string out = "\x1b)0";
    Sequence seq(7);
    while (out.size() < size) {
        const std::uint32_t width = 10 + seq.Next(50);
        out += "\x0elq";
        for (std::uint32_t i = 0; i < width; ++i) out += 'q';
        out += "k\x0f\r\n\x0ex\x0f";
        AppendWord(out, seq);
        out += "\x0ex\x0f\r\n\x0em";
        for (std::uint32_t i = 0; i < width; ++i) out += 'q';
        out += "j\x0f\r\n";
    }
    return out;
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

private:
    VTerm* vt_;
    VTermScreen* screen_;
};
#endif

// Feeds the stream in chunks, again and again on a fresh terminal, until
// `seconds` have passed; returns MB/s (10^6 bytes per second).
template <typename TerminalType>
double Measure(const std::string& stream, std::size_t chunk, double seconds) {
    using Clock = std::chrono::steady_clock;
    std::size_t fed = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        TerminalType terminal;
        const auto start = Clock::now();
        for (std::size_t offset = 0; offset < stream.size(); offset += chunk) {
            const std::size_t length = std::min(chunk, stream.size() - offset);
            terminal.Feed(stream.data() + offset, length);
        }
        elapsed += std::chrono::duration<double>(Clock::now() - start).count();
        fed += stream.size();
    }
    return static_cast<double>(fed) / elapsed / 1e6;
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
    const Stream streams[] = {
        {"plain text, CR LF", PlainTextLines},
        {"SGR-coloured words", ColouredWords},
        {"form repaints", FormRepaints},
        {"GBK pairs", GbkPairs},
        {"scrolling region", RegionScrolling},
        {"insert mode", InsertMode},
        {"line-drawing shifts", LineDrawingShifts},
    };
    const std::size_t chunks[] = {1, 1024, 256 * 1024};
    constexpr std::size_t kStreamSize = 4 * 1024 * 1024;
    constexpr std::size_t kByteByByteSize = 256 * 1024;  // 1-byte chunks are slow on both sides

    std::printf("%-22s %8s %12s %12s %8s\n", "stream", "chunk", "engine MB/s", "vterm MB/s", "ratio");
    for (const Stream& stream : streams) {
        if (std::string(stream.name).find(only) == std::string::npos) continue;
        const std::string large = stream.build(kStreamSize);
        const std::string small = large.substr(0, kByteByByteSize);
        for (std::size_t chunk : chunks) {
            if (onlyChunk != 0 && chunk != onlyChunk) continue;
            const std::string& bytes = chunk == 1 ? small : large;
            const double engine = Measure<EngineTerminal>(bytes, chunk, seconds);
#if KELVARA_BENCH_VTERM
            const double vterm = Measure<VtermTerminal>(bytes, chunk, seconds);
            std::printf("%-22s %8zu %12.1f %12.1f %7.2fx\n", stream.name, chunk, engine, vterm, engine / vterm);
#else
            std::printf("%-22s %8zu %12.1f %12s %8s\n", stream.name, chunk, engine, "-", "-");
#endif
        }
    }
    return 0;
}
