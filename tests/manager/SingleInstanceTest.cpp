#include "manager/SingleInstance.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "ManagerTestSupport.h"
#include "platform/InstanceLock.h"
#include "support/ProgramProcess.h"

namespace kelvara::manager::test {
namespace {

using testsupport::ProgramProcess;

class SingleInstanceTest : public DataFolderTest {
protected:
    // Starts a program with the test's folders in its environment (they are
    // in this process's own); its output shows with the test's.
    static void Start(ProgramProcess& process, const QStringList& arguments = {}) {
        process.ForwardOutput();
        ASSERT_TRUE(process.Start(arguments));
    }
};

TEST_F(SingleInstanceTest, SecondManagerEndsAndBringsTheFirstWindowToTheFront) {
    SingleInstance first;
    ASSERT_TRUE(first.Claim());
    QWidget window;
    window.setWindowTitle("first");
    window.showMinimized();
    first.SetWindow(&window);
    ASSERT_TRUE(window.isMinimized());

    // The real program: it must end without opening a window of its own
    // or touching the data folder.
    ProgramProcess second(QStringLiteral(KELVARA_MANAGER_PROGRAM));
    Start(second);
    ASSERT_TRUE(WaitUntil([&] { return !second.Running(); }, 10000));
    EXPECT_FALSE(second.Crashed());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(Exists(ListFile()));
}

TEST_F(SingleInstanceTest, OnlyOneClaimWhileTheFirstRunsAndAFreshOneAfterwards) {
    {
        SingleInstance first;
        ASSERT_TRUE(first.Claim());
        SingleInstance second;
        EXPECT_FALSE(second.Claim());
    }
    // A manager that was killed leaves its socket file behind.
    WriteFile(SingleInstance::ServerPath(), "");
    SingleInstance next;
    EXPECT_TRUE(next.Claim());
    QWidget window;
    window.showMinimized();
    next.SetWindow(&window);
    ProgramProcess asking(QStringLiteral(KELVARA_MANAGER_PROGRAM));
    Start(asking);
    ASSERT_TRUE(WaitUntil([&] { return !asking.Running(); }, 10000));
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(SingleInstanceTest, TerminalStartedByTheFirstDoesNotHoldTheLockAfterItExits) {
    const std::string pidFile = root_.Path() + "/terminal.pid";
    const std::string terminal = ProgramFolder() + "/kelv";
    WriteFile(terminal, "#!/bin/sh\necho $$ > \"" + pidFile + ".part\"\nmv \"" + pidFile + ".part\" \"" + pidFile +
                            "\"\nexec sleep 30\n");
    ::chmod(terminal.c_str(), 0700);

    ProgramProcess first(QStringLiteral(KELVARA_FIRST_MANAGER_STAND_IN));
    Start(first, {QString::fromStdString(ProgramFolder()), QStringLiteral("qz00000001")});
    ASSERT_TRUE(first.WaitForEnd(std::chrono::seconds(10)));
    ASSERT_EQ(first.ExitCode(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Exists(pidFile); }));
    const pid_t terminalPid = std::stoi(ReadFile(pidFile));
    ASSERT_EQ(::kill(terminalPid, 0), 0) << "the terminal runs on after the manager";

    platform::InstanceLock lock;
    EXPECT_TRUE(lock.TryExclusive(SingleInstance::kLockName));
    lock.Release();
    SingleInstance next;
    EXPECT_TRUE(next.Claim());
    ::kill(terminalPid, SIGTERM);
}

// With no private lock folder anywhere (the shared one taken by somebody
// else, no home folder) the manager still runs, listens nowhere, and never
// takes the stranger's folder for a running manager.
TEST_F(SingleInstanceTest, WithoutAPrivateLockFolderTheManagerRunsAndListensNowhere) {
    const std::string tmp = root_.Path() + "/tmp";
    const std::string shared = tmp + "/kelvara-" + std::to_string(getuid());
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string savedTmpdir = tmpdir ? tmpdir : "";
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("HOME");
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        SingleInstance first, second;
        EXPECT_TRUE(first.Claim());
        EXPECT_TRUE(second.Claim());
        EXPECT_EQ(SingleInstance::ServerPath(), "");
        EXPECT_FALSE(SingleInstance::AskRunningManagerToShow(100));
    }
    EXPECT_EQ(::rmdir(shared.c_str()), 0) << "something was made in the stranger's folder";
    if (home) setenv("HOME", savedHome.c_str(), 1);
    if (tmpdir) setenv("TMPDIR", savedTmpdir.c_str(), 1);
    else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace kelvara::manager::test
