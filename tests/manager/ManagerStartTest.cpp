// The real kelvmgr at start: the temporary copies that killed saves left in
// the folders it saves into are removed before its window opens; a copy of
// a save still in progress and a user's file of a like name stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "ManagerTestSupport.h"
#include "support/ProgramProcess.h"
#include "support/SaveCopies.h"

namespace kelvara::manager::test {
namespace {

using kelvara::testing::SaveCopyName;

class ManagerStartTest : public DataFolderTest {
protected:
    testsupport::ProgramProcess manager_{QStringLiteral(KELVARA_MANAGER_PROGRAM)};
};

TEST_F(ManagerStartTest, StaleCopiesOfKilledSavesGoAtStart) {
    const std::string sessionFile = AddConnection("qz00000001", "Bank", DefaultRecord());
    const std::string listFolder = std::filesystem::path(ListFile()).parent_path().string();
    const pid_t ended = kelvara::testing::EndedProcessId();
    kelvara::testing::RunningProcess running;
    const std::string stale[] = {
        SessionFolder() + "/" + SaveCopyName("qz00000001.conf", ended),
        listFolder + "/" + SaveCopyName("sessions.lst", ended),
        DesktopFolder() + "/" + SaveCopyName("Bank.desktop", ended),
    };
    const std::string kept[] = {
        SessionFolder() + "/" + SaveCopyName("qz00000001.conf", running.Id()),
        SessionFolder() + "/" + SaveCopyName("qz00000001.conf", ended, "copy01.bak"),
        SessionFolder() + "/qz00000001.conf.kvtmp-" + std::to_string(ended) + "-k1l2m3",
    };
    for (const std::string& path : stale) WriteFile(path, "password");
    for (const std::string& path : kept) WriteFile(path, "kept");

    manager_.ForwardOutput();
    ASSERT_TRUE(manager_.Start());
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& path : stale) {
                if (Exists(path)) return false;
            }
            return true;
        },
        10000))
        << "a stale copy is still there";
    for (const std::string& path : kept) EXPECT_TRUE(Exists(path)) << path;
    EXPECT_TRUE(Exists(sessionFile));
    EXPECT_TRUE(manager_.Running());
}

}  // namespace
}  // namespace kelvara::manager::test
