// Bindings that would not read back are refused before anything is
// written: in the session file's "Function Keys" section and in the
// function-key file. 0x81 and 0x881 (F1 with the Caps Lock bit) both get
// the name F1; two "[F1]" lines would make the whole section unreadable.
#include <gtest/gtest.h>

#include <string>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace {

using kelvara::testing::ReadFileBytes;

// One table built from two bindings; `problem` is the fragment the refusal message must contain.
struct UnwritableCase {
    const char* what;
    std::uint16_t first;
    std::uint16_t second;
    const char* problem;  // part of the message; empty: writable
};

// The first case is the control: 0x81 and 0x281 get different names, so the table is writable.
const UnwritableCase kCases[] = {
    {"two keys, two names", 0x81, 0x281, ""},
    {"Caps Lock bit gives the same name", 0x81, 0x881, "\"F1\""},
    {"bits above the modifiers give the same name", 0x441, 0x4441, "\"Alt_A\""},
    {"a key code without a name", 0x81, 0x0A, "键码 a "},
};

class UnwritableBindings : public kelvara::testing::SettingsFileTest {
protected:
    // Both bindings must be accepted here even when their names collide, so the refusal can only
    // come at write time.
    static KeyBindingTable Table(const UnwritableCase& c) {
        KeyBindingTable table{};
        EXPECT_TRUE(SetKeyBinding(table, c.first, 1, "a"));
        EXPECT_TRUE(SetKeyBinding(table, c.second, 1, "b"));
        return table;
    }
};

TEST_F(UnwritableBindings, TheCheckNamesTheProblem) {
    for (const UnwritableCase& c : kCases) {
        const std::string problem = Tessaro::FindUnwritableBinding(Table(c));
        // An empty fragment means the check must return an empty string; otherwise the fragment
        // must appear in what it returns.
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        }
    }
}

// A saved file is needed first so there are bytes to compare after each refused write.
TEST_F(UnwritableBindings, SessionSectionIsRefusedWithAMessageAndTheFileKept) {
    Tessaro::CSessionSetting session;
    session.SetPath(File("s.conf"));
    session.TaskName() = "t";
    ASSERT_TRUE(session.Save(Tessaro::SectionMask::All));
    const std::string before = ReadFileBytes(File("s.conf"));
    // Points WriteSettingsSection and ReadSettingsSection at this file.
    ASSERT_TRUE(SetSettingsFilePath(File("s.conf")));
    for (const UnwritableCase& c : kCases) {
        if (*c.problem == '\0') continue;
        const KeyBindingTable table = Table(c);
        // Each refusal must add exactly one message box, whose text names the problem.
        const std::size_t boxes = BoxCount();
        EXPECT_FALSE(WriteSettingsSection(2, &table)) << c.what;
        EXPECT_EQ(ReadFileBytes(File("s.conf")), before) << c.what;
        ASSERT_EQ(BoxCount(), boxes + 1) << c.what;
        EXPECT_NE(LastBoxText().find(c.problem), std::string::npos) << c.what;
    }
    // A writable table is saved and reads back.
    const KeyBindingTable good = Table(kCases[0]);
    // After the refusals the same section still accepts a writable table, and the second key reads
    // back.
    ASSERT_TRUE(WriteSettingsSection(2, &good));
    KeyBindingTable back{};
    ASSERT_TRUE(ReadSettingsSection(2, &back));
    EXPECT_NE(FindKeyBinding(back, 0x281), nullptr);
}

TEST_F(UnwritableBindings, FunctionKeyFileGroupIsRefusedWithAMessageAndTheFileKept) {
    const std::string path = File("fkeys.conf");
    // The file already holds a "Bank" group; a refused save of "Shop" must leave every byte of it
    // unchanged.
    kelvara::testing::WriteFileBytes(path, "\r\n# Bank\r\n[Bank]{\r\n<F1>=x\r\n}\r\n");
    const std::string before = ReadFileBytes(path);
    // The Caps Lock case, whose two bindings both get the name F1.
    KeyBindingTable table = Table(kCases[1]);
    Tessaro::CFuncKeySettings file(path);
    file.SetBindingTable(&table);
    EXPECT_FALSE(file.SaveGroups("Shop"));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_NE(LastBoxText().find("\"F1\""), std::string::npos);
}

// A record whose key is 0 is free; the search runs from the end, so an empty table gives index 49
// and a filled last record gives 48.
TEST(LastFreeKeyBinding, IsTheHighestNumberedFreeRecord) {
    KeyBindingTable table{};
    EXPECT_EQ(FindLastFreeKeyBinding(table), &table.records[49]);
    table.records[49].key = 0x81;
    EXPECT_EQ(FindLastFreeKeyBinding(table), &table.records[48]);
    // With every record taken there is nothing free; freeing only record 0 makes it the answer.
    for (FuncKeyRecord& record : table.records) record.key = 0x82;
    EXPECT_EQ(FindLastFreeKeyBinding(table), nullptr);
    table.records[0].key = 0;
    EXPECT_EQ(FindLastFreeKeyBinding(table), &table.records[0]);
}

}  // namespace
