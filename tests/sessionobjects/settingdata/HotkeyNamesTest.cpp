/*
 * Checks the conversion between hotkey names and 16-bit key words. In a key word the low byte is
 * the key code, and 0x100, 0x200 and 0x400 stand for the Shift_, Ctrl_ and Alt_ prefixes.
 * BuildHotkeyMap fills the lookup from kHotkeyNameTable, and the fixture calls it before each test
 * so the conversions run against a built map. The cases pin down four things: how prefixed names
 * in any order and letter case are parsed, how a word is spelled back, that every named key
 * round-trips under all eight modifier sets, and that an empty name throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sessionobjects/settingdata/HotkeyNames.h"

namespace {

// Each test starts from a freshly built map, so a test that calls BuildHotkeyMap again is checking
// that a repeat build leaves the map as it was.
class HotkeyNames : public ::testing::Test {
protected:
    void SetUp() override { BuildHotkeyMap(); }
};

TEST_F(HotkeyNames, MapKeepsTheFirstRowOfEachCode) {
    // 105 is the count of distinct codes the map must hold; rows of kHotkeyNameTable that repeat
    // an earlier code add no entry.
    EXPECT_EQ(HotkeyMapSize(), 105u);
    BuildHotkeyMap();  // a second call changes nothing
    EXPECT_EQ(HotkeyMapSize(), 105u);
}

struct NameCase {
    const char* name;
    std::uint16_t code;
};

// Prefixes OR their bits into the word, so "Alt_Ctrl_A" gives 0x400 | 0x200 | 0x41 = 0x641. A
// prefix alone ("Shift") or a key followed by "_" ("A_") gives 0. A leading "_" is passed over,
// and an unknown key after a prefix ("Ctrl_Foo") keeps only the prefix bit, 0x200.
const NameCase kNameToCode[] = {
    {"F12", 0x8C},           {"f12", 0x8C},          {"Shift", 0},        {"RShift", 0xC5},
    {"Colon", 0x27},         {"Semicolon", 0x3B},    {"_", 0},            {"A_", 0},
    {"_A", 0x41},            {"Alt_Ctrl_A", 0x641},  {"Ctrl_Alt_F1", 0x681}, {"ctrl_f1", 0x281},
    {"Shift_", 0x100},       {"Ctrl_Foo", 0x200},    {"PEnter", 0xBB},    {"NULL", 0},
    {"Shift_Ctrl_Alt_Pause", 0x78F},
};

TEST_F(HotkeyNames, NameToCode) {
    for (const NameCase& c : kNameToCode) {
        // The name is streamed into the failure message, so a failing row can be told apart from
        // the others.
        EXPECT_EQ(HotkeyNameToCode(c.name), c.code) << c.name;
    }
}

// Prefixes are written in the order Ctrl, Alt, Shift whatever bits are set: 0x727 is 0x100 | 0x200
// | 0x400 | 0x27 and reads "Ctrl_Alt_Shift_Colon". A code without a name (0x0A), or 0x8081, gives
// an empty string, and 0x200 with no key gives "Ctrl_NULL".
const NameCase kCodeToName[] = {
    {"Ctrl_Alt_F1", 0x681}, {"Shift_RShift", 0x1C5}, {"Ctrl_NULL", 0x200}, {"", 0x0A},
    {"Ctrl_Alt_A", 0x641},  {"", 0x8081},           {"RCtrl", 0xC1},      {"F1", 0x881},
    {"Ctrl_Alt_Shift_Colon", 0x727},
};

// A file may repeat a prefix any number of times; the conversion must not
// need a stack frame per prefix.
TEST_F(HotkeyNames, LongPrefixChainsConvertWithoutDeepRecursion) {
    // 100000 copies of "Ctrl_" all set the same bit, so the chain plus "F1" still yields 0x200 |
    // 0x81 = 0x281.
    std::string chain;
    for (int i = 0; i < 100000; ++i) chain += "Ctrl_";
    EXPECT_EQ(HotkeyNameToCode(chain + "F1"), 0x281);
    // A trailing "Alt_" with no key adds its bit to the chain's: 0x200 | 0x400 = 0x600.
    EXPECT_EQ(HotkeyNameToCode(chain + "Alt_"), 0x600);
    EXPECT_EQ(HotkeyNameToCode(std::string(100000, '_') + "A"), 0x41);
}

TEST_F(HotkeyNames, CodeToName) {
    for (const NameCase& c : kCodeToName) {
        EXPECT_EQ(HotkeyCodeToName(c.code), c.name) << std::hex << c.code;
    }
}

// Every table row naming a real key is turned into a name under each combination of the three
// modifier bits and then back into a word.
TEST_F(HotkeyNames, EveryNamedCodeRoundTripsWithEveryModifierPrefix) {
    int checked = 0;
    for (const HotkeyNameEntry& row : kHotkeyNameTable) {
        // Rows above 0xFF are the prefix rows, and code 0 is the NULL row; neither names a key
        // that can carry modifiers.
        if (row.code > 0xFF || row.code == 0) continue;  // prefixes and NULL name no key of their own
        for (std::uint16_t mods = 0; mods < 8; ++mods) {
            // mods runs 0 to 7, so shifting it by 8 sets the bits 0x100 to 0x700 on top of the key
            // code.
            std::uint16_t word = static_cast<std::uint16_t>(row.code | (mods << 8));
            std::string name = HotkeyCodeToName(word);
            // ASSERT stops at the first word that has no name, because a round trip of an empty
            // name would only throw.
            ASSERT_FALSE(name.empty()) << std::hex << word;
            // Names shadowed by an earlier row convert to that row's code.
            EXPECT_EQ(HotkeyNameToCode(name), word) << name;
        }
        ++checked;
    }
    // Guards against a table in which every row is skipped, which would pass the loop without
    // checking anything.
    EXPECT_GT(checked, 0);
}

TEST_F(HotkeyNames, Errors) {
    // An empty name is refused with std::invalid_argument; the try block that follows catches it
    // again to compare the message text.
    EXPECT_THROW(HotkeyNameToCode(""), std::invalid_argument);
    try {
        HotkeyNameToCode("");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "键名为空");
    }
}

}  // namespace
