#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "platform/SafeRewrite.h"
#include "platform/FileSizeLimit.h"
#include "platform/TestTempFolder.h"
#include "support/SaveCopies.h"
#include "support/UnprivilegedChild.h"

namespace kelvara::platform {
namespace {

namespace fs = std::filesystem;

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string OldContents() {
    // Binary bytes, CR LF and a NUL: the check is byte for byte.
    return std::string("Session=old\r\npassword=\xB8\xB4\x00\xFF\r\n", 26);
}

// Every case runs twice: with the unnamed temporary file where the file
// system has it (as here), and with a named one from the start.
class SafeRewrite : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        SetUnnamedTemporaryFilesAllowed(GetParam());
        target_ = folder_.File("sessions.lst");
        std::ofstream(target_, std::ios::binary) << OldContents();
    }
    void TearDown() override {
        SetRewriteFaultHook(nullptr);
        SetUnnamedTemporaryFilesAllowed(true);
    }
    bool Unnamed() const { return UnnamedTemporaryFilesWork(folder_.Path()); }
    std::vector<std::string> Steps() const {
        if (Unnamed()) return {"open", "write", "chmod", "fsync", "link", "close", "rename"};
        return {"open", "write", "chmod", "fsync", "close", "rename"};
    }

    void ExpectOldFileUntouched() {
        std::string contents;
        ASSERT_TRUE(ReadWholeFile(target_, contents));
        EXPECT_EQ(contents, OldContents());
        EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"sessions.lst"}) << "temporary file left behind";
    }

    testing::TempFolder folder_;
    std::string target_;
};

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The session folder is shared by the users of the machine: a rewrite
// keeps the mode of the file it replaces. A new file is its writer's alone,
// whatever the umask (the files hold passwords).
TEST_P(SafeRewrite, ReplacesTheFileKeepingItsModeAndLeavesNothingElse) {
    const struct {
        const char* what;
        mode_t mode;
    } cases[] = {
        {"readable by every user", 0644}, {"readable by the group", 0640}, {"the owner's alone", 0600},
        {"read-only", 0444},              {"a launcher", 0700},            {"writable by the group", 0660},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(target_.c_str(), c.mode), 0);
        const std::string next = std::string("Session=") + c.what + "\r\n";
        std::string error;
        ASSERT_TRUE(RewriteFile(target_, next, &error)) << error;
        std::string contents;
        ASSERT_TRUE(ReadWholeFile(target_, contents));
        EXPECT_EQ(contents, next);
        EXPECT_EQ(ModeOf(target_), c.mode);
        EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"sessions.lst"});
    }
    const mode_t oldMask = ::umask(0);
    const bool written = RewriteFile(folder_.File("new.conf"), "new");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(folder_.File("new.conf")), 0600u);
}

// Root gives the new file the old one's owner and group; a user who may
// not (the file is root's) still saves, and the file is theirs from then
// on, its mode kept.
TEST_P(SafeRewrite, KeepsTheOwnerWhereTheWriterMayGiveIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of another user can only be made as root";
    const testing::UnprivilegedUser user = testing::UnprivilegedIds();
    ASSERT_EQ(::chown(target_.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
    ASSERT_TRUE(RewriteFile(target_, "by root"));
    struct stat info {};
    ASSERT_EQ(::stat(target_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user.uid);
    EXPECT_EQ(info.st_gid, user.gid);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // The user's own folder, and root's file in it.
    const std::string shared = folder_.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
    const std::string rootsFile = shared + "/sessions.lst";
    std::ofstream(rootsFile, std::ios::binary) << OldContents();
    ASSERT_EQ(::chmod(rootsFile.c_str(), 0644), 0);
    const bool unnamed = GetParam();
    EXPECT_EQ(testing::ExitCodeAsUnprivilegedUser([&] {
                  SetUnnamedTemporaryFilesAllowed(unnamed);
                  return RewriteFile(rootsFile, "by the user") ? 0 : 1;
              }),
              0);
    ASSERT_EQ(::stat(rootsFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user.uid);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(rootsFile, contents));
    EXPECT_EQ(contents, "by the user");
}

TEST_P(SafeRewrite, CreatesAMissingFileAndWritesEmptyContents) {
    const std::string fresh = folder_.File("fresh.conf");
    ASSERT_TRUE(RewriteFile(fresh, ""));
    std::string contents = "x";
    ASSERT_TRUE(ReadWholeFile(fresh, contents));
    EXPECT_EQ(contents, "");
}

TEST_P(SafeRewrite, GbkFileNameBecomesUtf8OnDisk) {
    const std::string gbkName = folder_.File("\xD6\xD0\xCE\xC4.conf");  // 中文.conf
    ASSERT_TRUE(RewriteFile(gbkName, "x"));
    EXPECT_TRUE(fs::exists(folder_.File("\xE4\xB8\xAD\xE6\x96\x87.conf")));
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(gbkName, contents));
    EXPECT_EQ(contents, "x");
}

TEST_P(SafeRewrite, FollowsASymbolicLinkAndKeepsTheLink) {
    const std::string link = folder_.File("link.lst");
    fs::create_symlink(target_, link);
    ASSERT_TRUE(RewriteFile(link, "through the link"));
    EXPECT_TRUE(fs::is_symlink(link));
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(target_, contents));
    EXPECT_EQ(contents, "through the link");
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"link.lst", "sessions.lst"}));
}

TEST_P(SafeRewrite, BackslashesOfPathsReadFromFilesAreSeparators) {
    const std::string windowsShaped = folder_.Path() + "\\sessions.lst";
    ASSERT_TRUE(RewriteFile(windowsShaped, "new"));
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(windowsShaped, contents));
    EXPECT_EQ(contents, "new");
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"sessions.lst"});
}

TEST_P(SafeRewrite, LongestFileNameStillGetsATemporaryFile) {
    const std::string longName(255, 'n');
    ASSERT_TRUE(RewriteFile(folder_.File(longName), "x"));
    EXPECT_TRUE(fs::exists(folder_.File(longName)));
}

TEST_P(SafeRewrite, InjectedFailureOfAnyStepKeepsTheOldFile) {
    for (const std::string& step : Steps()) {
        SCOPED_TRACE(step);
        std::vector<std::string> asked;
        SetRewriteFaultHook([&](std::string_view s) {
            asked.emplace_back(s);
            return s == step;
        });
        std::string error;
        EXPECT_FALSE(RewriteFile(target_, std::string(10000, 'n'), &error));
        EXPECT_EQ(error.rfind(step, 0), 0u) << error;
        EXPECT_EQ(asked.back(), step) << "steps after the failing one must not run";
        ExpectOldFileUntouched();
    }
}

TEST_P(SafeRewrite, HookIsAskedForEveryStepInOrder) {
    std::vector<std::string> asked;
    SetRewriteFaultHook([&](std::string_view s) {
        asked.emplace_back(s);
        return false;
    });
    ASSERT_TRUE(RewriteFile(target_, "new"));
    EXPECT_EQ(asked, Steps());
}

TEST_P(SafeRewrite, RealWriteFailureUnderAFileSizeLimitKeepsTheOldFile) {
    // The child may write at most 1 KiB per file; the rewrite needs 64 KiB.
    const int code = testing::ExitCodeUnderFileSizeLimit(1024, [this] {
        std::string error;
        const bool done = RewriteFile(target_, std::string(65536, 'n'), &error);
        return done ? 0 : (error.rfind("write", 0) == 0 ? 1 : 2);
    });
    EXPECT_EQ(code, 1) << "0: success reported, 2: failed at another step, " << testing::kNoLimit << ": no limit";
    ExpectOldFileUntouched();
}

TEST_P(SafeRewrite, RealOpenFailureWhenTheFolderIsAFile) {
    std::string error;
    EXPECT_FALSE(RewriteFile(target_ + "/inner.conf", "x", &error));
    EXPECT_EQ(error.rfind("open", 0), 0u) << error;
    ExpectOldFileUntouched();
}

TEST_P(SafeRewrite, RealRenameFailureOverAFolderKeepsTheFolderAndItsFiles) {
    const std::string folderTarget = folder_.File("occupied");
    fs::create_directory(folderTarget);
    std::ofstream(folderTarget + "/inside") << "kept";
    std::string error;
    EXPECT_FALSE(RewriteFile(folderTarget, "x", &error));
    EXPECT_EQ(error.rfind("rename", 0), 0u) << error;
    EXPECT_TRUE(fs::is_directory(folderTarget));
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(folderTarget + "/inside", contents));
    EXPECT_EQ(contents, "kept");
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"occupied", "sessions.lst"}));
}

TEST_P(SafeRewrite, NamedTemporaryFilesCanBeForced) {
    // Named ones only when unnamed ones are turned off (or unsupported).
    if (!GetParam()) {
        EXPECT_FALSE(Unnamed());
    }
}

TEST_P(SafeRewrite, ReadWholeFileFailsForMissingFilesAndFolders) {
    std::string contents = "unchanged";
    EXPECT_FALSE(ReadWholeFile(folder_.File("missing"), contents));
    EXPECT_FALSE(ReadWholeFile(folder_.Path(), contents));
    EXPECT_EQ(contents, "unchanged");
}

// What a killed save leaves: a temporary file named with its process
// number. The next rewrite of the same file removes those of processes that
// have ended, and keeps those of a process that still runs (it may be
// saving right now).
TEST_P(SafeRewrite, StaleTemporaryFilesOfEndedProcessesGoWithTheNextRewrite) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        pause();
        _exit(0);
    }
    const std::string endedName = ".sessions.lst.kvtmp-" + std::to_string(ended) + "-abc123";
    const std::string runningName = ".sessions.lst.kvtmp-" + std::to_string(running) + "-abc123";
    const std::string otherFile = ".other.lst.kvtmp-" + std::to_string(ended) + "-abc123";
    for (const std::string& name : {endedName, runningName, otherFile}) {
        std::ofstream(folder_.File(name)) << "password";
        EXPECT_TRUE(IsRewriteTemporaryName(name)) << name;
    }
    ASSERT_TRUE(RewriteFile(target_, "new"));
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"sessions.lst", runningName, otherFile}));
    ::kill(running, SIGKILL);
    ASSERT_EQ(waitpid(running, nullptr, 0), running);
    ASSERT_TRUE(RewriteFile(target_, "newer"));
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"sessions.lst", otherFile}));
    for (const char* name : {"sessions.lst", ".sessions.lst", ".sessions.lst.kvtmp-12-ab", ".x.kvtmp-a1-abcdef"}) {
        EXPECT_FALSE(IsRewriteTemporaryName(name)) << name;
    }
}

// Earlier versions named the temporary file without the writer's number:
// one an hour old is left over from a kill and goes; a fresh one may be a
// save in progress of such a version and stays. A user's file of a like
// name stays: one of mkstemp's shape that is not mode 0600, and a private
// copy (mode 0600) as old whose name lacks mkstemp's mix of small letters,
// capitals and digits.
TEST_P(SafeRewrite, EarlierTemporaryFilesAnHourOldGoWithTheNextRewrite) {
    const std::string old = ".sessions.lst.Ab3xY9";
    const std::string fresh = ".sessions.lst.Qw8rT2";
    const std::string usersShared = ".sessions.lst.Ab3xY8";
    const std::vector<std::string> usersPrivate = {
        ".sessions.lst.backup", ".sessions.lst.copy01", ".sessions.lst.OLD123", ".sessions.lst.Backup",
        ".sessions.lst.2024v1", ".sessions.lst.123456", ".sessions.lst.BackUp",
    };
    const auto make = [&](const std::string& name, mode_t mode, bool twoHoursOld) {
        std::ofstream(folder_.File(name)) << "password";
        ASSERT_EQ(::chmod(folder_.File(name).c_str(), mode), 0);
        const std::time_t twoHoursAgo = std::time(nullptr) - 2 * 60 * 60;
        const timespec times[2] = {{twoHoursAgo, 0}, {twoHoursAgo, 0}};
        if (twoHoursOld) {
            ASSERT_EQ(::utimensat(AT_FDCWD, folder_.File(name).c_str(), times, 0), 0);
        }
    };
    make(old, 0600, true);
    make(fresh, 0600, false);
    make(usersShared, 0644, true);
    for (const std::string& name : usersPrivate) make(name, 0600, true);
    ASSERT_TRUE(RewriteFile(target_, "new"));
    std::set<std::string> kept{"sessions.lst", fresh, usersShared};
    kept.insert(usersPrivate.begin(), usersPrivate.end());
    EXPECT_EQ(NamesIn(folder_.Path()), kept);
}

// The sweep a program runs at start over the folders it saves into: only
// regular files of exactly the temporary name's shape, of writers that no
// longer run. Anything a user may have named alike stays.
TEST(StaleTemporaryFiles, TheStartSweepRemovesOnlyOurFilesOfEndedWriters) {
    testing::TempFolder folder;
    const pid_t ended = testing::EndedProcessId();
    ASSERT_GT(ended, 0);
    auto running = std::make_unique<testing::RunningProcess>();
    ASSERT_GT(running->Id(), 0);
    const std::string gone = std::to_string(ended);
    const std::vector<std::string> stale = {
        testing::SaveCopyName("sessions.lst", ended),
        testing::SaveCopyName("qz0000000a.conf", ended, "Ab3xY9"),  // mkostemp's letters
        "." + std::string(200, 's') + ".kvtmp-" + gone + "-zzzzzz",
        ".a.kvtmp-b.kvtmp-" + gone + "-000000",  // a file named a.kvtmp-b
    };
    const std::vector<std::string> kept = {
        testing::SaveCopyName("sessions.lst", running->Id()),  // a save in progress
        testing::SaveCopyName("sessions.lst", getpid()),       // this process's own
        "sessions.lst.kvtmp-" + gone + "-abc123",
        "..kvtmp-" + gone + "-abc123",
        "." + std::string(201, 's') + ".kvtmp-" + gone + "-zzzzzz",
        ".x.kvtmp-" + gone + "-abc12",
        ".x.kvtmp-" + gone + "-abc1234",
        ".x.kvtmp-0" + gone + "-abc123",
        ".x.kvtmp-" + gone + "-abc12!",
        ".x.kvtmp-" + gone + "-abc123.bak",
        ".x.kvtmp-" + gone + "-abc123~",
        ".x.kvtmp-" + gone + "abc123",
        ".x.kvtmp--abc123",
        ".x.kvtmp-1234567890-abc123",
        ".x.kvtmp-" + gone + "-abc123-",
        ".x.kvtmp" + gone + "-abc123",
        ".sessions.lst.Ab3xY9",
        "sessions.lst",
    };
    for (const std::string& name : stale) std::ofstream(folder.File(name)) << "password";
    for (const std::string& name : kept) std::ofstream(folder.File(name)) << "the user's";
    const std::string folderNamedAlike = ".f.kvtmp-" + gone + "-abc123";
    const std::string linkNamedAlike = ".l.kvtmp-" + gone + "-abc123";
    ASSERT_EQ(::mkdir(folder.File(folderNamedAlike).c_str(), 0700), 0);
    ASSERT_EQ(::symlink("sessions.lst", folder.File(linkNamedAlike).c_str()), 0);

    EXPECT_EQ(RemoveStaleRewriteTemporaryFiles(folder.Path()), static_cast<int>(stale.size()));
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(folderNamedAlike);
    expected.insert(linkNamedAlike);
    EXPECT_EQ(NamesIn(folder.Path()), expected);
    for (const std::string& name : stale) EXPECT_TRUE(IsRewriteTemporaryName(name)) << name;

    running.reset();
    EXPECT_EQ(RemoveStaleRewriteTemporaryFiles(folder.Path() + "/"), 1) << "the writer that ran has ended";
    EXPECT_EQ(RemoveStaleRewriteTemporaryFiles(folder.File("missing")), 0);
    EXPECT_EQ(RemoveStaleRewriteTemporaryFiles(folder.File("sessions.lst")), 0) << "a file is no folder";
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, SafeRewrite, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

// Reads open nothing but regular files, never block, and stop at their
// bound.
TEST(ReadWholeFile, RefusesWhatIsNotARegularFileOrTooLarge) {
    testing::TempFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = folder.File("big");
    std::ofstream(big, std::ios::binary) << std::string(1001, 'b');
    struct {
        const char* what;
        std::string path;
        std::size_t limit;
        FileStep step;
    } cases[] = {
        {"a FIFO nobody writes to", fifo, kDefaultReadLimit, FileStep::kNotRegularFile},
        {"an endless device", "/dev/zero", kDefaultReadLimit, FileStep::kNotRegularFile},
        {"a folder", folder.Path(), kDefaultReadLimit, FileStep::kNotRegularFile},
        {"a file beyond the bound", big, 1000, FileStep::kTooLarge},
        {"a missing file", folder.File("missing"), kDefaultReadLimit, FileStep::kOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string contents = "unchanged";
        FileError error;
        EXPECT_FALSE(ReadWholeFile(c.path, contents, c.limit, &error));
        EXPECT_EQ(error.step, c.step);
        EXPECT_EQ(contents, "unchanged");
    }
    std::string contents;
    FileError error;
    EXPECT_TRUE(ReadWholeFile(big, contents, 1001, &error));
    EXPECT_EQ(contents.size(), 1001u);
    EXPECT_FALSE(error.Failed());
}

}  // namespace
}  // namespace kelvara::platform
