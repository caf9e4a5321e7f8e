/*
 * Exercises the desktop launcher files made for a connection, in a temporary desktop folder.
 * WriteConnectionShortcut writes the .desktop file, DeleteConnectionShortcut removes it, and
 * ShortcutConnectionKey reads back the connection key stored in it. That key entry ties a file to
 * its connection: a file without it, or with another key, is neither replaced nor deleted. Written
 * files are checked with the desktop-file-validate tool. StartHotkeyAccelerator's translation of a
 * start hot key into a desktop accelerator string is tested on its own table.
 */
#include "manager/ConnectionShortcut.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Gbk.h"
#include "platform/TestTempFolder.h"

namespace kelvara::manager {
namespace {

// Reads the file in binary mode; if the file cannot be opened, nothing is inserted and the result
// is an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete once the call returns.
    std::ofstream(path, std::ios::binary) << contents;
}

// A file counts as existing when it can be opened for reading.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// desktop-file-validate's verdict and what it said.
int Validate(const std::string& path, std::string& output) {
    // Stderr is sent into the pipe so the tool's complaints end up in output; the single quotes
    // keep spaces in the path together for the shell.
    const std::string command = "desktop-file-validate '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    // The exit code comes back only for a normal exit; a signal or a failed pclose gives -1, so an
    // expected 0 means the tool ran and accepted the file.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ConnectionShortcutTest : public ::testing::Test {
protected:
    // The program folder contains a space and non-ASCII text, which the Path and Icon entries must
    // carry through intact.
    ShortcutTarget Target(const std::string& name, const std::string& key) const {
        ShortcutTarget target;
        target.linkFolder = desktop_.Path();
        target.name = name;
        target.key = key;
        target.programFolder = program_.Path() + "/程序 目录";
        return target;
    }
    // The file's name on disk: the task name (GBK in memory) in UTF-8.
    std::string PathOf(const std::string& name) const {
        return desktop_.Path() + "/" + platform::GbkToUtf8(name) + ".desktop";
    }

    testing::TempFolder desktop_;
    testing::TempFolder program_;
};

TEST_F(ConnectionShortcutTest, WrittenFileValidatesAndNamesTheKey) {
    ShortcutTarget target = Target("主机 一", "qz0123abcd");
    target.startHotkey = 0x70;  // F1
    ASSERT_EQ(WriteConnectionShortcut(target), 0);

    const std::string path = PathOf("主机 一");
    ASSERT_TRUE(Exists(path));
    std::string output;
    EXPECT_EQ(Validate(path, output), 0) << output;
    // An empty output on top of exit code 0 means the tool gave no warnings either.
    EXPECT_EQ(output, "");
    const std::string contents = ReadFile(path);
    EXPECT_NE(contents.find("\nX-Kelvara-Key=qz0123abcd\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find(" \"qz0123abcd\""), std::string::npos) << contents;  // the only argument
    EXPECT_NE(contents.find("/kelv\""), std::string::npos) << contents;
    EXPECT_NE(contents.find("\nPath=" + program_.Path() + platform::GbkToUtf8("/程序 目录") + "\n"), std::string::npos)
        << contents;
    EXPECT_NE(contents.find("\nX-Kelvara-Hotkey=624\n"), std::string::npos) << contents;  // Ctrl (0x200) + 0x70
    EXPECT_NE(contents.find("\nIcon=" + program_.Path() + platform::GbkToUtf8("/程序 目录/kelvara.png\n")),
              std::string::npos)
        << contents;
    // The name is passed as it is held in memory, not through PathOf's UTF-8 form, and the key is
    // still found.
    EXPECT_EQ(ShortcutConnectionKey(desktop_.Path() + "/主机 一.desktop"), "qz0123abcd");
}

TEST_F(ConnectionShortcutTest, UserLauncherOfTheSameNameIsNeverTouched) {
    const std::string path = PathOf("mine");
    const std::string own = "[Desktop Entry]\nType=Application\nName=mine\nExec=/usr/bin/true\n";
    // A file with this name but without the key entry, as a user would make one.
    WriteFile(path, own);

    // -1 means the clash is refused instead of overwriting the user's file.
    EXPECT_EQ(WriteConnectionShortcut(Target("mine", "qz00000001")), -1);
    // The call returns true, yet the content check below shows the file was left alone.
    EXPECT_TRUE(DeleteConnectionShortcut(desktop_.Path(), "mine", "qz00000001"));
    EXPECT_EQ(ReadFile(path), own);
}

TEST_F(ConnectionShortcutTest, AnotherConnectionsShortcutIsNeitherReplacedNorDeleted) {
    ASSERT_EQ(WriteConnectionShortcut(Target("shared", "qz00000001")), 0);
    const std::string before = ReadFile(PathOf("shared"));

    // Same name, another key: the existing file belongs to another connection, so writing fails
    // and deleting under the wrong key keeps it.
    EXPECT_EQ(WriteConnectionShortcut(Target("shared", "qz00000002")), -1);
    EXPECT_TRUE(DeleteConnectionShortcut(desktop_.Path(), "shared", "qz00000002"));
    EXPECT_EQ(ReadFile(PathOf("shared")), before);

    // With the owning key, the delete does remove the file.
    EXPECT_TRUE(DeleteConnectionShortcut(desktop_.Path(), "shared", "qz00000001"));
    EXPECT_FALSE(Exists(PathOf("shared")));
}

TEST_F(ConnectionShortcutTest, OwnShortcutIsReplacedWithTheNewHotkey) {
    ShortcutTarget target = Target("conn", "qz00000001");
    target.startHotkey = 0x31;
    ASSERT_EQ(WriteConnectionShortcut(target), 0);
    // Zero means no hot key; the rewrite must drop the old X-Kelvara-Hotkey entry, not keep it.
    target.startHotkey = 0;
    ASSERT_EQ(WriteConnectionShortcut(target), 0);
    const std::string contents = ReadFile(PathOf("conn"));
    EXPECT_EQ(contents.find("X-Kelvara-Hotkey"), std::string::npos) << contents;
    // The first and last occurrences match only if there is no second key entry, so a rewrite that
    // appended rather than replaced would fail here.
    EXPECT_EQ(contents.find("X-Kelvara-Key="), contents.rfind("X-Kelvara-Key=")) << "one key entry";
}

TEST_F(ConnectionShortcutTest, NamesThatCannotBeFileNamesMakeNoFile) {
    // A parent-folder climb, a slash, an empty name and an all-blank name each give no usable file
    // name.
    for (const char* name : {"../escape", "a/b", "", "   "}) {
        EXPECT_EQ(WriteConnectionShortcut(Target(name, "qz00000001")), -1) << name;
    }
    EXPECT_FALSE(Exists(program_.Path() + "/escape.desktop"));
}

// The open hot keys the connection dialog offers, and the other keys a
// session file may hold, as the desktop's accelerators.
TEST(StartHotkeyAccelerator, NamesTheKeyAsTheDesktopDoes) {
    // Only the low byte picks the key. 0x30 to 0x39 give digits, letters give lower-case letters,
    // and 0x70 to 0x87 give F1 to F24. Every non-empty result carries <Control>. So 0x274, with
    // low byte 0x74, is <Control>F5. Zero, a zero low byte and codes outside these ranges give an
    // empty string.
    const struct {
        std::int32_t startHotkey;
        const char* accelerator;
    } cases[] = {
        {0, ""},           {0x30, "<Control>0"},   {0x31, "<Control>1"},  {0x39, "<Control>9"},
        {0x70, "<Control>F1"}, {0x74, "<Control>F5"}, {0x7B, "<Control>F12"}, {0x87, "<Control>F24"},
        {'A', "<Control>a"},   {'Z', "<Control>z"},   {0x274, "<Control>F5"},  // the low byte is the key
        {0x88, ""},            {0x2F, ""},            {0x3A, ""},              {0x60, ""},
        {0x100, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StartHotkeyAccelerator(c.startHotkey), c.accelerator) << c.startHotkey;
}

}  // namespace
}  // namespace kelvara::manager
