/*
 * Writes desktop entry launchers through the Shortcuts helpers and has the desktop-file-validate
 * tool, run through popen, judge each file. The tests then read the text back to find every field.
 * The Shortcuts fixture supplies a sample whose paths point into its own TempFolder and whose name
 * is GBK text that must come out as UTF-8. Later tests edit the hotkey line of an existing file
 * while keeping the rest, and force a failed rename through the rewrite fault hook. They also
 * delete shortcuts and touch a parent folder to signal a change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Utility/Shortcuts.h"
#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"

namespace Tessaro {
namespace {

namespace fs = std::filesystem;
namespace platform = kelvara::platform;

// status stays -1 when popen fails or the tool does not exit normally; otherwise it holds the
// tool's exit code.
struct ValidatorResult {
    int status = -1;
    std::string output;
};

// Debian's desktop-file-validate is the judge of the files we write.
ValidatorResult Validate(const std::string& path) {
    ValidatorResult result;
    // "2>&1" folds the tool's warnings into the pipe, so an empty output means no warnings as well
    // as no errors.
    const std::string command = "desktop-file-validate '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
    const int status = ::pclose(pipe);
    // pclose yields a wait status, which WIFEXITED and WEXITSTATUS turn into the plain exit code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A failed read is recorded as a test failure naming the path, and the caller's checks go on with
// whatever text was read.
std::string Read(const std::string& path) {
    std::string contents;
    EXPECT_TRUE(platform::ReadWholeFile(path, contents)) << path;
    return contents;
}

class Shortcuts : public ::testing::Test {
protected:
    // Every part is filled in, so the written file is expected to carry each of its keys.
    DesktopShortcut Sample() const {
        DesktopShortcut shortcut;
        shortcut.name = "\xB7\xC2\xD5\xE6\xB4\xB0\xBF\xDA" "1";  // 仿真窗口1
        shortcut.program = temp_.Path() + "/bin/kelv";
        shortcut.key = "qz0123abcd";
        shortcut.workingFolder = temp_.Path() + "/bin";
        shortcut.comment = "v1.0.0.0";
        shortcut.icon = temp_.Path() + "/bin/kelvara.png";
        shortcut.hotkey = kHotkeyControl | 0x70;
        return shortcut;
    }
    std::string LinkPath() const { return temp_.File("link.desktop"); }

    kelvara::testing::TempFolder temp_;
};

TEST_F(Shortcuts, WrittenShortcutPassesTheValidatorAndHoldsItsParts) {
    const std::string path = LinkPath();
    ASSERT_TRUE(WriteDesktopShortcut(path.c_str(), Sample()));
    const ValidatorResult verdict = Validate(path);
    EXPECT_EQ(verdict.status, 0) << verdict.output;
    EXPECT_EQ(verdict.output, "");

    const std::string contents = Read(path);
    // rfind from position 0 only matches at the start, so the group header must open the file.
    EXPECT_EQ(contents.rfind("[Desktop Entry]\n", 0), 0u) << contents;
    // The GBK name must appear here as its UTF-8 bytes.
    EXPECT_NE(contents.find("\nName=\xE4\xBB\xBF\xE7\x9C\x9F\xE7\xAA\x97\xE5\x8F\xA3" "1\n"), std::string::npos) << contents;
    // The program and the key are each quoted, making them two separate arguments.
    EXPECT_NE(contents.find("\nExec=\"" + temp_.Path() + "/bin/kelv\" \"qz0123abcd\"\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("\nPath=" + temp_.Path() + "/bin\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("\nComment=v1.0.0.0\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("\nIcon=" + temp_.Path() + "/bin/kelvara.png\n"), std::string::npos) << contents;
    // 624 is 0x270, the sample's kHotkeyControl | 0x70, stored in decimal.
    EXPECT_NE(contents.find("\nX-Kelvara-Hotkey=624\n"), std::string::npos) << contents;

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the owner's read, write and execute bits may be set.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the owner may start it";
}

// Each row puts characters into the name, program or key that a desktop entry must escape or
// quote. The validator must accept the file with no message at all. Every row writes to the same
// link path, so each write must succeed over the file the previous row left.
TEST_F(Shortcuts, AwkwardTextsAreEscapedSoTheFileStaysValid) {
    struct Case {
        const char* what;
        std::string name;
        std::string program;
        std::string key;
    } const cases[] = {
        {"blanks and quotes in the program path", "a \"b\"", "/opt/my \"kelvara\"/kelv", "qz1"},
        {"shell and field-code characters", " $HOME `x` 100%", "/opt/$x/`y`/100%/kelv", "%k"},
        {"backslashes", "a\\b", "/opt/back\\slash/kelv", "q\\z"},
        {"line end and tab in a name", "two\nlines\tand tab", "/opt/kelv", "qz2"},
        {"name with trail byte 0x5C", "\x81\x5C", "/opt/kelv", "qz3"},
    };
    // The icon beside the program, in the same awkward folders.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopShortcut shortcut;
        shortcut.name = c.name;
        shortcut.program = c.program;
        shortcut.key = c.key;
        shortcut.workingFolder = "/opt";
        shortcut.icon = c.program + ".png";
        const std::string path = LinkPath();
        ASSERT_TRUE(WriteDesktopShortcut(path.c_str(), shortcut));
        const ValidatorResult verdict = Validate(path);
        EXPECT_EQ(verdict.status, 0) << verdict.output << Read(path);
        EXPECT_EQ(verdict.output, "") << Read(path);
    }
}

// For the key q\z, quoting turns the backslash into two, and string escaping doubles those, so the
// file holds q, four backslashes, z. In the same way "$v" becomes a backslash pair before $v, and
// "100%" becomes "100%%".
TEST_F(Shortcuts, ExecQuotingFollowsTheDesktopEntryRules) {
    DesktopShortcut shortcut = Sample();
    shortcut.program = "/opt/a b/\"q\"/$v/100%/c";
    shortcut.key = "q\\z";  // a backslash in a program path would be a separator
    ASSERT_TRUE(WriteDesktopShortcut(LinkPath().c_str(), shortcut));
    // Inside quotes '"', '$' and '\' take a backslash, '%' is doubled, and
    // then every backslash is doubled once more by the string escaping.
    EXPECT_NE(Read(LinkPath()).find("\nExec=\"/opt/a b/\\\\\"q\\\\\"/\\\\$v/100%%/c\" \"q\\\\\\\\z\"\n"),
              std::string::npos)
        << Read(LinkPath());
}

// A name of only blanks counts as missing, as does an empty program, and a null path is refused.
// None of the three calls leaves a file behind.
TEST_F(Shortcuts, RefusesAShortcutWithoutNameOrProgram) {
    DesktopShortcut shortcut = Sample();
    shortcut.name = "  ";
    EXPECT_FALSE(WriteDesktopShortcut(LinkPath().c_str(), shortcut));
    shortcut = Sample();
    shortcut.program.clear();
    EXPECT_FALSE(WriteDesktopShortcut(LinkPath().c_str(), shortcut));
    EXPECT_FALSE(WriteDesktopShortcut(nullptr, Sample()));
    EXPECT_FALSE(fs::exists(LinkPath()));
}

// The hand-written file has a comment, an unknown key and a second group. A file without the
// hotkey line reads as 0, overwriting the 1 the variable was seeded with. Setting the hotkey twice
// must leave a single X-Kelvara-Hotkey line at the end of the [Desktop Entry] group and change
// nothing else.
TEST_F(Shortcuts, HotkeyIsSetChangedAndClearedKeepingTheRest) {
    const std::string path = LinkPath();
    std::ofstream(path) << "# written by hand\n[Desktop Entry]\nType=Application\nName=x\nExec=kelv qz1\n"
                           "X-Other=1\n\n[Desktop Action extra]\nName=y\nExec=kelv qz2\n";
    std::uint16_t hotkey = 1;
    ASSERT_TRUE(ReadShortcutHotkey(path.c_str(), hotkey));
    EXPECT_EQ(hotkey, 0);

    ASSERT_TRUE(SetShortcutHotkey(path.c_str(), 0x0271));
    ASSERT_TRUE(SetShortcutHotkey(path.c_str(), 0x0272));
    ASSERT_TRUE(ReadShortcutHotkey(path.c_str(), hotkey));
    EXPECT_EQ(hotkey, 0x0272);
    // 0x0272 is 626 in decimal; the [Desktop Action extra] group and its blank line before it stay
    // where they were.
    EXPECT_EQ(Read(path),
              "# written by hand\n[Desktop Entry]\nType=Application\nName=x\nExec=kelv qz1\nX-Other=1\n"
              "X-Kelvara-Hotkey=626\n\n[Desktop Action extra]\nName=y\nExec=kelv qz2\n");

    ASSERT_TRUE(ClearShortcutHotkey(path.c_str()));
    ASSERT_TRUE(ReadShortcutHotkey(path.c_str(), hotkey));
    EXPECT_EQ(hotkey, 0);
    EXPECT_EQ(Read(path).find("X-Kelvara-Hotkey"), std::string::npos);
}

// The value set is read back whole, kHotkeyControl bit included. The edited file must still pass
// the validator and keep the 0700 mode that WriteDesktopShortcut gave it.
TEST_F(Shortcuts, WrittenHotkeyReadsBackAndSurvivesValidation) {
    const std::string path = LinkPath();
    DesktopShortcut shortcut = Sample();
    shortcut.hotkey = 0;
    ASSERT_TRUE(WriteDesktopShortcut(path.c_str(), shortcut));
    ASSERT_TRUE(SetShortcutHotkey(path.c_str(), kHotkeyControl | 0x41));
    std::uint16_t hotkey = 0;
    ASSERT_TRUE(ReadShortcutHotkey(path.c_str(), hotkey));
    EXPECT_EQ(hotkey, kHotkeyControl | 0x41);
    EXPECT_EQ(Validate(path).status, 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a rewrite keeps the launcher's mode";
}

// Without a [Desktop Entry] group, both setting and reading the hotkey fail, and the file is left
// byte for byte. A missing file and a null path fail as well.
TEST_F(Shortcuts, HotkeyCallsFailOnFilesThatAreNoShortcut) {
    const std::string other = temp_.File("notes.txt");
    std::ofstream(other) << "[Other Group]\nName=x\n";
    std::uint16_t hotkey = 0;
    EXPECT_FALSE(SetShortcutHotkey(other.c_str(), 5));
    EXPECT_FALSE(ReadShortcutHotkey(other.c_str(), hotkey));
    EXPECT_EQ(Read(other), "[Other Group]\nName=x\n");
    EXPECT_FALSE(SetShortcutHotkey(temp_.File("missing.desktop").c_str(), 5));
    EXPECT_FALSE(ClearShortcutHotkey(nullptr));
}

// The hook makes the rewrite fail at its rename step. It is cleared right after the call so no
// later rewrite in the process fails. The failure must be reported and the file must still hold
// its earlier text.
TEST_F(Shortcuts, FailedSaveOfAHotkeyIsReportedAndKeepsTheFile) {
    const std::string path = LinkPath();
    ASSERT_TRUE(WriteDesktopShortcut(path.c_str(), Sample()));
    const std::string before = Read(path);
    platform::SetRewriteFaultHook([](std::string_view step) { return step == "rename"; });
    EXPECT_FALSE(SetShortcutHotkey(path.c_str(), 0));
    platform::SetRewriteFaultHook(nullptr);
    EXPECT_EQ(Read(path), before);
}

// DeleteShortcut succeeds once, and a second call on the removed file fails. A file that is not a
// shortcut is refused and left in place.
TEST_F(Shortcuts, DeleteShortcut) {
    const std::string path = LinkPath();
    ASSERT_TRUE(WriteDesktopShortcut(path.c_str(), Sample()));
    EXPECT_TRUE(DeleteShortcut(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(DeleteShortcut(path.c_str())) << "already gone";

    const std::string other = temp_.File("notes.txt");
    std::ofstream(other) << "not a shortcut\n";
    EXPECT_FALSE(DeleteShortcut(other.c_str()));
    EXPECT_TRUE(fs::exists(other)) << "only shortcuts are deleted";
    EXPECT_FALSE(DeleteShortcut(nullptr));
}

// The folder's write time is first set a day back so any touch shows as a later time; the shortcut
// file itself need not exist. Null, an empty path and a path with no folder part are refused.
TEST_F(Shortcuts, NotifyShellPathChangeTouchesTheParentFolder) {
    const std::string folder = temp_.File("desk");
    fs::create_directory(folder);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(folder, old);
    const std::string path = folder + "/link.desktop";
    EXPECT_TRUE(NotifyShellPathChange(kShellChangeCreate, path.c_str()));
    EXPECT_GT(fs::last_write_time(folder), old);

    EXPECT_FALSE(NotifyShellPathChange(kShellChangeCreate, nullptr));
    EXPECT_FALSE(NotifyShellPathChange(kShellChangeCreate, ""));
    EXPECT_FALSE(NotifyShellPathChange(kShellChangeCreate, "bare-name.desktop"));
}

}  // namespace
}  // namespace Tessaro
