/*
 * Checks the two name lists that map terminal type numbers to strings: list 0 holds host type
 * names and list 1 parameter names. Both the single lookup and the whole list must agree for each
 * type. Out-of-range types or lists give null, and FindTerminalName returns the first matching
 * index or kTerminalNameCount on a miss.
 */
#include "terminal/engine/core/TerminalNames.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvara::engine {
namespace {

// Types 2 and 5 share the list-0 name "vt400" but differ in list 1, so the two lists cannot be
// derived from each other.
struct NameCase {
    int type;
    const char* hostTypeName;       // list 0
    const char* parameterName;      // list 1
};
const NameCase kNames[] = {
    {0, "vt100", "vt100"},  {1, "vt220", "vt220"},  {2, "vt400", "vt400_7bits"},
    {3, "ct100", "ct100"},  {4, "xenix", "xenix"},  {5, "vt400", "vt400_8bits"},
    {6, "tvi925", "tvi925"}, {7, "ansi", "ansi"},
};

TEST(TerminalNames, EveryTypeHasItsNameInBothLists) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(GetTerminalName(c.type, 0), c.hostTypeName);
        EXPECT_STREQ(GetTerminalName(c.type, 1), c.parameterName);
        EXPECT_STREQ(GetTerminalNameList(0)[c.type], c.hostTypeName);
        EXPECT_STREQ(GetTerminalNameList(1)[c.type], c.parameterName);
    }
    // Each list ends with a null entry just past the last type.
    EXPECT_EQ(GetTerminalNameList(0)[kTerminalNameCount], nullptr);
    EXPECT_EQ(GetTerminalNameList(1)[kTerminalNameCount], nullptr);
}

TEST(TerminalNames, OutOfRangeAsksGiveNone) {
    struct Ask { int type; int list; };
    // Type 8 is the first number past the eight known types; lists other than 0 and 1 also give
    // null.
    const Ask kNone[] = {{8, 0}, {8, 1}, {9, 0}, {-1, 0}, {0, 2}, {0, 3}, {0, -1}, {255, 1}};
    for (const Ask& a : kNone) {
        SCOPED_TRACE(std::to_string(a.type) + " in list " + std::to_string(a.list));
        EXPECT_EQ(GetTerminalName(a.type, a.list), nullptr);
    }
    EXPECT_EQ(GetTerminalNameList(2), nullptr);
    EXPECT_EQ(GetTerminalNameList(-1), nullptr);
}

TEST(TerminalNames, FindGivesTheFirstMatchOrTheCount) {
    struct Find { int list; const char* name; int index; };
    const Find kFinds[] = {
        {1, "vt400_8bits", 5}, {1, "vt400_7bits", 2}, {1, "ansi", 7},
        {0, "vt400", 2},        // the first of the two equal names
        {1, "vt4007", 2},       // the catalogue's spelling of the 7-bit type
        {1, "vt4008", 5},
        {0, "vt4007", kTerminalNameCount},
        {1, "VT100", kTerminalNameCount},   // names compare exactly
        {1, "", kTerminalNameCount}, {1, "vt10", kTerminalNameCount},
        {2, "vt100", kTerminalNameCount},
    };
    for (const Find& f : kFinds) {
        SCOPED_TRACE(std::string(f.name) + " in list " + std::to_string(f.list));
        // For example, "vt400" in list 0 names types 2 and 5, and the lower index, 2, comes back.
        EXPECT_EQ(FindTerminalName(f.list, f.name), f.index);
    }
    // A null name counts as a miss and gives the count.
    EXPECT_EQ(FindTerminalName(1, nullptr), kTerminalNameCount);
}

}  // namespace
}  // namespace kelvara::engine
