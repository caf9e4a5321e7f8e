// "tglobal.conf" and the process-wide objects: where each configured path
// lands on this machine, which lines change it, and which folders appear.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace {

using kelvara::testing::WriteFileBytes;

// Each test checks how LoadGlobalConfigFrom resolves the six configured paths. It reads
// "tglobal.conf" from the program folder it is given and falls back to defaults beside that
// folder, under the data folder or in the desktop folder, the last two taken from the environment.
// It creates the folders those paths need, and GetConfiguredPath then returns each path by index.
// The fixture points KELVARA_DATA_DIR and XDG_DESKTOP_DIR into the test folder and resets the
// stored paths afterwards. Further tests cover GetProgramDir's size protocol, the CGlobalObjects
// singleton and the process settings buffers.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The earlier value, if any, is saved before it is overwritten, so the destructor can restore
    // it or unset the variable when there was none. name_ keeps the caller's pointer, so the name
    // must outlive the object; here both names are literals.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            hadOld_ = true;
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (hadOld_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool hadOld_ = false;
    std::string old_;
};

class GlobalConfigTest : public kelvara::testing::SettingsFileTest {
protected:
    // The base class, and with it folder_, is built before these members, so the variables can
    // point into the test folder. The destructor body resets the configured paths before the
    // members restore the environment.
    GlobalConfigTest()
        : data_("KELVARA_DATA_DIR", folder_.File("data")), desktop_("XDG_DESKTOP_DIR", folder_.File("desktop")) {}
    ~GlobalConfigTest() override { ResetConfiguredPaths(); }

    // A program folder two levels down, with the given "tglobal.conf".
    std::string ProgramFolder(const std::string& config) {
        // bin sits at app/bin under the test folder, so ".." from it reaches app. mkdir -p creates
        // both levels and accepts a folder that already exists.
        const std::string bin = folder_.File("app/bin");
        EXPECT_EQ(std::system(("mkdir -p '" + bin + "'").c_str()), 0);
        // An empty config writes no file, so loading uses every default.
        if (!config.empty()) WriteFileBytes(bin + "/tglobal.conf", config);
        return bin;
    }

    ScopedEnvironment data_;
    ScopedEnvironment desktop_;
};

// Program files default to conf beside the program. The session list and session folder default to
// Vondel under the data folder, and links go to the desktop folder. Loading creates the folders
// these paths need.
TEST_F(GlobalConfigTest, DefaultsLandBesideTheProgramAndInTheDataFolder) {
    const std::string bin = ProgramFolder("");
    ASSERT_EQ(LoadGlobalConfigFrom(bin), 0);
    const std::string data = folder_.File("data");
    EXPECT_STREQ(GetConfiguredPath(IME_FILE), (bin + "/conf/IMEs.conf").c_str());
    EXPECT_STREQ(GetConfiguredPath(FKEY_FILE), (bin + "/conf/fkeys.conf").c_str());
    EXPECT_STREQ(GetConfiguredPath(SESSION_FILE), (data + "/Vondel/sessions.lst").c_str());
    EXPECT_STREQ(GetConfiguredPath(SESSION_FOLDER), (data + "/Vondel/sessions").c_str());
    EXPECT_STREQ(GetConfiguredPath(LINK_FOLDER), folder_.File("desktop").c_str());
    EXPECT_STREQ(GetConfiguredPath(G1_FILE), (bin + "/conf/g1table.conf").c_str());
    EXPECT_TRUE(IsFolder(bin + "/conf"));
    EXPECT_TRUE(IsFolder(data + "/Vondel/sessions"));
    EXPECT_TRUE(IsFolder(folder_.File("desktop")));
}

// `index` is the GetConfiguredPath slot; an empty `createdFolder` means no folder is checked.
struct ConfigCase {
    const char* what;
    std::string lines;
    int index;
    std::string expected;  // "@BIN@" and "@TOP@" stand for the folders
    std::string createdFolder;
};

const ConfigCase kConfigCases[] = {
    {"key in any case, blanks around =", "  session_file = @TOP@/d/s.lst \r\n", SESSION_FILE, "@TOP@/d/s.lst", "@TOP@/d"},
    {"backslashes and a parent step", "SESSION_FOLDER=..\\sessions\\\r\n", SESSION_FOLDER, "@TOP@/app/sessions",
     "@TOP@/app/sessions"},
    {"empty value keeps the default", "IME_FILE=\n", IME_FILE, "@BIN@/conf/IMEs.conf", "@BIN@/conf"},
    {"comment line ignored", "#FKEY_FILE=/elsewhere\n", FKEY_FILE, "@BIN@/conf/fkeys.conf", ""},
    {"later line wins, unknown keys ignored", "G1_FILE=a.conf\nNOT_A_KEY=/x\nG1_FILE=b\\c.conf\n", G1_FILE,
     "@BIN@/b/c.conf", "@BIN@/b"},
    {"a drive letter is not absolute here", "LINK_FOLDER=D:\\links\n", LINK_FOLDER, "@BIN@/D:/links", "@BIN@/D:/links"},
    {"line without = skipped", "FKEY_FILE /x\n", FKEY_FILE, "@BIN@/conf/fkeys.conf", ""},
    {"a path too long to store falls back to the default", "FKEY_FILE=" + std::string(240, 'f') + "\n", FKEY_FILE,
     "@BIN@/conf/fkeys.conf", ""},
    {"a line too long to hold a path is skipped", "IME_FILE=/" + std::string(300, 'i') + "\n", IME_FILE,
     "@BIN@/conf/IMEs.conf", ""},
    {"steps above the root fall back to the default", "G1_FILE=" + [] {
         std::string up;
         for (int i = 0; i < 40; ++i) up += "../";
         return up;
     }() + "g1.conf\n",
     G1_FILE, "@BIN@/conf/g1table.conf", ""},
};

// Replaces every occurrence of each mark, searching again from the start after each replacement.
std::string Expand(std::string text, const std::string& bin, const std::string& top) {
    for (auto [mark, folder] : {std::pair<std::string, std::string>{"@BIN@", bin}, {"@TOP@", top}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), folder);
    }
    return text;
}

// All cases share one fixture folder; each case rewrites tglobal.conf and loads again.
TEST_F(GlobalConfigTest, ConfigLines) {
    for (const ConfigCase& c : kConfigCases) {
        SCOPED_TRACE(c.what);
        const std::string bin = folder_.File("app/bin");
        const std::string top = folder_.Path();
        ProgramFolder(Expand(c.lines, bin, top));
        ASSERT_EQ(LoadGlobalConfigFrom(bin), 0);
        EXPECT_EQ(std::string(GetConfiguredPath(c.index)), Expand(c.expected, bin, top));
        if (!c.createdFolder.empty()) {
            EXPECT_TRUE(IsFolder(Expand(c.createdFolder, bin, top)));
        }
    }
}

// Only indexes 0 to 5 exist. An empty program folder, or one of 301 characters, makes loading fail
// with -1.
TEST_F(GlobalConfigTest, IndexOutsideTheSixAndUnknownProgramFolder) {
    EXPECT_EQ(GetConfiguredPath(6), nullptr);
    EXPECT_EQ(GetConfiguredPath(-1), nullptr);
    EXPECT_EQ(LoadGlobalConfigFrom(""), -1);
    EXPECT_EQ(LoadGlobalConfigFrom("/" + std::string(300, 'x')), -1);
}

// With no buffer, GetProgramDir stores the size needed, including the terminator. A buffer one
// byte short returns null and sets that size again. An adequate buffer receives the folder without
// a trailing slash. A null size pointer returns null.
TEST(ProgramDir, SizeProtocol) {
    std::size_t size = 0;
    EXPECT_EQ(GetProgramDir(nullptr, &size), nullptr);
    ASSERT_GT(size, 1u);
    std::string buffer(size, '\0');
    std::size_t tooSmall = size - 1;
    EXPECT_EQ(GetProgramDir(buffer.data(), &tooSmall), nullptr);
    EXPECT_EQ(tooSmall, size);
    std::size_t enough = size;
    ASSERT_EQ(GetProgramDir(buffer.data(), &enough), buffer.data());
    EXPECT_EQ(buffer.size(), size);
    EXPECT_EQ(std::string(buffer.c_str()).size(), size - 1);
    EXPECT_NE(buffer.back(), '/');
    EXPECT_EQ(GetProgramDir(nullptr, nullptr), nullptr);
}

// Instance returns the same object on every call, and its catalogue holds 86 setting constants.
// GetSettingsBuffer serves index 1 as a SessionParams-sized record and index 2 as the key-binding
// table. Indexes 0 and 3 return null and leave the size untouched.
TEST(GlobalObjects, OneCatalogueAndTheProcessBuffers) {
    Tessaro::CGlobalObjects& first = Tessaro::CGlobalObjects::Instance();
    EXPECT_EQ(&first, &Tessaro::CGlobalObjects::Instance());
    EXPECT_EQ(first.GetSettingConstants().size(), 86u);

    std::size_t size = 7;
    EXPECT_EQ(GetSettingsBuffer(0, &size), nullptr);
    EXPECT_EQ(GetSettingsBuffer(3, &size), nullptr);
    EXPECT_EQ(size, 7u);
    void* record = GetSettingsBuffer(1, &size);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(size, sizeof(SessionParams));
    EXPECT_EQ(GetSettingsBuffer(2, &size), GetKeyBindingTable());
    EXPECT_EQ(size, sizeof(KeyBindingTable));
}

}  // namespace
