#include "terminal/engine/core/CellWords.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <emmintrin.h>
#define KELVARA_CELL_VECTORS 1
#else
#define KELVARA_CELL_VECTORS 0
#endif

namespace kelvara::engine {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The cell's six bytes as the low bits of a word.
std::uint64_t CellBits(const ScreenCell& cell) {
    return std::uint64_t{cell.code} | std::uint64_t{cell.attribute} << 16 | std::uint64_t{cell.selected} << 32 |
           std::uint64_t{cell.spare} << 40;
}
#endif

// The three words of four cells alternating between `even` and `odd`, laid
// out as the cells are in memory. Built in registers where the byte order
// is known: assembling them in memory field by field and reading them back
// as words stalls the loads.
inline GroupWords WordsOfAlternatingCells(const ScreenCell& even, const ScreenCell& odd) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const std::uint64_t e = CellBits(even);
    const std::uint64_t o = CellBits(odd);
    return GroupWords{{e | o << 48, o >> 16 | e << 32, e >> 32 | o << 16}};
#else
    ScreenCell group[kCellsPerGroup] = {even, odd, even, odd};
    GroupWords words{};
    std::memcpy(words.word, group, sizeof group);
    return words;
#endif
}

// The three words of four copies of `cell`.
GroupWords WordsOfFourCells(const ScreenCell& cell) { return WordsOfAlternatingCells(cell, cell); }

// The character bytes of four cells (little-endian words): the low byte
// of each cell's code sits at byte 0 and 6 of the first word, byte 4 of the
// second and byte 2 of the third.
GroupWords CodeBytesOfFourCells(const std::uint8_t* bytes) {
    std::uint32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const std::uint64_t b = four;
    return GroupWords{{(b & 0xFF) | ((b & 0xFF00) << 40), (b & 0xFF0000) << 16, (b & 0xFF000000) >> 8}};
}
static_assert(offsetof(ScreenCell, code) == 0 && sizeof(ScreenCell) == 6, "the code leads each 6-byte cell");

#if KELVARA_CELL_VECTORS
// Eight cells are 48 bytes: three vectors, holding two groups' words as
// (0, 1), (2, 0), (1, 2).
constexpr int kCellsPerVectorGroup = 8;
struct GroupVectors {
    __m128i vector[3];
};

GroupVectors VectorsOfEightCells(const GroupWords& words) {
    const auto w = [&](int k) { return static_cast<long long>(words.word[k]); };
    return GroupVectors{{_mm_set_epi64x(w(1), w(0)), _mm_set_epi64x(w(0), w(2)), _mm_set_epi64x(w(2), w(1))}};
}

__m128i LoadVector(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
void StoreVector(unsigned char* at, __m128i vector) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), vector); }

void StoreEightCells(unsigned char* at, const GroupVectors& vectors) {
    StoreVector(at, vectors.vector[0]);
    StoreVector(at + 16, vectors.vector[1]);
    StoreVector(at + 32, vectors.vector[2]);
}

GroupVectors LoadEightCells(const unsigned char* at) {
    return GroupVectors{{LoadVector(at), LoadVector(at + 16), LoadVector(at + 32)}};
}

// `count` cells (eight or more) from `at` on become the eight cells of
// `vectors`, sixteen at a time.
inline void StoreEightCellGroups(unsigned char* at, int count, const GroupVectors& vectors) {
    constexpr std::size_t kGroupBytes = kCellsPerVectorGroup * sizeof(ScreenCell);
    int done = 0;
    for (; done + 2 * kCellsPerVectorGroup <= count; done += 2 * kCellsPerVectorGroup) {
        StoreEightCells(at + static_cast<std::size_t>(done) * sizeof(ScreenCell), vectors);
        StoreEightCells(at + static_cast<std::size_t>(done) * sizeof(ScreenCell) + kGroupBytes, vectors);
    }
    if (done + kCellsPerVectorGroup <= count) {
        StoreEightCells(at + static_cast<std::size_t>(done) * sizeof(ScreenCell), vectors);
        done += kCellsPerVectorGroup;
    }
    // The last few cells: the last eight of the run written again, which
    // leaves the ones already written as they were.
    if (done < count) {
        StoreEightCells(at + static_cast<std::size_t>(count - kCellsPerVectorGroup) * sizeof(ScreenCell), vectors);
    }
}

// Eight blank cells, the fill of every scroll and most erases: read from
// memory rather than built from the cell each time.
struct alignas(16) EightCells {
    unsigned char bytes[kCellsPerVectorGroup * sizeof(ScreenCell)];
};
constexpr EightCells MakeEightCells(const ScreenCell& cell) {
    EightCells group{};
    for (int k = 0; k < kCellsPerVectorGroup; ++k) {
        unsigned char* at = group.bytes + k * sizeof(ScreenCell);
        at[0] = static_cast<unsigned char>(cell.code & 0xFF);
        at[1] = static_cast<unsigned char>(cell.code >> 8);
        at[2] = static_cast<unsigned char>(cell.attribute & 0xFF);
        at[3] = static_cast<unsigned char>(cell.attribute >> 8);
        at[4] = cell.selected;
        at[5] = cell.spare;
    }
    return group;
}
constexpr EightCells kEightBlankCells = MakeEightCells(kBlankCell);

bool IsBlankFill(const ScreenCell& cell) {
    return cell.code == kBlankCell.code && cell.attribute == kBlankCell.attribute &&
           cell.selected == kBlankCell.selected && cell.spare == kBlankCell.spare;
}

GroupVectors VectorsOfCell(const ScreenCell& cell) {
    if (!IsBlankFill(cell)) return VectorsOfEightCells(WordsOfFourCells(cell));
    const auto* blank = reinterpret_cast<const __m128i*>(kEightBlankCells.bytes);
    return GroupVectors{{_mm_load_si128(blank), _mm_load_si128(blank + 1), _mm_load_si128(blank + 2)}};
}

// The 16 bytes at `at` keep the bits of `keep` and take those of `set`.
void MergeVector(unsigned char* at, __m128i keep, __m128i set) {
    StoreVector(at, _mm_or_si128(_mm_and_si128(LoadVector(at), keep), set));
}

// Eight cells at `at` keep the bits of `keep` and take those of `set`
// and `more` (the fixed fields and the characters of a run, say).
inline void MergeEightCells(unsigned char* at, const GroupVectors& keep, const GroupVectors& set, __m128i more0,
                            __m128i more1, __m128i more2) {
    MergeVector(at, keep.vector[0], _mm_or_si128(set.vector[0], more0));
    MergeVector(at + 16, keep.vector[1], _mm_or_si128(set.vector[1], more1));
    MergeVector(at + 32, keep.vector[2], _mm_or_si128(set.vector[2], more2));
}
inline void MergeEightCells(unsigned char* at, const GroupVectors& keep, const GroupVectors& set,
                            const GroupVectors& more) {
    MergeEightCells(at, keep, set, more.vector[0], more.vector[1], more.vector[2]);
}

// The character bytes of eight cells in their three vectors. Cell k's code
// is 16-bit lane 3k of the 24; the bytes widened to lanes 0-7 are spread
// by 32-bit shuffles and the lanes that are no code masked off.
GroupVectors CodeBytesOfEightCells(const std::uint8_t* bytes) {
    const __m128i widened =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
    const __m128i lanes036 = _mm_set_epi16(0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF);
    const __m128i lanes147 = _mm_set_epi16(0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0);
    const __m128i lanes25 = _mm_set_epi16(0, 0, 0xFF, 0, 0, 0xFF, 0, 0);
    return GroupVectors{{_mm_and_si128(_mm_shuffle_epi32(widened, _MM_SHUFFLE(1, 0, 0, 0)), lanes036),
                         _mm_and_si128(_mm_shuffle_epi32(widened, _MM_SHUFFLE(2, 2, 0, 1)), lanes147),
                         _mm_and_si128(_mm_shuffle_epi32(widened, _MM_SHUFFLE(0, 3, 3, 0)), lanes25)}};
}

// The codes of four pairs in their three vectors: pair k's code (lead << 8
// | trail) in lanes 6k and 6k + 3 of the 24 (the code lanes of its two
// cells), zero elsewhere.
GroupVectors CodesOfFourPairs(const std::uint8_t* bytes) {
    const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    // Lead and trail swapped in each 16-bit lane: lanes 0-3 hold the codes.
    const __m128i codes = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
    const __m128i twice = _mm_unpacklo_epi64(codes, codes);  // lanes 4-7 repeat 0-3
    const __m128i first = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twice, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i second = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twice, _MM_SHUFFLE(1, 1, 1, 1)), _MM_SHUFFLE(2, 2, 2, 2));
    const __m128i third = _mm_shufflehi_epi16(_mm_shufflelo_epi16(twice, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i lanes036 = _mm_set_epi16(0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i lanes147 = _mm_set_epi16(-1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i lanes25 = _mm_set_epi16(0, 0, -1, 0, 0, -1, 0, 0);
    return GroupVectors{{_mm_and_si128(first, lanes036), _mm_and_si128(second, lanes147),
                         _mm_and_si128(third, lanes25)}};
}

#endif

}  // namespace

void FillCellRun(ScreenCell* cells, int count, std::uint16_t code, std::uint16_t attribute, std::uint16_t keptBits) {
    if (cells == nullptr || count <= 0) return;
    const auto given = static_cast<std::uint16_t>(attribute & ~keptBits);
    const GroupWords set = WordsOfFourCells(ScreenCell{code, given, 0, 0});
    const GroupWords keep = WordsOfFourCells(ScreenCell{0, keptBits, 0xFF, 0xFF});
    int done = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
#if KELVARA_CELL_VECTORS
    const GroupVectors setVectors = VectorsOfEightCells(set);
    const GroupVectors keepVectors = VectorsOfEightCells(keep);
    for (; done + kCellsPerVectorGroup <= count; done += kCellsPerVectorGroup) {
        unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        const __m128i none = _mm_setzero_si128();
        MergeEightCells(group, keepVectors, setVectors, none, none, none);
    }
#endif
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        for (int k = 0; k < kWordsPerGroup; ++k) {
            StoreWord(group + 8 * k, (LoadWord(group + 8 * k) & keep.word[k]) | set.word[k]);
        }
    }
    for (; done < count; ++done) {
        ScreenCell& cell = cells[done];
        cell.code = code;
        cell.attribute = static_cast<std::uint16_t>(given | (cell.attribute & keptBits));
    }
}

int WriteByteCellGroups(ScreenCell* cells, const std::uint8_t* bytes, int count, std::uint16_t set,
                        std::uint16_t given, std::uint16_t keptBits) {
    int done = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (count < kCellsPerGroup) return 0;
    const GroupWords fixed = WordsOfFourCells(ScreenCell{set, given, 0, 0});
    const GroupWords keep = WordsOfFourCells(ScreenCell{0, keptBits, 0xFF, 0xFF});
    auto* out = reinterpret_cast<unsigned char*>(cells);
#if KELVARA_CELL_VECTORS
    if (count >= kCellsPerVectorGroup) {
        const GroupVectors fixedVectors = VectorsOfEightCells(fixed);
        const GroupVectors keepVectors = VectorsOfEightCells(keep);
        for (; done + kCellsPerVectorGroup <= count; done += kCellsPerVectorGroup) {
            unsigned char* group = out + static_cast<std::size_t>(done) * sizeof(ScreenCell);
            const GroupVectors code = CodeBytesOfEightCells(bytes + done);
            MergeEightCells(group, keepVectors, fixedVectors, code);
        }
    }
#endif
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = out + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        const GroupWords code = CodeBytesOfFourCells(bytes + done);
        StoreWord(group, (LoadWord(group) & keep.word[0]) | fixed.word[0] | code.word[0]);
        StoreWord(group + 8, (LoadWord(group + 8) & keep.word[1]) | fixed.word[1] | code.word[1]);
        StoreWord(group + 16, (LoadWord(group + 16) & keep.word[2]) | fixed.word[2] | code.word[2]);
    }
#endif
    return done;
}

ByteRowPattern MakeByteRowPattern(std::uint16_t set, std::uint16_t attribute, const ScreenCell& fill) {
    ByteRowPattern pattern{};
    pattern.written = ScreenCell{set, attribute, 0, 0};
    pattern.fill = fill;
    for (std::size_t k = 0; k < 8; ++k) {
        std::memcpy(pattern.writtenGroup + k * sizeof(ScreenCell), &pattern.written, sizeof(ScreenCell));
        std::memcpy(pattern.fillGroup + k * sizeof(ScreenCell), &pattern.fill, sizeof(ScreenCell));
    }
    return pattern;
}

void WriteWholeRowOfByteCells(ScreenCell* cells, const std::uint8_t* bytes, int count, int readable, int end,
                              const ByteRowPattern& pattern) {
    if (cells == nullptr || count < 0 || (bytes == nullptr && count > 0)) return;
    int done = 0;
#if KELVARA_CELL_VECTORS
    auto* out = reinterpret_cast<unsigned char*>(cells);
    const GroupVectors written = LoadEightCells(pattern.writtenGroup);
    // Eight cells at a time; the last group may run past `count` where its
    // bytes can be read and the fill writes over the cells after.
    for (; done < count; done += kCellsPerVectorGroup) {
        const int groupEnd = done + kCellsPerVectorGroup;
        if (groupEnd > count && (groupEnd > readable || groupEnd > end)) break;
        const GroupVectors code = CodeBytesOfEightCells(bytes + done);
        unsigned char* group = out + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        StoreVector(group, _mm_or_si128(written.vector[0], code.vector[0]));
        StoreVector(group + 16, _mm_or_si128(written.vector[1], code.vector[1]));
        StoreVector(group + 32, _mm_or_si128(written.vector[2], code.vector[2]));
    }
#endif
    for (; done < count; ++done) {
        cells[done] = pattern.written;
        cells[done].code = static_cast<std::uint16_t>(pattern.written.code | bytes[done]);
    }
#if KELVARA_CELL_VECTORS
    if (end - count >= kCellsPerVectorGroup) {
        StoreEightCellGroups(out + static_cast<std::size_t>(count) * sizeof(ScreenCell), end - count,
                             LoadEightCells(pattern.fillGroup));
        return;
    }
#endif
    for (int k = count; k < end; ++k) cells[k] = pattern.fill;
}

void WritePairCellRun(ScreenCell* cells, const std::uint8_t* bytes, int pairs, std::uint16_t leadBits,
                      std::uint16_t trailBits, std::uint16_t keptBits) {
    if (cells == nullptr || bytes == nullptr || pairs <= 0) return;
    int done = 0;
#if KELVARA_CELL_VECTORS
    constexpr int kPairsPerVectorGroup = kCellsPerVectorGroup / 2;
    if (pairs >= kPairsPerVectorGroup) {
        const GroupVectors fixed = VectorsOfEightCells(
            WordsOfAlternatingCells(ScreenCell{0, static_cast<std::uint16_t>(leadBits & ~keptBits), 0, 0},
                                    ScreenCell{0, static_cast<std::uint16_t>(trailBits & ~keptBits), 0, 0}));
        const GroupVectors keep = VectorsOfEightCells(WordsOfFourCells(ScreenCell{0, keptBits, 0xFF, 0xFF}));
        auto* out = reinterpret_cast<unsigned char*>(cells);
        for (; done + kPairsPerVectorGroup <= pairs; done += kPairsPerVectorGroup) {
            unsigned char* group = out + static_cast<std::size_t>(2 * done) * sizeof(ScreenCell);
            const GroupVectors codes = CodesOfFourPairs(bytes + 2 * done);
            MergeEightCells(group, keep, fixed, codes);
        }
    }
#endif
    for (; done < pairs; ++done) {
        const std::uint16_t code = static_cast<std::uint16_t>(bytes[2 * done] << 8 | bytes[2 * done + 1]);
        WritePairCells(cells + 2 * done, code, leadBits, trailBits, keptBits);
    }
}

void SetCellRun(ScreenCell* cells, int count, const ScreenCell& cell) {
    if (cells == nullptr || count <= 0) return;
    auto* bytes = reinterpret_cast<unsigned char*>(cells);
#if KELVARA_CELL_VECTORS
    if (count >= kCellsPerVectorGroup) {
        StoreEightCellGroups(bytes, count, VectorsOfCell(cell));
        return;
    }
#endif
    const GroupWords set = WordsOfFourCells(cell);
    int done = 0;
    const std::uint64_t first = set.word[0], second = set.word[1], third = set.word[2];
    for (; done + kCellsPerGroup <= count; done += kCellsPerGroup) {
        unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        StoreWord(group, first);
        StoreWord(group + 8, second);
        StoreWord(group + 16, third);
    }
    for (; done < count; ++done) cells[done] = cell;
}

std::uint16_t OrOfAttributes(const ScreenCell* cells, int count) {
    if (cells == nullptr || count <= 0) return 0;
    GroupWords seen{};
    int done = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cells);
#if KELVARA_CELL_VECTORS
    // Each vector position holds the same fields in every group of eight:
    // folded back, they are the two groups' words of `seen`.
    __m128i first = _mm_setzero_si128(), second = _mm_setzero_si128(), third = _mm_setzero_si128();
    for (; done + kCellsPerVectorGroup <= count; done += kCellsPerVectorGroup) {
        const unsigned char* group = bytes + static_cast<std::size_t>(done) * sizeof(ScreenCell);
        first = _mm_or_si128(first, LoadVector(group));
        second = _mm_or_si128(second, LoadVector(group + 16));
        third = _mm_or_si128(third, LoadVector(group + 32));
    }
    std::uint64_t halves[6];
    std::memcpy(halves, &first, 16);
    std::memcpy(halves + 2, &second, 16);
    std::memcpy(halves + 4, &third, 16);
    // Vector words (0, 1), (2, 0), (1, 2).
    seen.word[0] = halves[0] | halves[3];
    seen.word[1] = halves[1] | halves[4];
    seen.word[2] = halves[2] | halves[5];
#endif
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
