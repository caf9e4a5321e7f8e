#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Paths.h"

namespace kelvara::platform {
namespace {

// Sets (or unsets, for null) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Paths, ProgramDirIsTheFolderOfTheRunningBinary) {
    EXPECT_EQ(ProgramDir(), std::string(KELVARA_BINARY_DIR) + "/bin");
    EXPECT_EQ(ProgramFile().rfind(ProgramDir() + "/", 0), 0u);
}

TEST(Paths, SharedDataDirPrefersOwnVariableThenXdg) {
    ScopedEnv home("HOME", "/home/op");
    {
        ScopedEnv own("KELVARA_DATA_DIR", "/srv/kelvara/");
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(SharedDataDir(), "/srv/kelvara");
    }
    {
        ScopedEnv own("KELVARA_DATA_DIR", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(SharedDataDir(), "/xdg");
    }
    {
        ScopedEnv own("KELVARA_DATA_DIR", "");
        ScopedEnv xdg("XDG_DATA_HOME", "relative/is/ignored");
        EXPECT_EQ(SharedDataDir(), "/home/op/.local/share");
    }
}

TEST(Paths, DesktopDirFromXdgElseHome) {
    ScopedEnv home("HOME", "/home/op");
    {
        ScopedEnv desktop("XDG_DESKTOP_DIR", "/home/op/Schreibtisch");
        EXPECT_EQ(DesktopDir(), "/home/op/Schreibtisch");
    }
    ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
    EXPECT_EQ(DesktopDir(), "/home/op/Desktop");
}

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
    EXPECT_EQ(ToSlashes("a\\b\\\xD6\xD0\\c"), "a/b/\xD6\xD0/c");
    EXPECT_EQ(ToSlashes("\x81\x5C\\"), "\x81\x5C/");
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_TRUE(IsAbsolutePath("/tmp"));
    EXPECT_FALSE(IsAbsolutePath("tmp/x"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(Paths, DeviceForPort) {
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
    for (const auto& c : cases) EXPECT_EQ(DeviceForPort(c.port), c.device) << c.port;
}

TEST(Paths, SystemPathIsUtf8AndNonGbkNamesPassUnchanged) {
    EXPECT_EQ(ToSystemPath("/tmp/\xD6\xD0"), "/tmp/\xE4\xB8\xAD");
    EXPECT_EQ(ToSystemPath("/tmp/plain"), "/tmp/plain");
    // A UTF-8 euro sign read back from the system is not GBK (its last byte
    // is a lone lead byte): it is kept as it is, not replaced.
    EXPECT_EQ(ToSystemPath("/tmp/\xE2\x82\xAC"), "/tmp/\xE2\x82\xAC");
}

}  // namespace
}  // namespace kelvara::platform
