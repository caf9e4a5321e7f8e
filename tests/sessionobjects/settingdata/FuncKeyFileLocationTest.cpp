// Where the function-key groups are saved when the user cannot write the
// program folder, as after a system-wide install. The saving part runs in
// a child process as a user whom the permission bits apply to (root passes
// every such check), so a folder the user may not write really refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "support/UnprivilegedChild.h"

namespace {

using kelvara::testing::ReadFileBytes;
using kelvara::testing::WriteFileBytes;
using Names = std::vector<std::string>;

const std::string kSharedGroups = "\r\n# Shared\r\n[Shared]{\r\n<F2>=b\r\n}\r\n";

// What the child found, as its exit code.
enum ChildResult { kAllWell = 0, kWrongPath = 1, kWrongGroups = 2, kSaveFailed = 3 };

class FuncKeyFileLocationTest : public kelvara::testing::SettingsFileTest {
protected:
    void SetUp() override {
        user_ = kelvara::testing::UnprivilegedIds();
        ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
        bin_ = File("app/bin");
        conf_ = bin_ + "/conf";
        data_ = File("data");
        ASSERT_EQ(std::system(("mkdir -p '" + conf_ + "' '" + data_ + "'").c_str()), 0);
        WriteFileBytes(conf_ + "/fkeys.conf", kSharedGroups);
        ASSERT_EQ(::chmod(bin_.c_str(), 0755), 0);
        ASSERT_EQ(::chmod((conf_ + "/fkeys.conf").c_str(), 0644), 0);
        // The user's own data folder.
        ASSERT_EQ(::chown(data_.c_str(), user_.uid, user_.gid), 0);
    }
    void TearDown() override {
        ::chmod(conf_.c_str(), 0755);  // so that the folder can be removed
        ResetConfiguredPaths();
    }

    // As the user: the configured paths of the program folder, then the
    // manager's "另存为" of the connection's keys as group "Mine".
    int SaveAsTheUser(const std::string& expectedPath, const Names& expectedGroups) {
        const std::string data = data_;
        const std::string bin = bin_;
        return kelvara::testing::ExitCodeAsUnprivilegedUser([&] {
            ::setenv("KELVARA_DATA_DIR", data.c_str(), 1);
            if (LoadGlobalConfigFrom(bin) != 0) return kWrongPath;
            const std::string path = Tessaro::GetFuncKeyFilePath();
            KeyBindingTable table{};
            if (!SetKeyBinding(table, 0x81, 1, "a")) return kWrongGroups;
            Tessaro::CFuncKeySettings file(path);
            file.SetBindingTable(&table);
            Names names;
            const bool groupsOffered = file.GetGroupNames(names) && names == expectedGroups;
            if (!file.SaveGroups("Mine")) {
                std::cerr << "saving to " << path << " failed: " << LastBoxText() << "\n";
                return kSaveFailed;
            }
            if (path != expectedPath) return kWrongPath;
            if (!groupsOffered) return kWrongGroups;
            return kAllWell;
        });
    }

    kelvara::testing::UnprivilegedUser user_{};
    std::string bin_, conf_, data_;
};

const std::string kMineAfterShared = kSharedGroups + "# Mine\r\n[Mine]{\r\n<F1>=a\r\n}\r\n";

TEST_F(FuncKeyFileLocationTest, AUserWhoCannotWriteTheProgramFolderSavesInTheDataFolder) {
    ASSERT_EQ(::chmod(conf_.c_str(), 0555), 0);
    const std::string own = data_ + "/Vondel/fkeys.conf";
    // The groups beside the program are offered while the user has none.
    EXPECT_EQ(SaveAsTheUser(own, Names{"Shared"}), kAllWell);
    EXPECT_EQ(ReadFileBytes(own), kMineAfterShared);
    EXPECT_EQ(ReadFileBytes(conf_ + "/fkeys.conf"), kSharedGroups) << "the program's file is never written";

    // From then on the user's own file is read.
    WriteFileBytes(conf_ + "/fkeys.conf", "\r\n[Other]{\r\n}\r\n");
    EXPECT_EQ(SaveAsTheUser(own, Names{"Shared", "Mine"}), kAllWell);
    EXPECT_EQ(ReadFileBytes(own), kMineAfterShared);
}

TEST_F(FuncKeyFileLocationTest, AProgramFolderTheUserMayWriteKeepsTheFileBesideTheProgram) {
    ASSERT_EQ(::chmod(conf_.c_str(), 0777), 0);
    EXPECT_EQ(SaveAsTheUser(conf_ + "/fkeys.conf", Names{"Shared"}), kAllWell);
    EXPECT_EQ(ReadFileBytes(conf_ + "/fkeys.conf"), kMineAfterShared);
}

// An administrator's FKEY_FILE line stands even where the user cannot save:
// the save then fails with its message, and nothing is written elsewhere.
TEST_F(FuncKeyFileLocationTest, AnEntryOfTglobalConfStandsWhereverItPoints) {
    ASSERT_EQ(::chmod(conf_.c_str(), 0555), 0);
    WriteFileBytes(bin_ + "/tglobal.conf", "FKEY_FILE=conf\\fkeys.conf\r\n");
    EXPECT_EQ(SaveAsTheUser(conf_ + "/fkeys.conf", Names{"Shared"}), kSaveFailed);
    EXPECT_EQ(ReadFileBytes(conf_ + "/fkeys.conf"), kSharedGroups);
    EXPECT_EQ(ReadFileBytes(data_ + "/Vondel/fkeys.conf"), "");
}

}  // namespace
