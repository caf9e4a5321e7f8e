// Runs of printable bytes take a shorter road through the parser; the
// screen they leave must be the one the byte-by-byte road leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/terminal/engine/ReplyHarness.h"

namespace kelvara::engine {
namespace {

using harness::Terminal;

// Deterministic mix of ASCII, GBK lead/trail bytes, C1-range bytes, 0xFF,
// controls and a few sequences.
std::string MixedStream(std::uint32_t seed, std::size_t size) {
    static const char* const kPieces[] = {"\r\n", "\x1b[7m", "\x1b[0m", "\x1b[4h", "\x1b[4l", "\x0e", "\x0f",
                                          "\x1b[5;10H", "\x1b#6", "\x1b[K", "\b", "\t", "\x1bM", "\x1bN",
                                          "\x1b[?7l", "\x1b[?7h", "\x1b[1;75H", "\x1b#5", "\x1b[12m",
                                          "\x1b[1;1;2;60;1;3;5$v", "\x1b[3;1H", "\x1b[2;10H"};
    std::string out;
    std::uint32_t state = seed;
    auto next = [&](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    while (out.size() < size) {
        const std::uint32_t kind = next(10);
        if (kind < 4) {
            const std::uint32_t run = 1 + next(30);
            for (std::uint32_t i = 0; i < run; ++i) out += static_cast<char>(0x20 + next(95));
        } else if (kind < 7) {
            out += static_cast<char>(0x81 + next(0x7E));
            out += static_cast<char>(0x40 + next(0xBF));
        } else if (kind < 8) {
            out += static_cast<char>(0x80 + next(0x80));  // C1 range, lone high bytes and 0xFF
        } else {
            out += kPieces[next(sizeof kPieces / sizeof kPieces[0])];
        }
    }
    return out;
}

void FeedByteByByte(Terminal& terminal, const std::string& bytes) {
    Engine& engine = terminal.engine();
    for (unsigned char byte : bytes) engine.parser.inputRouter(engine, byte);
    RedrawDirtyRows(engine);
}

TEST(PrintableRuns, LeaveTheScreenOfTheByteByByteRoad) {
    struct Setting { int gbk, vram, code; };
    const Setting kSettings[] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 3}};
    for (const Setting& setting : kSettings) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE("gbk " + std::to_string(setting.gbk) + " vram " + std::to_string(setting.vram) + " code " +
                         std::to_string(setting.code) + " seed " + std::to_string(seed));
            const std::string stream = MixedStream(seed, 3000);
            Terminal runs;
            Terminal bytes;
            for (Terminal* terminal : {&runs, &bytes}) {
                terminal->Record().SupportGbk = static_cast<std::uint8_t>(setting.gbk);
                terminal->Record().ChineseUseVram = static_cast<std::uint8_t>(setting.vram);
                terminal->Record().ChineseCommunicationCode = static_cast<std::uint8_t>(setting.code);
                terminal->Restart();
            }
            runs.Feed(stream);
            FeedByteByByte(bytes, stream);
            const Screen& a = runs.engine().screen;
            const Screen& b = bytes.engine().screen;
            ASSERT_EQ(0, std::memcmp(a.cellStore, b.cellStore, sizeof a.cellStore));
            ASSERT_EQ(a.cursor.row, b.cursor.row);
            ASSERT_EQ(a.cursor.column, b.cursor.column);
            ASSERT_EQ(a.cursor.pendingWrap, b.cursor.pendingWrap);
            ASSERT_EQ(a.cursor.caretFlags, b.cursor.caretFlags);
            ASSERT_EQ(0, std::memcmp(&runs.engine().charsets, &bytes.engine().charsets, sizeof(CharsetState)));
            ASSERT_EQ(a.attribute, b.attribute);
            ASSERT_EQ(a.leadPending, b.leadPending);
            for (int row = 1; row <= kMaxRows; ++row) {
                ASSERT_EQ(RowRecord(runs.engine(), row).cells - a.cellStore,
                          RowRecord(bytes.engine(), row).cells - b.cellStore);
            }
        }
    }
}

}  // namespace
}  // namespace kelvara::engine
