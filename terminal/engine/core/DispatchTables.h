// How the parser's dispatch tables are made: every sequence is one row
// (SequenceRows.h) naming its bytes, its handler and the emulation types it
// serves; the class map and the handler array of each escape state are
// built from the rows at compile time. A lookup is one class-map read and
// one handler read, indexed by the emulation type's column.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

// --- emulation types as a mask ----------------------------------------------
// Bit n is EmulationType n; one more bit stands for a type number no
// emulation has, which acts as "none of the named types": it is served by
// every row that leaves some type out and by no row meant for one type.
using TypeMask = std::uint16_t;
constexpr int kEmulationTypeCount = 8;
constexpr int kOtherTypeColumn = kEmulationTypeCount;
constexpr int kTypeColumns = kEmulationTypeCount + 1;

constexpr TypeMask TypeBit(int type) { return static_cast<TypeMask>(1u << type); }
constexpr TypeMask kAllTypes = static_cast<TypeMask>((1u << kTypeColumns) - 1);
constexpr TypeMask AllBut(TypeMask types) { return static_cast<TypeMask>(kAllTypes & ~types); }

constexpr TypeMask kTypeVt100 = TypeBit(kEmuVt100);
constexpr TypeMask kTypeCt100 = TypeBit(kEmuCt100);
constexpr TypeMask kTypeXenix = TypeBit(kEmuXenix);
constexpr TypeMask kTypeTvi925 = TypeBit(kEmuTvi925);
constexpr TypeMask kTypeAnsi = TypeBit(kEmuAnsi);
constexpr TypeMask kTypesVt400 = TypeBit(kEmuVt400Bit7) | TypeBit(kEmuVt400Bit8);
// Every type but tvi925 reads ESC and CSI sequences in the ANSI style.
constexpr TypeMask kAnsiStyleTypes = AllBut(kTypeTvi925);

// The column of the session's emulation type in every per-type table.
inline int TypeColumn(const SessionParams& params) {
    return params.EmulationType < kEmulationTypeCount ? params.EmulationType : kOtherTypeColumn;
}

// --- rows -------------------------------------------------------------------

// One key per sequence: the leader (a private marker such as '?', or 0),
// one intermediate (or 0) and the final byte. `lastFinal` lets one row
// serve a range of finals that all do the same (ESC % 0 .. ESC % 9).
// Layout: leader << 24 | intermediate << 16 | final << 8 | last final.
constexpr std::uint32_t Seq(int leader, int intermediate, int final, int lastFinal = 0) {
    const int last = lastFinal != 0 ? lastFinal : final;
    return static_cast<std::uint32_t>((leader & 0xFF) << 24 | (intermediate & 0xFF) << 16 | (final & 0xFF) << 8 |
                                      (last & 0xFF));
}
// A C0 or C1 control: the byte itself is the final.
constexpr std::uint32_t Control(int byte) { return Seq(0, 0, byte); }

constexpr int KeyLeader(std::uint32_t key) { return static_cast<int>(key >> 24); }
constexpr int KeyIntermediate(std::uint32_t key) { return static_cast<int>((key >> 16) & 0xFF); }
constexpr int KeyFirstFinal(std::uint32_t key) { return static_cast<int>((key >> 8) & 0xFF); }
constexpr int KeyLastFinal(std::uint32_t key) { return static_cast<int>(key & 0xFF); }

// What a byte does in an escape state: an action, or (becomesState) the
// routine that takes the sequence's next bytes.
struct DispatchEntry {
    ByteHandler run = nullptr;
    bool becomesState = false;

    constexpr DispatchEntry() = default;
    constexpr DispatchEntry(ByteHandler handler, bool state = false) : run(handler), becomesState(state) {}
};
// A row whose byte hands the sequence on to `handler`, which takes the
// next byte; the byte itself is consumed.
constexpr DispatchEntry State(ByteHandler handler) { return DispatchEntry(handler, true); }

struct SequenceRow {
    const char* mnemonic;
    std::uint32_t key;
    DispatchEntry entry;
    TypeMask types = kAllTypes;
};

// A list of rows, the types it is written for (a type reads the first list
// written for it; each row's own mask is narrowed to the list's) and what a
// byte no row names does for those types.
struct RowList {
    const SequenceRow* rows;
    std::size_t count;
    TypeMask types;
    DispatchEntry unassigned;
};

template <std::size_t N>
constexpr RowList Rows(const SequenceRow (&rows)[N], TypeMask types, DispatchEntry unassigned) {
    return RowList{rows, N, types, unassigned};
}

// --- the bytes a state looks up ---------------------------------------------

enum class Span {
    kSequenceBytes,  // 0x20-0x7F, index byte - 0x20
    kControls,       // 0x00-0x1F and 0x7F-0x9F, index byte or byte - 0x5F
};

constexpr int SpanSize(Span span) { return span == Span::kControls ? 65 : 96; }

constexpr int SpanByte(Span span, int index) {
    if (span == Span::kSequenceBytes) return index + 0x20;
    return index < 0x20 ? index : index + 0x5F;
}

// Index of a byte that an escape state receives (0x20-0x7E; anything else
// still lands inside the map).
constexpr int SequenceIndex(std::uint8_t byte) { return static_cast<std::uint8_t>(byte - 0x20) % 96; }

// --- building ---------------------------------------------------------------

// The state a table is built for: rows with this leader and intermediate.
struct StateKey {
    int leader;
    int intermediate;
};

constexpr bool RowServesByte(const SequenceRow& row, StateKey state, int byte) {
    return KeyLeader(row.key) == state.leader && KeyIntermediate(row.key) == state.intermediate &&
           byte >= KeyFirstFinal(row.key) && byte <= KeyLastFinal(row.key);
}

constexpr int SpanIndex(Span span, int byte) {
    if (span == Span::kSequenceBytes) return byte >= 0x20 && byte <= 0x7F ? byte - 0x20 : -1;
    if (byte < 0x20) return byte;
    return byte >= 0x7F && byte <= 0x9F ? byte - 0x5F : -1;
}

// What each byte of the span does for each type: the row that names it for
// that type, or the unassigned entry of the list written for the type.
// Rows are applied in list order; the checks below keep them from
// overlapping. `source` says where each entry came from (list * 1024 + row,
// list * 1024 + 1023 for the list's unassigned entry, -1 where no list is
// written for the type): the builder compares these, because a sanitizer
// build takes no comparison of handler addresses as a constant expression.
constexpr int kUnassignedSource = 1023;

template <Span S>
struct ResolvedState {
    DispatchEntry byType[kTypeColumns][SpanSize(S)] = {};
    int source[kTypeColumns][SpanSize(S)] = {};
};

template <Span S, std::size_t Lists>
constexpr ResolvedState<S> ResolveState(const RowList (&lists)[Lists], StateKey state) {
    ResolvedState<S> resolved;
    for (int column = 0; column < kTypeColumns; ++column) {
        std::size_t served = Lists;
        for (std::size_t list = Lists; list-- > 0;) {
            if (lists[list].types & TypeBit(column)) served = list;
        }
        for (int index = 0; index < SpanSize(S); ++index) resolved.source[column][index] = -1;
        if (served == Lists) continue;
        const RowList& list = lists[served];
        const int listSource = static_cast<int>(served) * 1024;
        for (int index = 0; index < SpanSize(S); ++index) {
            resolved.byType[column][index] = list.unassigned;
            resolved.source[column][index] = listSource + kUnassignedSource;
        }
        for (std::size_t i = 0; i < list.count; ++i) {
            const SequenceRow& row = list.rows[i];
            if (!(row.types & TypeBit(column)) || KeyLeader(row.key) != state.leader ||
                KeyIntermediate(row.key) != state.intermediate) {
                continue;
            }
            for (int byte = KeyFirstFinal(row.key); byte <= KeyLastFinal(row.key); ++byte) {
                const int index = SpanIndex(S, byte);
                if (index < 0) continue;
                resolved.byType[column][index] = row.entry;
                resolved.source[column][index] = listSource + static_cast<int>(i);
            }
        }
    }
    return resolved;
}

constexpr bool SameEntry(const DispatchEntry& a, const DispatchEntry& b) {
    return a.run == b.run && a.becomesState == b.becomesState;
}

// The bytes of a span sorted into classes: two bytes share a class when
// every type reads the same row (or nothing) for them; classes are
// numbered in the order of their first byte.
template <Span S>
struct ClassSorting {
    std::uint8_t classOf[SpanSize(S)] = {};
    DispatchEntry entries[kTypeColumns][SpanSize(S)] = {};
    int count = 0;
};

template <Span S, std::size_t Lists>
constexpr ClassSorting<S> SortIntoClasses(const RowList (&lists)[Lists], StateKey state) {
    const ResolvedState<S> resolved = ResolveState<S>(lists, state);
    ClassSorting<S> sorting;
    int firstIndexOf[SpanSize(S)] = {};  // by class: the byte that opened it
    for (int index = 0; index < SpanSize(S); ++index) {
        int cls = 0;
        for (; cls < sorting.count; ++cls) {
            bool same = true;
            for (int column = 0; column < kTypeColumns && same; ++column) {
                same = resolved.source[column][firstIndexOf[cls]] == resolved.source[column][index];
            }
            if (same) break;
        }
        if (cls == sorting.count) {
            for (int column = 0; column < kTypeColumns; ++column) {
                sorting.entries[column][cls] = resolved.byType[column][index];
            }
            firstIndexOf[cls] = index;
            ++sorting.count;
        }
        sorting.classOf[index] = static_cast<std::uint8_t>(cls);
    }
    return sorting;
}

template <Span S, std::size_t Lists>
constexpr int ClassCount(const RowList (&lists)[Lists], StateKey state) {
    return SortIntoClasses<S>(lists, state).count;
}

// A state's class map and, per type column, its handlers by class.
template <Span S, int Classes>
struct DispatchTable {
    static constexpr Span kSpan = S;
    std::uint8_t classOf[SpanSize(S)] = {};
    DispatchEntry entries[kTypeColumns][Classes] = {};

    const DispatchEntry& Find(int typeColumn, int index) const { return entries[typeColumn][classOf[index]]; }
};

template <Span S, int Classes, std::size_t Lists>
constexpr DispatchTable<S, Classes> BuildTable(const RowList (&lists)[Lists], StateKey state) {
    const ClassSorting<S> sorting = SortIntoClasses<S>(lists, state);
    DispatchTable<S, Classes> table;
    for (int index = 0; index < SpanSize(S); ++index) table.classOf[index] = sorting.classOf[index];
    for (int column = 0; column < kTypeColumns; ++column) {
        for (int cls = 0; cls < Classes; ++cls) table.entries[column][cls] = sorting.entries[column][cls];
    }
    return table;
}

// The table of one state, from the lists of rows: `Lists` names a
// constexpr array of RowList; the state is the rows with this leader and
// intermediate.
template <Span S, const auto& Lists, int Leader = 0, int Intermediate = 0>
constexpr auto MakeTable() {
    constexpr StateKey state{Leader, Intermediate};
    return BuildTable<S, ClassCount<S>(Lists, state)>(Lists, state);
}

// --- checks on the rows -------------------------------------------------------

constexpr bool RowsOverlap(const SequenceRow& a, const SequenceRow& b) {
    return KeyLeader(a.key) == KeyLeader(b.key) && KeyIntermediate(a.key) == KeyIntermediate(b.key) &&
           KeyFirstFinal(a.key) <= KeyLastFinal(b.key) && KeyFirstFinal(b.key) <= KeyLastFinal(a.key) &&
           (a.types & b.types) != 0;
}

// No byte of any state is claimed by two rows for the same type.
template <std::size_t N>
constexpr bool EachSequenceHasOneRow(const SequenceRow (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (RowsOverlap(rows[i], rows[j])) return false;
        }
        if (KeyFirstFinal(rows[i].key) > KeyLastFinal(rows[i].key)) return false;
    }
    return true;
}

// Rows of a secondary state (a leader or an intermediate) are reached only
// through a row that enters that state: ESC # 8 needs the row of ESC #,
// CSI ? $ p the rows of CSI ? and CSI ? $.
template <std::size_t N>
constexpr bool EnteredBy(const SequenceRow (&rows)[N], int leader, int intermediate, int byte) {
    for (const SequenceRow& row : rows) {
        if (row.entry.becomesState && RowServesByte(row, StateKey{leader, intermediate}, byte)) return true;
    }
    return false;
}

template <std::size_t N>
constexpr bool EveryStateIsEntered(const SequenceRow (&rows)[N]) {
    for (const SequenceRow& row : rows) {
        const int leader = KeyLeader(row.key);
        const int intermediate = KeyIntermediate(row.key);
        if (leader != 0 && !EnteredBy(rows, 0, 0, leader)) return false;
        if (intermediate != 0 && !EnteredBy(rows, leader, 0, intermediate)) return false;
    }
    return true;
}

}  // namespace kelvara::engine
