/*
 * Checks a fixed-size table of function-key records. SetKeyBinding stores a byte sequence for a
 * key word and overwrites the record that key already has. FindKeyBinding returns the key's record
 * or null, ClearKeyBinding frees one record, and ClearFunctionKeys frees the records of the preset
 * key ranges. Each test works on its own zero-initialised table, apart from the process-wide one
 * returned by GetKeyBindingTable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace {

class KeyBindings : public ::testing::Test {
protected:
    KeyBindingTable table{};
    std::string Sequence(std::uint16_t key) {
        FuncKeyRecord* r = FindKeyBinding(table, key);
        return r ? std::string(reinterpret_cast<char*>(r->bytes), r->length) : std::string("<none>");
    }
};

TEST_F(KeyBindings, SettingTheSameKeyTwiceKeepsOneRecord) {
    EXPECT_TRUE(SetKeyBinding(table, 0x81, 3, "abc"));
    EXPECT_TRUE(SetKeyBinding(table, 0x81, 2, "xy"));
    EXPECT_EQ(Sequence(0x81), "xy");
    int records = 0;
    for (const auto& r : table.records) records += r.key == 0x81;
    EXPECT_EQ(records, 1);
}

TEST_F(KeyBindings, FullTableIgnoresANewKeyUntilOneIsCleared) {
    // Fifty distinct keys fill the table. After that a new key is refused and leaves no record,
    // while a key that is already bound can still be changed.
    for (std::uint16_t k = 1; k <= 50; ++k) ASSERT_TRUE(SetKeyBinding(table, k, 1, "x"));
    EXPECT_FALSE(SetKeyBinding(table, 0x99, 1, "y"));
    EXPECT_EQ(FindKeyBinding(table, 0x99), nullptr);
    EXPECT_TRUE(SetKeyBinding(table, 7, 1, "z"));  // a bound key can still change
    // Clearing any one record frees a slot, which the refused key 0x99 can then take.
    EXPECT_NE(ClearKeyBinding(table, 3), nullptr);
    EXPECT_TRUE(SetKeyBinding(table, 0x99, 1, "y"));
    EXPECT_EQ(Sequence(0x99), "y");
}

TEST_F(KeyBindings, LengthsOutsideTheRecordAreRefused) {
    const std::string longest(FuncKeyRecord::kMaxSequence, 'q');
    // Length 0 is refused, and so is a sequence one byte longer than kMaxSequence; a sequence of
    // exactly kMaxSequence bytes is stored whole.
    EXPECT_FALSE(SetKeyBinding(table, 0x82, 0, "x"));
    EXPECT_FALSE(SetKeyBinding(table, 0x82, longest.size() + 1, (longest + "!").data()));
    EXPECT_EQ(FindKeyBinding(table, 0x82), nullptr);
    EXPECT_TRUE(SetKeyBinding(table, 0x82, longest.size(), longest.data()));
    EXPECT_EQ(Sequence(0x82), longest);
}

TEST_F(KeyBindings, ClearFunctionKeysFreesOnlyThePresetRanges) {
    // The cases bracket the cleared ranges: 0x81 through 0x9F and 0x481 through 0x485 are freed.
    // The neighbours 0x80, 0xA0 and 0x486 stay, as do Shift and Ctrl function keys and a letter.
    const std::uint16_t cleared[] = {0x81, 0x8C, 0x94, 0x481, 0x485, 0x95, 0x9F};
    const std::uint16_t kept[] = {0x80, 0xA0, 0x486, 0x181, 0x281, 0x41};
    for (auto k : cleared) SetKeyBinding(table, k, 1, "c");
    for (auto k : kept) SetKeyBinding(table, k, 1, "k");
    ClearFunctionKeys(table);
    for (auto k : cleared) EXPECT_EQ(FindKeyBinding(table, k), nullptr) << std::hex << k;
    for (auto k : kept) EXPECT_NE(FindKeyBinding(table, k), nullptr) << std::hex << k;
    // Clearing a key that has no record returns null.
    EXPECT_EQ(ClearKeyBinding(table, 0x81), nullptr);
}

TEST(KeyBindingTableGlobal, ProcessWideTableIsOneObject) {
    // Each call must return the same pointer.
    EXPECT_EQ(GetKeyBindingTable(), GetKeyBindingTable());
}

}  // namespace
