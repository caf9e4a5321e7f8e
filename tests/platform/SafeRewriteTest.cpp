#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/SafeRewrite.h"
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

class SafeRewrite : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = folder_.File("sessions.lst");
        std::ofstream(target_, std::ios::binary) << OldContents();
    }
    void TearDown() override { SetRewriteFaultHook(nullptr); }

    void ExpectOldFileUntouched() {
        std::string contents;
        ASSERT_TRUE(ReadWholeFile(target_, contents));
        EXPECT_EQ(contents, OldContents());
        EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"sessions.lst"}) << "temporary file left behind";
    }

    testing::TempFolder folder_;
    std::string target_;
};

TEST_F(SafeRewrite, ReplacesTheFileWithMode0600AndLeavesNothingElse) {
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

TEST_F(SafeRewrite, CreatesAMissingFileAndWritesEmptyContents) {
    const std::string fresh = folder_.File("fresh.conf");
    ASSERT_TRUE(RewriteFile(fresh, ""));
    std::string contents = "x";
    ASSERT_TRUE(ReadWholeFile(fresh, contents));
    EXPECT_EQ(contents, "");
}

TEST_F(SafeRewrite, GbkFileNameBecomesUtf8OnDisk) {
    const std::string gbkName = folder_.File("\xD6\xD0\xCE\xC4.conf");  // 中文.conf
    ASSERT_TRUE(RewriteFile(gbkName, "x"));
    EXPECT_TRUE(fs::exists(folder_.File("\xE4\xB8\xAD\xE6\x96\x87.conf")));
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(gbkName, contents));
    EXPECT_EQ(contents, "x");
}

TEST_F(SafeRewrite, FollowsASymbolicLinkAndKeepsTheLink) {
    const std::string link = folder_.File("link.lst");
    fs::create_symlink(target_, link);
    ASSERT_TRUE(RewriteFile(link, "through the link"));
    EXPECT_TRUE(fs::is_symlink(link));
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(target_, contents));
    EXPECT_EQ(contents, "through the link");
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"link.lst", "sessions.lst"}));
}

TEST_F(SafeRewrite, BackslashesOfPathsReadFromFilesAreSeparators) {
    const std::string windowsShaped = folder_.Path() + "\\sessions.lst";
    ASSERT_TRUE(RewriteFile(windowsShaped, "new"));
    std::string contents;
    ASSERT_TRUE(ReadWholeFile(windowsShaped, contents));
    EXPECT_EQ(contents, "new");
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"sessions.lst"});
}

TEST_F(SafeRewrite, LongestFileNameStillGetsATemporaryFile) {
    const std::string longName(255, 'n');
    ASSERT_TRUE(RewriteFile(folder_.File(longName), "x"));
    EXPECT_TRUE(fs::exists(folder_.File(longName)));
}

TEST_F(SafeRewrite, InjectedFailureOfAnyStepKeepsTheOldFile) {
    for (const char* step : {"open", "write", "fsync", "close", "rename"}) {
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

TEST_F(SafeRewrite, HookIsAskedForEveryStepInOrder) {
    std::vector<std::string> asked;
    SetRewriteFaultHook([&](std::string_view s) {
        asked.emplace_back(s);
        return false;
    });
    ASSERT_TRUE(RewriteFile(target_, "new"));
    EXPECT_EQ(asked, (std::vector<std::string>{"open", "write", "fsync", "close", "rename"}));
}

TEST_F(SafeRewrite, RealWriteFailureUnderAFileSizeLimitKeepsTheOldFile) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child may write at most 1 KiB per file; the rewrite needs 64 KiB.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        std::string error;
        const bool done = RewriteFile(target_, std::string(65536, 'n'), &error);
        _exit(done ? 0 : (error.rfind("write", 0) == 0 ? 1 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: success reported, 2: failed at another step, 3: no limit";
    ExpectOldFileUntouched();
}

TEST_F(SafeRewrite, RealOpenFailureWhenTheFolderIsAFile) {
    std::string error;
    EXPECT_FALSE(RewriteFile(target_ + "/inner.conf", "x", &error));
    EXPECT_EQ(error.rfind("open", 0), 0u) << error;
    ExpectOldFileUntouched();
}

TEST_F(SafeRewrite, RealRenameFailureOverAFolderKeepsTheFolderAndItsFiles) {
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

TEST_F(SafeRewrite, ReadWholeFileFailsForMissingFilesAndFolders) {
    std::string contents = "unchanged";
    EXPECT_FALSE(ReadWholeFile(folder_.File("missing"), contents));
    EXPECT_FALSE(ReadWholeFile(folder_.Path(), contents));
    EXPECT_EQ(contents, "unchanged");
}

}  // namespace
}  // namespace kelvara::platform
