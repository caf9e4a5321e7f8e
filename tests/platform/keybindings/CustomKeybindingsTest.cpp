// The desktop's custom keybindings through the installed schemas of GNOME's
// settings daemon, in a settings file of this test process's own. What is
// stored is read back with GLib's gsettings tool, and the stored command
// line is started as the settings daemon starts it.
#include "platform/keybindings/CustomKeybindings.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "platform/TestTempFolder.h"
#include "support/DesktopLauncher.h"
#include "support/PrivateDesktopSettings.h"

namespace kelvara::platform {
namespace {

using testsupport::Gsettings;

// Before any test asks GLib for its settings.
const testsupport::PrivateDesktopSettings g_privateSettings;

// The list key holds the path of every custom binding the daemon reads. Each listed path is an
// instance of kBindingSchema, which has no fixed path of its own.
constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kBindingSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const std::string kFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// Paths of the customN/ form, standing for bindings that are not ours. Every test checks at its
// end that these are still as SetUp left them.
const std::string kUsers[] = {kFolder + "custom0/", kFolder + "custom1/"};

// Gsettings gives the tool's printed value, so strings compare with their quotes, as in 'firefox',
// and lists as ['a', 'b'].
std::string List() { return Gsettings(kListSchema, kListKey); }
// The tool takes a relocatable schema as SCHEMA:PATH. For example, Entry(kUsers[1], "binding")
// reads the custom1/ instance and gives '<Super>t'.
std::string Entry(const std::string& path, const char* key) { return Gsettings(kBindingSchema + (":" + path), key); }
// Our bindings sit beside the user's, under the same folder: OursAt("qz00000001") is kFolder +
// "kelvara-qz00000001/".
std::string OursAt(const char* id) { return kFolder + "kelvara-" + id + "/"; }
// Builds the text the tool prints for a string array: {x, y} gives ['x', 'y']. An empty array has
// no item to show its type, so it prints as @as [].
std::string ListText(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) text += (text.empty() ? "['" : ", '") + path + "'";
    return text.empty() ? "@as []" : text + "]";
}

class CustomKeybindingsTest : public ::testing::Test {
protected:
    // The user's own two bindings, as the desktop's settings panel makes
    // them, and nothing else listed.
    void SetUp() override {
        // Without the schemas nothing below can be stored, so the test stops here rather than
        // failing on every key.
        ASSERT_TRUE(CustomKeybindingsAvailable());
        GSettings* list = g_settings_new(kListSchema);
        // g_settings_set_strv takes a null-terminated array and replaces the whole list. This
        // drops whatever an earlier test left in the settings file that all tests share.
        const gchar* paths[] = {kUsers[0].c_str(), kUsers[1].c_str(), nullptr};
        ASSERT_TRUE(g_settings_set_strv(list, kListKey, paths));
        g_object_unref(list);
        // Each command is also used as its binding's name. Both bindings get the same <Super>t, so
        // a shared accelerator is part of what must stay untouched.
        const char* commands[] = {"gnome-terminal", "firefox"};
        for (int i = 0; i < 2; ++i) {
            GSettings* entry = g_settings_new_with_path(kBindingSchema, kUsers[i].c_str());
            g_settings_set_string(entry, "name", commands[i]);
            g_settings_set_string(entry, "command", commands[i]);
            g_settings_set_string(entry, "binding", "<Super>t");
            g_object_unref(entry);
        }
        // Flushes pending writes before the gsettings tool, a separate process, reads the file.
        // Without it, List() could see the old list.
        g_settings_sync();
        ASSERT_EQ(List(), ListText({kUsers[0], kUsers[1]}));
    }
    void ExpectUsersUntouched() {
        EXPECT_EQ(Entry(kUsers[0], "command"), "'gnome-terminal'");
        EXPECT_EQ(Entry(kUsers[1], "command"), "'firefox'");
        EXPECT_EQ(Entry(kUsers[1], "binding"), "'<Super>t'");
    }

    // The name is converted from GBK to UTF-8 before it is stored. The command is a word list: the
    // program path, then the instance id.
    CustomKeybinding binding_{GbkToUtf8("仿真窗口1 - Kelvara"), {"/opt/kelvara/kelv", "qz00000001"}, "<Control>F5"};
};

TEST_F(CustomKeybindingsTest, SetListsOursOnceAndLeavesTheUsersAlone) {
    // The first Set appends our path after both user paths; the order of the user paths is kept.
    ASSERT_TRUE(SetCustomKeybinding("qz00000001", binding_));
    EXPECT_EQ(List(), ListText({kUsers[0], kUsers[1], OursAt("qz00000001")}));
    EXPECT_EQ(Entry(OursAt("qz00000001"), "binding"), "'<Control>F5'");
    // The word list is stored as one line with each word in single quotes. Because that string
    // contains single quotes, the tool prints it inside double quotes.
    EXPECT_EQ(Entry(OursAt("qz00000001"), "command"), "\"'/opt/kelvara/kelv' 'qz00000001'\"");

    // Setting the same id again must change the entry in place, not add its path a second time.
    binding_.binding = "<Control>1";
    ASSERT_TRUE(SetCustomKeybinding("qz00000001", binding_));
    EXPECT_EQ(List(), ListText({kUsers[0], kUsers[1], OursAt("qz00000001")})) << "listed once";
    EXPECT_EQ(Entry(OursAt("qz00000001"), "binding"), "'<Control>1'");
    // Reading back gives the name and every word of the command as they were set, so the stored
    // line is split back into words.
    CustomKeybinding read;
    ASSERT_TRUE(ReadCustomKeybinding("qz00000001", read));
    EXPECT_EQ(read.name, binding_.name);
    EXPECT_EQ(read.command, binding_.command);
    EXPECT_EQ(read.binding, "<Control>1");
    ExpectUsersUntouched();
}

TEST_F(CustomKeybindingsTest, RemoveTakesOutOnlyTheOneAsked) {
    ASSERT_TRUE(SetCustomKeybinding("qz00000001", binding_));
    ASSERT_TRUE(SetCustomKeybinding("qz00000002", binding_));
    ASSERT_TRUE(RemoveCustomKeybinding("qz00000001"));
    EXPECT_EQ(List(), ListText({kUsers[0], kUsers[1], OursAt("qz00000002")}));
    // A removed binding's keys are reset, so each one reads as the schema's default, an empty
    // string.
    for (const char* key : {"name", "command", "binding"}) {
        EXPECT_EQ(Entry(OursAt("qz00000001"), key), "''") << key << ": reset, so nothing of it is left";
    }
    CustomKeybinding read;
    EXPECT_FALSE(ReadCustomKeybinding("qz00000001", read));
    // Removed already: nothing is written at all (each write reaches the
    // session's settings service, which a session may lack).
    const std::string file = g_privateSettings.ConfigFolder() + "/glib-2.0/settings/keyfile";
    // Comparing inode numbers shows whether the keyfile was replaced. The first stat also requires
    // the file to exist already, which SetUp's writes ensure.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_TRUE(RemoveCustomKeybinding("qz00000001"));
    // Flushes before the second stat, so any write queued by the repeated Remove would already be
    // in the file.
    g_settings_sync();
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the settings file was rewritten";
    // Removing the last of ours leaves the list exactly as SetUp made it.
    EXPECT_TRUE(RemoveCustomKeybinding("qz00000002"));
    EXPECT_EQ(List(), ListText({kUsers[0], kUsers[1]}));
    ExpectUsersUntouched();
}

// The desktop reads the stored command as an Exec line ('%' and a letter
// is a field code) and then splits it as the shell does: the program gets
// back every word as it was, from a program folder of any name.
TEST_F(CustomKeybindingsTest, TheStoredCommandGivesBackEveryWord) {
    struct Case {
        const char* what;
        std::string programFolder;
        std::vector<std::string> words;
    } const cases[] = {
        {"the shell's special characters", GbkToUtf8("程序 目录"),
         {"a b", "$HOME", "back\\slash", "`x`", GbkToUtf8("中文"), ""}},
        {"a folder with a field code in it", "100%kelv", {"qz00000003"}},
        {"percent signs everywhere", "%%f %u%", {"%k", "%", "%%", "50%", "%f'%u\"%c"}},
    };
    // Gives ids qz00000001 to qz00000003, one per case, so each case stores a binding of its own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        const std::string programFolder = folder.Path() + "/" + c.programFolder;
        ASSERT_EQ(::mkdir(programFolder.c_str(), 0700), 0);
        // The program's own name holds a space and both kinds of quote. This tests the quoting of
        // the program word as well as that of its arguments.
        const std::string program = programFolder + "/it's \"kelv\"";
        const std::string record = folder.File("words");
        // The script writes each argument as [word] on a line of its own into record. An empty
        // word shows as [], and a word that is split or lost changes the lines.
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + record + "'\n";
        ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
        binding_.command = {program};
        binding_.command.insert(binding_.command.end(), c.words.begin(), c.words.end());
        const std::string id = "qz0000000" + std::to_string(++n);
        ASSERT_TRUE(SetCustomKeybinding(id, binding_));

        // Entry gives the tool's printed form. Parsing it as a GVariant string undoes that quoting
        // and gives back the raw line that was stored.
        GVariant* stored = g_variant_parse(G_VARIANT_TYPE_STRING, Entry(OursAt(id.c_str()), "command").c_str(), nullptr,
                                           nullptr, nullptr);
        ASSERT_NE(stored, nullptr);
        const std::string line = g_variant_get_string(stored, nullptr);
        g_variant_unref(stored);
        ASSERT_EQ(testsupport::RunAsTheDesktopDoes(line), 0) << line;
        std::stringstream got;
        got << std::ifstream(record).rdbuf();
        std::string expected;
        // For example, words {"a b", ""} expect "[a b]\n[]\n".
        for (const std::string& word : c.words) expected += "[" + word + "]\n";
        EXPECT_EQ(got.str(), expected) << line;

        CustomKeybinding read;
        ASSERT_TRUE(ReadCustomKeybinding(id, read));
        // The command read back is the program path followed by the case's words, exactly as set.
        EXPECT_EQ(read.command, binding_.command);
    }
}

TEST_F(CustomKeybindingsTest, WhatCannotBeStoredChangesNothing) {
    // Each id here is refused by both Set and Remove, and no path is made for it. The last id is
    // 70 characters long.
    for (const char* id : {"", "a/b", "a b", "..", "\xD6\xD0", "qz00000001/../custom0",
                           "0123456789012345678901234567890123456789012345678901234567890123456789"}) {
        EXPECT_FALSE(SetCustomKeybinding(id, binding_)) << id;
        EXPECT_FALSE(RemoveCustomKeybinding(id)) << id;
        EXPECT_EQ(CustomKeybindingPath(id), "") << id;
    }
    CustomKeybinding notUtf8 = binding_;
    notUtf8.name = "\xD6\xD0";  // GBK, not UTF-8
    EXPECT_FALSE(SetCustomKeybinding("qz00000001", notUtf8));
    notUtf8 = binding_;
    // Giving the length 3 keeps the embedded NUL, which a C string literal alone would cut off.
    notUtf8.command.push_back(std::string("a\0b", 3));
    EXPECT_FALSE(SetCustomKeybinding("qz00000001", notUtf8));
    notUtf8 = binding_;
    notUtf8.command.clear();
    EXPECT_FALSE(SetCustomKeybinding("qz00000001", notUtf8));
    // After every refused call, the list still holds only the user's two paths, so no refused id
    // was partly written.
    EXPECT_EQ(List(), ListText({kUsers[0], kUsers[1]}));
}

// A desktop without the schemas: every call answers false. Run in a
// process of its own, which finds no schema at all.
void CallEverythingWithoutSchemas(const std::string& emptyFolder) {
    ::setenv("XDG_DATA_DIRS", emptyFolder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", emptyFolder.c_str(), 1);
    ::unsetenv("GSETTINGS_SCHEMA_DIR");
    const CustomKeybinding binding{"a", {"/bin/true"}, "<Control>F1"};
    CustomKeybinding read;
    // || stops at the first call that answers true. Any true result makes the exit code 1; all
    // false results give 0.
    const bool any = CustomKeybindingsAvailable() || SetCustomKeybinding("qz00000001", binding) ||
                     RemoveCustomKeybinding("qz00000001") || ReadCustomKeybinding("qz00000001", read);
    // The process ends here, without unwinding: its own folder goes first.
    ::rmdir(emptyFolder.c_str());
    std::exit(any ? 1 : 0);
}

TEST(CustomKeybindingsWithoutSchemas, DoNothingAndSayNothing) {
    // The threadsafe style runs the test program again and runs only this test in the child. GLib
    // there has built nothing before the environment is changed, whereas a fork would carry over
    // what the parent's GLib already held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::TempFolder empty;
    // The pattern ^$ also requires the child's stderr to be empty, so no warning may be printed
    // either.
    EXPECT_EXIT(CallEverythingWithoutSchemas(empty.Path()), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace kelvara::platform
