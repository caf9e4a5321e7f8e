// Whole runs of cells handled as 64-bit words: four 6-byte cells are three
// words, so a fill or a scan over a row takes three operations per four
// cells instead of one field at a time. Both give exactly what the
// cell-by-cell loops give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "terminal/engine/core/ScreenCell.h"

namespace kelvara::engine {

// Four 6-byte cells are three 64-bit words. With the little-endian byte
// order of the machines this runs on, cell k's code is the 16 bits at byte
// 6k of the 24 and its attribute those at byte 6k + 2.
constexpr int kCellsPerGroup = 4;
constexpr int kWordsPerGroup = 3;
static_assert(kCellsPerGroup * sizeof(ScreenCell) == kWordsPerGroup * sizeof(std::uint64_t),
              "four cells fill three words");
constexpr bool kCellWordsLittleEndian =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    true;
#else
    false;
#endif

struct GroupWords {
    std::uint64_t word[kWordsPerGroup];
};

inline std::size_t CellOffset(int cells) { return sizeof(ScreenCell) * static_cast<std::size_t>(cells); }

inline std::uint64_t LoadWord(const unsigned char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline void StoreWord(unsigned char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); }

inline GroupWords LoadFourCells(const unsigned char* at) {
    return GroupWords{{LoadWord(at), LoadWord(at + 8), LoadWord(at + 16)}};
}

inline void StoreFourCells(unsigned char* at, const GroupWords& words) {
    for (int k = 0; k < kWordsPerGroup; ++k) StoreWord(at + 8 * k, words.word[k]);
}

// The 16 bits at byte `byte` of the four cells (an even byte: a field never
// straddles two words).
constexpr std::uint16_t FieldAt(const GroupWords& words, int byte) {
    return static_cast<std::uint16_t>(words.word[byte / 8] >> (8 * (byte % 8)));
}
constexpr std::uint16_t CodeOf(const GroupWords& words, int cell) { return FieldAt(words, 6 * cell); }
constexpr std::uint16_t AttributeOf(const GroupWords& words, int cell) { return FieldAt(words, 6 * cell + 2); }

// The words of four cells whose attributes are `a0` to `a3` and whose
// other fields are 0: masks and patterns for the attribute fields.
constexpr GroupWords AttributeFields(std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3) {
    GroupWords words{};
    const std::uint16_t values[kCellsPerGroup] = {a0, a1, a2, a3};
    for (int cell = 0; cell < kCellsPerGroup; ++cell) {
        const int byte = 6 * cell + 2;
        words.word[byte / 8] |= std::uint64_t{values[cell]} << (8 * (byte % 8));
    }
    return words;
}

// The six bytes of cell `cell` as the low bits of a word.
constexpr std::uint64_t CellBitsOf(const GroupWords& words, int cell) {
    const int byte = 6 * cell;
    const int shift = 8 * (byte % 8);
    std::uint64_t bits = words.word[byte / 8] >> shift;
    if (byte % 8 > 2) bits |= words.word[byte / 8 + 1] << (64 - shift);
    return bits & 0xFFFFFFFFFFFFull;
}

// Whether (words & mask) == pattern in all three words, in one test.
constexpr bool MatchesFields(const GroupWords& words, const GroupWords& mask, const GroupWords& pattern) {
    return (((words.word[0] & mask.word[0]) ^ pattern.word[0]) | ((words.word[1] & mask.word[1]) ^ pattern.word[1]) |
            ((words.word[2] & mask.word[2]) ^ pattern.word[2])) == 0;
}

// Every cell of the run gets `code` and `attribute`, beside the bits of its
// old attribute named by `keptBits` (selection marks stay as they are).
void FillCellRun(ScreenCell* cells, int count, std::uint16_t code, std::uint16_t attribute, std::uint16_t keptBits);

// Cell k of the run gets the code `set | bytes[k]` and `attribute`, beside
// the bits of its old attribute named by `keptBits` (selection marks stay).
// Inline: most runs between control sequences are a word or two long.
int WriteByteCellGroups(ScreenCell* cells, const std::uint8_t* bytes, int count, std::uint16_t set,
                        std::uint16_t given, std::uint16_t keptBits);
inline void WriteByteCells(ScreenCell* cells, const std::uint8_t* bytes, int count, std::uint16_t set,
                           std::uint16_t attribute, std::uint16_t keptBits) {
    if (cells == nullptr || bytes == nullptr || count <= 0) return;
    const auto given = static_cast<std::uint16_t>(attribute & ~keptBits);
    // Whole groups of four (and eight) cells as words and vectors, the rest
    // one by one; runs shorter than eight skip building the words.
    int done = count >= 8 ? WriteByteCellGroups(cells, bytes, count, set, given, keptBits) : 0;
    for (; done < count; ++done) {
        ScreenCell& cell = cells[done];
        cell.code = static_cast<std::uint16_t>(set | bytes[done]);
        cell.attribute = static_cast<std::uint16_t>(given | (cell.attribute & keptBits));
    }
}

// The two cells of a double-byte pair at `lead`: both get `code`, the lead
// `leadBits` and the trail `trailBits`, beside the bits of their old
// attributes named by `keptBits` (selection marks stay). Inline: it runs
// once per pair of a run of double-byte text.
inline void WritePairCells(ScreenCell* lead, std::uint16_t code, std::uint16_t leadBits, std::uint16_t trailBits,
                           std::uint16_t keptBits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Twelve bytes: the lead cell and the trail's code in one word, the
    // trail's attribute and mark bytes in a second of four bytes.
    unsigned char* at = reinterpret_cast<unsigned char*>(lead);
    std::uint64_t first;
    std::uint32_t second;
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&second, at + 8, sizeof second);
    const std::uint64_t keepFirst = std::uint64_t{keptBits} << 16 | std::uint64_t{0xFFFF} << 32;
    const std::uint32_t keepSecond = std::uint32_t{keptBits} | 0xFFFF0000u;
    first = (first & keepFirst) | code | std::uint64_t{static_cast<std::uint16_t>(leadBits & ~keptBits)} << 16 |
            std::uint64_t{code} << 48;
    second = (second & keepSecond) | static_cast<std::uint16_t>(trailBits & ~keptBits);
    std::memcpy(at, &first, sizeof first);
    std::memcpy(at + 8, &second, sizeof second);
#else
    ScreenCell& trail = lead[1];
    lead->code = code;
    trail.code = code;
    lead->attribute = static_cast<std::uint16_t>((lead->attribute & keptBits) | (leadBits & ~keptBits));
    trail.attribute = static_cast<std::uint16_t>((trail.attribute & keptBits) | (trailBits & ~keptBits));
#endif
}

// `pairs` pairs from `bytes` (lead byte, trail byte) written at `cells` as
// WritePairCells writes each: groups of four pairs as three vectors, the
// rest pair by pair.
void WritePairCellRun(ScreenCell* cells, const std::uint8_t* bytes, int pairs, std::uint16_t leadBits,
                      std::uint16_t trailBits, std::uint16_t keptBits);

// Every cell of the run becomes `cell`, selection marks included.
void SetCellRun(ScreenCell* cells, int count, const ScreenCell& cell);

// What the rows written by WriteWholeRowOfByteCells have in common: the
// code set and attribute of every written cell and the fill after them,
// each laid out once as a group of eight cells.
struct ByteRowPattern {
    ScreenCell written;  // the code holds the set only
    ScreenCell fill;
    alignas(16) unsigned char writtenGroup[8 * sizeof(ScreenCell)];
    alignas(16) unsigned char fillGroup[8 * sizeof(ScreenCell)];
};
ByteRowPattern MakeByteRowPattern(std::uint16_t set, std::uint16_t attribute, const ScreenCell& fill);

// A row whose cells hold nothing to keep (one a scroll has just freed):
// cells 0 to `count` - 1 get the code `set | bytes[k]` and the attribute
// of `pattern`, with no selection mark, and the cells from `count` to `end`
// - 1 its fill. `readable` bytes may be read at `bytes` (at least `count`).
// Nothing is read from the cells.
void WriteWholeRowOfByteCells(ScreenCell* cells, const std::uint8_t* bytes, int count, int readable, int end,
                              const ByteRowPattern& pattern);

// The OR of the attributes of the run.
std::uint16_t OrOfAttributes(const ScreenCell* cells, int count);

}  // namespace kelvara::engine
