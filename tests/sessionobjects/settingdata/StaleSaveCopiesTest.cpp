// The sweeps the programs run at start: the temporary copies that killed
// saves left in the folders the manager and the terminal save into go, and
// nothing else does (a copy of a writer that still runs, a user's file of
// a like name, a folder the program does not use).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/StaleSaveCopies.h"
#include "support/SaveCopies.h"

namespace {

using kelvara::testing::SaveCopyName;
using kelvara::testing::WriteFileBytes;

// Collects only the bare file names directly inside the folder, not recursing; a set makes the
// comparisons below ignore listing order.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class StaleSaveCopiesTest : public kelvara::testing::SettingsFileTest {
protected:
    // Creates seven folders: four are named in the global config, "elsewhere" holds a listed
    // session outside the session folder, and "bin" and "unused" are named by neither the config
    // nor the list.
    StaleSaveCopiesTest() {
        for (const char* folder : {"bin", "lists", "sessions", "keys", "desktop", "elsewhere", "unused"}) {
            std::filesystem::create_directories(File(folder));
        }
        // Every configured folder apart, and one session listed outside
        // the session folder.
        WriteFileBytes(File("bin/tglobal.conf"), "SESSION_FILE=" + File("lists/sessions.lst") +
                                                     "\r\nSESSION_FOLDER=" + File("sessions") +
                                                     "\r\nFKEY_FILE=" + File("keys/fkeys.conf") +
                                                     "\r\nLINK_FOLDER=" + File("desktop") + "\r\n");
        // The config is loaded before the session list is written, so loading it does not depend
        // on the list existing yet.
        EXPECT_EQ(LoadGlobalConfigFrom(File("bin")), 0);
        // The second entry writes its path with a backslash; the manager test still expects
        // "elsewhere" to be swept, so that separator must resolve to the same folder.
        WriteFileBytes(File("lists/sessions.lst"), "qz00000001 | " + File("sessions/qz00000001.conf") +
                                                       "\r\nqz00000002 | " + File("elsewhere\\qz00000002.conf") +
                                                       "\r\n");
    }
    // Clears the paths the config load set, so later tests do not save into this test's folders.
    ~StaleSaveCopiesTest() override { ResetConfiguredPaths(); }

    // A copy of the folder's file as the writer left it.
    std::string PutCopy(const std::string& folder, const std::string& fileName, pid_t writer) {
        // The name carries the writer's process id, which the sweep checks; the contents are
        // arbitrary.
        const std::string name = SaveCopyName(fileName, writer);
        WriteFileBytes(File(folder + "/" + name), "password");
        return name;
    }

    // Copies tagged with this id belong to a writer that has exited, so they count as left over.
    const pid_t ended_ = kelvara::testing::EndedProcessId();
};

TEST_F(StaleSaveCopiesTest, TheManagerSweepsEveryFolderItSavesInto) {
    struct Placed {
        const char* folder;
        const char* file;
    };
    // The six expected removals include qz0000000f.conf, which is not in the list, so the whole
    // session folder is swept and not just listed files.
    const Placed removed[] = {
        {"lists", "sessions.lst"},  {"sessions", "qz00000001.conf"}, {"sessions", "qz0000000f.conf"},
        {"keys", "fkeys.conf"},     {"desktop", "Bank.desktop"},     {"elsewhere", "qz00000002.conf"},
    };
    for (const Placed& place : removed) PutCopy(place.folder, place.file, ended_);
    // A copy in a folder neither the config nor the list names must survive.
    const std::string unusedFolders = PutCopy("unused", "sessions.lst", ended_);
    kelvara::testing::RunningProcess running;
    // A copy whose writer still runs is kept even in a swept folder.
    const std::string inProgress = PutCopy("sessions", "qz00000001.conf", running.Id());
    // The same shape of name plus a trailing "-backup1" must not be taken for a save copy.
    const std::string usersCopy = ".qz00000001.conf.kvtmp-" + std::to_string(ended_) + "-backup1";
    WriteFileBytes(File("sessions/" + usersCopy), "the user's");

    SessionNode* sessions = nullptr;
    ASSERT_EQ(ReadSessionList(&sessions), 2);
    const int swept = Tessaro::RemoveStaleSaveCopiesOfManager(sessions);
    FreeSessionList(&sessions);
    // The return value counts removed copies: 6 here, the kept ones excluded.
    EXPECT_EQ(swept, static_cast<int>(std::size(removed)));
    EXPECT_EQ(NamesIn(File("sessions")), (std::set<std::string>{inProgress, usersCopy}));
    EXPECT_EQ(NamesIn(File("lists")), std::set<std::string>{"sessions.lst"});
    for (const char* folder : {"keys", "desktop", "elsewhere"}) EXPECT_TRUE(NamesIn(File(folder)).empty()) << folder;
    EXPECT_EQ(NamesIn(File("unused")), std::set<std::string>{unusedFolders});
}

TEST_F(StaleSaveCopiesTest, TheTerminalSweepsTheListsFolderAndItsSessionFilesFolder) {
    PutCopy("lists", "sessions.lst", ended_);
    PutCopy("elsewhere", "qz00000002.conf", ended_);
    const std::string otherSessions = PutCopy("sessions", "qz00000001.conf", ended_);
    // The terminal is given one session path and sweeps only the lists folder and that file's
    // folder, so 2 copies go.
    EXPECT_EQ(Tessaro::RemoveStaleSaveCopiesOfTerminal(File("elsewhere\\qz00000002.conf")), 2);
    EXPECT_EQ(NamesIn(File("lists")), std::set<std::string>{"sessions.lst"});
    EXPECT_TRUE(NamesIn(File("elsewhere")).empty());
    // The session folder is left untouched even though it is configured.
    EXPECT_EQ(NamesIn(File("sessions")), std::set<std::string>{otherSessions}) << "not a folder this terminal uses";
}

}  // namespace
