/*
 * Checks the path helpers against tables of cases. It covers joining a folder and a relative path
 * with dot steps, splitting a key=value line, trimming, and taking the extension, parent and file
 * name out of a path. It also covers creating folder trees and asking whether two paths reach the
 * same file. Each table test runs every row under SCOPED_TRACE so a failure names its row, then
 * probes null arguments on their own. The strings holding 0x81 0x5C check that a two-byte
 * character whose second byte is a backslash is never taken for a separator. Tests that touch the
 * disk each work inside a TempFolder of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Utility/PathHelpers.h"
#include "platform/TestTempFolder.h"

namespace Tessaro {
namespace {

namespace fs = std::filesystem;

// Each row gives a folder, a relative path and a buffer size. A row with a joined text expects
// JoinPath to return the out pointer itself, holding that text. A "C:" folder has no component for
// ".." to step back over, so that join is refused.
TEST(JoinPath, Cases) {
    struct Case {
        const char* what;
        const char* folder;
        const char* relative;
        // This is the size handed to JoinPath, never more than the 260 bytes of out, so a row can
        // make the buffer look smaller than it is.
        std::size_t size;
        const char* joined;  // null: no result
    } const cases[] = {
        {"parent step", "C:\\a\\b", "..\\c", 260, "C:\\a\\c"},
        {"current step", "C:\\a", ".\\c", 260, "C:\\a\\c"},
        {"dot starting a name stays", "C:\\a", ".c", 260, "C:\\a\\.c"},
        {"repeated steps", "C:\\a\\b\\c", ".\\..\\.\\..\\d", 260, "C:\\a\\d"},
        {"parent step without a folder component", "C:", "..\\c", 260, nullptr},
        {"slash steps", "/opt/kelvara/bin", "../conf/x", 260, "/opt/kelvara/conf/x"},
        {"mixed separators", "/opt/kelvara", "conf\\fkeys.conf", 260, "/opt/kelvara/conf\\fkeys.conf"},
        {"parent of a top folder is the root", "/opt", "../x", 260, "/x"},
        {"trimmed and separators collapsed", "  /opt/k//  ", "  //x  ", 260, "/opt/k/x"},
        {"folder trailing separator before a parent step", "C:\\a\\b\\", "..\\c", 260, "C:\\a\\c"},
        {"folder without separators joins with '/'", "app", "x", 260, "app/x"},
        {"trail byte 0x5C is not a separator", "/a/\x81\x5C", "..\\c", 260, "/a/c"},
        {"trail byte 0x5C at the end stays", "/a/\x81\x5C", "c", 260, "/a/\x81\x5C/c"},
        {"result shorter than size", "/ab", "cd", 7, "/ab/cd"},
        {"result as long as size", "/ab", "cde", 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[260];
        // The two last rows show the NUL must fit as well. "/ab" + "/" + "cde" is 7 bytes and
        // leaves no room for it in 7, so the call fails. "/ab/cd" is 6 bytes and fits.
        const char* result = JoinPath(c.folder, c.relative, out, c.size);
        if (c.joined == nullptr) {
            EXPECT_EQ(result, nullptr);
        } else {
            // ASSERT ends the whole test on a wrong pointer, so STREQ never reads out after a join
            // that did not fill it.
            ASSERT_EQ(result, out);
            EXPECT_STREQ(out, c.joined);
        }
    }
    // A null folder, relative path or output buffer, or a zero size, each give null.
    char out[8];
    EXPECT_EQ(JoinPath(nullptr, "x", out, 8), nullptr);
    EXPECT_EQ(JoinPath("/a", nullptr, out, 8), nullptr);
    EXPECT_EQ(JoinPath("/a", "x", nullptr, 8), nullptr);
    EXPECT_EQ(JoinPath("/a", "x", out, 0), nullptr);
}

// SplitAtChar returns 0 on a split. It returns -1 for a null argument, a zero size, a comment, a
// blank line or no separator. It returns -2 when the key does not fit and -3 when the value does
// not fit. In "key fits exactly", "abc" plus its NUL is 4 bytes, equal to keySize, while "abcd"
// would need 5.
TEST(SplitAtChar, Cases) {
    struct Case {
        const char* what;
        const char* line;
        std::size_t keySize;
        std::size_t valueSize;
        int result;
        const char* key;
        const char* value;
    } const cases[] = {
        {"blanks around key and value", "  KEY = value \r\n", 260, 260, 0, "KEY", "value"},
        {"first separator splits", "a=b=c", 260, 260, 0, "a", "b=c"},
        {"empty value", "IME_FILE=", 260, 260, 0, "IME_FILE", ""},
        {"comment line", "# KEY=value", 260, 260, -1, nullptr, nullptr},
        {"comment after blanks", "   #KEY=value", 260, 260, -1, nullptr, nullptr},
        {"empty line", " \t\r\n", 260, 260, -1, nullptr, nullptr},
        {"no separator", "KEY value", 260, 260, -1, nullptr, nullptr},
        {"key size below 1", "a=b", 0, 260, -1, nullptr, nullptr},
        {"value size below 1", "a=b", 260, 0, -1, nullptr, nullptr},
        {"key fits exactly", "abc=d", 4, 260, 0, "abc", "d"},
        {"key does not fit", "abcd=e", 4, 260, -2, nullptr, nullptr},
        {"value does not fit", "a=bcde", 260, 4, -3, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both buffers start as "untouched" and are compared only on success, so failing rows make
        // no claim about what was written into them.
        char key[260] = "untouched";
        char value[260] = "untouched";
        EXPECT_EQ(SplitAtChar(c.line, '=', key, c.keySize, value, c.valueSize), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(key, c.key);
            EXPECT_STREQ(value, c.value);
        }
    }
    char key[8], value[8];
    EXPECT_EQ(SplitAtChar(nullptr, '=', key, 8, value, 8), -1);
    EXPECT_EQ(SplitAtChar("a=b", '=', nullptr, 8, value, 8), -1);
}

TEST(SplitAtChar, SeparatorIsNeverATrailByte) {
    // 81 5C ends in a backslash byte; the real separator comes after it.
    char key[16], value[16];
    // A byte-by-byte scan would split right after 0x81. The expected key shows the scan steps over
    // whole characters instead.
    ASSERT_EQ(SplitAtChar("\x81\x5Ck\\v", '\\', key, sizeof key, value, sizeof value), 0);
    EXPECT_STREQ(key, "\x81\x5Ck");
    EXPECT_STREQ(value, "v");
}

// TrimInPlace strips space, tab, CR, LF and vertical tab from both ends and returns a pointer to
// what is left. All blanks give an empty string and null gives null.
TEST(TrimInPlace, TrimsItsOwnSetOnly) {
    char text[] = " \t\r\n\vab c\v\n\r\t ";
    EXPECT_STREQ(TrimInPlace(text), "ab c");
    char formFeed[] = "\fx\f";  // not in the set of this helper
    EXPECT_STREQ(TrimInPlace(formFeed), "\fx\f");
    char blanks[] = "   ";
    EXPECT_STREQ(TrimInPlace(blanks), "");
    EXPECT_EQ(TrimInPlace(nullptr), nullptr);
}

// Each path goes through four helpers, each working on its own copy. GetPathExtension takes only
// the text from the last dot in the file name, so the dot in "/data.d" does not count.
// RenamePathExtension appends the new extension when there is none. GetParentFolder and
// ReplaceFileName return false and leave the string as it was when the path has no separator, as
// for "bare.txt". A top-level "/top" has "/" as its parent.
TEST(PathPieces, ExtensionParentAndFileName) {
    struct Case {
        const char* path;
        bool hasExtension;
        const char* extension;
        const char* renamed;    // with ".lnk"
        const char* parent;     // null: no parent
        const char* replaced;   // file name "qz0000000a", null: refused
    } const cases[] = {
        {"/data/sessions/qz12345678.ses", true, ".ses", "/data/sessions/qz12345678.lnk", "/data/sessions",
         "/data/sessions/qz0000000a.ses"},
        {"C:\\s\\qz1.ses", true, ".ses", "C:\\s\\qz1.lnk", "C:\\s", "C:\\s\\qz0000000a.ses"},
        {"/data.d/name", false, "", "/data.d/name.lnk", "/data.d", "/data.d/qz0000000a"},
        {"/a/b.tar.gz", true, ".gz", "/a/b.tar.lnk", "/a", "/a/qz0000000a.gz"},
        {"/top", false, "", "/top.lnk", "/", "/qz0000000a"},
        {"bare.txt", true, ".txt", "bare.lnk", nullptr, nullptr},
        {"/a/\x81\x5C.x", true, ".x", "/a/\x81\x5C.lnk", "/a", "/a/qz0000000a.x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Seeding it with "stale" makes a call that finds no extension prove it clears the output.
        std::string extension = "stale";
        EXPECT_EQ(GetPathExtension(c.path, extension), c.hasExtension);
        EXPECT_EQ(extension, c.extension);

        std::string renamed = c.path;
        EXPECT_TRUE(RenamePathExtension(renamed, ".lnk"));
        EXPECT_EQ(renamed, c.renamed);

        std::string parent = c.path;
        EXPECT_EQ(GetParentFolder(parent), c.parent != nullptr);
        EXPECT_EQ(parent, c.parent ? c.parent : c.path);

        std::string replaced = c.path;
        EXPECT_EQ(ReplaceFileName(replaced, "qz0000000a"), c.replaced != nullptr);
        EXPECT_EQ(replaced, c.replaced ? c.replaced : c.path);
    }
}

// Each of the four helpers refuses an empty path.
TEST(PathPieces, EmptyAndOverlongPathsAreRefused) {
    std::string empty, extension;
    EXPECT_FALSE(GetPathExtension(empty, extension));
    EXPECT_FALSE(RenamePathExtension(empty, ".x"));
    EXPECT_FALSE(GetParentFolder(empty));
    EXPECT_FALSE(ReplaceFileName(empty, "x"));

    // The length is 1 + (kMaxPathLength - 3) + 2, which is exactly kMaxPathLength. Swapping ".s"
    // for ".t" keeps that length and succeeds. ".tt" would add one byte and is refused, and so is
    // an overlong file name, each leaving the string unchanged.
    std::string nearLimit = "/" + std::string(kMaxPathLength - 3, 'a') + ".s";  // 259 bytes
    EXPECT_TRUE(RenamePathExtension(nearLimit, ".t"));
    const std::string kept = nearLimit;
    EXPECT_FALSE(RenamePathExtension(nearLimit, ".tt"));
    EXPECT_EQ(nearLimit, kept);
    EXPECT_FALSE(ReplaceFileName(nearLimit, std::string(kMaxPathLength, 'b')));
    EXPECT_EQ(nearLimit, kept);
}

// Slashes and backslashes both work as separators on the way down. On success CreateDirectoryTree
// returns the very pointer it was given, so the test compares pointers rather than text.
TEST(CreateDirectoryTree, MakesEveryFolderOnTheWay) {
    kelvara::testing::TempFolder temp;
    const std::string deep = temp.Path() + "/a/b\\c/d";
    EXPECT_EQ(CreateDirectoryTree(deep.c_str()), deep.c_str());
    EXPECT_TRUE(fs::is_directory(temp.Path() + "/a/b/c/d"));
    // Existing folders and a trailing separator are fine.
    const std::string again = temp.Path() + "/a/b/";
    EXPECT_EQ(CreateDirectoryTree(again.c_str()), again.c_str());
}

// Each component is turned from GBK into UTF-8 before it is created, so the folders on disk carry
// the UTF-8 names. The 0x5C inside the second character does not split it.
TEST(CreateDirectoryTree, GbkFolderNamesBecomeUtf8) {
    kelvara::testing::TempFolder temp;
    const std::string gbk = temp.Path() + "/\xD6\xD0\\\x81\x5C";  // 中 and 乗 (trail byte 0x5C)
    EXPECT_NE(CreateDirectoryTree(gbk.c_str()), nullptr);
    EXPECT_TRUE(fs::is_directory(temp.Path() + "/\xE4\xB8\xAD/\xE4\xB9\x97"));
}

// A regular file where a folder is needed makes the call return null, whether the file is a
// component on the way or the target itself. A null or empty path does the same.
TEST(CreateDirectoryTree, StopsAtAFileInTheWay) {
    kelvara::testing::TempFolder temp;
    std::ofstream(temp.File("file")) << "x";
    const std::string below = temp.File("file") + "/sub/deeper";
    EXPECT_EQ(CreateDirectoryTree(below.c_str()), nullptr);
    const std::string itself = temp.File("file");
    EXPECT_EQ(CreateDirectoryTree(itself.c_str()), nullptr);
    EXPECT_EQ(CreateDirectoryTree(nullptr), nullptr);
    EXPECT_EQ(CreateDirectoryTree(""), nullptr);
}

}  // namespace
}  // namespace Tessaro

namespace Tessaro {
namespace {

// IsSameFile compares the files the two paths lead to. A ".." step, a backslash separator and a
// symbolic link all reach a.conf. A different file, a missing file or an empty path give false.
TEST(IsSameFile, FollowsSpellingsAndLinksButNeedsBothFiles) {
    kelvara::testing::TempFolder temp;
    ::mkdir((temp.Path() + "/sub").c_str(), 0700);
    std::ofstream(temp.File("a.conf")) << "x";
    std::ofstream(temp.File("b.conf")) << "x";
    ASSERT_EQ(::symlink(temp.File("a.conf").c_str(), temp.File("link.conf").c_str()), 0);
    const std::string a = temp.File("a.conf");
    EXPECT_TRUE(IsSameFile(a, a));
    EXPECT_TRUE(IsSameFile(a, temp.Path() + "/sub/../a.conf"));
    EXPECT_TRUE(IsSameFile(a, temp.Path() + "\\a.conf"));
    EXPECT_TRUE(IsSameFile(a, temp.File("link.conf")));
    EXPECT_FALSE(IsSameFile(a, temp.File("b.conf")));
    EXPECT_FALSE(IsSameFile(a, temp.File("A.conf")));  // another name here, not the same file
    EXPECT_FALSE(IsSameFile(a, temp.File("missing.conf")));
    EXPECT_FALSE(IsSameFile("", a));
}

}  // namespace
}  // namespace Tessaro
