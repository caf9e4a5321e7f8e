// The manager on the desktop: the folder its shortcuts go to, the suite's
// icon on its windows and in its shortcuts, and the start hot key given to
// the desktop as a custom keybinding that follows the shortcut through
// create, modify, copy and delete. The bindings live in the test process's
// own settings file (ManagerTestMain.cpp) beside a binding of the user's
// own; they are read back with GLib's gsettings tool, and a binding's
// command is started as the desktop starts it, with a stand-in terminal
// that writes its working folder and its arguments.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/DesktopLauncher.h"  // before Qt

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "manager/ManagerSession.h"
#include "manager/NewLinkTaskDlg.h"
#include "manager/TessaroDlg.h"
#include "platform/PrivateHome.h"
#include "platform/qt/QtText.h"
#include "platform/qt/SuiteIcon.h"
#include "support/PrivateDesktopSettings.h"

namespace kelvara::manager::test {
namespace {

using platform::FromGbk;
using testsupport::Gsettings;

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kBindingSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const std::string kBindingFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
const std::string kUsersBinding = kBindingFolder + "custom0/";

// Entries of the open hot-key list of the connection dialog.
constexpr int kNoHotkey = 0;
constexpr int kHotkey1 = 1;
constexpr int kHotkeyF5 = 15;
constexpr int kHotkeyF12 = 22;

using Script = std::function<void(CNewLinkTaskDlg&)>;

void ChooseStartHotkey(CNewLinkTaskDlg& dialog, int index) {
    auto* combo = dialog.findChild<QComboBox*>("startHotkey");
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// A GVariant string as gsettings prints it, back as the string.
std::string StringValue(const std::string& printed) {
    GVariant* value = g_variant_parse(G_VARIANT_TYPE_STRING, printed.c_str(), nullptr, nullptr, nullptr);
    if (value == nullptr) return "<not a string: " + printed + ">";
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
}

class DesktopIntegrationTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // The user's own binding, as the desktop's settings panel makes it.
        GSettings* list = g_settings_new(kListSchema);
        const gchar* paths[] = {kUsersBinding.c_str(), nullptr};
        g_settings_set_strv(list, kListKey, paths);
        g_object_unref(list);
        GSettings* entry = g_settings_new_with_path(kBindingSchema, kUsersBinding.c_str());
        g_settings_set_string(entry, "name", "Terminal");
        g_settings_set_string(entry, "command", "gnome-terminal");
        g_settings_set_string(entry, "binding", "<Control><Alt>t");
        g_object_unref(entry);
        g_settings_sync();

        const std::string terminal = ProgramFolder() + "/kelv";
        WriteFile(terminal, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + Started() + "\"\n");
        ::chmod(terminal.c_str(), 0700);
    }

    std::unique_ptr<CTessaroDlg> Open() {
        auto dialog = std::make_unique<CTessaroDlg>();
        State().ProgramFolder = ProgramFolder();
        dialog->SetDialogRunner([this](QDialog& shown) {
            auto& connection = static_cast<CNewLinkTaskDlg&>(shown);
            if (script_) script_(connection);
            connection.accept();
            return connection.result();
        });
        return dialog;
    }
    static void Select(CTessaroDlg& dialog, int row) { dialog.List()->setCurrentItem(dialog.List()->topLevelItem(row)); }
    static std::string KeyOfRow(CTessaroDlg& dialog, int row) {
        return platform::ToGbk(dialog.List()->topLevelItem(row)->text(0));
    }

    std::string Started() const { return root_.Path() + "/started"; }
    static std::string Ours(const std::string& key) { return kBindingFolder + "kelvara-" + key + "/"; }
    static std::string Listed() { return Gsettings(kListSchema, kListKey); }
    static std::string ListedWith(const std::string& ours) {
        return "['" + kUsersBinding + "'" + (ours.empty() ? "" : ", '" + ours + "'") + "]";
    }
    static std::string Entry(const std::string& path, const char* key) {
        return StringValue(Gsettings(kBindingSchema + (":" + path), key));
    }
    // What the stand-in terminal wrote when the desktop ran the command.
    std::string RunCommandOf(const std::string& path) {
        ::unlink(Started().c_str());
        const std::string command = Entry(path, "command");
        if (testsupport::RunAsTheDesktopDoes(command) != 0) return "<failed: " + command + ">";
        return ReadFile(Started());
    }
    void ExpectUsersBindingUntouched() {
        EXPECT_EQ(Entry(kUsersBinding, "name"), "Terminal");
        EXPECT_EQ(Entry(kUsersBinding, "command"), "gnome-terminal");
        EXPECT_EQ(Entry(kUsersBinding, "binding"), "<Control><Alt>t");
    }

    Script script_;
};

TEST_F(DesktopIntegrationTest, StartHotKeyFollowsTheShortcut) {
    auto dialog = Open();
    script_ = [](CNewLinkTaskDlg& connection) {
        connection.findChild<QRadioButton*>("network")->click();
        connection.findChild<QLineEdit*>("host")->setText("host.example");
        ChooseStartHotkey(connection, kHotkeyF5);
    };
    dialog->OnNewConnection();
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 1);
    const std::string key = KeyOfRow(*dialog, 0);
    EXPECT_EQ(Listed(), ListedWith(Ours(key))) << "created";
    EXPECT_EQ(Entry(Ours(key), "binding"), "<Control>F5");
    EXPECT_EQ(Entry(Ours(key), "name"), platform::GbkToUtf8("仿真窗口1 - Kelvara"));
    EXPECT_EQ(RunCommandOf(Ours(key)), ProgramFolder() + "\n[" + key + "]\n");

    struct Step {
        int hotkey;
        const char* binding;  // null: no binding
    } const steps[] = {{kHotkey1, "<Control>1"}, {kNoHotkey, nullptr}, {kHotkeyF12, "<Control>F12"}};
    for (const Step& step : steps) {
        script_ = [&step](CNewLinkTaskDlg& connection) {
            connection.findChild<QLineEdit*>("name")->setText(FromGbk("主机"));
            ChooseStartHotkey(connection, step.hotkey);
        };
        Select(*dialog, 0);
        dialog->OnModifyConnection();
        EXPECT_EQ(Listed(), ListedWith(step.binding != nullptr ? Ours(key) : "")) << "modified to " << step.hotkey;
        if (step.binding != nullptr) {
            EXPECT_EQ(Entry(Ours(key), "binding"), step.binding);
            EXPECT_EQ(Entry(Ours(key), "name"), platform::GbkToUtf8("主机 - Kelvara"));
        }
    }

    Select(*dialog, 0);
    dialog->OnCopyConnection();
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 2);
    EXPECT_TRUE(Exists(ShortcutFile("复件 主机")));
    EXPECT_EQ(Listed(), ListedWith(Ours(key))) << "a copy has no hot key";

    Select(*dialog, 0);
    dialog->OnDeleteConnection();
    EXPECT_EQ(Listed(), ListedWith("")) << "deleted";
    EXPECT_EQ(Entry(Ours(key), "command"), "") << "nothing of it is left";
    ExpectUsersBindingUntouched();
}

// A desktop in Chinese keeps its desktop in ~/桌面 and names it in
// user-dirs.dirs. (GLib has taken the process's private settings folder
// before the home changes: SetUp wrote the user's binding.)
TEST_F(DesktopIntegrationTest, ShortcutsGoToTheFolderTheUserDirsFileNames) {
    const kelvara::testing::PrivateHome home;
    home.WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    ResetConfiguredPaths();
    ASSERT_EQ(LoadGlobalConfigFrom(ProgramFolder()), 0);
    auto dialog = Open();
    script_ = [](CNewLinkTaskDlg& connection) { connection.findChild<QLineEdit*>("name")->setText("desk"); };
    dialog->OnNewConnection();
    EXPECT_TRUE(Exists(home.Path() + platform::GbkToUtf8("/桌面/desk.desktop")));
    EXPECT_FALSE(Exists(home.Path() + "/Desktop"));
}

TEST_F(DesktopIntegrationTest, WindowsAndShortcutsShowTheSuitesIcon) {
    // Drawn at build time beside the programs, where the shortcuts name it.
    const QImage drawn(QString::fromUtf8(KELVARA_BINARY_DIR "/bin/kelvara.png"));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.size(), QSize(256, 256));
    EXPECT_TRUE(drawn.hasAlphaChannel());

    auto dialog = Open();
    EXPECT_EQ(dialog->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              platform::DrawSuiteIcon(32));
    EXPECT_EQ(drawn, platform::DrawSuiteIcon(256).convertToFormat(drawn.format()));
    script_ = [](CNewLinkTaskDlg& connection) {
        EXPECT_EQ(connection.windowIcon().cacheKey(), connection.parentWidget()->windowIcon().cacheKey());
        connection.findChild<QLineEdit*>("name")->setText("iconic");
    };
    dialog->OnNewConnection();
    const std::string shortcut = ReadFile(ShortcutFile("iconic"));
    EXPECT_NE(shortcut.find("\nIcon=" + ProgramFolder() + "/kelvara.png\n"), std::string::npos) << shortcut;
}

}  // namespace
}  // namespace kelvara::manager::test
