/*
 * Checks the start-up steps: looking a session key up in the session list and copying its settings
 * path into a caller's buffer, joining the command line into a key, naming the window, and
 * deciding whether a second window of the same name may run. Each test gets a fresh SessionFolder
 * holding the list and the session files. RunStartup is driven with InstanceLock objects and a
 * recording message sink, so refusals and errors are checked as recorded boxes instead of being
 * shown. The last test takes HOME and TMPDIR away to see how start-up behaves when there is
 * nowhere private for the locks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Gbk.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "terminal/app/Startup.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

using testing::SessionFolder;

// A path of exactly `length` bytes inside the folder.
std::string PathOfLength(const std::string& folder, std::size_t length) {
    // The folder, a slash, a run of 'p' and ".conf" (5 bytes) together make exactly `length`, so
    // `length` must be at least the folder's size plus 6. For example, folder "/r" and length 12
    // give "/r/" (3 bytes), 12 - 3 - 5 = 4 p's, and "/r/pppp.conf".
    std::string path = folder + "/";
    path += std::string(length - path.size() - 5, 'p');
    return path + ".conf";
}

TEST(LookUpSessionKey, ListUnreadableOrEmpty) {
    SessionFolder folder;
    char buffer[260];
    // No list file exists yet, and that is reported the same way as a list that cannot be read.
    EXPECT_EQ(LookUpSessionKey("qz00000001", buffer, sizeof buffer), kLookUpListUnreadable);
    std::filesystem::create_directories(std::filesystem::path(folder.SessionListPath()).parent_path());
    // A list whose only line is a comment gives the same answer as no list at all.
    std::ofstream(folder.SessionListPath()) << "# nothing listed\r\n";
    EXPECT_EQ(LookUpSessionKey("qz00000001", buffer, sizeof buffer), kLookUpListUnreadable);
}

struct KeyCase {
    const char* what;
    std::string key;
    int expected;  // > 0: the path's length + 1
};

TEST(LookUpSessionKey, KeysMatchExactly) {
    SessionFolder folder;
    const std::string path = folder.AddSession("qz0000abcd", "Task");
    folder.AddSession("qz0000abce", "Other");
    // The answer for a hit is the path's length plus one: the room a buffer needs to hold the path
    // and its terminating null.
    const int found = static_cast<int>(path.size()) + 1;
    const KeyCase cases[] = {
        {"listed key", "qz0000abcd", found},
        {"key not listed", "qz0000ffff", kLookUpKeyNotListed},
        {"leading blank", " qz0000abcd", kLookUpKeyNotListed},
        {"trailing blank", "qz0000abcd ", kLookUpKeyNotListed},
        {"quoted", "\"qz0000abcd\"", kLookUpKeyNotListed},
        {"letter case differs", "QZ0000ABCD", kLookUpKeyNotListed},
        {"prefix only", "qz0000abc", kLookUpKeyNotListed},
        {"empty command line", "", kLookUpKeyNotListed},
    };
    for (const KeyCase& c : cases) {
        // The buffer is cleared for each case, so the path compared after a hit can only have come
        // from that lookup.
        char buffer[260] = {};
        EXPECT_EQ(LookUpSessionKey(c.key.c_str(), buffer, sizeof buffer), c.expected) << c.what;
        if (c.expected > 0) {
            EXPECT_EQ(std::string(buffer), path) << c.what;
        }
    }
}

TEST(LookUpSessionKey, PathLengthLimits) {
    SessionFolder folder;
    const std::string path259 = PathOfLength(folder.Root(), 259);
    const std::string path260 = PathOfLength(folder.Root(), 260);
    ASSERT_EQ(path259.size(), 259u);
    // The 259-byte path plus its terminating null exactly fills a 260-byte buffer.
    folder.AddSession("qz00000259", "Long", {}, path259);
    folder.ListOnly("qz00000001", folder.Root() + "/x.conf");
    // A line whose path cannot be stored is not a listed key.
    std::ofstream(folder.SessionListPath(), std::ios::app) << "qz00000260 | " << path260 << "\r\n";

    char buffer[260] = {};
    // 259 + 1 = 260, the whole buffer.
    EXPECT_EQ(LookUpSessionKey("qz00000259", buffer, sizeof buffer), 260);
    EXPECT_EQ(std::string(buffer), path259);
    // The 260-byte path would need 261 bytes. Only a non-positive answer is required, not a
    // particular code.
    EXPECT_LE(LookUpSessionKey("qz00000260", buffer, sizeof buffer), 0);
    // The caller's buffer bounds the copy: nothing is written when too small.
    char small[16] = "untouched";
    // 16 bytes against the 260 that are needed.
    EXPECT_EQ(LookUpSessionKey("qz00000259", small, sizeof small), kLookUpPathTooLong);
    EXPECT_STREQ(small, "untouched");
}

TEST(Startup, CommandLineIsJoinedAsItStands) {
    char program[] = "kelv", a[] = "qz1", b[] = " x";
    char* argv[] = {program, a, b};
    // The arguments after the program name are joined with one space each and keep their own
    // blanks: "qz1", a space and " x" give two spaces. With no arguments the key is empty.
    EXPECT_EQ(CommandLineKey(3, argv), "qz1  x");
    EXPECT_EQ(CommandLineKey(1, argv), "");
}

#if KELVARA_EXEC_CHARSET_GBK
TEST(Startup, WindowNameIsCutOnACharacterBoundary) {
    EXPECT_EQ(WindowNameFor("任务"), "任务 - Kelvara");
    // 124 double-byte characters and "x": the suffix brings it past 259.
    std::string name = "x";
    for (int i = 0; i < 124; ++i) name += "中";
    const std::string window = WindowNameFor(name);
    EXPECT_LE(window.size(), 259u);
    // A cut length equal to the whole size means the name does not end in half of a two-byte
    // character. No replacement character after decoding means the same.
    EXPECT_EQ(platform::GbkCutLength(window, window.size()), window.size());
    EXPECT_EQ(platform::GbkToUtf16(window).find(u'\uFFFD'), std::u16string::npos);
}
#endif

struct RuleCase {
    int communicationMode;
    int windowNumber;
    bool applies;
};

TEST(Startup, SingleInstanceRule) {
    // Mode 0 is ruled whatever the window number is; mode 1 only when a window number is set; mode
    // 2 with window 1 is not ruled.
    const RuleCase cases[] = {{0, 0, true}, {0, 3, true}, {1, 0, false}, {1, 1, true}, {1, 8, true}, {2, 1, false}};
    for (const RuleCase& c : cases) {
        SessionParams record{};
        record.CommunicationMode = static_cast<std::uint8_t>(c.communicationMode);
        record.WindowNumber = static_cast<std::uint8_t>(c.windowNumber);
        EXPECT_EQ(SingleInstanceApplies(record), c.applies) << c.communicationMode << "/" << c.windowNumber;
    }
}

TEST(Startup, RunsOnceAndRefusesASecondSerialWindowOfTheSameName) {
    SessionFolder folder;
    // Both keys share the task name "Serial": the first through mode 0, the second through a
    // window number.
    folder.AddSession("qz00000001", "Serial", [](SessionParams& p) { p.CommunicationMode = 0; });
    folder.AddSession("qz00000002", "Serial", [](SessionParams& p) { p.WindowNumber = 2; });
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);

    // `first` stays in scope for the whole test, so its hold is still there when the second key
    // starts.
    platform::InstanceLock first;
    const StartupResult running = RunStartup("qz00000001", first);
    EXPECT_EQ(running.outcome, StartupOutcome::kRun);
    EXPECT_EQ(running.windowName, "Serial - Kelvara");
    EXPECT_TRUE(sink.Boxes().empty());

    // Another key with the same task name and a window number: excluded too.
    platform::InstanceLock second;
    EXPECT_EQ(RunStartup("qz00000002", second).outcome, StartupOutcome::kAlreadyRunning);
    // The refusal is told in exactly one box.
    ASSERT_EQ(sink.Boxes().size(), 1u);
#if KELVARA_EXEC_CHARSET_GBK
    EXPECT_EQ(sink.Boxes()[0].text, "窗口 ( Serial - Kelvara ) 仍在运行中");
#endif
    EXPECT_EQ(sink.Boxes()[0].caption, "Kelvara");
    EXPECT_EQ(sink.Boxes()[0].style, 0u);
    // A refused start does not keep the lock it was handed.
    EXPECT_FALSE(second.Held());
}

TEST(Startup, UnreadableSessionFileIsReportedAndUnlistedKeyIsSilent) {
    SessionFolder folder;
    // The key is listed, but the file it points to does not exist.
    folder.ListOnly("qz0000dead", folder.Root() + "/missing.conf");
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    platform::InstanceLock lock;
    // A key missing from the list ends quietly, with no box.
    EXPECT_EQ(RunStartup("qz0000beef", lock).outcome, StartupOutcome::kSilentEnd);
    EXPECT_TRUE(sink.Boxes().empty());
    // A listed key whose file cannot be read is reported with an error icon.
    EXPECT_EQ(RunStartup("qz0000dead", lock).outcome, StartupOutcome::kSettingsUnreadable);
    ASSERT_FALSE(sink.Boxes().empty());
#if KELVARA_EXEC_CHARSET_GBK
    EXPECT_EQ(sink.Boxes().back().text, "读取仿真终端的配置文件出错,无法启动程序");
#endif
    EXPECT_EQ(sink.Boxes().back().style, static_cast<unsigned>(platform::kMbIconError));
    // Neither outcome takes the lock.
    EXPECT_FALSE(lock.Held());
}

// Without any private lock folder (the shared one is another's, no home
// folder) a window bound to a number is not refused as "running": it
// starts, and says on stderr that it is not checked against others.
TEST(Startup, NoPrivateLockFolderStartsTheWindowAndSaysItIsUnchecked) {
    SessionFolder folder;
    folder.AddSession("qz00000003", "Net3", [](SessionParams& p) { p.WindowNumber = 3; });
    const std::string tmp = folder.Root() + "/tmp";
    // The shared lock folder under the test's TMPDIR, named for this user's id, is made writable
    // by all, so start-up must not use it.
    const std::string shared = tmp + "/kelvara-" + std::to_string(getuid());
    std::filesystem::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string savedTmpdir = tmpdir ? tmpdir : "";
    // With no runtime folder, no home and TMPDIR pointing at the test's folder, start-up has no
    // private place left for its locks.
    unsetenv("XDG_RUNTIME_DIR");  // SessionFolder puts it back
    unsetenv("HOME");
    setenv("TMPDIR", tmp.c_str(), 1);
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);

    platform::InstanceLock first, second;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunStartup("qz00000003", first).outcome, StartupOutcome::kRun);
    // Both starts of the same numbered window run, which shows that nothing was locked.
    EXPECT_EQ(RunStartup("qz00000003", second).outcome, StartupOutcome::kRun);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sink.Boxes().empty());
    EXPECT_NE(said.find("not checked against running ones"), std::string::npos) << said;
    // Nothing was written into the shared folder.
    EXPECT_TRUE(std::filesystem::is_empty(shared));

    // The variables are put back only if they were set before the test; TMPDIR is removed again
    // otherwise.
    if (home) setenv("HOME", savedHome.c_str(), 1);
    if (tmpdir) setenv("TMPDIR", savedTmpdir.c_str(), 1);
    else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace kelvara::app
