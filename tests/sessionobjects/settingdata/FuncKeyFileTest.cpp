// The function-key file: load once, export, store, import, remove; the
// exact bytes written; and that a failed load or a failed rewrite never
// costs the file its content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsFileTestSupport.h"
#include "Utility/FileHelpers.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace {

using kelvara::testing::ReadFileBytes;
using kelvara::testing::WriteFileBytes;
using Tessaro::CFuncKeySettings;
using Names = std::vector<std::string>;

// Three groups in layouts the loader must accept: a block comment as head, a hex escape, a brace
// on its own line, spaces around the equals sign, a parenthesised modifier key, and a group
// without a comment line.
const std::string kThreeGroups =
    "/* function keys\r\n   of the branch */\r\n"
    "\r\n# Bank\r\n[Bank]{\r\n<F1>=\\x1bOP\r\n}\r\n"
    "\r\n# Post\r\n[Post]\r\n{\r\n<F2> = b\r\n(Ctrl_F3)=c\r\n}\r\n"
    "\r\n[Shop]{\r\n<F4>=d\r\n}\r\n";

class FuncKeyFileTest : public kelvara::testing::SettingsFileTest {
protected:
    // Writes the bytes into the test folder and returns the full path, so a test can read the same
    // file back.
    std::string KeysFile(const std::string& contents, const std::string& name = "fkeys.conf") {
        WriteFileBytes(File(name), contents);
        return File(name);
    }
    // On a fresh object, GetGroupNames loads the file first, as the checks on new objects show; a
    // failure there fails the test.
    static Names GroupNames(CFuncKeySettings& file) {
        Names names;
        EXPECT_TRUE(file.GetGroupNames(names));
        return names;
    }
};

TEST_F(FuncKeyFileTest, LoadReadsTheHeadAndTheGroupsOnce) {
    const std::string path = KeysFile(kThreeGroups);
    CFuncKeySettings file(path);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(GroupNames(file), (Names{"Bank", "Post", "Shop"}));
    ASSERT_EQ(file.Head().size(), 1u);
    EXPECT_EQ(file.Head()[0].Comments(), Names{"/* function keys\r\n   of the branch */\r\n"});
    // Post is group 1, and its (Ctrl_F3) line is read under key code 0x283.
    EXPECT_EQ(file.Groups()[1].Keys().at(0x283), "c");

    WriteFileBytes(path, "\r\n[Other]{\r\n}\r\n");
    ASSERT_TRUE(file.Load());  // groups in memory: nothing is read again
    EXPECT_EQ(GroupNames(file), (Names{"Bank", "Post", "Shop"}));
}

// Only groups count as loaded. A head alone leaves Groups empty, so the next Load reads the file
// again and finds the group added since.
TEST_F(FuncKeyFileTest, AFileWithOnlyAHeadIsReadAgainNextTime) {
    const std::string path = KeysFile("/* nothing yet */\r\n");
    CFuncKeySettings file(path);
    ASSERT_TRUE(file.Load());
    EXPECT_TRUE(file.Groups().empty());
    WriteFileBytes(path, "/* nothing yet */\r\n\r\n[New]{\r\n}\r\n");
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(GroupNames(file), Names{"New"});
}

// Code 0x81 is written as <F1>, and the escape byte as the text \x1b. Each group is a blank line,
// a '# name' comment, '[name]{', its keys and '}', all ending in CRLF.
TEST_F(FuncKeyFileTest, SaveWritesTheExactFormat) {
    KeyBindingTable table{};
    ASSERT_TRUE(SetKeyBinding(table, 0x81, 3, "\x1bOP"));
    CFuncKeySettings file(File("fkeys.conf"));
    file.SetBindingTable(&table);
    ASSERT_TRUE(file.SaveGroups("Bank"));  // the file does not exist yet
    EXPECT_EQ(ReadFileBytes(File("fkeys.conf")), "\r\n# Bank\r\n[Bank]{\r\n<F1>=\\x1bOP\r\n}\r\n");
}

// A round trip through SaveTo keeps the names, keys and comments of all three groups, and the
// head.
TEST_F(FuncKeyFileTest, SaveThenLoadGivesTheSameGroups) {
    const std::string path = KeysFile(kThreeGroups);
    CFuncKeySettings file(path);
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(file.SaveTo(File("copy.conf")));
    CFuncKeySettings copy(File("copy.conf"));
    ASSERT_TRUE(copy.Load());
    ASSERT_EQ(copy.Groups().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.Groups()[i].Name(), file.Groups()[i].Name());
        EXPECT_EQ(copy.Groups()[i].Keys(), file.Groups()[i].Keys());
        EXPECT_EQ(copy.Groups()[i].Comments(), file.Groups()[i].Comments());
    }
    EXPECT_EQ(copy.Head()[0].Comments(), file.Head()[0].Comments());
}

TEST_F(FuncKeyFileTest, SaveSelectedWritesTheHeadAndTheNamedGroupsInFileOrder) {
    CFuncKeySettings file(KeysFile(kThreeGroups));
    ASSERT_TRUE(file.Load());
    // An empty selection succeeds without creating a file, while an empty target path fails.
    EXPECT_TRUE(file.SaveSelected(File("none.conf"), {}));
    EXPECT_FALSE(Tessaro::PathExists(File("none.conf").c_str()));
    EXPECT_FALSE(file.SaveSelected("", {"Bank"}));

    // Order follows the source file, not the list, and 'bank' matches nothing, so the export holds
    // Bank then Shop.
    ASSERT_TRUE(file.SaveSelected(File("export.conf"), {"Shop", "Bank", "bank"}));
    CFuncKeySettings exported(File("export.conf"));
    EXPECT_EQ(GroupNames(exported), (Names{"Bank", "Shop"}));
    EXPECT_EQ(exported.Head()[0].Comments(), file.Head()[0].Comments());
}

TEST_F(FuncKeyFileTest, StoringUnderAnExistingNameKeepsItsPlace) {
    const std::string path = KeysFile(kThreeGroups);
    KeyBindingTable table{};
    ASSERT_TRUE(SetKeyBinding(table, 0x8C, 1, "z"));
    CFuncKeySettings file(path);
    file.SetBindingTable(&table);
    // SaveGroups is called without a Load. The file is read first, as the kept Bank and Shop show,
    // and Post's two keys give way to the table's one key while its comment and place stay.
    ASSERT_TRUE(file.SaveGroups("Post"));

    CFuncKeySettings back(path);
    EXPECT_EQ(GroupNames(back), (Names{"Bank", "Post", "Shop"}));
    EXPECT_EQ(back.Groups()[1].Comments(), Names{"# Post"});
    EXPECT_EQ(back.Groups()[1].Keys().size(), 1u);
    EXPECT_EQ(back.Groups()[1].Keys().at(0x8C), "z");
}

TEST_F(FuncKeyFileTest, RemoveGroup) {
    const std::string path = KeysFile(kThreeGroups);
    CFuncKeySettings file(path);
    ASSERT_TRUE(file.Load());
    // Removing a name that is not there succeeds and leaves the file unchanged byte for byte; an
    // empty name fails.
    EXPECT_TRUE(file.RemoveGroup("Nobody"));
    EXPECT_EQ(ReadFileBytes(path), kThreeGroups);
    EXPECT_FALSE(file.RemoveGroup(""));
    ASSERT_TRUE(file.RemoveGroup("Post"));
    CFuncKeySettings back(path);
    EXPECT_EQ(GroupNames(back), (Names{"Bank", "Shop"}));
}

TEST_F(FuncKeyFileTest, ImportReplacesInPlaceAppendsAndKeepsTheHead) {
    const std::string path = KeysFile(kThreeGroups);
    const std::string other = KeysFile("/* other head */\r\n\r\n[Shop]{\r\n<F9>=new\r\n}\r\n[Cafe]{\r\n}\r\n", "other.conf");
    CFuncKeySettings file(path);
    // Shop is replaced where it stands, Cafe is appended, and this file keeps its own head rather
    // than the imported one.
    ASSERT_TRUE(file.ImportFrom(other));
    CFuncKeySettings back(path);
    EXPECT_EQ(GroupNames(back), (Names{"Bank", "Post", "Shop", "Cafe"}));
    EXPECT_EQ(back.Groups()[2].Keys().at(0x89), "new");
    EXPECT_EQ(back.Head()[0].Comments(), Names{"/* function keys\r\n   of the branch */\r\n"});

    EXPECT_FALSE(file.ImportFrom(File("absent.conf")));
    // A missing import source fails with the reader's message, naming the quoted path.
    EXPECT_EQ(LastBoxText(), "读取失败:\n无法打开配置文件: \"" + File("absent.conf") + "\"");
}

TEST_F(FuncKeyFileTest, AFileThatFailsToLoadIsNeverSavedOver) {
    const std::string broken = "\r\n[Bank]{\r\n<F1>=a\r\n}\r\n\r\n[Post]{\r\n<Nope>=b\r\n}\r\n";
    const std::string path = KeysFile(broken);
    KeyBindingTable table{};
    ASSERT_TRUE(SetKeyBinding(table, 0x81, 1, "x"));
    CFuncKeySettings file(path);
    file.SetBindingTable(&table);
    // A key name the loader does not know fails the whole load, so no group is kept in memory, not
    // even Bank, which parsed before it.
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(LastBoxText().rfind("读取失败:\n无效的功能键键名", 0), 0u);
    EXPECT_TRUE(file.Groups().empty());

    // With nothing loaded, each writing operation refuses, so the broken file is never replaced by
    // a partial one.
    EXPECT_FALSE(file.SaveGroups("New"));
    EXPECT_FALSE(file.SaveTo(path));
    EXPECT_TRUE(file.RemoveGroup("Bank"));  // nothing in memory to remove
    EXPECT_FALSE(file.ImportFrom(KeysFile("\r\n[X]{\r\n}\r\n", "other.conf")));
    EXPECT_EQ(ReadFileBytes(path), broken);

    WriteFileBytes(path, "\r\n[Bank]{\r\n<F1>=a\r\n}\r\n");  // mended by hand
    // Once the file is readable, SaveGroups loads it afresh and appends New after Bank.
    EXPECT_TRUE(file.SaveGroups("New"));
    CFuncKeySettings back(path);
    EXPECT_EQ(GroupNames(back), (Names{"Bank", "New"}));
}

TEST_F(FuncKeyFileTest, AFailedRewriteKeepsTheOldFile) {
    const std::string path = KeysFile(kThreeGroups);
    KeyBindingTable table{};
    ASSERT_TRUE(SetKeyBinding(table, 0x81, 1, "x"));
    // A file that cannot be made says so; a later step says which and why
    // (an injected fault fails with EIO).
    const std::string quoted = "\"" + path + "\"";
    // Each step of the rewrite is failed in turn. Only a failed open gives its own message; later
    // steps report the failed write or replacement along with the error text.
    const std::pair<const char*, std::string> steps[] = {
        {"open", "无法打开文件" + quoted + ", 请检查输出路径的有效性及权限"},
        {"write", "保存失败:\n无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"chmod", "保存失败:\n无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"fsync", "保存失败:\n无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"close", "保存失败:\n无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"rename", "保存失败:\n无法替换配置文件: " + quoted + "\n读写设备出错"},
    };
    for (const auto& [step, text] : steps) {
        SCOPED_TRACE(step);
        // A fresh object is used each round, so no groups loaded in an earlier round carry over.
        CFuncKeySettings file(path);
        file.SetBindingTable(&table);
        FailRewriteAt(step);
        EXPECT_FALSE(file.SaveGroups("New"));
        // Whichever step fails, the old bytes stay on disk.
        EXPECT_EQ(ReadFileBytes(path), kThreeGroups);
        EXPECT_EQ(LastBoxText(), text);
        EXPECT_FALSE(file.RemoveGroup("Bank"));
        EXPECT_EQ(ReadFileBytes(path), kThreeGroups);
    }
}

TEST_F(FuncKeyFileTest, GuardsOfTheOperations) {
    CFuncKeySettings unnamed("");
    EXPECT_FALSE(unnamed.Load());
    CFuncKeySettings file(File("fkeys.conf"));
    // Without a binding table there is nothing to save.
    EXPECT_FALSE(file.SaveTableAsGroup(File("x.conf"), "G"));  // no table
    KeyBindingTable table{};
    file.SetBindingTable(&table);
    EXPECT_FALSE(file.SaveTableAsGroup("", "G"));
    EXPECT_FALSE(file.SaveTableAsGroup(File("x.conf"), ""));
    EXPECT_FALSE(file.SaveGroups(""));
    EXPECT_FALSE(file.ImportFrom(""));
    table.records[0].key = 0x0A;  // a key without a name cannot be stored
    table.records[0].length = 1;
    EXPECT_FALSE(file.StoreTableAsGroup("G"));
}

}  // namespace
