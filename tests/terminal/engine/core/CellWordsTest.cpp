// Fills and scans done a word at a time must give what the cell-by-cell
// loops give, for every run length and every start inside a row (the
// groups of four cells then fall at every offset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "terminal/engine/core/CellWords.h"

namespace kelvara::engine {
namespace {

std::vector<ScreenCell> RandomCells(std::uint32_t seed, int count) {
    std::vector<ScreenCell> cells(static_cast<std::size_t>(count));
    std::uint32_t state = seed;
    auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (ScreenCell& cell : cells) {
        cell.code = static_cast<std::uint16_t>(next());
        cell.attribute = static_cast<std::uint16_t>(next());
        cell.selected = static_cast<std::uint8_t>(next() & 1);
        cell.spare = static_cast<std::uint8_t>(next());
    }
    return cells;
}

constexpr int kRow = 132;

TEST(CellWords, FillKeepsTheNamedBitsAndTheSelectionOfEveryCell) {
    const std::uint16_t kKept = 0x0E00;
    for (int start = 0; start < 8; ++start) {
        for (int count = 0; start + count <= kRow; ++count) {
            SCOPED_TRACE("start " + std::to_string(start) + " count " + std::to_string(count));
            std::vector<ScreenCell> words = RandomCells(static_cast<std::uint32_t>(start * 1000 + count), kRow);
            std::vector<ScreenCell> cells = words;
            FillCellRun(words.data() + start, count, 'x', 0xFFF5, kKept);
            for (int k = start; k < start + count; ++k) {
                ScreenCell& cell = cells[static_cast<std::size_t>(k)];
                cell.code = 'x';
                cell.attribute = static_cast<std::uint16_t>((0xFFF5 & ~kKept) | (cell.attribute & kKept));
            }
            ASSERT_EQ(0, std::memcmp(words.data(), cells.data(), sizeof(ScreenCell) * kRow));
        }
    }
}

TEST(CellWords, SetWritesWholeCellsOverTheRunOnly) {
    // The scroll's blank is written from a stored pattern: cells that differ
    // from it in one field only must still be written as given.
    struct SetCase {
        const char* what;
        ScreenCell cell;
    };
    const SetCase kCases[] = {
        {"marked cell", {0x0020, 0x0005, 1, 2}},
        {"blank cell", {0x0020, 0x0005, 0, 0}},
        {"blank but the spare byte", {0x0020, 0x0005, 0, 1}},
        {"blank but the attribute", {0x0020, 0x0004, 0, 0}},
        {"blank but the code", {0x0820, 0x0005, 0, 0}},
    };
    for (const SetCase& c : kCases) {
        for (int start = 0; start < 8; ++start) {
            for (int count = 0; start + count <= kRow; ++count) {
                SCOPED_TRACE(std::string(c.what) + " start " + std::to_string(start) + " count " +
                             std::to_string(count));
                std::vector<ScreenCell> words = RandomCells(static_cast<std::uint32_t>(start * 1000 + count), kRow);
                std::vector<ScreenCell> cells = words;
                SetCellRun(words.data() + start, count, c.cell);
                std::fill(cells.begin() + start, cells.begin() + start + count, c.cell);
                ASSERT_EQ(0, std::memcmp(words.data(), cells.data(), sizeof(ScreenCell) * kRow));
            }
        }
    }
}

TEST(CellWords, OrOfAttributesSeesEveryCellOfTheRunAndNoOther) {
    // One marked cell inside the run, full attributes just outside it: the
    // marked bits alone must come back, wherever the mark is.
    for (int start = 0; start < 8; ++start) {
        for (int count = 0; start + count <= kRow; ++count) {
            std::vector<ScreenCell> cells(kRow, ScreenCell{0xFFFF, 0, 0xFF, 0xFF});
            if (start > 0) cells[static_cast<std::size_t>(start - 1)].attribute = 0xFFFF;
            if (start + count < kRow) cells[static_cast<std::size_t>(start + count)].attribute = 0xFFFF;
            ASSERT_EQ(0, count == 0 ? OrOfAttributes(cells.data() + start, count) : 0) << start;
            for (int marked = start; marked < start + count; ++marked) {
                cells[static_cast<std::size_t>(marked)].attribute = 0x4321;
                ASSERT_EQ(0x4321, OrOfAttributes(cells.data() + start, count))
                    << "start " << start << " count " << count << " marked " << marked;
                cells[static_cast<std::size_t>(marked)].attribute = 0;
            }
        }
    }
}

TEST(CellWords, PairRunsWriteWhatPairByPairWrites) {
    const std::uint16_t kKept = 0x0E00;
    std::vector<std::uint8_t> bytes(2 * kRow);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(0x81 + (k * 37) % 0x7E);
    for (int start = 0; start < 8; ++start) {
        for (int pairs = 0; start + 2 * pairs <= kRow; ++pairs) {
            SCOPED_TRACE("start " + std::to_string(start) + " pairs " + std::to_string(pairs));
            std::vector<ScreenCell> run = RandomCells(static_cast<std::uint32_t>(start * 1000 + pairs), kRow);
            std::vector<ScreenCell> one = run;
            WritePairCellRun(run.data() + start, bytes.data(), pairs, 0xD1F5, 0x71F5, kKept);
            for (int k = 0; k < pairs; ++k) {
                const auto code = static_cast<std::uint16_t>(bytes[2 * static_cast<std::size_t>(k)] << 8 |
                                                             bytes[2 * static_cast<std::size_t>(k) + 1]);
                WritePairCells(one.data() + start + 2 * k, code, 0xD1F5, 0x71F5, kKept);
            }
            ASSERT_EQ(0, std::memcmp(run.data(), one.data(), sizeof(ScreenCell) * kRow));
        }
    }
}

// A freed row is written whole: the run, then the fill up to the end in
// use. Its old cells (random here) must not show through, cells past both
// must stay as they were, and no byte past the readable ones is read (the
// buffer is exactly that long, for the sanitizers).
TEST(CellWords, WholeRowsHoldTheRunThenTheFillAndNothingOfTheOldCells) {
    const ScreenCell kFill{0x0020, 0x0005, 0, 0};
    const std::uint16_t kSet = 0x0300;
    const std::uint16_t kAttribute = 0xC1F2;
    const ByteRowPattern pattern = MakeByteRowPattern(kSet, kAttribute, kFill);
    for (int count = 0; count < kRow; ++count) {
        for (int end : {0, count, count + 1, count + 7, count + 8, count + 9, 80, kRow}) {
            if (end > kRow) continue;
            for (int readable : {count, count + 3, count + 8, count + 40}) {
                SCOPED_TRACE("count " + std::to_string(count) + " end " + std::to_string(end) + " readable " +
                             std::to_string(readable));
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(readable));
                for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(0x20 + k % 95);
                std::vector<ScreenCell> row = RandomCells(static_cast<std::uint32_t>(count * 7 + end), kRow);
                std::vector<ScreenCell> expected = row;
                for (int k = 0; k < count; ++k) {
                    expected[static_cast<std::size_t>(k)] =
                        ScreenCell{static_cast<std::uint16_t>(kSet | bytes[static_cast<std::size_t>(k)]), kAttribute,
                                   0, 0};
                }
                for (int k = count; k < end; ++k) expected[static_cast<std::size_t>(k)] = kFill;
                WriteWholeRowOfByteCells(row.data(), bytes.data(), count, readable, end, pattern);
                ASSERT_EQ(0, std::memcmp(row.data(), expected.data(), sizeof(ScreenCell) * kRow));
            }
        }
    }
}

}  // namespace
}  // namespace kelvara::engine
