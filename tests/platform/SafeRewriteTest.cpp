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
#include <set>
#include <vector>
#include <string>

#include "platform/SafeRewrite.h"
#include "platform/FileSizeLimit.h"
#include "platform/TestTempFolder.h"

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
        if (Unnamed()) return {"open", "write", "fsync", "link", "close", "rename"};
        return {"open", "write", "fsync", "close", "rename"};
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

TEST_P(SafeRewrite, ReplacesTheFileWithMode0600AndLeavesNothingElse) {
    const std::string next = "Session=new\r\n";
    std::string error;
    ASSERT_TRUE(RewriteFile(target_, next, &error)) << error;
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(target_, contents));
    EXPECT_EQ(contents, next);
    struct stat info {};
    ASSERT_EQ(::stat(target_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"sessions.lst"});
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
