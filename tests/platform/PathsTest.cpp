/*
 * Tests for path helpers. They cover where program, data and desktop folders come from
 * (environment variables, then the XDG user-dirs file, then HOME), how stored Windows paths and
 * serial or printer ports map to local ones, and how GBK file names become UTF-8 system paths.
 * ScopedEnv and PrivateHome set and restore the environment for each scope, so cases do not leak
 * into one another.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/Paths.h"
#include "platform/PrivateHome.h"
#include "platform/ScopedEnv.h"

namespace kelvara::platform {
namespace {

using testing::ScopedEnv;

TEST(Paths, ProgramDirIsTheFolderOfTheRunningBinary) {
    EXPECT_EQ(ProgramDir(), std::string(KELVARA_BINARY_DIR) + "/bin");
    // rfind with position 0 is a prefix test: ProgramFile must start with ProgramDir followed by a
    // slash.
    EXPECT_EQ(ProgramFile().rfind(ProgramDir() + "/", 0), 0u);
}

TEST(Paths, SharedDataDirPrefersOwnVariableThenXdg) {
    ScopedEnv home("HOME", "/home/op");
    {
        ScopedEnv own("KELVARA_DATA_DIR", "/srv/kelvara/");
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        // Our own variable wins over XDG, and its closing slash is dropped.
        EXPECT_EQ(SharedDataDir(), "/srv/kelvara");
    }
    {
        ScopedEnv own("KELVARA_DATA_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(SharedDataDir(), "/xdg");
    }
    {
        // An empty own variable and a relative XDG value are both skipped, so the result falls
        // back to HOME/.local/share.
        ScopedEnv own("KELVARA_DATA_DIR", "");
        ScopedEnv xdg("XDG_DATA_HOME", "relative/is/ignored");
        EXPECT_EQ(SharedDataDir(), "/home/op/.local/share");
    }
}

TEST(Paths, DesktopDirFromXdgElseHome) {
    ScopedEnv home("HOME", "/home/op");
    // Pointing XDG_CONFIG_HOME at a missing folder keeps any real user-dirs file out of these
    // cases.
    ScopedEnv config("XDG_CONFIG_HOME", "/home/op/no-such-config");
    {
        ScopedEnv desktop("XDG_DESKTOP_DIR", "/home/op/Schreibtisch");
        EXPECT_EQ(DesktopDir(), "/home/op/Schreibtisch");
    }
    ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
    EXPECT_EQ(DesktopDir(), "/home/op/Desktop");
}

// A desktop in Chinese keeps its folder as "桌面", named in the user's
// user-dirs.dirs; the desktop folder is the one that file names, read as
// the desktop reads it (the expected folders are GBK, the file UTF-8).
TEST(Paths, DesktopDirIsTheFolderTheUserDirsFileNames) {
    // PrivateHome points HOME and XDG_CONFIG_HOME at a temporary folder and unsets
    // XDG_DESKTOP_DIR. Only the file written here decides the desktop.
    const testing::PrivateHome home;
    struct Case {
        const char* what;
        const char* file;  // null: no file
        std::string folder;
    } const cases[] = {
        {"as xdg-user-dirs-update writes it",
         "# This file is written by xdg-user-dirs-update\n#\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
         home.Path() + "/桌面"},
        {"an absolute folder, its closing slash dropped", "XDG_DESKTOP_DIR=\"/srv/共享桌面/\"\n", "/srv/共享桌面"},
        {"the last line that names it", "XDG_DESKTOP_DIR=\"$HOME/a\"\r\nXDG_DESKTOP_DIR=\"$HOME/b\"\r\n", home.Path() + "/b"},
        {"the home folder itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", home.Path()},
        {"a folder that is not absolute", "XDG_DESKTOP_DIR=\"Desktop2\"\n", home.Path() + "/Desktop"},
        {"a comment", "#XDG_DESKTOP_DIR=\"$HOME/x\"\n", home.Path() + "/Desktop"},
        {"another folder's line only", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n", home.Path() + "/Desktop"},
        {"no file", nullptr, home.Path() + "/Desktop"},
    };
    for (const Case& c : cases) {
        // A null file removes user-dirs.dirs, so each case sees only its own text.
        home.WriteUserDirs(c.file);
        EXPECT_EQ(DesktopDir(), c.folder) << c.what;
    }

    home.WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    {
        ScopedEnv own("XDG_DESKTOP_DIR", "/desk");
        EXPECT_EQ(DesktopDir(), "/desk") << "the variable stands over the file";
    }
    {
        // With XDG_CONFIG_HOME unset, the lookup moves to HOME/.config, which has no file until
        // one is written there.
        ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(DesktopDir(), home.Path() + "/Desktop") << "~/.config has no file";
        ASSERT_EQ(::mkdir((home.Path() + "/.config").c_str(), 0700), 0);
        std::ofstream(home.Path() + "/.config/user-dirs.dirs", std::ios::binary) << "XDG_DESKTOP_DIR=\"$HOME/d\"\n";
        EXPECT_EQ(DesktopDir(), home.Path() + "/d") << "the file in ~/.config";
    }
    // The stored All Users desktop prefix maps onto DesktopDir. Here that is the folder named by
    // the user-dirs file in the private config folder, because that scope's XDG_CONFIG_HOME is
    // back in force.
    EXPECT_EQ(MapWindowsPath("C:\\Documents and Settings\\All Users\\Desktop\\a.desktop"), home.Path() + "/桌面/a.desktop");
}

// Prefix matching ignores case and ends only at a separator. "Desktops" stays unmapped apart from
// its slashes, and a closing backslash survives as a closing slash.
TEST(Paths, MapWindowsPathMapsTheStoredDefaults) {
    ScopedEnv data("KELVARA_DATA_DIR", "/data");
    ScopedEnv desktop("XDG_DESKTOP_DIR", "/desk");
    struct Case {
        const char* stored;
        const char* mapped;
    } const cases[] = {
        {"C:\\Documents and Settings\\All Users\\Application Data\\Vondel\\sessions.lst", "/data/Vondel/sessions.lst"},
        {"C:\\Documents and Settings\\All Users\\Application Data\\Vondel\\sessions", "/data/Vondel/sessions"},
        {"c:\\documents and settings\\all users\\application data", "/data"},
        {"C:\\Documents and Settings\\All Users\\Desktop", "/desk"},
        {"C:\\Documents and Settings\\All Users\\Desktop\\", "/desk/"},
        {"C:\\Documents and Settings\\All Users\\Desktops", "C:/Documents and Settings/All Users/Desktops"},
        {"conf\\fkeys.conf", "conf/fkeys.conf"},
        {"conf\\\x81\x5C.conf", "conf/\x81\x5C.conf"},  // trail byte 0x5C stays
        {"/already/posix", "/already/posix"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapWindowsPath(c.stored), c.mapped) << c.stored;
    }
}

TEST(Paths, SeparatorsAndAbsolutePaths) {
    // A 0x5C byte that is the second byte of a two-byte character is not a separator. In the
    // second call only the final backslash becomes a slash.
    EXPECT_EQ(ToSlashes("a\\b\\\xD6\xD0\\c"), "a/b/\xD6\xD0/c");
    EXPECT_EQ(ToSlashes("\x81\x5C\\"), "\x81\x5C/");
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_TRUE(IsAbsolutePath("/tmp"));
    EXPECT_FALSE(IsAbsolutePath("tmp/x"));
    // An empty path is not absolute.
    EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(Paths, DeviceForPort) {
    // KELVARA_COMn overrides the device for that port. COM1 and LPT1 are unset so the caller's
    // environment cannot change the built-in answers.
    ScopedEnv com3("KELVARA_COM3", "/dev/pts/7");
    ScopedEnv com1("KELVARA_COM1", nullptr);
    ScopedEnv lpt("KELVARA_LPT1", nullptr);
    struct Case {
        const char* port;
        const char* device;
    } const cases[] = {
        {"COM1", "/dev/ttyS0"}, {"com2", "/dev/ttyS1"}, {"COM3", "/dev/pts/7"}, {"COM12", "/dev/ttyS11"},
        {"COM0", ""},           {"COM", ""},            {"COMX", ""},           {"LPT1", "/dev/lp0"},
        {"LPT2", ""},           {"LPT01", ""},          {"", ""},
    };
    // COMn maps to /dev/ttyS(n-1), so COM12 gives ttyS11, whatever the letter case. A zero, a
    // missing or non-digit number, a leading zero, or any LPT but LPT1 gives an empty device.
    for (const auto& c : cases) EXPECT_EQ(DeviceForPort(c.port), c.device) << c.port;
}

TEST(Paths, SystemPathIsUtf8AndNonGbkNamesPassUnchanged) {
    // GBK bytes become UTF-8, and plain ASCII passes through as it is.
    EXPECT_EQ(ToSystemPath("/tmp/\xD6\xD0"), "/tmp/\xE4\xB8\xAD");
    EXPECT_EQ(ToSystemPath("/tmp/plain"), "/tmp/plain");
    // A UTF-8 euro sign read back from the system is not GBK (its last byte
    // is a lone lead byte): it is kept as it is, not replaced.
    EXPECT_EQ(ToSystemPath("/tmp/\xE2\x82\xAC"), "/tmp/\xE2\x82\xAC");
}

}  // namespace
}  // namespace kelvara::platform
