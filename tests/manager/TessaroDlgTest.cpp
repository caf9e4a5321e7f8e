/*
 * Drives the connection manager dialog through its commands on a test data folder and checks what
 * each leaves behind: the list file, the session .conf files, the shortcut files, the rows of its
 * tree and the message boxes recorded in boxes_. The fixture replaces the modal runner, so the
 * connection dialog is filled by the test's script_ and accepted, or rejected when no script is
 * set. FailRewrite and SetRewriteFaultHook make chosen file rewrites fail, so the undoing of
 * create, modify, copy and delete is checked byte for byte. ConnectTest puts a shell script where
 * the terminal program is started and reads back what that script was given.
 */
#include "manager/TessaroDlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "manager/Dlgxssz.h"
#include "manager/ManagerSession.h"
#include "manager/ManagerTexts.h"
#include "manager/NewLinkTaskDlg.h"
#include "platform/qt/QtText.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace kelvara::manager::test {
namespace {

using platform::FromGbk;
using platform::ToGbk;

// The values the user gives in the connection dialog.
using DialogScript = std::function<void(CNewLinkTaskDlg&)>;

// Fields are found by object name, and the text is given as GBK bytes and converted with FromGbk,
// so a test writes names in the same encoding it later compares against.
void SetText(CNewLinkTaskDlg& dialog, const char* field, const std::string& gbk) {
    dialog.findChild<QLineEdit*>(QString::fromLatin1(field))->setText(FromGbk(gbk));
}

// Starts from the profile defaults applied to a zeroed record, then sets CommunicationMode 1 with
// the given host and port; strcpy requires the host, with its terminator, to fit HostName.
SessionParams NetworkRecord(const char* host, std::uint16_t port) {
    SessionParams record{};
    ApplyProfileDefaults(&record, 0, SaveKeyBindingsFn());
    record.CommunicationMode = 1;
    std::strcpy(record.HostName, host);
    record.HostPort = port;
    return record;
}

class TessaroDlgTest : public DataFolderTest {
protected:
    // The main dialog on the test's data folder; the connection dialog runs
    // the script and then presses OK (an empty script presses "取消").
    std::unique_ptr<CTessaroDlg> Open() {
        auto dialog = std::make_unique<CTessaroDlg>();
        // State() is shared by the manager's code; the program folder set here is where
        // ConnectTest places its script.
        State().ProgramFolder = ProgramFolder();
        // The runner takes the place of the modal exec. It records the title and the offered name
        // before the script changes anything, returns Rejected when no script is set, and
        // otherwise returns the result that accept() leaves, which is Accepted. The cast is
        // unchecked, so only the connection dialog may reach this runner; tests that show the
        // parameter sheet set a runner of their own.
        dialog->SetDialogRunner([this](QDialog& shown) {
            auto& connection = static_cast<CNewLinkTaskDlg&>(shown);
            lastDialogTitle_ = ToGbk(connection.windowTitle());
            lastOfferedName_ = ToGbk(connection.findChild<QLineEdit*>("name")->text());
            if (!script_) return static_cast<int>(QDialog::Rejected);
            script_(connection);
            connection.accept();
            return connection.result();
        });
        dialog->show();
        return dialog;
    }

    // Making a row current is what the commands act on; Selected() reports its index, or -1 when
    // no row is current.
    static void Select(CTessaroDlg& dialog, int row) {
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(row));
    }
    static std::string Cell(CTessaroDlg& dialog, int row, int column) {
        return ToGbk(dialog.List()->topLevelItem(row)->text(column));
    }
    // A row has six columns, read as GBK: key, name, mode, protocol, host and window binding, in
    // the order RowsShowTheListInOrder checks.
    static std::vector<std::string> Row(CTessaroDlg& dialog, int row) {
        std::vector<std::string> cells;
        for (int column = 0; column < 6; ++column) cells.push_back(Cell(dialog, row, column));
        return cells;
    }
    // boxes_ records every message box a command shows; BoxTexts lists their texts in the order
    // they were shown.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
        return texts;
    }
    // The bytes the library writes for a file with these sections.
    std::string ExpectedFile(const std::string& name, const SessionParams& record,
                             const KeyBindingTable* keys = nullptr) {
        // The scratch file is overwritten on each call, so the bytes returned always belong to
        // this call's name, record and keys.
        const std::string path = root_.Path() + "/expected.conf";
        WriteSessionFile(path, name, record, keys);
        return ReadFile(path);
    }
    // The key is the text before the first space: "qz00000001 | /x.conf\r\n" gives "qz00000001".
    // Without a space, find returns npos and the whole string comes back.
    static std::string FirstKeyOf(const std::string& list) { return list.substr(0, list.find(' ')); }

    DialogScript script_;
    // The title and the offered name are overwritten each time the runner is called, so tests
    // clear the title beforehand to tell whether the dialog was shown at all.
    std::string lastDialogTitle_;
    std::string lastOfferedName_;
};

// With no row current, each command that needs one shows a single box and does nothing more; copy
// uses its own wording.
TEST_F(TessaroDlgTest, EmptyListAsksForASelection) {
    auto dialog = Open();
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
    EXPECT_EQ(ToGbk(dialog->windowTitle()), "Kelvara管理器");
    dialog->OnModifyConnection();
    dialog->OnDeleteConnection();
    dialog->OnParameterSettings();
    dialog->OnConnect();
    dialog->OnCopyConnection();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"请选择一个连接。", "请选择一个连接。", "请选择一个连接。",
                                                   "请选择一个连接。", "请选择要复制的连接。"}));
    for (const auto& box : boxes_.Boxes()) EXPECT_EQ(box.caption, "Kelvara管理器");
}

TEST_F(TessaroDlgTest, RowsShowTheListInOrder) {
    // A serial record is a network record switched to CommunicationMode 0; its host is not shown,
    // so "ignored" must not appear in its row.
    SessionParams serial = NetworkRecord("ignored", 23);
    serial.CommunicationMode = 0;
    SessionParams ssh = NetworkRecord("ssh.example", 22);
    ssh.ConnectionProtocol = 1;
    ssh.WindowNumber = 3;
    SessionParams unbound = NetworkRecord("telnet.example", 23);
    // WindowNumber 9 shows as never bound, while 3 shows as bound to window 3.
    unbound.WindowNumber = 9;
    AddConnection("qz00000001", "串口一", serial);
    AddConnection("qz00000002", "ssh", ssh);
    AddConnection("qz00000003", "other", unbound);
    auto dialog = Open();
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 3);
    EXPECT_EQ(Row(*dialog, 0), (std::vector<std::string>{"qz00000001", "串口一", "串口", "", "", ""}));
    EXPECT_EQ(Row(*dialog, 1), (std::vector<std::string>{"qz00000002", "ssh", "网络", "SSH", "ssh.example", "与窗口3绑定"}));
    EXPECT_EQ(Row(*dialog, 2), (std::vector<std::string>{"qz00000003", "other", "网络", "TELNET", "telnet.example", "从不绑定"}));
    // Loading the list leaves no row selected.
    EXPECT_EQ(dialog->Selected(), -1);
    EXPECT_TRUE(dialog->List()->selectedItems().isEmpty());
}

TEST_F(TessaroDlgTest, CreateWritesTheFileTheListAndTheShortcut) {
    AddConnection("qz00000001", "仿真窗口1", NetworkRecord("a", 23));
    AddConnection("qz00000002", "仿真窗口7", NetworkRecord("b", 23));
    const std::string listBefore = ReadFile(ListFile());
    auto dialog = Open();
    script_ = [](CNewLinkTaskDlg& connection) {
        connection.findChild<QRadioButton*>("network")->click();
        connection.findChild<QRadioButton*>("ssh")->click();
        SetText(connection, "host", "10.0.0.5");
        SetText(connection, "port", "2222");
    };
    // The offered name counts on from the existing names of this form: with 1 and 7 in the list it
    // offers 8 rather than the unused 2, and an empty list gives 1, as
    // CancelledCreateLeavesNothingBehind shows.
    dialog->OnNewConnection();
    EXPECT_EQ(lastDialogTitle_, "建立一个新连接");
    EXPECT_EQ(lastOfferedName_, "仿真窗口8");
    // The streamed BoxTexts()[0] is evaluated only when the assertion fails, and then at least one
    // box exists.
    ASSERT_TRUE(BoxTexts().empty()) << BoxTexts()[0];

    // The list gains one line "key | path\r\n" at its end.
    const std::string list = ReadFile(ListFile());
    // The old list must be an exact prefix of the new one, so earlier lines are kept byte for byte
    // and only one line is appended.
    ASSERT_EQ(list.compare(0, listBefore.size(), listBefore), 0);
    const std::string line = list.substr(listBefore.size());
    const std::string key = line.substr(0, line.find(' '));
    const std::string path = SessionFolder() + "/" + key + ".conf";
    EXPECT_EQ(line, key + " | " + path + "\r\n");
    // The generated key has the same form as the keys AddConnection is given: ten characters
    // starting with "qz". The remaining characters are not checked.
    EXPECT_EQ(key.size(), 10u);
    EXPECT_EQ(key.compare(0, 2, "qz"), 0);

    // The expected record is the default one with only the dialog's four choices applied, so any
    // other field written differently shows up as a byte difference.
    SessionParams expected = DefaultRecord();
    expected.CommunicationMode = 1;
    expected.ConnectionProtocol = 1;
    std::strcpy(expected.HostName, "10.0.0.5");
    expected.HostPort = 2222;
    EXPECT_EQ(ReadFile(path), ExpectedFile("仿真窗口8", expected));

    ASSERT_EQ(dialog->List()->topLevelItemCount(), 3);
    EXPECT_EQ(Row(*dialog, 2), (std::vector<std::string>{key, "仿真窗口8", "网络", "SSH", "10.0.0.5", "从不绑定"}));
    // The new row is appended last and becomes the current row.
    EXPECT_EQ(dialog->Selected(), 2);
    // The shortcut carries the connection's key, which ties it to its line in the list.
    EXPECT_NE(ReadFile(ShortcutFile("仿真窗口8")).find("X-Kelvara-Key=" + key + "\n"), std::string::npos);
}

TEST_F(TessaroDlgTest, CancelledCreateLeavesNothingBehind) {
    auto dialog = Open();
    dialog->OnNewConnection();  // no script: "取消"
    EXPECT_FALSE(Exists(ListFile()));
    EXPECT_TRUE(std::filesystem::is_empty(SessionFolder()));
    EXPECT_EQ(dialog->Connections().Count(), 0);
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
    EXPECT_EQ(lastOfferedName_, "仿真窗口1");
}

// The n-th rewrite (1-based) fails at its rename; the others succeed.
void FailRewrite(int failing) {
    // The lambda is not mutable, so the counter sits behind a shared_ptr that the stored copy can
    // still change. Only "rename" steps are counted: with failing 2, the first rewrite's rename
    // succeeds and the second one's fails.
    auto count = std::make_shared<int>(0);
    platform::SetRewriteFaultHook([count, failing](std::string_view step) {
        return step == "rename" && ++*count == failing;
    });
}

// Whichever of the three rewrites fails, the create is undone: one box, the list unchanged, the
// session folder holding only the first connection's file, no shortcut and still one row.
TEST_F(TessaroDlgTest, FailedSavesOfACreateLeaveNoFileNoLineNoShortcutNoRow) {
    struct Case {
        const char* what;
        int failingRewrite;  // 1 task name, 2 parameters, 3 the list
    };
    const Case cases[] = {{"task name", 1}, {"parameters", 2}, {"list", 3}};
    AddConnection("qz00000001", "one", NetworkRecord("a", 23));
    const std::string listBefore = ReadFile(ListFile());
    for (const Case& c : cases) {
        boxes_.Clear();
        auto dialog = Open();
        script_ = [](CNewLinkTaskDlg& connection) { SetText(connection, "name", "two"); };
        FailRewrite(c.failingRewrite);
        dialog->OnNewConnection();
        // The hook is removed right after the command, so nothing run later in the test can be
        // failed by it.
        platform::SetRewriteFaultHook(nullptr);
        EXPECT_EQ(BoxTexts().size(), 1u) << c.what;  // the save's own message
        EXPECT_EQ(ReadFile(ListFile()), listBefore) << c.what;
        // Counting the folder's entries also catches a leftover temporary or partial file, not
        // just a new .conf.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SessionFolder()), {}), 1) << c.what;
        EXPECT_FALSE(Exists(ShortcutFile("two"))) << c.what;
        EXPECT_EQ(dialog->List()->topLevelItemCount(), 1) << c.what;
        EXPECT_EQ(dialog->Connections().Count(), 1) << c.what;
    }
}

TEST_F(TessaroDlgTest, ModifyRenamesTheShortcutAndRewritesTheRecord) {
    SessionParams record = NetworkRecord("old.example", 23);
    // 0x31 is '1'; the shortcut checked below carries 561, which is 0x231 and holds 0x31 in its
    // low byte.
    record.StartHotkey = 0x31;
    record.FlagSpecial = 0x1;
    KeyBindingTable keys{};
    SetKeyBinding(keys, 0x81, 3, "\x1bOP");
    const std::string path = AddConnection("qz00000001", "old", record, &keys);
    AddConnection("qz00000002", "second", NetworkRecord("b", 23));
    auto dialog = Open();
    // The old name gets its shortcut as a create would have written it.
    Select(*dialog, 0);
    // An empty script accepts the dialog unchanged.
    script_ = [](CNewLinkTaskDlg&) {};
    dialog->OnModifyConnection();
    ASSERT_TRUE(Exists(ShortcutFile("old")));
    // The list is read only after the first modify; the rename below must leave it byte for byte,
    // since a modify keeps the key and the path.
    const std::string listBefore = ReadFile(ListFile());

    script_ = [](CNewLinkTaskDlg& connection) {
        EXPECT_EQ(ToGbk(connection.findChild<QLineEdit*>("host")->text()), "old.example");
        SetText(connection, "name", "新名字");
        SetText(connection, "host", "new.example");
    };
    Select(*dialog, 0);
    dialog->OnModifyConnection();
    EXPECT_EQ(lastDialogTitle_, "修改一个连接");
    ASSERT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
    SessionParams expected = record;
    // The whole field is cleared before the copy, so every byte after the terminator is zero.
    std::memset(expected.HostName, 0, sizeof expected.HostName);
    std::strcpy(expected.HostName, "new.example");
    // The function-key table given at creation must come through the modify unchanged.
    EXPECT_EQ(ReadFile(path), ExpectedFile("新名字", expected, &keys));
    EXPECT_EQ(ReadFile(ListFile()), listBefore);
    EXPECT_FALSE(Exists(ShortcutFile("old")));
    const std::string shortcut = ReadFile(ShortcutFile("新名字"));
    EXPECT_NE(shortcut.find("X-Kelvara-Key=qz00000001\n"), std::string::npos);
    EXPECT_NE(shortcut.find("X-Kelvara-Hotkey=561\n"), std::string::npos);  // Ctrl + '1'
    EXPECT_EQ(Row(*dialog, 0), (std::vector<std::string>{"qz00000001", "新名字", "网络", "TELNET", "new.example", "从不绑定"}));
    EXPECT_EQ(dialog->Selected(), 0);
}

TEST_F(TessaroDlgTest, ModifyLeavesAUsersOwnLauncherOfTheOldName) {
    AddConnection("qz00000001", "old", NetworkRecord("a", 23));
    // This launcher has no X-Kelvara-Key line. The rename leaves it byte for byte and still writes
    // a shortcut for the new name.
    const std::string own = "[Desktop Entry]\nType=Application\nName=old\nExec=/usr/bin/true\n";
    WriteFile(ShortcutFile("old"), own);
    auto dialog = Open();
    Select(*dialog, 0);
    script_ = [](CNewLinkTaskDlg& connection) { SetText(connection, "name", "renamed"); };
    dialog->OnModifyConnection();
    EXPECT_EQ(ReadFile(ShortcutFile("old")), own);
    EXPECT_TRUE(Exists(ShortcutFile("renamed")));
}

TEST_F(TessaroDlgTest, FailedSaveOfAModifyChangesNothing) {
    const std::string path = AddConnection("qz00000001", "old", NetworkRecord("a", 23));
    const std::string before = ReadFile(path);
    for (int failing : {1, 2}) {  // the record, then the name
        boxes_.Clear();
        auto dialog = Open();
        Select(*dialog, 0);
        script_ = [](CNewLinkTaskDlg& connection) {
            SetText(connection, "name", "renamed");
            SetText(connection, "host", "changed");
        };
        FailRewrite(failing);
        dialog->OnModifyConnection();
        platform::SetRewriteFaultHook(nullptr);
        EXPECT_EQ(BoxTexts().size(), 1u) << failing;
        EXPECT_EQ(ReadFile(path), before) << failing;
        EXPECT_FALSE(Exists(ShortcutFile("renamed"))) << failing;
        // The row keeps the old name, so the list shown matches the files.
        EXPECT_EQ(Cell(*dialog, 0, 1), "old");
    }
}

// A file the reader cannot take whole is never written over with what the
// manager could not read: the command stops after saying so.
TEST_F(TessaroDlgTest, CommandsThatSaveRefuseAFileThatCannotBeRead) {
    const std::string path = AddConnection("qz00000001", "old", NetworkRecord("a", 23));
    std::string whole = ReadFile(path);
    // The file ends inside the parameters, before their closing brace.
    const std::string truncated = whole.substr(0, whole.find("[Host Port]"));
    WriteFile(path, truncated);
    struct {
        const char* what;
        void (CTessaroDlg::*command)();
    } commands[] = {{"modify", &CTessaroDlg::OnModifyConnection}, {"parameter settings", &CTessaroDlg::OnParameterSettings}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        lastDialogTitle_.clear();
        auto dialog = Open();
        Select(*dialog, 0);
        boxes_.Clear();
        script_ = [](CNewLinkTaskDlg& connection) { SetText(connection, "host", "changed"); };
        bool sheetShown = false;
        // The sheet runner only records whether parameter settings got as far as showing the
        // sheet.
        dialog->SetParameterSheetRunner([&sheetShown](QWidget*) { return sheetShown = true; });
        (dialog.get()->*c.command)();
        EXPECT_EQ(ReadFile(path), truncated);
        EXPECT_EQ(lastDialogTitle_, "");
        EXPECT_FALSE(sheetShown);
        // Two boxes appear: the read failure with its cause, then the fixed unreadable-file
        // message.
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"读取失败:\n文件内容不完整", kSessionFileUnreadableMessage}));
        EXPECT_EQ(dialog->Selected(), 0);
    }
}

// A file of the library whose lines are not all taken by the section
// reads: modify and parameter settings must not write over it and lose
// them. Where the parameters' header lost a bracket, the save stops with
// one box naming the file and the line. Where lines stand after the
// parameters' "}" (a stray byte made the function keys' header unknown, a
// stray "}" ended the section early), the read fails naming the first of
// them, and the command stops before its dialog.
TEST_F(TessaroDlgTest, CommandsThatSaveNeverDropLinesNoSectionReadTakes) {
    SessionParams record = NetworkRecord("a", 23);
    record.ServerType = 77;
    record.StartHotkey = 81359;
    KeyBindingTable keys{};
    SetKeyBinding(keys, 0x81, 3, "\x1bOP");
    const std::string path = AddConnection("qz00000001", "old", record, &keys);
    const std::string written = ReadFile(path);
    // replaced changes the first occurrence of from in a fresh copy of the written bytes. from
    // must occur there; otherwise find returns npos and replace throws std::out_of_range.
    auto replaced = [&written](const std::string& from, const std::string& to) {
        std::string bytes = written;
        bytes.replace(bytes.find(from), from.size(), to);
        return bytes;
    };
    const std::string refused = "保存失败:\n配置文件: \"" + path + "\" 中有无法识别的内容，保存会使其丢失\n\n出错位置为：\n";
    // A second "}" is put after a port block's own, and the section's closing "}" is removed
    // below, so the braces still balance but the section ends before [COM2].
    std::string strayBrace = replaced("\t}\r\n\t\r\n\t[COM2]", "\t}\r\n\t}\r\n\t\r\n\t[COM2]");
    const std::string sectionEnd = "\t\r\n}\r\n\r\n[Function Keys]";
    strayBrace.replace(strayBrace.find(sectionEnd), sectionEnd.size(), "\t\r\n\r\n[Function Keys]");
    // Only the lost-bracket damage gets past the read and into the dialog or sheet; its save then
    // refuses with one box. The other two stop at the read, before either is shown.
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> boxes;
        bool dialogShown;
    } damages[] = {
        {"a stray byte after the function keys' header", replaced("[Function Keys]\r\n", "[Function Keys]\x80\r\n"),
         {"读取失败:\n参数项结束标志之后还有内容\n\n出错位置为：\n\"[Function Keys]\x80\"", kSessionFileUnreadableMessage},
         false},
        {"the parameters' header lost its bracket", replaced("[Global Parameters]\r\n", "[Global Parameters\r\n"),
         {refused + "\"[Global Parameters\""}, true},
        {"a port block's brace doubled, the section's own lost", strayBrace,
         {"读取失败:\n参数项结束标志之后还有内容\n\n出错位置为：\n\"[COM2]\"", kSessionFileUnreadableMessage}, false},
    };
    const struct {
        const char* what;
        void (CTessaroDlg::*command)();
    } commands[] = {{"modify", &CTessaroDlg::OnModifyConnection}, {"parameter settings", &CTessaroDlg::OnParameterSettings}};
    for (const auto& damage : damages) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(damage.what) + ", " + c.what);
            WriteFile(path, damage.file);
            auto dialog = Open();
            Select(*dialog, 0);
            boxes_.Clear();
            lastDialogTitle_.clear();
            script_ = [](CNewLinkTaskDlg& connection) {
                SetText(connection, "name", "renamed");
                SetText(connection, "host", "changed");
            };
            bool sheetShown = false;
            dialog->SetParameterSheetRunner([&sheetShown](QWidget*) {
                // Changing EmulationType gives an accepted sheet something to write, so an
                // unchanged file shows the save refused.
                State().EditedSessionParams.EmulationType = 3;
                return sheetShown = true;
            });
            (dialog.get()->*c.command)();
            EXPECT_EQ(ReadFile(path), damage.file);
            EXPECT_EQ(BoxTexts(), damage.boxes);
            // The left side is true only when neither the connection dialog nor the sheet was
            // shown, so it must equal !dialogShown.
            EXPECT_EQ(lastDialogTitle_.empty() && !sheetShown, !damage.dialogShown);
            EXPECT_FALSE(Exists(ShortcutFile("renamed")));
            EXPECT_EQ(Cell(*dialog, 0, 1), "old");
        }
    }
}

// What a list file is on disk: its kind, its inode, where a link points
// and, for a regular file, every byte.
struct ListFileState {
    // Zero type and inode with empty text mean lstat failed, as it does when the path does not
    // exist.
    mode_t type = 0;
    ino_t inode = 0;
    std::string link;
    std::string bytes;
    bool operator==(const ListFileState& other) const {
        return type == other.type && inode == other.inode && link == other.link && bytes == other.bytes;
    }
};

ListFileState StateOf(const std::string& path) {
    ListFileState state;
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link loop or a link to a device
    // still gets a state.
    if (::lstat(path.c_str(), &info) != 0) return state;
    state.type = info.st_mode & S_IFMT;
    state.inode = info.st_ino;
    if (S_ISLNK(info.st_mode)) {
        state.link = std::filesystem::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
        state.bytes = ReadFile(path);
    }
    return state;
}

// A list that is there but cannot be taken is said at start, and neither
// the start nor a later command writes over it or drops a file it may list
// (a FIFO must not block the start either).
TEST_F(TessaroDlgTest, AnUnreadableListIsSaidAtStartAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<void(const std::string& list)> make;
        const char* cause;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& list) { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }, "不是普通文件"},
        {"a folder", [](const std::string& list) { ASSERT_EQ(::mkdir(list.c_str(), 0700), 0); }, "不是普通文件"},
        {"a device", [](const std::string& list) { ASSERT_EQ(::symlink("/dev/zero", list.c_str()), 0); },
         "不是普通文件"},
        {"a symlink loop", [](const std::string& list) { ASSERT_EQ(::symlink(list.c_str(), list.c_str()), 0); },
         "符号链接循环"},
        {"a file larger than a list can be",
         [](const std::string& list) {
             WriteFile(list, "qz00000001 | /somewhere/qz00000001.conf\r\n");
             // truncate extends the file with zero bytes to one past kSessionListReadLimit, so
             // only its size makes it unreadable.
             ASSERT_EQ(::truncate(list.c_str(), static_cast<off_t>(kSessionListReadLimit) + 1), 0);
         },
         "文件过大"},
    };
    // A session file an interrupted delete set aside: which connection it
    // belongs to is in the list, so it is kept while the list is unreadable.
    const std::string setAside = SessionFolder() + "/qz00000001.conf.deleting";
    WriteFile(setAside, "set aside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears whatever the previous case made, including a folder, before the next
        // case makes its own.
        std::filesystem::remove_all(ListFile());
        c.make(ListFile());
        const ListFileState before = StateOf(ListFile());
        boxes_.Clear();
        auto dialog = Open();
        // The set-aside file survives a start whose list cannot be read.
        EXPECT_EQ(ReadFile(setAside), "set aside");
        const auto shown = boxes_.Boxes();
        ASSERT_EQ(shown.size(), 1u);
        // The box names the list's path in quotes, then gives the cause on its own line.
        EXPECT_EQ(shown[0].text, "无法读取连接列表: \"" + ListFile() + "\"\n" + c.cause);
        EXPECT_EQ(shown[0].caption, "Kelvara管理器");
        EXPECT_EQ(shown[0].style, static_cast<unsigned>(platform::kMbStyleWarning));
        EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
        // A new connection cannot be listed: it is taken back, the list stays.
        script_ = [](CNewLinkTaskDlg& connection) { SetText(connection, "name", "new"); };
        // Creating while the list is unreadable must fail at listing and undo itself; script_ is
        // cleared afterwards, so later runs cancel.
        dialog->OnNewConnection();
        script_ = nullptr;
        EXPECT_EQ(dialog->List()->topLevelItemCount(), 0);
        // rfind with position 0 is a prefix test: the last box must begin with the list-save
        // failure message.
        EXPECT_EQ(BoxTexts().back().rfind(kListSaveFailedMessage, 0), 0u) << BoxTexts().back();
        // Comparing inode and link too shows the list was not replaced, for example by a rename
        // over it.
        EXPECT_TRUE(StateOf(ListFile()) == before);
    }
    std::filesystem::remove_all(ListFile());
}

TEST_F(TessaroDlgTest, ModifyRefusesAnotherConnectionsNameInAnyLetterCase) {
    AddConnection("qz00000001", "Alpha", NetworkRecord("a", 23));
    AddConnection("qz00000002", "beta", NetworkRecord("b", 23));
    auto dialog = Open();
    Select(*dialog, 1);
    // "ALPHA" differs from "Alpha" only in letter case and is still refused.
    script_ = [](CNewLinkTaskDlg& connection) { SetText(connection, "name", "ALPHA"); };
    dialog->OnModifyConnection();
    // The refusal text ends in a newline and has its own caption, "修改连接", not the main dialog's.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"连接名称与已有连接重名\n"});
    EXPECT_EQ(boxes_.Boxes()[0].caption, "修改连接");
    EXPECT_EQ(Cell(*dialog, 1, 1), "beta");
}

TEST_F(TessaroDlgTest, CopyTakesTheNextNameAndDropsTheHotKeys) {
    SessionParams record = NetworkRecord("host.example", 2323);
    record.StartHotkey = 0x70;
    record.CloseHotkey = 'Q';
    record.EmulationType = 7;
    KeyBindingTable keys{};
    SetKeyBinding(keys, 0x81, 3, "\x1bOP");
    const std::string sourcePath = AddConnection("qz00000001", "abc", record, &keys);
    const std::string sourceBytes = ReadFile(sourcePath);
    auto dialog = Open();

    // The first copy is "复件 <name>"; each further copy of the same source takes the next counter
    // from 2.
    const std::vector<std::string> expectedNames = {"复件 abc", "复件 (2) abc", "复件 (3) abc"};
    for (std::size_t i = 0; i < expectedNames.size(); ++i) {
        boxes_.Clear();
        Select(*dialog, 0);
        dialog->OnCopyConnection();
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{"将要复制的连接为：\"abc\"\r\n\r\n是否继续?"});
        EXPECT_EQ(boxes_.Boxes()[0].style, static_cast<unsigned>(platform::kMbStyleQuestionYesNo));
        // Each copy is appended at the end, so copy i lands at row i+1, after the source at row 0.
        ASSERT_EQ(dialog->List()->topLevelItemCount(), static_cast<int>(i + 2));
        EXPECT_EQ(Cell(*dialog, static_cast<int>(i + 1), 1), expectedNames[i]);
    }
    // Copying "复件 (3) abc" takes the next free counter.
    Select(*dialog, 3);
    dialog->OnCopyConnection();
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 5);
    EXPECT_EQ(Cell(*dialog, 4, 1), "复件 (4) abc");

    const std::string copyKey = Cell(*dialog, 1, 0);
    const std::string copyPath = SessionFolder() + "/" + copyKey + ".conf";
    SessionParams expected = record;
    // The copy clears both hot keys and keeps the rest of the record and the function-key table.
    expected.StartHotkey = 0;
    expected.CloseHotkey = 0;
    EXPECT_EQ(ReadFile(copyPath), ExpectedFile("复件 abc", expected, &keys));
    EXPECT_EQ(ReadFile(sourcePath), sourceBytes);
    EXPECT_NE(ReadFile(ListFile()).find(copyKey + " | " + copyPath + "\r\n"), std::string::npos);
    const std::string shortcut = ReadFile(ShortcutFile("复件 abc"));
    EXPECT_NE(shortcut.find("X-Kelvara-Key=" + copyKey + "\n"), std::string::npos);
    // The copy's start hot key is zero, so its shortcut has no Hotkey line.
    EXPECT_EQ(shortcut.find("X-Kelvara-Hotkey"), std::string::npos);
}

TEST_F(TessaroDlgTest, CopyWithoutConfirmationChangesNothing) {
    AddConnection("qz00000001", "abc", NetworkRecord("a", 23));
    const std::string list = ReadFile(ListFile());
    auto dialog = Open();
    Select(*dialog, 0);
    boxes_.QueueAnswer(platform::kIdNo);
    dialog->OnCopyConnection();
    EXPECT_EQ(ReadFile(ListFile()), list);
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->Selected(), 0);
}

TEST_F(TessaroDlgTest, CopyWhoseNameWouldReachTwentyBytesIsRefused) {
    AddConnection("qz00000001", "一二三四五六七", NetworkRecord("a", 23));  // 14 bytes + "复件 " = 19
    AddConnection("qz00000002", "一二三四五六七a", NetworkRecord("a", 23));  // 15 bytes + 5 = 20
    auto dialog = Open();
    Select(*dialog, 1);
    dialog->OnCopyConnection();
    EXPECT_EQ(BoxTexts().back(), "连接的名字过长，操作失败。");
    EXPECT_EQ(boxes_.Boxes().back().style, static_cast<unsigned>(platform::kMbStyleWarning));
    // The refused copy adds nothing. Because the 19-byte result below is accepted, the refusal
    // begins at 20 bytes.
    EXPECT_EQ(dialog->Connections().Count(), 2);
    Select(*dialog, 0);
    dialog->OnCopyConnection();
    EXPECT_EQ(dialog->Connections().Count(), 3);
    EXPECT_EQ(Cell(*dialog, 2, 1), "复件 一二三四五六七");
}

TEST_F(TessaroDlgTest, FailedCopyIsRolledBack) {
    struct Case {
        const char* what;
        // A copy does up to four rewrites, and failing any one of them must leave the same state
        // as no copy at all.
        int failingRewrite;  // 1 the copy itself, 2 its name, 3 its record, 4 the list
    };
    const Case cases[] = {{"file copy", 1}, {"task name", 2}, {"record", 3}, {"list", 4}};
    const std::string sourcePath = AddConnection("qz00000001", "abc", NetworkRecord("a", 23));
    const std::string sourceBytes = ReadFile(sourcePath);
    const std::string list = ReadFile(ListFile());
    for (const Case& c : cases) {
        boxes_.Clear();
        auto dialog = Open();
        Select(*dialog, 0);
        FailRewrite(c.failingRewrite);
        dialog->OnCopyConnection();
        platform::SetRewriteFaultHook(nullptr);
        // The message is the same whichever step failed.
        EXPECT_EQ(BoxTexts().back(), "复制连接失败，没有做任何改动。") << c.what;
        EXPECT_EQ(ReadFile(ListFile()), list) << c.what;
        EXPECT_EQ(ReadFile(sourcePath), sourceBytes) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SessionFolder()), {}), 1) << c.what;
        EXPECT_FALSE(Exists(ShortcutFile("复件 abc"))) << c.what;
        EXPECT_EQ(dialog->Connections().Count(), 1) << c.what;
        EXPECT_EQ(dialog->List()->topLevelItemCount(), 1) << c.what;
    }
}

TEST_F(TessaroDlgTest, CopyOfAConnectionWithoutItsFileFails) {
    // The list names a .conf file that does not exist.
    WriteFile(ListFile(), "qz00000001 | " + SessionFolder() + "/missing.conf\r\n");
    auto dialog = Open();
    Select(*dialog, 0);
    dialog->OnCopyConnection();
    EXPECT_EQ(BoxTexts().back(), "复制连接失败，没有做任何改动。");
    EXPECT_EQ(dialog->Connections().Count(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(SessionFolder()));
}

TEST_F(TessaroDlgTest, CopyOfAFileWithoutParametersWritesNothing) {
    const std::string path = SessionFolder() + "/qz00000001.conf";
    // The file has a task-name section and nothing else, so there are no parameters to copy.
    WriteFile(path, "[Task Name Setting]\r\n{\r\n\t[TaskName] = \"abc\"\r\n}\r\n");
    WriteFile(ListFile(), "qz00000001 | " + path + "\r\n");
    const std::string list = ReadFile(ListFile());
    auto dialog = Open();
    Select(*dialog, 0);
    dialog->OnCopyConnection();
    EXPECT_EQ(BoxTexts().back(), "复制连接失败，没有做任何改动。");
    EXPECT_EQ(ReadFile(ListFile()), list);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SessionFolder()), {}), 1);
    EXPECT_EQ(dialog->Connections().Count(), 1);
}

// Names compare per GBK character: a trail byte that is a letter is not
// folded, one that is a backslash is no path separator.
TEST_F(TessaroDlgTest, NamesWithTrailBytesThatLookLikeAsciiAreTheirOwn) {
    // 0xAE 0x69 and 0xAE 0x49 differ only by a trail byte that would be 'i' or 'I' in ASCII, so
    // they count as different names.
    AddConnection("qz00000001", "\xAE\x69", NetworkRecord("a", 23));  // trail byte 'i'
    auto dialog = Open();
    // The second name has 0x5C, a backslash in ASCII, as a trail byte; the shortcut written under
    // this name must still exist.
    for (const std::string& name : {std::string("\xAE\x49"), std::string("a\x95\x5C" "b")}) {
        boxes_.Clear();
        script_ = [name](CNewLinkTaskDlg& connection) { SetText(connection, "name", name); };
        dialog->OnNewConnection();
        EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
        EXPECT_EQ(Cell(*dialog, dialog->List()->topLevelItemCount() - 1, 1), name);
        EXPECT_TRUE(Exists(ShortcutFile(name)));
    }
    // The original connection and both new ones make three.
    EXPECT_EQ(dialog->Connections().Count(), 3);
}

TEST_F(TessaroDlgTest, DeleteRemovesFileLineAndShortcutAfterConfirmation) {
    const std::string first = AddConnection("qz00000001", "one", NetworkRecord("a", 23));
    const std::string listOfFirst = ReadFile(ListFile());
    const std::string second = AddConnection("qz00000002", "two", NetworkRecord("b", 23));
    auto dialog = Open();
    Select(*dialog, 1);
    script_ = [](CNewLinkTaskDlg&) {};
    dialog->OnModifyConnection();  // places the shortcut
    ASSERT_TRUE(Exists(ShortcutFile("two")));

    boxes_.Clear();
    // QueueAnswer sets the next box's answer to No; with nothing queued a box counts as yes, as
    // the second delete shows.
    boxes_.QueueAnswer(platform::kIdNo);
    dialog->OnDeleteConnection();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"确实要删除当前连接吗?"});
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(dialog->Selected(), 1);

    dialog->OnDeleteConnection();  // answered "yes"
    EXPECT_FALSE(Exists(second));
    EXPECT_TRUE(Exists(first));
    EXPECT_EQ(ReadFile(ListFile()), listOfFirst);
    EXPECT_FALSE(Exists(ShortcutFile("two")));
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 1);
    // After the last row is deleted, the remaining first row becomes current.
    EXPECT_EQ(dialog->Selected(), 0);

    dialog->OnDeleteConnection();
    // Deleting the last connection leaves an empty list file in place, and no row is selected.
    EXPECT_EQ(ReadFile(ListFile()), "");
    EXPECT_EQ(dialog->Selected(), -1);
}

TEST_F(TessaroDlgTest, DeleteWhoseListCannotBeWrittenKeepsEverything) {
    const std::string path = AddConnection("qz00000001", "one", NetworkRecord("a", 23));
    const std::string bytes = ReadFile(path);
    const std::string list = ReadFile(ListFile());
    auto dialog = Open();
    Select(*dialog, 0);
    // The list's rewrite is the first one a delete does, so it fails and nothing may be removed.
    FailRewrite(1);
    dialog->OnDeleteConnection();
    EXPECT_EQ(BoxTexts().back(), "无法保存连接列表，操作失败。\n读写设备出错");  // the injected fault's EIO
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(ReadFile(ListFile()), list);
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->Connections().Count(), 1);
}

// The list is rewritten while the session file is still in place, so that
// a kill between the two steps leaves at most a file nobody lists.
TEST_F(TessaroDlgTest, DeleteRewritesTheListBeforeTheFileGoes) {
    const std::string path = AddConnection("qz00000001", "one", NetworkRecord("a", 23));
    auto dialog = Open();
    Select(*dialog, 0);
    std::vector<bool> fileThereAtListSteps;
    // The hook never fails a step; it only records, at each step, whether the session file is
    // still there.
    platform::SetRewriteFaultHook([&](std::string_view) {
        fileThereAtListSteps.push_back(Exists(path));
        return false;
    });
    dialog->OnDeleteConnection();
    platform::SetRewriteFaultHook(nullptr);
    ASSERT_FALSE(fileThereAtListSteps.empty());
    // No recorded step saw the file gone, so the file is removed only after the list's rewrite.
    EXPECT_EQ(std::count(fileThereAtListSteps.begin(), fileThereAtListSteps.end(), false), 0);
    EXPECT_FALSE(Exists(path));
    // A completed delete leaves no set-aside file behind.
    EXPECT_FALSE(Exists(path + ".deleting"));
    EXPECT_EQ(ReadFile(ListFile()), "");
}

// What a delete of an earlier version left when it was killed: the file
// set aside as "<file>.deleting". Still listed, it comes back; no longer
// listed, it goes. Anything else stays as it is.
TEST_F(TessaroDlgTest, StartRecoversFilesThatAnInterruptedDeleteSetAside) {
    const std::string listed = AddConnection("qz00000001", "listed", NetworkRecord("a", 23));
    const std::string listedBytes = ReadFile(listed);
    // Renaming by hand reproduces what a killed delete left for a connection that is still listed.
    ASSERT_EQ(std::rename(listed.c_str(), (listed + ".deleting").c_str()), 0);
    const std::string unlisted = SessionFolder() + "/qz00000002.conf.deleting";
    WriteFile(unlisted, "gone");
    const std::string both = AddConnection("qz00000003", "both", NetworkRecord("b", 23));
    WriteFile(both + ".deleting", "older");
    const std::string other = SessionFolder() + "/notes.deleting";
    WriteFile(other, "mine");

    // Start restores the listed file, removes the unlisted one, keeps the "both" set-aside because
    // its live file exists, and ignores names that are not key.conf.deleting.
    auto dialog = Open();
    EXPECT_EQ(ReadFile(listed), listedBytes);
    EXPECT_FALSE(Exists(listed + ".deleting"));
    EXPECT_FALSE(Exists(unlisted));
    EXPECT_EQ(ReadFile(both + ".deleting"), "older");
    EXPECT_EQ(ReadFile(other), "mine");
    ASSERT_EQ(dialog->List()->topLevelItemCount(), 2);
    // The restored connection keeps its place as row 0 of the two.
    EXPECT_EQ(Cell(*dialog, 0, 1), "listed");
}

TEST_F(TessaroDlgTest, ParameterSettingsSavesOnlyAfterOk) {
    const std::string path = AddConnection("qz00000001", "主机", NetworkRecord("a", 23));
    const std::string bytes = ReadFile(path);
    auto dialog = Open();
    Select(*dialog, 0);
    // The real sheet, cancelled.
    dialog->SetDialogRunner([](QDialog& sheet) { return dynamic_cast<CDlgxssz*>(&sheet) ? QDialog::Rejected : -1; });
    dialog->OnParameterSettings();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(State().SheetCaption, "  您正在设置“主机”的参数");

    bool accepted = false;
    // The replaced sheet runner edits the shared record and returns accepted, standing in for
    // Cancel and then for OK.
    dialog->SetParameterSheetRunner([&accepted](QWidget*) {
        State().EditedSessionParams.EmulationType = 3;
        return accepted;
    });
    dialog->OnParameterSettings();
    // A declined sheet leaves the file unchanged, although the record was edited.
    EXPECT_EQ(ReadFile(path), bytes);
    accepted = true;
    dialog->OnParameterSettings();
    SessionParams expected = NetworkRecord("a", 23);
    expected.EmulationType = 3;
    // Once accepted, the file holds the record with only EmulationType changed.
    EXPECT_EQ(ReadFile(path), ExpectedFile("主机", expected));
}

TEST_F(TessaroDlgTest, ExitAsksAndStaysWithTheSameSelection) {
    AddConnection("qz00000001", "one", NetworkRecord("a", 23));
    auto dialog = Open();
    Select(*dialog, 0);
    boxes_.QueueAnswer(platform::kIdNo);
    dialog->OnExitButton();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"您是否确定要退出?"});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Selected(), 0);
    boxes_.QueueAnswer(platform::kIdNo);
    // Escape asks the same question; the queued No keeps the dialog open.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    dialog->OnExitButton();
    // With nothing queued the question counts as yes, so the dialog closes, and its result is
    // Accepted.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The close hot key pressed in the function-key page's capture box asks
// the main dialog's exit question from inside the running sheet. "是" ends
// the manager: the sheet goes with the main dialog, nothing it edited is
// saved, and nothing of the freed session list is read afterwards (the
// address sanitizer build reports such a read).
TEST_F(TessaroDlgTest, ExitFromTheSheetsCloseHotKeyEndsTheSheetToo) {
    constexpr int kKeyPage = 5;
    SessionParams record = NetworkRecord("a", 23);
    record.CloseHotkey = 'Q';
    const std::string path = AddConnection("qz00000001", "one", record);
    const std::string bytes = ReadFile(path);
    // The dialog is created here rather than through Open, because this test needs its own runner
    // and a real exec loop.
    CTessaroDlg dialog;
    State().ProgramFolder = ProgramFolder();
    Select(dialog, 0);
    bool sheetOutlivedTheExit = false;
    dialog.SetDialogRunner([&](QDialog& shown) {
        auto& sheet = dynamic_cast<CDlgxssz&>(shown);
        // The timer fires inside sheet.exec's own event loop, so the key press reaches the sheet
        // while it is running modally.
        QTimer::singleShot(0, &sheet, [&] {
            sheet.Tabs()->setCurrentIndex(kKeyPage);
            QTest::keyClick(sheet.Page(kKeyPage)->Control(1100), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
            // WaitUntil keeps events going until the main dialog has been hidden.
            WaitUntil([&] { return !dialog.isVisible(); });
            sheetOutlivedTheExit = sheet.isVisible();
            // What the user does next with a sheet left on the screen.
            if (sheetOutlivedTheExit) sheet.OkButton()->click();
        });
        return sheet.exec();
    });
    // The command is posted, so it starts once dialog.exec is running and the exit can end that
    // loop.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.OnParameterSettings(); });
    // The main dialog's exec returns Rejected here, even though it was ended by a yes to the exit
    // question.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"您是否确定要退出?"});
    EXPECT_FALSE(sheetOutlivedTheExit);
    EXPECT_EQ(ReadFile(path), bytes);
}

// A stand-in terminal that writes its working folder and its arguments.
class ConnectTest : public TessaroDlgTest {
protected:
    void SetUp() override {
        TessaroDlgTest::SetUp();
        const std::string script = ProgramFolder() + "/kelv";
        // The script writes its working folder and each argument in brackets to a .part file, then
        // renames it, so the record appears only when complete.
        WriteFile(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + Record() + ".part\"\n"
                          "mv \"" + Record() + ".part\" \"" + Record() + "\"\n");
        ::chmod(script.c_str(), 0700);
    }
    std::string Record() const { return root_.Path() + "/started"; }
};

TEST_F(ConnectTest, ConnectStartsTheTerminalWithTheKeyInTheProgramFolder) {
    // Nineteen bytes are still accepted; TaskNameOfTwentyBytesIsNotStarted covers twenty.
    AddConnection("qz0000000a", "一二三四五六七八九a", NetworkRecord("a", 23));  // 19 bytes
    auto dialog = Open();
    Select(*dialog, 0);
    dialog->OnConnect();
    ASSERT_TRUE(WaitUntil([this] { return Exists(Record()); }));
    // The terminal is started in the program folder with the key as its only argument.
    EXPECT_EQ(ReadFile(Record()), ProgramFolder() + "\n[qz0000000a]\n");
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(dialog->Selected(), 0);
}

TEST_F(ConnectTest, DoubleClickConnectsToo) {
    AddConnection("qz0000000b", "two", NetworkRecord("a", 23));
    auto dialog = Open();
    // Emitting the signal directly stands in for a real double click on row 0.
    emit dialog->List()->itemDoubleClicked(dialog->List()->topLevelItem(0), 0);
    ASSERT_TRUE(WaitUntil([this] { return Exists(Record()); }));
    EXPECT_EQ(ReadFile(Record()), ProgramFolder() + "\n[qz0000000b]\n");
}

TEST_F(ConnectTest, TaskNameOfTwentyBytesIsNotStarted) {
    AddConnection("qz0000000c", "一二三四五六七八九十", NetworkRecord("a", 23));
    auto dialog = Open();
    Select(*dialog, 0);
    dialog->OnConnect();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"连接的名字过长，操作失败。"});
    // The wait gives a terminal that had been started time to write its record before its absence
    // is checked.
    QTest::qWait(200);
    EXPECT_FALSE(Exists(Record()));
}

}  // namespace
}  // namespace kelvara::manager::test
