#include "terminal/engine/CellWords.h"

#include <cstddef>
#include <cstring>

namespace kelvara::engine {

namespace {

constexpr int kCellsPerGroup = 4;
constexpr int kWordsPerGroup = 3;  // 4 cells x 6 bytes = 3 x 8 bytes
static_assert(kCellsPerGroup * sizeof(ScreenCell) == kWordsPerGroup * sizeof(std::uint64_t),
              "four cells fill three words");

struct GroupWords {
    std::uint64_t word[kWordsPerGroup];
};

// The three words of four copies of `cell`, laid out as the cells are in
// memory (whatever the byte order).
GroupWords WordsOfFourCells(const ScreenCell& cell) {
    ScreenCell group[kCellsPerGroup] = {cell, cell, cell, cell};
    GroupWords words{};
    std::memcpy(words.word, group, sizeof group);
    return words;
}

std::uint64_t LoadWord(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

void FillCellRun(ScreenCell* cells, int count, std::uint16_t code, std::uint16_t attribute, std::uint16_t keptBits) {
    if (cells == nullptr || count <= 0) return;
    const auto given = static_cast<std::uint16_t>(attribute & ~keptBits);
    const GroupWords set = WordsOfFourCells(ScreenCell{code, given, 0, 0});
    const GroupWords keep = WordsOfFourCells(ScreenCell{0, keptBits, 0xFF, 0xFF});
    int done = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        for (int k = 0; k < kWordsPerGroup; ++k) {
            const std::uint64_t word = (LoadWord(group + 8 * k) & keep.word[k]) | set.word[k];
            std::memcpy(group + 8 * k, &word, sizeof word);
        }
    }
    for (; done < count; ++done) {
        ScreenCell& cell = cells[done];
        cell.code = code;
        cell.attribute = static_cast<std::uint16_t>(given | (cell.attribute & keptBits));
    }
}

void SetCellRun(ScreenCell* cells, int count, const ScreenCell& cell) {
    if (cells == nullptr || count <= 0) return;
    const GroupWords set = WordsOfFourCells(cell);
    int done = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        std::memcpy(bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell), set.word, sizeof set.word);
    }
    for (; done < count; ++done) cells[done] = cell;
}

std::uint16_t OrOfAttributes(const ScreenCell* cells, int count) {
    if (cells == nullptr || count <= 0) return 0;
    GroupWords seen{};
    int done = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cells);
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        const unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        for (int k = 0; k < kWordsPerGroup; ++k) seen.word[k] |= LoadWord(group + 8 * k);
    }
    // Back into four cells: their attribute fields hold the OR by position.
    ScreenCell folded[kCellsPerGroup];
    std::memcpy(folded, seen.word, sizeof folded);
    std::uint16_t attributes = 0;
    for (const ScreenCell& cell : folded) attributes = static_cast<std::uint16_t>(attributes | cell.attribute);
    for (; done < count; ++done) attributes = static_cast<std::uint16_t>(attributes | cells[done].attribute);
    return attributes;
}

}  // namespace kelvara::engine
