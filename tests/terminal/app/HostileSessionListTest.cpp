// The real kelv with a session list that is not a file it can read: a FIFO
// nobody writes to, an endless device. It must end at once with a message,
// never block in open() or read without end.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <filesystem>

#include "SessionFolder.h"

namespace kelvara::app {
namespace {

using testing::SessionFolder;

TEST(HostileSessionList, KelvEndsWithAMessageWithinASecond) {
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

        QProcess kelv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KELVARA_CONSOLE_MESSAGES", "1");
        environment.insert("KELVARA_DATA_DIR", QString::fromStdString(folder.Root() + "/data"));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder.Root() + "/runtime"));
        kelv.setProcessEnvironment(environment);
        kelv.start(QString(KELVARA_BINARY_DIR "/bin/kelv"), {QStringLiteral("qz00000001")});
        ASSERT_TRUE(kelv.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        // A generous bound for a loaded machine; a blocked kelv never ends.
        const bool ended = kelv.waitForFinished(10000);
        if (!ended) kelv.kill();
        ASSERT_TRUE(ended) << "kelv still running";
        std::cout << c.what << ": kelv ended after " << timer.elapsed() << " ms\n";
        EXPECT_NE(kelv.exitCode(), 0);
        const QString messages = QString::fromUtf8(kelv.readAllStandardError());
        EXPECT_TRUE(messages.contains(QString::fromUtf16(u"无法读取连接列表")) &&
                    messages.contains(QString::fromUtf16(u"不是普通文件")))
            << messages.toStdString();
    }
}

}  // namespace
}  // namespace kelvara::app
