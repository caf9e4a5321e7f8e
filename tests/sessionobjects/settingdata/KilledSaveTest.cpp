// A program killed while it saves: a child process rewrites a session file
// and the session list in a loop and is killed at random points, 200 times
// for each kind of temporary file. After every kill both files read back
// whole (byte for byte one of the versions written), and no temporary file
// (each holds a password) is left once the files are saved again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace {

using kelvara::testing::ReadFileBytes;
using kelvara::testing::WriteFileBytes;

constexpr int kKills = 200;

// One version of what the child saves: the session file's parameters and
// the list's nodes.
struct SavedVersion {
    SessionParams record{};
    SessionNode* list = nullptr;
    std::string fileBytes;
    std::string listBytes;
};

class KilledSaveTest : public kelvara::testing::SettingsFileTest, public ::testing::WithParamInterface<bool> {
protected:
    KilledSaveTest() {
        WriteFileBytes(File("tglobal.conf"), "SESSION_FILE=" + File("sessions.lst") + "\r\nSESSION_FOLDER=" +
                                                 folder_.Path() + "\r\n");
        EXPECT_EQ(LoadGlobalConfigFrom(folder_.Path()), 0);
        kelvara::platform::SetUnnamedTemporaryFilesAllowed(GetParam());
        sessionFile_ = File("qz00000001.conf");
        EXPECT_TRUE(SetSettingsFilePath(sessionFile_));
        const std::string name = "Bank";
        EXPECT_TRUE(WriteSettingsSection(0, &name));
        MakeVersion(versions_[0], "short.example", 1);
        MakeVersion(versions_[1], std::string(39, 'h'), 40);
    }
    ~KilledSaveTest() override {
        for (SavedVersion& version : versions_) FreeSessionList(&version.list);
        kelvara::platform::SetUnnamedTemporaryFilesAllowed(true);
        ResetConfiguredPaths();
    }

    void MakeVersion(SavedVersion& version, const std::string& host, int listLength) {
        SetSessionRecordDefaults(&version.record);
        std::strcpy(version.record.HostName, host.c_str());
        for (int i = 0; i < listLength; ++i) {
            const std::string key = "qz" + std::to_string(10000000 + i);
            NewSessionNode(&version.list, key.c_str(), File(key + ".conf").c_str());
        }
        Save(version);
        version.fileBytes = ReadFileBytes(sessionFile_);
        version.listBytes = ReadFileBytes(File("sessions.lst"));
    }

    bool Save(const SavedVersion& version) {
        return SetSettingsFilePath(sessionFile_) && WriteSettingsSection(1, &version.record) &&
               WriteSessionList(version.list) > 0;
    }

    [[noreturn]] void SaveForever() {
        for (unsigned turn = 0;; ++turn) Save(versions_[turn % 2]);
    }

    bool IsWhole(const std::string& bytes, std::string SavedVersion::*which) const {
        return bytes == versions_[0].*which || bytes == versions_[1].*which;
    }

    int TemporaryFilesLeft() const {
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            left += kelvara::platform::IsRewriteTemporaryName(entry.path().filename().string());
        }
        return left;
    }

    std::string sessionFile_;
    SavedVersion versions_[2];
};

TEST_P(KilledSaveTest, FilesStayWholeAndNoTemporaryFileStays) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 3000);
    int killsThatLeftAFile = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever();
        ::usleep(static_cast<useconds_t>(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_TRUE(IsWhole(ReadFileBytes(sessionFile_), &SavedVersion::fileBytes)) << "kill " << kill;
        ASSERT_TRUE(IsWhole(ReadFileBytes(File("sessions.lst")), &SavedVersion::listBytes)) << "kill " << kill;
        killsThatLeftAFile += TemporaryFilesLeft() > 0;
        // The next save (of the manager, of the next terminal) cleans up.
        ASSERT_TRUE(Save(versions_[kill % 2]));
        ASSERT_EQ(TemporaryFilesLeft(), 0) << "kill " << kill;
    }
    std::cout << "kills that left a temporary file until the next save: " << killsThatLeftAFile << " of " << kKills
              << "\n";
    EXPECT_EQ(BoxCount(), 0u) << LastBoxText();
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, KilledSaveTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
