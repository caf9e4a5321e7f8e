// Deterministic host streams shared by the benchmarks. Each stream is
// built once, long enough that a pass takes a measurable time; the
// generators use a fixed linear congruential sequence so that every run
// feeds the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvara::bench {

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

inline void AppendWord(std::string& out, Sequence& seq) {
    const std::uint32_t length = 2 + seq.Next(8);
    for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>('a' + seq.Next(26));
}

// The GB2312 hanzi: rows 16..87 (lead bytes 0xB0..0xF7) of 94 cells each
// (trail bytes 0xA1..0xFE), all of them assigned except the last five
// cells of row 55 (0xD7FA..0xD7FE), which the generator skips. The lead
// bytes stay clear of the C1 range for a terminal reading 8-bit bytes.
constexpr std::uint32_t kGbCellsPerRow = 94;
constexpr std::uint32_t kHanziRows = 72;
constexpr std::uint32_t kHanziGapIndex = (0xD7 - 0xB0) * kGbCellsPerRow + 89;  // where 0xD7FA would be
constexpr std::uint32_t kHanziGapSize = 5;
constexpr std::uint32_t kHanziCount = kHanziRows * kGbCellsPerRow - kHanziGapSize;  // 6763

// The index-th hanzi in code order (index < kHanziCount): lead << 8 | trail.
constexpr std::uint16_t HanziCode(std::uint32_t index) {
    const std::uint32_t cell = index < kHanziGapIndex ? index : index + kHanziGapSize;
    return static_cast<std::uint16_t>((0xB0 + cell / kGbCellsPerRow) << 8 | (0xA1 + cell % kGbCellsPerRow));
}

inline void AppendHanzi(std::string& out, Sequence& seq, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t code = HanziCode(seq.Next(kHanziCount));
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
}

inline std::string PlainTextLines(std::size_t size) {
    std::string out;
    Sequence seq(1);
    while (out.size() < size) {
        const std::uint32_t length = 20 + seq.Next(60);
        for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>(0x20 + seq.Next(95));
        out += "\r\n";
    }
    return out;
}

inline std::string ColouredWords(std::size_t size) {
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

inline std::string FormRepaints(std::size_t size) {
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

inline std::string GbkPairs(std::size_t size) {
    std::string out;
    Sequence seq(4);
    while (out.size() < size) {
        AppendHanzi(out, seq, 38);
        out += "\r\n";
    }
    return out;
}

inline std::string RegionScrolling(std::size_t size) {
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

inline std::string InsertMode(std::size_t size) {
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

inline std::string LineDrawingShifts(std::size_t size) {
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

// What a busy host screen of Chinese text looks like: lines of words and
// GB2312 hanzi under changing SGR colours, scrolling at the bottom, with
// cursor jumps that rewrite a field and erase to the end of its line, and
// now and then one line scrolled back inside a region.
inline void AppendMixedLine(std::string& out, Sequence& seq) {
    int column = 0;
    while (column < 64) {
        if (seq.Next(3) == 0) {
            out += "\x1b[" + std::to_string(30 + seq.Next(8)) + (seq.Next(2) ? ";1m" : "m");
        }
        if (seq.Next(2) == 0) {
            const std::uint32_t count = 2 + seq.Next(6);
            AppendHanzi(out, seq, count);
            column += static_cast<int>(2 * count);
        } else {
            const std::size_t before = out.size();
            AppendWord(out, seq);
            column += static_cast<int>(out.size() - before);
        }
        out += ' ';
        ++column;
    }
    out += "\x1b[0m\r\n";
}

inline std::string MixedGbkScreen(std::size_t size) {
    std::string out = "\x1b[H\x1b[2J\x1b[24;1H";
    Sequence seq(8);
    while (out.size() < size) {
        AppendMixedLine(out, seq);
        const std::uint32_t pick = seq.Next(16);
        if (pick < 3) {
            out += "\x1b[" + std::to_string(1 + seq.Next(22)) + ';' + std::to_string(1 + seq.Next(40)) + "H\x1b[7m";
            AppendHanzi(out, seq, 3 + seq.Next(8));
            out += "\x1b[0m\x1b[K\x1b[24;1H";
        } else if (pick == 3) {
            out += "\x1b[5;20r\x1b[5;1H\x1bM\x1b[r\x1b[24;1H";
        }
    }
    return out;
}

}  // namespace kelvara::bench
