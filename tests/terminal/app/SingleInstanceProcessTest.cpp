// The real kelv, started several times on one data folder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SessionFolder.h"

namespace kelvara::app {
namespace {

namespace fs = std::filesystem;
using testing::SessionFolder;

class KelvProcesses : public ::testing::Test {
protected:
    ~KelvProcesses() override {
        for (auto& process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess& Start(const std::string& key, const std::function<void(QProcessEnvironment&)>& edit = {},
                    const QStringList* arguments = nullptr) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KELVARA_CONSOLE_MESSAGES", "1");
        environment.insert("KELVARA_DATA_DIR", QString::fromStdString(folder_.Root() + "/data"));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder_.Root() + "/runtime"));
        if (edit) edit(environment);
        process->setProcessEnvironment(environment);
        process->start(QString(KELVARA_BINARY_DIR "/bin/kelv"), arguments ? *arguments : QStringList{QString::fromStdString(key)});
        EXPECT_TRUE(process->waitForStarted(10000));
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
    bool WaitForHolderOf(const QProcess& process) const {
        const std::string prefix = std::to_string(process.processId()) + ".";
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

    static bool StillRunningAfter(QProcess& process, int milliseconds) {
        return !process.waitForFinished(milliseconds) && process.state() == QProcess::Running;
    }

    SessionFolder folder_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(KelvProcesses, SecondSerialWindowIsRefusedWithItsName) {
    // Task name 串口 in GBK.
    folder_.AddSession("qz00000001", "\xB4\xAE\xBF\xDA", [](SessionParams& p) { p.CommunicationMode = 0; });
    QProcess& first = Start("qz00000001");
    ASSERT_TRUE(WaitForHolders(1));
    QProcess& second = Start("qz00000001");
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_NE(second.exitCode(), 0);
    const QString messages = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(messages.contains(QString::fromUtf16(u"Kelvara: 窗口 ( 串口 - Kelvara ) 仍在运行中"))) << messages.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(KelvProcesses, NetworkSessionWithoutWindowNumberRunsTwice) {
    folder_.AddSession("qz00000002", "Net", [](SessionParams& p) { p.WindowNumber = 0; });
    Start("qz00000002");
    ASSERT_TRUE(WaitForHolders(1));
    QProcess& second = Start("qz00000002");
    EXPECT_TRUE(WaitForHolders(2));
    EXPECT_TRUE(StillRunningAfter(second, 500));
}

TEST_F(KelvProcesses, NetworkSessionWithWindowNumberRunsOnce) {
    folder_.AddSession("qz00000003", "Net3", [](SessionParams& p) { p.WindowNumber = 3; });
    Start("qz00000003");
    ASSERT_TRUE(WaitForHolders(1));
    QProcess& second = Start("qz00000003");
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("Net3 - Kelvara"));
}

TEST_F(KelvProcesses, AKilledHolderFreesTheName) {
    folder_.AddSession("qz00000004", "Serial", [](SessionParams& p) { p.CommunicationMode = 0; });
    QProcess& first = Start("qz00000004");
    ASSERT_TRUE(WaitForHolders(1));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    QProcess& again = Start("qz00000004");
    // Joined past the killed holder, whose file went on the way.
    ASSERT_TRUE(WaitForHolderOf(again));
    EXPECT_EQ(Holders(), 1);
    EXPECT_TRUE(StillRunningAfter(again, 500));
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
    const auto strangersTmp = [this](QProcessEnvironment& environment) {
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", QString::fromStdString(folder_.Root() + "/tmp"));
        environment.insert("HOME", QString::fromStdString(folder_.Root() + "/home"));
    };
    QProcess& first = Start("qz00000006", strangersTmp);
    ASSERT_TRUE(WaitForHolders(1, Locks::kHome)) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(StillRunningAfter(first, 300));
    EXPECT_FALSE(QString::fromUtf8(first.readAllStandardError()).contains("Kelvara:"));
    QProcess& second = Start("qz00000006", strangersTmp);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("Net6 - Kelvara"));
    EXPECT_TRUE(fs::is_empty(shared));
}

TEST_F(KelvProcesses, UnlistedKeyEndsSilently) {
    folder_.AddSession("qz00000005", "Net");
    QProcess& process = Start("qz0000dead");
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(QString::fromUtf8(process.readAllStandardError()).contains("Kelvara:"));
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
        QProcess& process = Start({}, {}, &c.arguments);
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitCode(), 1);
        QStringList lines;
        for (const QString& line : QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith("QStandardPaths:")) lines << line;  // Qt's own note on a bare environment
        }
        ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
        EXPECT_TRUE(lines[0].startsWith("usage: kelv KEY")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromStdString(folder_.SessionListPath()))) << lines[0].toStdString();
    }
}

}  // namespace
}  // namespace kelvara::app
