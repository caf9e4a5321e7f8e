// The real kelv with a session list or a session file that is not a file it
// can read: a FIFO nobody writes to, an endless device. It must end at once
// with a message, never block in open() or read without end.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>

#include "KelvProcess.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

using testing::SessionFolder;

// Starts kelv on the folder with a key; its exit code and what it printed
// once it ended (false when it did not end).
bool RunKelv(const SessionFolder& folder, int& exitCode, QString& messages) {
    testing::KelvProcess kelv(folder);
    if (!kelv.StartWithKey("qz00000001")) return false;
    QElapsedTimer timer;
    timer.start();
    // A generous bound for a loaded machine; a blocked kelv never ends (and
    // is killed as `kelv` goes).
    if (!kelv.WaitForEnd(std::chrono::seconds(10))) return false;
    std::cout << "kelv ended after " << timer.elapsed() << " ms\n";
    exitCode = kelv.ExitCode();
    messages = QString::fromStdString(kelv.Stderr());
    return true;
}

// Runs kelv on the folder: it must end at once, with a failure and every
// one of these messages.
void ExpectKelvEndsWithMessages(const SessionFolder& folder, std::initializer_list<const char16_t*> expected) {
    int exitCode = 0;
    QString messages;
    ASSERT_TRUE(RunKelv(folder, exitCode, messages)) << "kelv still running";
    EXPECT_NE(exitCode, 0);
    bool all = true;
    for (const char16_t* text : expected) all = all && messages.contains(QString::fromUtf16(text));
    EXPECT_TRUE(all) << messages.toStdString();
}

TEST(HostileSessionList, AListThatIsNotAFileEndsKelvWithAMessage) {
    struct {
        const char* what;
        std::function<void(const std::string& list)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& list) { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"/dev/zero", [](const std::string& list) { std::filesystem::create_symlink("/dev/zero", list); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionFolder folder;
        const std::string list = folder.SessionListPath();
        std::filesystem::create_directories(std::filesystem::path(list).parent_path());
        std::filesystem::remove(list);
        c.make(list);
        ASSERT_NO_FATAL_FAILURE(ExpectKelvEndsWithMessages(folder, {u"无法读取连接列表", u"不是普通文件"}));
    }
}

TEST(HostileSessionList, ASessionFileThatIsAFifoEndsKelvWithAMessage) {
    SessionFolder folder;
    const std::string fifo = folder.Root() + "/session.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.ListOnly("qz00000001", fifo);
    ASSERT_NO_FATAL_FAILURE(ExpectKelvEndsWithMessages(folder, {u"不是普通文件", u"读取仿真终端的配置文件出错,无法启动程序"}));
}

}  // namespace
}  // namespace kelvara::app
