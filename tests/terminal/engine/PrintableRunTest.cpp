// Runs of printable bytes take a shorter road through the parser; the
// screen they leave must be the one the byte-by-byte road leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ScreenChecks.h"
#include "tests/terminal/engine/EngineFakes.h"
#include "tests/terminal/engine/ReplyHarness.h"
#include "terminal/engine/core/Parser.h"

namespace kelvara::engine {
namespace {

using harness::Terminal;

// The same numbers from the same seed, for streams that can be built again.
class Draws {
public:
    explicit Draws(std::uint32_t seed) : state_(seed) {}
    std::uint32_t operator()(std::uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    std::uint32_t state_;
};

// Deterministic mix of ASCII, GBK lead/trail bytes, C1-range bytes, 0xFF,
// controls and a few sequences.
std::string MixedStream(std::uint32_t seed, std::size_t size) {
    static const char* const kPieces[] = {"\r\n", "\x1b[7m", "\x1b[0m", "\x1b[4h", "\x1b[4l", "\x0e", "\x0f",
                                          "\x1b[5;10H", "\x1b#6", "\x1b[K", "\b", "\t", "\x1bM", "\x1bN",
                                          "\x1b[?7l", "\x1b[?7h", "\x1b[1;75H", "\x1b#5", "\x1b[12m",
                                          "\x1b[1;1;2;60;1;3;5$v", "\x1b[3;1H", "\x1b[2;10H",
                                          "\x1b[?3h", "\x1b[?3l", "\x1b[4;18r", "\x1b[r", "\x1b[18;1H",
                                          "\x1b#3", "\x1b[1;130H", "\x1b[S", "\x1b[T"};
    std::string out;
    Draws next(seed);
    while (out.size() < size) {
        const std::uint32_t kind = next(11);
        if (kind == 10) {
            // A run of GB2312 pairs, long enough for the runs written eight
            // pairs at a time.
            for (std::uint32_t pairs = 1 + next(24); pairs > 0; --pairs) {
                out += static_cast<char>(0xA1 + next(0x5E));
                out += static_cast<char>(0xA1 + next(0x5E));
            }
        } else if (kind < 4) {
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
            ASSERT_EQ(-1, ::kelvara::testing::FirstCellInUsePastColumnsInUse(runs.engine()));
            ASSERT_EQ(0, ::kelvara::testing::FirstRowDrawnUnlikeAFreshBuild(runs.engine()));
            for (int row = 1; row <= kMaxRows; ++row) {
                ASSERT_EQ(RowRecord(runs.engine().screen, row).cells - a.cellStore,
                          RowRecord(bytes.engine().screen, row).cells - b.cellStore);
            }
        }
    }
}

// Deterministic mix weighted towards control sequences and double-byte
// text: sequences with many or huge parameters, sequences the table road
// must take (intermediates, private markers, a control byte inside, more
// parameters than are kept), reports that answer the host, and pairs
// written over pairs at random places.
std::string SequenceStream(std::uint32_t seed, std::size_t size) {
    static const char* const kFinals = "mHfJKABCDGL@MPXSTZcgnrhl|s`u";
    static const char* const kPieces[] = {
        "\x1b[6n", "\x1b[c", "\x1b[5n", "\x1b[?6n", "\x1b[?25l", "\x1b[?7h", "\x1b[1$}", "\x1b[2 q",
        "\x1b[1;2\x0d;3H", "\x1b[3\x1b[5m", "\x1b[1;1;2;60;1;3;5$v", "\x1b#6", "\x1b#5", "\x1b[4h", "\x1b[4l",
        "\x1b[=14;12C", "\x1b[>1c", "\x1b(0", "\x1b(B", "\x0e", "\x0f", "\r\n", "\x1bM", "\x1b[99999;99999H",
        "\x1b[65535C", "\x1b[65536B", "\x1b[2;20r", "\x1b[r", "\x1b[0m", "\x1b[1;4;5;7m", "\x1b[0;37;44m",
        "\x1b[41m", "\x1b[0;46;5m", "\xbc\x1b[m", "\x1b\x9b" "5m", "\x1b[",
    };
    std::string out;
    Draws next(seed);
    auto number = [&]() -> std::string {
        switch (next(6)) {
            case 0: return "";
            case 1: return std::to_string(next(100000));
            default: return std::to_string(next(30));
        }
    };
    while (out.size() < size) {
        const std::uint32_t kind = next(12);
        if (kind < 4) {
            // Half of them renditions with the numbers that mean something.
            const bool rendition = next(2) == 0;
            const char final = rendition ? 'm' : kFinals[next(static_cast<std::uint32_t>(std::strlen(kFinals)))];
            const auto parameter = [&]() { return rendition ? std::to_string(1 + next(49)) : number(); };
            out += "\x1b[";
            const std::uint32_t count = next(5) == 0 ? 17 + next(6) : next(4);  // around the 20 kept
            for (std::uint32_t i = 0; i < count; ++i) out += parameter() + (next(8) == 0 ? "," : ";");
            out += parameter();
            out += final;
        } else if (kind < 7) {
            const std::uint32_t pairs = 1 + next(12);
            for (std::uint32_t i = 0; i < pairs; ++i) {
                out += static_cast<char>(next(6) == 0 ? 0x80 + next(0x80) : 0xB0 + next(0x48));
                out += static_cast<char>(next(6) == 0 ? 0x20 + next(0xE0) : 0xA1 + next(0x5E));
            }
        } else if (kind < 9) {
            const std::uint32_t run = 1 + next(12);
            for (std::uint32_t i = 0; i < run; ++i) out += static_cast<char>(0x20 + next(95));
        } else {
            out += kPieces[next(sizeof kPieces / sizeof kPieces[0])];
        }
    }
    return out;
}

// Everything a feed leaves that a later byte or the host can see.
void ExpectSameState(Terminal& fed, Terminal& reference) {
    const Engine& a = fed.engine();
    const Engine& b = reference.engine();
    ASSERT_EQ(0, std::memcmp(a.screen.cellStore, b.screen.cellStore, sizeof a.screen.cellStore));
    for (int row = 1; row <= kMaxRows; ++row) {
        ASSERT_EQ(RowRecord(fed.engine().screen, row).cells - a.screen.cellStore,
                  RowRecord(reference.engine().screen, row).cells - b.screen.cellStore);
        ASSERT_EQ(RowRecord(fed.engine().screen, row).lineAttributes, RowRecord(reference.engine().screen, row).lineAttributes);
    }
    ASSERT_EQ(a.screen.cursor.row, b.screen.cursor.row);
    ASSERT_EQ(a.screen.cursor.column, b.screen.cursor.column);
    ASSERT_EQ(a.screen.cursor.pendingWrap, b.screen.cursor.pendingWrap);
    ASSERT_EQ(a.screen.cursor.caretFlags, b.screen.cursor.caretFlags);
    ASSERT_EQ(a.screen.attribute, b.screen.attribute);
    ASSERT_EQ(a.screen.leadPending, b.screen.leadPending);
    ASSERT_EQ(a.screen.lastLead, b.screen.lastLead);
    ASSERT_EQ(a.screen.topMargin, b.screen.topMargin);
    ASSERT_EQ(a.screen.bottomMargin, b.screen.bottomMargin);
    ASSERT_EQ(0, std::memcmp(&a.charsets, &b.charsets, sizeof(CharsetState)));
    ASSERT_EQ(Params(a).InsertState, Params(b).InsertState);
    ASSERT_EQ(fed.replies.All(), reference.replies.All());
}

// The parser between two chunks. Parameters left in the ground state are
// cleared before any sequence reads them; inside a sequence the next chunk
// goes on from them.
void ExpectSameParser(Terminal& fed, Terminal& reference) {
    const ParserState& a = fed.engine().parser;
    const ParserState& b = reference.engine().parser;
    ASSERT_EQ(a.escapeState, b.escapeState);
    ASSERT_EQ(a.sequenceDone, b.sequenceDone);
    ASSERT_EQ(fed.CursorRow(), reference.CursorRow());
    ASSERT_EQ(fed.CursorColumn(), reference.CursorColumn());
    // The row just written, before a later erase can hide a difference.
    const int row = fed.CursorRow();
    ASSERT_EQ(0, std::memcmp(RowRecord(fed.engine().screen, row).cells, RowRecord(reference.engine().screen, row).cells,
                             sizeof(ScreenCell) * kMaxColumns));
    if (a.escapeState == GroundState) return;
    ASSERT_EQ(a.paramIndex, b.paramIndex);
    ASSERT_EQ(0, std::memcmp(a.params, b.params, sizeof a.params));
    ASSERT_EQ(a.currentByte, b.currentByte);
}

// Every emulation type (each has its own escape or SGR table somewhere),
// with and without GBK and leads read back from the cells, and the profiles
// whose double-byte rules differ; the stream cut into chunks of every size
// from 1 to 64 and a few larger ones, so that sequences and pairs arrive
// whole and split at every place.
TEST(PrintableRuns, SequencesAndPairsInChunksOfEverySizeLeaveTheByteByByteState) {
    struct Setting { int gbk, vram, profile, colour; };
    const Setting kSettings[] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 5, 0}, {1, 1, 16, 0},
                                 {1, 0, 11, 1}};
    std::vector<int> chunks;
    for (int chunk = 1; chunk <= 64; ++chunk) chunks.push_back(chunk);
    for (int chunk : {97, 255, 1024, 100000}) chunks.push_back(chunk);
    for (int type = kEmuVt100; type <= kEmuAnsi; ++type) {
        for (const Setting& setting : kSettings) {
            const std::uint32_t seed = static_cast<std::uint32_t>(type * 31 + setting.profile + setting.vram * 7 + 1);
            const std::string stream = SequenceStream(seed, 2500);
            const auto configure = [&](Terminal& terminal) {
                terminal.Record().EmulationType = static_cast<std::uint8_t>(type);
                terminal.Record().SupportGbk = static_cast<std::uint8_t>(setting.gbk);
                terminal.Record().ChineseUseVram = static_cast<std::uint8_t>(setting.vram);
                terminal.Record().UserVersion = static_cast<std::uint8_t>(setting.profile);
                terminal.Record().ColorMode = static_cast<std::uint8_t>(setting.colour);
                terminal.Restart();
            };
            for (int chunk : chunks) {
                SCOPED_TRACE("type " + std::to_string(type) + " gbk " + std::to_string(setting.gbk) + " vram " +
                             std::to_string(setting.vram) + " profile " + std::to_string(setting.profile) +
                             " chunk " + std::to_string(chunk));
                Terminal fed;
                Terminal reference;
                configure(fed);
                configure(reference);
                for (std::size_t offset = 0; offset < stream.size(); offset += static_cast<std::size_t>(chunk)) {
                    const std::string piece = stream.substr(offset, static_cast<std::size_t>(chunk));
                    fed.Feed(piece);
                    FeedByteByByte(reference, piece);
                    ExpectSameParser(fed, reference);
                    ASSERT_EQ(0, ::kelvara::testing::FirstRowDrawnUnlikeAFreshBuild(fed.engine()));
                    if (HasFatalFailure()) return;
                }
                ExpectSameState(fed, reference);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Mostly lines of graphic ASCII ended by CR LF, the way hosts send text,
// at the bottom of the page or of a region, broken now and then by what
// the lines road must leave to the others or must see before it goes on:
// renditions, shifts, insert mode, pairs and a lead in the last column,
// double-width rows, margins, 132 columns, wraps, a lone CR or LF, a
// cursor away from the bottom, and lines running into the chunk's end.
std::string LinesStream(std::uint32_t seed, std::size_t size) {
    static const char* const kPieces[] = {
        "\x1b[1;31m", "\x1b[0m", "\x1b[7m", "\x0e", "\x0f", "\x1bN", "\x1b[4h", "\x1b[4l", "\xb0\xa1",
        "\x1b#6", "\x1b#3", "\x1b[5;20r\x1b[20;1H", "\x1b[r\x1b[24;1H", "\x1b[23;24r\x1b[24;1H",
        "\x1b[?3h\x1b[24;1H", "\x1b[?3l\x1b[24;1H", "\x1b[10;1H", "\x1b[24;1H", "\r", "\n", "\x1b[?7l",
        "\x1b[?7h", "\x1bM", "\x1b[2K",
    };
    std::string out = "\x1b[24;1H";
    Draws next(seed);
    while (out.size() < size) {
        const std::uint32_t kind = next(20);
        if (kind == 19) {
            // Without wrap, a lead left in the last column waits for its
            // trail at the start of the next line, read back from the cell
            // after the pending lead was dropped.
            out += "\x1b[r\x1b[24;1H\x1b[?7l" + std::string(79, 'w') +
                   "\xb0\x1b[1;1Hx\x1b[24;5H\r\ntrail\r\n\x1b[?7h";
        } else if (kind < 14) {
            // Around the widths the road stops at: 79 and 131 columns.
            const std::uint32_t length = next(4) == 0 ? 76 + next(60) : next(40);
            for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>(0x20 + next(95));
            if (next(8) == 0) out += '\xb0';  // a lead ending the line
            out += "\r\n";
        } else {
            out += kPieces[next(sizeof kPieces / sizeof kPieces[0])];
        }
    }
    return out;
}

void FeedInChunks(Engine& engine, const std::string& bytes, std::size_t from, std::size_t to, std::size_t chunk) {
    for (std::size_t at = from; at < to; at += chunk) {
        const std::size_t length = std::min(chunk, to - at);
        FeedHostBytes(engine, reinterpret_cast<const std::uint8_t*>(bytes.data() + at), static_cast<int>(length));
    }
}

// Against the same bytes fed one at a time (no CR LF then reaches the lines
// road): after every chunk the same rows are marked for redrawing, and at
// the end the state is the same, for the emulation types whose line feeds
// differ and the double-byte settings that read leads back.
TEST(PrintableRuns, LinesAtTheBottomLeaveWhatTheyLeaveFedOneByteAtATime) {
    struct Setting { int type, gbk, vram, profile; };
    const Setting kSettings[] = {{kEmuVt100, 1, 1, 0}, {kEmuVt100, 1, 0, 0}, {kEmuVt100, 0, 0, 0},
                                 {kEmuXenix, 1, 1, 5}, {kEmuAnsi, 1, 1, 16}, {kEmuTvi925, 1, 1, 0}};
    for (const Setting& setting : kSettings) {
        const std::string stream = LinesStream(static_cast<std::uint32_t>(setting.type * 13 + setting.vram + 3), 20000);
        for (std::size_t chunk : {2u, 3u, 50u, 333u, 4096u, 20000u}) {
            SCOPED_TRACE("type " + std::to_string(setting.type) + " gbk " + std::to_string(setting.gbk) + " vram " +
                         std::to_string(setting.vram) + " chunk " + std::to_string(chunk));
            Terminal fed(setting.type);
            Terminal reference(setting.type);
            for (Terminal* terminal : {&fed, &reference}) {
                terminal->Record().SupportGbk = static_cast<std::uint8_t>(setting.gbk);
                terminal->Record().ChineseUseVram = static_cast<std::uint8_t>(setting.vram);
                terminal->Record().UserVersion = static_cast<std::uint8_t>(setting.profile);
                terminal->Restart();
            }
            for (std::size_t at = 0; at < stream.size(); at += chunk) {
                const std::size_t to = std::min(stream.size(), at + chunk);
                FeedInChunks(fed.engine(), stream, at, to, chunk);
                FeedInChunks(reference.engine(), stream, at, to, 1);
                for (int row = 1; row <= kMaxRows; ++row) {
                    ASSERT_EQ(RowRecord(fed.engine().screen, row).dirty, RowRecord(reference.engine().screen, row).dirty) << row;
                }
                ASSERT_EQ(fed.engine().parser.currentByte, reference.engine().parser.currentByte);
                ASSERT_EQ(fed.engine().screen.usableWidth, reference.engine().screen.usableWidth);
                ExpectSameParser(fed, reference);
                if (HasFatalFailure()) return;
                RedrawDirtyRows(fed.engine());
                RedrawDirtyRows(reference.engine());
                ASSERT_EQ(0, ::kelvara::testing::FirstRowDrawnUnlikeAFreshBuild(fed.engine()));
            }
            ExpectSameState(fed, reference);
            ASSERT_EQ(-1, ::kelvara::testing::FirstCellInUsePastColumnsInUse(fed.engine()));
            if (HasFatalFailure()) return;
        }
    }
}

// A feed takes CR LF in one step. Against the same bytes with a NUL (which
// does nothing) between the two, taken as two actions: the same screen,
// cursor, caret fields and caret hides, the same rows to redraw and the same
// printer output, wherever the line feed goes and whatever it reads.
TEST(PrintableRuns, CarriageReturnLineFeedInOneStepLeavesWhatTheTwoActionsLeave) {
    struct Case {
        const char* what;
        int type;
        std::string before;
        int newLineMode;
        int autoWrap;
        int autoPrint;
    };
    const Case kCases[] = {
        {"scroll at the last row", kEmuVt100, "\x1b[24;1Habc", 0, 1, 0},
        {"middle of the page", kEmuVt100, "\x1b[5;7Habc", 0, 1, 0},
        {"scroll at the region's bottom", kEmuVt100, "\x1b[4;18r\x1b[18;5Hxyz", 0, 1, 0},
        {"scroll of a two-row region", kEmuVt100, "\x1b[23;24r\x1b[24;5Hxyz", 0, 1, 0},
        {"scroll under a double-width row", kEmuVt100, "\x1b[23;1H\x1b#6wide\x1b[24;3Hxyz", 0, 1, 0},
        {"scroll in reverse", kEmuVt100, "\x1b[7m\x1b[24;3Hxyz", 0, 1, 0},
        {"below the region", kEmuVt100, "\x1b[4;18r\x1b[20;5Hxyz", 0, 1, 0},
        {"last row below the region", kEmuVt100, "\x1b[4;18r\x1b[24;5Hxyz", 0, 1, 0},
        {"from a double-width row", kEmuVt100, "\x1b[10;1H\x1b#6wide", 0, 1, 0},
        {"onto a double-width row", kEmuVt100, "\x1b[11;1H\x1b#6\x1b[10;50Hxx", 0, 1, 0},
        {"onto a double-height row", kEmuVt100, "\x1b[11;1H\x1b#3\x1b[10;50Hxx", 0, 1, 0},
        {"pending wrap", kEmuVt100, "\x1b[24;75Habcdef", 0, 1, 0},
        {"lead half in column 1 below", kEmuVt100, "\x1b[11;1H\xb0\xa1\x1b[10;5Hxx", 0, 1, 0},
        {"lead half in column 1 of the row", kEmuVt100, "\x1b[10;1H\xb0\xa1x", 0, 1, 0},
        {"132 columns", kEmuVt100, "\x1b[?3h\x1b[24;120Hxx", 0, 1, 0},
        {"new-line mode", kEmuVt100, "\x1b[24;9Hxx", 1, 1, 0},
        {"xenix", kEmuXenix, "\x1b[24;9Hxx", 0, 1, 0},
        {"ansi", kEmuAnsi, "\x1b[24;9Hxx", 0, 1, 0},
        {"tvi925 at the last row", kEmuTvi925, "\x1b=7 xx", 0, 1, 0},
        {"tvi925 at the last row without wrap", kEmuTvi925, "\x1b=7 xx", 0, 0, 0},
        {"auto print", kEmuVt100, "\x1b[24;3Hprinted", 0, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        testing::RecordingScreen screens[2];
        testing::RecordingPrinter printers[2];
        Terminal terminals[2] = {Terminal(c.type), Terminal(c.type)};
        for (int k = 0; k < 2; ++k) {
            Terminal& terminal = terminals[k];
            terminal.Record().SupportGbk = 1;
            terminal.Record().PinpadNewline = static_cast<std::uint8_t>(c.newLineMode);
            terminal.Record().LineFeed = static_cast<std::uint8_t>(c.autoWrap);
            terminal.engine().host.screen = &screens[k];
            terminal.engine().host.printer = &printers[k];
            terminal.Restart();
            terminal.Feed(c.before);
            // Marks in the rows that scroll: a row that comes in has none.
            MarkSelection(terminal.engine(), 21, 3, 24, 40);
            RedrawDirtyRows(terminal.engine());
            terminal.engine().status.PrintMode = static_cast<std::uint8_t>(c.autoPrint);
        }
        // At the bottom margin the lines after the first CR LF go on as whole
        // lines: runs, empty lines and a line the chunk ends in.
        const std::string together = "line\r\nnext\r\n\r\nsome more words\r\n\r\nlast";
        std::string apart;
        for (char byte : together) {
            apart += byte;
            if (byte == '\r') apart += '\0';
        }
        terminals[0].Feed(together);
        terminals[1].Feed(apart);
        Engine& a = terminals[0].engine();
        Engine& b = terminals[1].engine();
        ExpectSameState(terminals[0], terminals[1]);
        for (int row = 1; row <= kMaxRows; ++row) ASSERT_EQ(RowRecord(a.screen, row).dirty, RowRecord(b.screen, row).dirty) << row;
        EXPECT_EQ(a.screen.usableWidth, b.screen.usableWidth);
        EXPECT_EQ(a.screen.cursorRowDoubleWidth, b.screen.cursorRowDoubleWidth);
        EXPECT_EQ(a.parser.currentByte, b.parser.currentByte);
        EXPECT_EQ(a.parser.sequenceDone, b.parser.sequenceDone);
        EXPECT_EQ(screens[0].caretHides, screens[1].caretHides);
        EXPECT_EQ(printers[0].handed, printers[1].handed);
        if (c.autoPrint) {
            ASSERT_FALSE(printers[0].handed.empty());
            EXPECT_NE(std::string::npos, printers[0].handed.front().find("printed"));
        }
    }
}

}  // namespace
}  // namespace kelvara::engine
