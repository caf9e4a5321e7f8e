// The real kelv, started several times on one data folder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KelvProcess.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

namespace fs = std::filesystem;
using testing::KelvProcess;
using testing::SessionFolder;
using namespace std::chrono_literals;

class KelvProcesses : public ::testing::Test {
protected:
    KelvProcess& Start(const std::string& key, const std::function<void(KelvProcess&)>& edit = {},
                       const QStringList* arguments = nullptr) {
        auto process = std::make_unique<KelvProcess>(folder_);
        if (edit) edit(*process);
        EXPECT_TRUE(arguments ? process->Start(*arguments) : process->StartWithKey(key));
        processes_.push_back(std::move(process));
        return *processes_.back();
    }

    // Holder files of every window name.
    int Holders(const fs::path& locks) const {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(locks, error)) {
            if (entry.path().extension() != ".holders") continue;
            for (const auto& holder : fs::directory_iterator(entry.path(), error)) {
                (void)holder;
                ++count;
            }
        }
        return count;
    }

    int Holders() const { return Holders(RuntimeLocks()); }
    fs::path RuntimeLocks() const { return folder_.Root() + "/runtime/kelvara"; }
    // The private folder kelv falls back to in the home folder.
    fs::path HomeLocks() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder_.Root() + "/home/.cache/kelvara", error)) return entry.path();
        return {};
    }

    enum class Locks { kRuntime, kHome };
    bool WaitForHolders(int wanted, Locks where = Locks::kRuntime) const {
        QElapsedTimer timer;
        timer.start();
        while (Holders(where == Locks::kHome ? HomeLocks() : RuntimeLocks()) < wanted) {
            if (timer.elapsed() > 15000) return false;
            QThread::msleep(20);
        }
        return true;
    }

    // The holder file a process makes once it has joined (named after its
    // process id); a slow start on a loaded machine is waited for.
    bool WaitForHolderOf(const KelvProcess& process) const {
        const std::string prefix = std::to_string(process.Id()) + ".";
        const fs::path locks = folder_.Root() + "/runtime/kelvara";
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(locks, error)) {
                if (entry.path().extension() != ".holders") continue;
                for (const auto& holder : fs::directory_iterator(entry.path(), error)) {
                    if (holder.path().filename().string().rfind(prefix, 0) == 0) return true;
                }
            }
            QThread::msleep(20);
        }
        return false;
    }

    static bool StillRunningAfter(KelvProcess& process, std::chrono::milliseconds wait) {
        return !process.WaitForEnd(wait) && process.Running();
    }

    SessionFolder folder_;
    std::vector<std::unique_ptr<KelvProcess>> processes_;  // go before the folder
};

TEST_F(KelvProcesses, SecondSerialWindowIsRefusedWithItsName) {
    // Task name 串口 in GBK.
    folder_.AddSession("qz00000001", "\xB4\xAE\xBF\xDA", [](SessionParams& p) { p.CommunicationMode = 0; });
    KelvProcess& first = Start("qz00000001");
    ASSERT_TRUE(WaitForHolders(1));
    KelvProcess& second = Start("qz00000001");
    ASSERT_TRUE(second.WaitForEnd(15s));
    EXPECT_NE(second.ExitCode(), 0);
    const QString messages = QString::fromStdString(second.Stderr());
    EXPECT_TRUE(messages.contains(QString::fromUtf16(u"Kelvara: 窗口 ( 串口 - Kelvara ) 仍在运行中"))) << messages.toStdString();
    EXPECT_TRUE(first.Running());
}

TEST_F(KelvProcesses, NetworkSessionWithoutWindowNumberRunsTwice) {
    folder_.AddSession("qz00000002", "Net", [](SessionParams& p) { p.WindowNumber = 0; });
    Start("qz00000002");
    ASSERT_TRUE(WaitForHolders(1));
    KelvProcess& second = Start("qz00000002");
    EXPECT_TRUE(WaitForHolders(2));
    EXPECT_TRUE(StillRunningAfter(second, 500ms));
}

TEST_F(KelvProcesses, NetworkSessionWithWindowNumberRunsOnce) {
    folder_.AddSession("qz00000003", "Net3", [](SessionParams& p) { p.WindowNumber = 3; });
    Start("qz00000003");
    ASSERT_TRUE(WaitForHolders(1));
    KelvProcess& second = Start("qz00000003");
    ASSERT_TRUE(second.WaitForEnd(15s));
    EXPECT_TRUE(QString::fromStdString(second.Stderr()).contains("Net3 - Kelvara"));
}

TEST_F(KelvProcesses, AKilledHolderFreesTheName) {
    folder_.AddSession("qz00000004", "Serial", [](SessionParams& p) { p.CommunicationMode = 0; });
    KelvProcess& first = Start("qz00000004");
    ASSERT_TRUE(WaitForHolders(1));
    ::kill(static_cast<pid_t>(first.Id()), SIGKILL);
    ASSERT_TRUE(first.WaitForEnd(10s));
    KelvProcess& again = Start("qz00000004");
    // Joined past the killed holder, whose file went on the way.
    ASSERT_TRUE(WaitForHolderOf(again));
    EXPECT_EQ(Holders(), 1);
    EXPECT_TRUE(StillRunningAfter(again, 500ms));
}

// Without a runtime folder the locks go to kelvara-<uid> in the shared
// temporary folder. When somebody else made that folder first (another
// user, or open to all), a window bound to a number still starts, the
// stranger's folder cannot fake a running one, and a second start of the
// same window is still refused.
TEST_F(KelvProcesses, AStrangersLockFolderNeitherStopsNorDoublesAWindow) {
    folder_.AddSession("qz00000006", "Net6", [](SessionParams& p) { p.WindowNumber = 6; });
    const std::string shared = folder_.Root() + "/tmp/kelvara-" + std::to_string(getuid());
    fs::create_directories(shared);
    fs::create_directories(folder_.Root() + "/home");
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    // Tests run as root: the folder then really belongs to another user.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(shared.c_str(), 54321, 54321), 0);
    }
    const auto strangersTmp = [this](KelvProcess& process) {
        process.RemoveEnvironment("XDG_RUNTIME_DIR");
        process.SetEnvironment("TMPDIR", folder_.Root() + "/tmp");
        process.SetEnvironment("HOME", folder_.Root() + "/home");
    };
    KelvProcess& first = Start("qz00000006", strangersTmp);
    ASSERT_TRUE(WaitForHolders(1, Locks::kHome)) << first.Stderr();
    EXPECT_TRUE(StillRunningAfter(first, 300ms));
    EXPECT_FALSE(QString::fromStdString(first.Stderr()).contains("Kelvara:"));
    KelvProcess& second = Start("qz00000006", strangersTmp);
    ASSERT_TRUE(second.WaitForEnd(15s));
    EXPECT_TRUE(QString::fromStdString(second.Stderr()).contains("Net6 - Kelvara"));
    EXPECT_TRUE(fs::is_empty(shared));
}

TEST_F(KelvProcesses, UnlistedKeyEndsSilently) {
    folder_.AddSession("qz00000005", "Net");
    KelvProcess& process = Start("qz0000dead");
    ASSERT_TRUE(process.WaitForEnd(15s));
    EXPECT_NE(process.ExitCode(), 0);
    EXPECT_FALSE(QString::fromStdString(process.Stderr()).contains("Kelvara:"));
    EXPECT_EQ(Holders(), 0);
}

// Started wrongly, kelv still exits 1 without a window, but says on one
// line how it is meant to be started.
TEST_F(KelvProcesses, NoKeyHelpOrAnUnknownKeyPrintOneUsageLine) {
    folder_.AddSession("qz00000007", "Net");
    const struct {
        const char* what;
        QStringList arguments;
    } cases[] = {
        {"no key", {}},
        {"--help", {"--help"}},
        {"an empty key", {""}},
        {"an unknown key", {"qz0000dead"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KelvProcess& process = Start({}, {}, &c.arguments);
        ASSERT_TRUE(process.WaitForEnd(15s));
        EXPECT_EQ(process.ExitCode(), 1);
        QStringList lines;
        for (const QString& line : QString::fromLocal8Bit(process.Stderr().c_str()).split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith("QStandardPaths:")) lines << line;  // Qt's own note on a bare environment
        }
        ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].startsWith("usage: kelv KEY")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromStdString(folder_.SessionListPath()))) << lines[0].toStdString();
    }
}

}  // namespace
}  // namespace kelvara::app
