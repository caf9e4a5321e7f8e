/*
 * Bulk work on runs of 6-byte screen cells: filling a run with one character, writing a byte
 * string as characters, copying one whole cell over a run, and taking the OR of every attribute in
 * a run. Each routine handles four cells at a time as three 64-bit words, built once up front and
 * loaded or stored through memcpy, then finishes the last zero to three cells one field at a time.
 * Given `keptBits`, the fill and write routines keep those attribute bits of each old cell, and
 * also its selected and spare bytes. A null run or a count of zero or less does nothing, and
 * yields 0 for the OR.
 */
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
// memory. Built in registers where the byte order is known: assembling them
// in memory field by field and reading them back as words stalls the loads.
GroupWords WordsOfFourCells(const ScreenCell& cell) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // One cell packed into the low 48 bits: code in bits 0-15, attribute in 16-31, selected in
    // 32-39, spare in 40-47.
    const std::uint64_t c = std::uint64_t{cell.code} | std::uint64_t{cell.attribute} << 16 |
                            std::uint64_t{cell.selected} << 32 | std::uint64_t{cell.spare} << 40;
    // Four 48-bit cells cut across three words: word 0 is cell 0 plus cell 1's low 16 bits (c <<
    // 48 keeps only those); word 1 is the other 32 bits of cell 1 plus cell 2's low 32 bits; word
    // 2 is cell 2's top 16 bits plus all of cell 3.
    return GroupWords{{c | c << 48, c >> 16 | c << 32, c >> 32 | c << 16}};
#else
    // With no known byte order, the words come from a real four-cell array copied as raw bytes.
    ScreenCell group[kCellsPerGroup] = {cell, cell, cell, cell};
    GroupWords words{};
    std::memcpy(words.word, group, sizeof group);
    return words;
#endif
}

// memcpy lets a word be read at any byte offset; groups start every 24 bytes, with no alignment to
// rely on.
std::uint64_t LoadWord(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void StoreWord(unsigned char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

// The character bytes of four cells (little-endian words): the low byte
// of each cell's code sits at byte 0 and 6 of the first word, byte 4 of the
// second and byte 2 of the third.
GroupWords CodeBytesOfFourCells(const std::uint8_t* bytes) {
    // On a little-endian machine the first byte ends up in bits 0-7. Each shift then moves a byte
    // to its cell's code position; for example the third byte goes from bits 16-23 to bits 32-39
    // of word 1, which is byte offset 12 of the group.
    std::uint32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const std::uint64_t b = four;
    return GroupWords{{(b & 0xFF) | ((b & 0xFF00) << 40), (b & 0xFF0000) << 16, (b & 0xFF000000) >> 8}};
}
static_assert(offsetof(ScreenCell, code) == 0 && sizeof(ScreenCell) == 6, "the code leads each 6-byte cell");

}  // namespace

// Each cell gets code = `code` and attribute = (attribute & ~keptBits) | (old & keptBits). For
// example, attribute 0x1234, keptBits 0x00FF and an old attribute 0x5678 give 0x1278.
void FillCellRun(ScreenCell* cells, int count, std::uint16_t code, std::uint16_t attribute, std::uint16_t keptBits) {
    if (cells == nullptr || count <= 0) return;
    const auto given = static_cast<std::uint16_t>(attribute & ~keptBits);
    const GroupWords set = WordsOfFourCells(ScreenCell{code, given, 0, 0});
    // The keep mask is zero over the code, so the code is replaced; it is keptBits over the
    // attribute and all ones over selected and spare, so those bytes survive.
    const GroupWords keep = WordsOfFourCells(ScreenCell{0, keptBits, 0xFF, 0xFF});
    int done = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        for (int k = 0; k < kWordsPerGroup; ++k) {
            StoreWord(group + 8 * k, (LoadWord(group + 8 * k) & keep.word[k]) | set.word[k]);
        }
    }
    // The last one to three cells, done field by field with the same result as the word path.
    for (; done < count; ++done) {
        ScreenCell& cell = cells[done];
        cell.code = code;
        cell.attribute = static_cast<std::uint16_t>(given | (cell.attribute & keptBits));
    }
}

// Each code becomes `set` ORed with its byte: set 0x0100 and byte 0x41 give 0x0141. The attribute
// rule is the same as in FillCellRun. On a machine that is not little-endian, the whole run goes
// through the tail loop.
void WriteByteCells(ScreenCell* cells, const std::uint8_t* bytes, int count, std::uint16_t set,
                    std::uint16_t attribute, std::uint16_t keptBits) {
    if (cells == nullptr || bytes == nullptr || count <= 0) return;
    const auto given = static_cast<std::uint16_t>(attribute & ~keptBits);
    int done = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const GroupWords fixed = WordsOfFourCells(ScreenCell{set, given, 0, 0});
    const GroupWords keep = WordsOfFourCells(ScreenCell{0, keptBits, 0xFF, 0xFF});
    auto* out = reinterpret_cast<unsigned char*>(cells);
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = out + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        const GroupWords code = CodeBytesOfFourCells(bytes + done);
        StoreWord(group, (LoadWord(group) & keep.word[0]) | fixed.word[0] | code.word[0]);
        StoreWord(group + 8, (LoadWord(group + 8) & keep.word[1]) | fixed.word[1] | code.word[1]);
        StoreWord(group + 16, (LoadWord(group + 16) & keep.word[2]) | fixed.word[2] | code.word[2]);
    }
#endif
    for (; done < count; ++done) {
        ScreenCell& cell = cells[done];
        cell.code = static_cast<std::uint16_t>(set | bytes[done]);
        cell.attribute = static_cast<std::uint16_t>(given | (cell.attribute & keptBits));
    }
}

// Unlike the fill, this overwrites every field, selected and spare included, so no keep mask is
// needed.
void SetCellRun(ScreenCell* cells, int count, const ScreenCell& cell) {
    if (cells == nullptr || count <= 0) return;
    const GroupWords set = WordsOfFourCells(cell);
    int done = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
    const std::uint64_t first = set.word[0], second = set.word[1], third = set.word[2];
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        StoreWord(group, first);
        StoreWord(group + 8, second);
        StoreWord(group + 16, third);
    }
    for (; done < count; ++done) cells[done] = cell;
}

// Whole words are ORed, so each byte position collects the OR of the same field across all groups.
// Codes and the other fields get mixed in too, but only the attribute fields are read back out.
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
    // Cells left over after the last full group are ORed in directly; an empty run gives 0.
    for (; done < count; ++done) attributes = static_cast<std::uint16_t>(attributes | cells[done].attribute);
    return attributes;
}

}  // namespace kelvara::engine
