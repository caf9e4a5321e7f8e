// The dispatch tables built from rows: what a byte does for each type is
// the row that names it for that type, else the unassigned entry of the
// list written for the type; bytes for which every type reads the same row
// share a class, and bytes that differ for any type do not.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/engine/core/DispatchTables.h"
#include "terminal/engine/core/ParserTables.h"
#include "terminal/engine/core/SequenceRows.h"

namespace kelvara::engine {
namespace {

void First(TerminalCore&, std::uint8_t) {}
void Second(TerminalCore&, std::uint8_t) {}
void Waiting(TerminalCore&, std::uint8_t) {}

// One list for every type but tvi925, one for tvi925 with its own
// unassigned entry; a range, a state, a per-type override and the final of
// a secondary state.
constexpr SequenceRow kSmallRows[] = {
    {"digits", Seq(0, 0, '0', '9'), First},
    {"intermediate", Seq(0, 0, '$'), State(Waiting)},
    {"xenix differs", Seq(0, 0, 'A'), First, kTypeXenix},
    {"xenix differs", Seq(0, 0, 'A'), Second, AllBut(kTypeXenix)},
    {"after $", Seq(0, '$', 'p'), Second},
};
constexpr SequenceRow kSmallTvi925Rows[] = {
    {"own", Seq(0, 0, 'B'), Second},
};
constexpr RowList kSmallLists[] = {
    Rows(kSmallRows, kAnsiStyleTypes, Nothing),
    Rows(kSmallTvi925Rows, kTypeTvi925, State(Nothing)),
};
constexpr auto kSmall = MakeTable<Span::kSequenceBytes, kSmallLists>();
constexpr auto kSmallDollar = MakeTable<Span::kSequenceBytes, kSmallLists, 0, '$'>();

const DispatchEntry& Found(const decltype(kSmall)& table, int column, char byte) {
    return table.Find(column, SequenceIndex(static_cast<std::uint8_t>(byte)));
}

TEST(DispatchTables, EachTypeFindsItsRowOrItsListsUnassignedEntry) {
    struct Case {
        const char* what;
        int column;
        char byte;
        DispatchEntry expected;
    };
    const Case cases[] = {
        {"a range serves its last byte", kEmuVt100, '9', First},
        {"a state row", kEmuAnsi, '$', State(Waiting)},
        {"the override for xenix", kEmuXenix, 'A', First},
        {"the other types", kEmuCt100, 'A', Second},
        {"a type number no emulation has takes rows that leave a type out", kOtherTypeColumn, 'A', Second},
        {"unassigned for the ANSI-style types", kEmuVt220, 'B', Nothing},
        {"tvi925 reads its own list", kEmuTvi925, 'B', Second},
        {"tvi925 unassigned is a state", kEmuTvi925, '5', State(Nothing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DispatchEntry& entry = Found(kSmall, c.column, c.byte);
        EXPECT_EQ(entry.run, c.expected.run);
        EXPECT_EQ(entry.becomesState, c.expected.becomesState);
    }
    EXPECT_EQ(kSmallDollar.Find(kEmuVt100, 'p' - 0x20).run, &Second);
    EXPECT_EQ(kSmallDollar.Find(kEmuVt100, 'q' - 0x20).run, &Nothing);
}

TEST(DispatchTables, BytesShareAClassExactlyWhenEveryTypeReadsTheSameRow) {
    const auto classOf = [](char byte) { return kSmall.classOf[SequenceIndex(static_cast<std::uint8_t>(byte))]; };
    EXPECT_EQ(classOf('0'), classOf('7'));
    EXPECT_EQ(classOf('!'), classOf('~'));  // unassigned for every type
    EXPECT_NE(classOf('A'), classOf('0'));  // the same only where xenix reads it
    EXPECT_NE(classOf('B'), classOf('!'));  // differs for tvi925 only
    // digits, '$', 'A', 'B' and the unassigned bytes
    EXPECT_EQ(sizeof(kSmall.entries[0]) / sizeof(DispatchEntry), 5u);
}

// The control span: 0x00-0x1F at their own index, 0x7F-0x9F at byte - 0x5F.
constexpr SequenceRow kSmallControlRows[] = {
    {"ENQ", Control(0x05), First},
    {"CSI", Control(0x9B), Second},
    {"DEL", Control(0x7F), Waiting},
};
constexpr RowList kSmallControlLists[] = {Rows(kSmallControlRows, kAllTypes, Nothing)};
constexpr auto kSmallControls = MakeTable<Span::kControls, kSmallControlLists>();

TEST(DispatchTables, TheControlSpanMapsC1BytesBehindC0) {
    EXPECT_EQ(kSmallControls.Find(kEmuVt100, 0x05).run, &First);
    EXPECT_EQ(kSmallControls.Find(kEmuVt100, 0x9B - 0x5F).run, &Second);
    EXPECT_EQ(kSmallControls.Find(kEmuVt100, 0x7F - 0x5F).run, &Waiting);
    EXPECT_EQ(kSmallControls.Find(kEmuVt100, 0x1B).run, &Nothing);
    EXPECT_EQ(kSmallControls.Find(kEmuVt100, 0x84 - 0x5F).run, &Nothing);
}

// The parser's own rows: every byte of every row, for every type it
// serves, is what the sorted state finds.
template <Span S, std::size_t Lists>
void ExpectEveryRowFound(const RowList (&lists)[Lists]) {
    for (const RowList& list : lists) {
        for (std::size_t i = 0; i < list.count; ++i) {
            const SequenceRow& row = list.rows[i];
            SCOPED_TRACE(row.mnemonic);
            ASSERT_NE(row.entry.run, nullptr);
            const StateKey state{KeyLeader(row.key), KeyIntermediate(row.key)};
            const ClassSorting<S> sorting = SortIntoClasses<S>(lists, state);
            for (int index = 0; index < SpanSize(S); ++index) {
                const int byte = SpanByte(S, index);
                if (byte < KeyFirstFinal(row.key) || byte > KeyLastFinal(row.key)) continue;
                for (int column = 0; column < kTypeColumns; ++column) {
                    if (!(row.types & list.types & TypeBit(column))) continue;
                    const DispatchEntry& found = sorting.entries[column][sorting.classOf[index]];
                    EXPECT_TRUE(SameEntry(found, row.entry)) << "byte " << byte << ", type column " << column;
                }
            }
        }
    }
}

TEST(DispatchTables, EveryRowOfTheParserIsWhatItsStateFinds) {
    ExpectEveryRowFound<Span::kControls>(kControlLists);
    ExpectEveryRowFound<Span::kSequenceBytes>(kEscLists);
    ExpectEveryRowFound<Span::kSequenceBytes>(kCsiLists);
}

// The plain road takes ESC [ and the parameter bytes of CSI without asking
// the tables byte by byte. It may, because ESC opens an escape sequence for
// every type, ESC [ opens CSI for every type but tvi925, and the CSI rows
// collect exactly the digits as digits and ',' ';' as separators.
TEST(DispatchTables, WhatThePlainRoadTakesForGrantedIsWhatTheRowsSay) {
    for (int column = 0; column < kTypeColumns; ++column) {
        SCOPED_TRACE("type column " + std::to_string(column));
        EXPECT_EQ(kControlTable.Find(column, 0x1B).run, &EnterEscape);
        const DispatchEntry& bracket = kEscTable.Find(column, SequenceIndex('['));
        EXPECT_EQ(SameEntry(bracket, State(CsiState)), column != kEmuTvi925);
        for (int byte = 0x20; byte <= 0x7E; ++byte) {
            const DispatchEntry& entry = kCsiTable.Find(column, SequenceIndex(static_cast<std::uint8_t>(byte)));
            const bool digit = byte >= '0' && byte <= '9';
            EXPECT_EQ(SameEntry(entry, CollectDigit), digit) << byte;
            EXPECT_EQ(SameEntry(entry, SeparateParameter), byte == ',' || byte == ';') << byte;
        }
    }
}

}  // namespace
}  // namespace kelvara::engine
