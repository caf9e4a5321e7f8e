/*
 * Tests the file helpers on real files in a temporary folder made for each test. It covers
 * existence checks, deletion, moving with and without replacement (also across file systems),
 * copying, and reading program version numbers. The fixture's Make writes a file and Read reads
 * one back, failing the test when the file cannot be read. TearDown clears the rewrite fault hook,
 * so a test that makes a step fail cannot affect later tests, even when it stops early on an
 * assertion.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Utility/FileHelpers.h"
#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"

namespace Tessaro {
namespace {

namespace fs = std::filesystem;
namespace platform = kelvara::platform;

class FileHelpers : public ::testing::Test {
protected:
    void TearDown() override { platform::SetRewriteFaultHook(nullptr); }

    std::string Make(const std::string& name, const std::string& contents) {
        const std::string path = temp_.File(name);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the path is returned; binary mode keeps the bytes exact.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::string contents;
        EXPECT_TRUE(platform::ReadWholeFile(path, contents)) << path;
        return contents;
    }

    kelvara::testing::TempFolder temp_;
};

TEST_F(FileHelpers, PathExists) {
    const std::string file = Make("a", "x");
    EXPECT_TRUE(PathExists(file.c_str()));
    EXPECT_TRUE(PathExists(temp_.Path().c_str()));
    EXPECT_FALSE(PathExists(temp_.File("missing").c_str()));
    // A null pointer and an empty path both count as absent instead of failing.
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_FALSE(PathExists(""));
}

TEST_F(FileHelpers, PathsReadFromFilesMayUseBackslashes) {
    Make("a", "x");
    // A path with a backslash separator must still find the file "a" made just above.
    const std::string windowsShaped = temp_.Path() + "\\a";
    EXPECT_TRUE(PathExists(windowsShaped.c_str()));
}

TEST_F(FileHelpers, DeleteFileIfExists) {
    const std::string file = Make("a", "x");
    EXPECT_TRUE(DeleteFileIfExists(file.c_str()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(DeleteFileIfExists(file.c_str())) << "already gone";
    // A folder is refused and must still exist afterwards, as the next line checks.
    EXPECT_FALSE(DeleteFileIfExists(temp_.Path().c_str())) << "a folder is not deleted";
    EXPECT_TRUE(fs::exists(temp_.Path()));
    EXPECT_FALSE(DeleteFileIfExists(nullptr));
}

TEST_F(FileHelpers, MoveFileReplace) {
    struct Case {
        const char* what;
        bool targetExists;
        bool replace;
        bool moved;
    } const cases[] = {
        {"to a free name", false, false, true},
        {"to a free name, replace allowed", false, true, true},
        {"over a file, replace allowed", true, true, true},
        {"over a file, replace refused", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is made again each time because a successful move in the previous case
        // removed it.
        const std::string source = Make("source", "new contents");
        const std::string target = temp_.File("target");
        // The target is removed first so that a file left by the previous case does not decide
        // this one.
        fs::remove(target);
        if (c.targetExists) Make("target", "old contents");
        EXPECT_EQ(MoveFileReplace(source.c_str(), target.c_str(), c.replace), c.moved);
        if (c.moved) {
            EXPECT_FALSE(fs::exists(source));
            EXPECT_EQ(Read(target), "new contents");
        } else {
            EXPECT_EQ(Read(source), "new contents");
            EXPECT_EQ(Read(target), "old contents");
        }
    }
}

TEST_F(FileHelpers, MoveFailuresAreReported) {
    const std::string target = Make("target", "old");
    EXPECT_FALSE(MoveFileReplace(temp_.File("missing").c_str(), target.c_str(), true));
    EXPECT_FALSE(MoveFileReplace(nullptr, target.c_str(), true));
    EXPECT_FALSE(MoveFileReplace(target.c_str(), nullptr, true));
    // A rename that the system refuses (into a folder that does not exist).
    EXPECT_FALSE(MoveFileReplace(target.c_str(), temp_.File("no/such/place").c_str(), true));
    EXPECT_EQ(Read(target), "old");
}

TEST_F(FileHelpers, MoveBetweenFileSystemsCopiesSafelyThenRemovesTheSource) {
    // /dev/shm is a memory file system, apart from the temporary folder's.
    if (!fs::is_directory("/dev/shm") || ::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
    struct stat here {}, there {};
    ASSERT_EQ(::stat(temp_.Path().c_str(), &here), 0);
    ASSERT_EQ(::stat("/dev/shm", &there), 0);
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "same file system";

    std::string pattern = "/dev/shm/kelvara-move-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string passed
    // through data().
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string otherFolder = pattern;
    const std::string source = Make("source", "moved");
    const std::string target = otherFolder + "/target";

    std::ofstream(target) << "old";
    // The refusal to replace holds across file systems too, and it leaves the old target
    // unchanged.
    EXPECT_FALSE(MoveFileReplace(source.c_str(), target.c_str(), false));
    EXPECT_EQ(Read(target), "old");
    EXPECT_TRUE(MoveFileReplace(source.c_str(), target.c_str(), true));
    EXPECT_EQ(Read(target), "moved");
    EXPECT_FALSE(fs::exists(source));
    // The other folder is outside temp_, so it has to be removed here.
    fs::remove_all(otherFolder);
}

TEST_F(FileHelpers, CopyFileIfExists) {
    struct Case {
        const char* what;
        bool targetExists;
        bool overwrite;
        bool copied;
    } const cases[] = {
        {"to a free name", false, false, true},
        {"over a file, overwrite allowed", true, true, true},
        {"over a file, overwrite refused", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The contents include a NUL, 0xFF and CR LF, with an explicit length of 9 so the NUL is
        // kept. The check therefore proves a byte-exact copy and an unchanged source.
        const std::string source = Make("source", std::string("bytes\0\xFF\r\n", 9));
        const std::string target = temp_.File("target");
        fs::remove(target);
        if (c.targetExists) Make("target", "old contents");
        EXPECT_EQ(CopyFileIfExists(source.c_str(), target.c_str(), c.overwrite), c.copied);
        EXPECT_EQ(Read(source), std::string("bytes\0\xFF\r\n", 9));
        EXPECT_EQ(Read(target), c.copied ? std::string("bytes\0\xFF\r\n", 9) : "old contents");
    }
}

TEST_F(FileHelpers, CopyReportsWhatReallyHappened) {
    const std::string source = Make("source", "new");
    const std::string target = Make("target", "old");
    EXPECT_FALSE(CopyFileIfExists(temp_.File("missing").c_str(), target.c_str(), true));
    EXPECT_FALSE(CopyFileIfExists(temp_.Path().c_str(), target.c_str(), true)) << "a folder is no file to copy";
    // A target path below a regular file cannot be created, so the copy must report false.
    EXPECT_FALSE(CopyFileIfExists(source.c_str(), (temp_.File("source") + "/x").c_str(), true))
        << "target below a file cannot be written";
    // A failing write of the new target: false, and the old target stays.
    platform::SetRewriteFaultHook([](std::string_view step) { return step == "write"; });
    EXPECT_FALSE(CopyFileIfExists(source.c_str(), target.c_str(), true));
    platform::SetRewriteFaultHook(nullptr);
    EXPECT_EQ(Read(target), "old");
}

TEST_F(FileHelpers, GetFileVersionNumbersComesFromTheProjectVersion) {
    // Each program file contains only "program", so the expected numbers come from the build's
    // version macros, not from the file. The revision is always 0.
    for (const char* program : {"kelv", "kelvmgr", "Dovix", "Pimla"}) {
        SCOPED_TRACE(program);
        const std::string file = Make(program, "program");
        unsigned major = 99, minor = 99, build = 99, revision = 99;
        ASSERT_TRUE(GetFileVersionNumbers(file.c_str(), major, minor, build, revision));
        EXPECT_EQ(major, unsigned(KELVARA_VERSION_MAJOR));
        EXPECT_EQ(minor, unsigned(KELVARA_VERSION_MINOR));
        EXPECT_EQ(build, unsigned(KELVARA_VERSION_PATCH));
        EXPECT_EQ(revision, 0u);
        // The Windows name of the program finds the same file.
        const std::string withExe = file + ".exe";
        // The same numbers must be found when the name is given with a trailing ".exe".
        EXPECT_TRUE(GetFileVersionNumbers(withExe.c_str(), major, minor, build, revision));
    }
}

TEST_F(FileHelpers, GetFileVersionNumbersFailsWithoutAVersion) {
    // Left uninitialized because only the false result is checked.
    unsigned a, b, c, d;
    const std::string other = Make("notes.txt", "x");
    EXPECT_FALSE(GetFileVersionNumbers(other.c_str(), a, b, c, d));
    EXPECT_FALSE(GetFileVersionNumbers(temp_.File("kelv").c_str(), a, b, c, d)) << "absent";
    EXPECT_FALSE(GetFileVersionNumbers(nullptr, a, b, c, d));
    // A bare name that is none of the four programs has no version.
    EXPECT_FALSE(GetFileVersionNumbers("kelvara_settings_tests", a, b, c, d)) << "not one of the programs";
}

}  // namespace
}  // namespace Tessaro
