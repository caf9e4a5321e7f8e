// The function-key page of the settings sheet: key capture through the
// terminal's key translation, adding, replacing and removing keys, and the
// groups of the function-key file (load, save-as, import, export, delete)
// on real files read back with the settings library.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "ManagerTestSupport.h"
#include "manager/Dlgxssz.h"
#include "manager/FuncKeyPage.h"
#include "manager/FuncKeyValues.h"
#include "manager/KeySettingsDialogs.h"
#include "manager/ManagerSession.h"
#include "manager/TessaroDlg.h"
#include "platform/qt/QtText.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using platform::ToGbk;
using test::ReadFile;
using test::WriteFile;
using Tessaro::CDlgPageXLGNJ;

// Index of the function-key page in the settings sheet; OpenPage and Control both rely on it.
constexpr int kKeyPage = 5;

std::string Bytes(const FuncKeyRecord* record) {
    return record == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(record->bytes), record->length);
}

// A window standing for the manager's main dialog: counts close requests.
class ManagerWindow : public QWidget {
public:
    int closes = 0;

protected:
    // The close request is counted and then ignored, so the window stays open and a later hot key
    // press can be counted again.
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        event->ignore();
    }
};

// The fixture provides a data folder with a conf subfolder and one connection. Tests may change
// that connection's record and key table and then rewrite it with AddConnection. The sheet
// services answer from chosenFile_ and dialogScript_, which each test sets.
class FuncKeyPageTest : public test::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ::mkdir((ProgramFolder() + "/conf").c_str(), 0700);
        services_.listFonts = [](bool) { return std::vector<std::string>{"Courier New"}; };
        // The colour chooser returns no value, as when a choice is cancelled.
        services_.chooseColour = [](std::uint32_t, QWidget*) { return std::optional<std::uint32_t>(); };
        services_.chooseFile = [this](FileChoice, QWidget*) { return chosenFile_; };
        // Without a script, every dialog the page runs counts as rejected.
        services_.runDialog = [this](QDialog& dialog) { return dialogScript_ ? dialogScript_(dialog) : QDialog::Rejected; };
        // The path is kept so tests can compare the session file's bytes before and after an
        // action.
        sessionPath_ = AddConnection("qz00000001", "one", record_, &keys_);
        ASSERT_TRUE(SetCurrentSessionFile(sessionPath_));
    }
    std::string KeyFile() const { return GetConfiguredPath(FKEY_FILE); }

    // The sheet over the record, showing the function-key page.
    CDlgPageXLGNJ& OpenPage() {
        // Each call builds a new sheet over the current record_, so changes made to record_ or to
        // the session file beforehand are what the page sees; assigning to sheet_ destroys the
        // previous sheet.
        sheet_ = std::make_unique<CDlgxssz>(&window_, record_, services_);
        EXPECT_TRUE(sheet_->SetActivePage(kKeyPage));
        return *static_cast<CDlgPageXLGNJ*>(sheet_->Page(kKeyPage));
    }
    template <typename T>
    T* Control(int id) {
        // Controls are found by numeric id; qobject_cast gives null if the id belongs to a control
        // of another type.
        return qobject_cast<T*>(sheet_->Page(kKeyPage)->Control(id));
    }
    void Click(int id) { Control<QPushButton>(id)->click(); }
    // Presses a key in the capture box, then types the value and adds it.
    void AddKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& value) {
        // The capture box turns the key press into a key word; the value box and the add button
        // then bind the typed text to that word.
        QTest::keyClick(Control<QLineEdit>(1100), key, modifiers);
        Control<QLineEdit>(1108)->setText(value);
        Click(1107);
    }
    void ChooseGroup(const char* name) {
        auto* groups = Control<QComboBox>(1102);
        // findText gives -1 for a missing group, and index 0 is not a group either, so the
        // assertion accepts only a positive index.
        groups->setCurrentIndex(groups->findText(FromGbk(name)));
        ASSERT_GT(groups->currentIndex(), 0) << name;
    }
    std::vector<std::string> ListRows() {
        std::vector<std::string> rows;
        auto* list = Control<QTreeWidget>(1104);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            // Each row is the key name and the shown value joined by '=', converted back to GBK so
            // it can be compared with the literals.
            rows.push_back(ToGbk(list->topLevelItem(i)->text(0)) + "=" + ToGbk(list->topLevelItem(i)->text(1)));
        }
        return rows;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
        return texts;
    }
    static std::vector<std::string> GroupsOf(const std::string& path) {
        // Reads the file afresh through the settings library, independently of the page's own
        // state.
        Tessaro::CFuncKeySettings file(path);
        std::vector<std::string> names;
        EXPECT_TRUE(file.GetGroupNames(names)) << path;
        return names;
    }
    static const Tessaro::CFuncKeys* GroupIn(Tessaro::CFuncKeySettings& file, const std::string& name) {
        // Load runs before Groups so the result reflects the file on disk; the returned pointer is
        // valid only while file lives.
        file.Load();
        for (const Tessaro::CFuncKeys& group : file.Groups()) {
            if (group.Name() == name) return &group;
        }
        return nullptr;
    }

    SessionParams record_ = DefaultRecord();
    // Starts zeroed and is written with the connection; tests fill records and call AddConnection
    // again to rewrite the session file.
    KeyBindingTable keys_{};
    std::string sessionPath_;
    SheetServices services_;
    std::string chosenFile_;
    std::function<int(QDialog&)> dialogScript_;
    ManagerWindow window_;
    // Declared last, so it is destroyed before window_, which was passed to its constructor.
    std::unique_ptr<CDlgxssz> sheet_;
};

// ---------------------------------------------------------------------------
// Capture

struct CaptureCase {
    const char* what;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses;
    // True when the word is expected only after the last key is released, as for Shift pressed
    // alone.
    bool releaseLast;
    std::uint16_t word;  // 0: nothing captured
};

TEST_F(FuncKeyPageTest, CaptureGivesTheTerminalsKeyWords) {
    // A key word holds the key code in its low byte and modifier bits above it. F1 is 0x81 and F5
    // is 0x85. The rows show 0x100 for Shift, 0x200 for Ctrl and 0x400 for Alt, so Ctrl+Alt+A is
    // 0x400 + 0x200 + 0x41 = 0x641. Plain letters and Ctrl-only letters capture nothing.
    const CaptureCase cases[] = {
        {"Alt+A", {{Qt::Key_A, Qt::AltModifier}}, false, 0x441},
        {"Ctrl+Alt+A", {{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier}}, false, 0x641},
        {"F1", {{Qt::Key_F1, Qt::NoModifier}}, false, 0x81},
        {"Shift+F5", {{Qt::Key_F5, Qt::ShiftModifier}}, false, 0x185},
        {"keypad Up (keypad 8)", {{Qt::Key_Up, Qt::KeypadModifier}}, false, 0xB8},
        {"keypad Enter", {{Qt::Key_Enter, Qt::KeypadModifier}}, false, 0xBB},
        {"grey Up", {{Qt::Key_Up, Qt::NoModifier}}, false, 0x9B},
        {"Shift alone, on release", {{Qt::Key_Shift, Qt::ShiftModifier}}, true, 0xC5},
        {"Caps Lock on, then F1: the lock bit is not kept",
         {{Qt::Key_CapsLock, Qt::NoModifier}, {Qt::Key_F1, Qt::NoModifier}}, false, 0x81},
        {"Escape", {{Qt::Key_Escape, Qt::NoModifier}}, false, 0x1B},
        {"Enter", {{Qt::Key_Return, Qt::NoModifier}}, false, 0x0D},
        {"Backspace", {{Qt::Key_Backspace, Qt::NoModifier}}, false, 0x08},
        {"a plain letter is typed, not bound", {{Qt::Key_A, Qt::NoModifier}}, false, 0},
        {"Ctrl and a letter neither", {{Qt::Key_A, Qt::ControlModifier}}, false, 0},
    };
    for (const CaptureCase& c : cases) {
        // Each case gets a fresh sheet, so no capture state carries over from the previous case.
        CDlgPageXLGNJ& page = OpenPage();
        sheet_->show();
        auto* capture = Control<QLineEdit>(1100);
        for (const auto& [key, modifiers] : c.presses) QTest::keyPress(capture, key, modifiers);
        // The release carries no modifiers, as when a lone modifier key comes up.
        if (c.releaseLast) QTest::keyRelease(capture, c.presses.back().first, Qt::NoModifier);
        EXPECT_EQ(page.CurrentKeyWord(), c.word) << c.what;
        // Keys such as Escape and Enter must be captured rather than close or accept the sheet.
        EXPECT_TRUE(sheet_->isVisible()) << c.what;
        EXPECT_EQ(sheet_->result(), 0) << c.what;
    }
}

TEST_F(FuncKeyPageTest, CloseHotKeyIsTheEditedRecordsOfEachSheet) {
    // The close key is read from record_ when the sheet is built, so changing it between OpenPage
    // calls changes which letter closes.
    record_.CloseHotkey = 'Q';
    OpenPage();
    QTest::keyClick(Control<QLineEdit>(1100), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    // WaitUntil allows for the close request arriving through the event loop rather than at once.
    EXPECT_TRUE(test::WaitUntil([this] { return window_.closes == 1; }));
    record_.CloseHotkey = 'W';
    OpenPage();
    QTest::keyClick(Control<QLineEdit>(1100), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    // With W as the close key, Ctrl+Alt+Q must no longer count, so only one more close is
    // expected.
    QTest::keyClick(Control<QLineEdit>(1100), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(test::WaitUntil([this] { return window_.closes == 2; }));
    // Pending events are drained and the count is checked again, so a late close from the Q press
    // would show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(window_.closes, 2);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(FuncKeyPageTest, AddReplaceDeleteAndClear) {
    CDlgPageXLGNJ& page = OpenPage();
    // Adding with no key captured gives the first message, that the key cannot be empty.
    Click(1107);
    // In caret notation ^[ is the escape byte, stored as 0x1B.
    AddKey(Qt::Key_F1, Qt::NoModifier, "^[OP");
    EXPECT_EQ(Bytes(FindKeyBinding(const_cast<KeyBindingTable&>(page.Bindings()), 0x81)), "\x1bOP");
    AddKey(Qt::Key_F2, Qt::NoModifier, FromGbk("ls -l 中"));
    // The backslash-t escape becomes a tab byte, listed as \x09, and F1 keeps its row position.
    AddKey(Qt::Key_F1, Qt::NoModifier, "x\\ty");  // replaces F1 in place
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"F1    =x\\x09y", "F2    =ls -l 中"}));
    auto* list = Control<QTreeWidget>(1104);
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(page.CurrentKeyWord(), 0x82);
    EXPECT_EQ(Control<QLineEdit>(1108)->text(), FromGbk("ls -l 中"));
    // Deletes the selected F2 row; the next delete has no selection and gives the second message.
    Click(1105);
    EXPECT_EQ(ListRows(), std::vector<std::string>{"F1    =x\\x09y"});
    list->clearSelection();
    list->setCurrentItem(nullptr);
    Click(1105);
    // The first clear-all is answered no and keeps the row; the second empties the list; the
    // third, on an empty list, asks nothing and only reports that the list is empty.
    boxes_.QueueAnswer(platform::kIdNo);
    Click(1103);
    EXPECT_EQ(ListRows().size(), 1u);
    Click(1103);
    EXPECT_TRUE(ListRows().empty());
    Click(1103);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"功能键不能为空", "请选择要删除的功能键",
                                                   "确实要删除当前定义的所有自定义功能键吗?",
                                                   "确实要删除当前定义的所有自定义功能键吗?", "列表已清空"}));
}

TEST_F(FuncKeyPageTest, EscapeTextAndBadValues) {
    // ESC [ A on F1: the list shows the escape as \x1b, and the value box as ^[.
    keys_.records[0] = FuncKeyRecord{0x81, 3, {0x1B, '[', 'A'}};
    // Rewrites the session file with the changed table before the page opens.
    AddConnection("qz00000001", "one", record_, &keys_);
    CDlgPageXLGNJ& page = OpenPage();
    EXPECT_EQ(ListRows(), std::vector<std::string>{"F1    =\\x1b[A"});
    QTest::keyClick(Control<QLineEdit>(1100), Qt::Key_F1);
    EXPECT_EQ(Control<QLineEdit>(1108)->text(), "^[[A") << "the value box shows the escape text";
    // An escape with a single hex digit is refused with the format message.
    AddKey(Qt::Key_F3, Qt::NoModifier, "\\x1");
    // 42 bytes are more than a record holds and get the same message; setting the text directly
    // avoids the box's typing limit.
    AddKey(Qt::Key_F3, Qt::NoModifier, QString(42, QLatin1Char('y')));  // past the record (typed text stops at 40)
    EXPECT_EQ(FindKeyBinding(const_cast<KeyBindingTable&>(page.Bindings()), 0x83), nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"输入的序列的格式不正确，请重新输入。",
                                                   "输入的序列的格式不正确，请重新输入。"}));
    EXPECT_TRUE(sheet_->ApplyButton()->isEnabled());
}

TEST_F(FuncKeyPageTest, AKeyWordWithoutANameCannotBeAdded) {
    CDlgPageXLGNJ& page = OpenPage();
    // Drives the page as if this word had been captured, without a key event.
    page.OnKeyWord(0x4A0);  // Alt and a key code the key-name table lacks
    EXPECT_EQ(page.CurrentKeyWord(), 0x4A0);
    Control<QLineEdit>(1108)->setText("x");
    Click(1107);
    // A word without a name is refused like an empty key, and nothing is stored.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"功能键不能为空"});
    EXPECT_EQ(FindKeyBinding(const_cast<KeyBindingTable&>(page.Bindings()), 0x4A0), nullptr);
}

TEST_F(FuncKeyPageTest, LookingAtThePageWritesNothing) {
    // A session file as another program left it (spacing of its own): a
    // page only looked at leaves it byte for byte, even when its function
    // keys could not be read.
    WriteFile(sessionPath_, ReadFile(sessionPath_) + "\r\n");
    const std::string before = ReadFile(sessionPath_);
    OpenPage();
    // Capturing a key, typing without adding and picking the first group entry are not edits, so
    // Apply stays disabled and OK writes nothing.
    QTest::keyClick(Control<QLineEdit>(1100), Qt::Key_F1);
    QTest::keyClicks(Control<QLineEdit>(1108), "typed, not added");
    emit Control<QComboBox>(1102)->activated(0);
    EXPECT_FALSE(sheet_->ApplyButton()->isEnabled());
    sheet_->OnOK();
    EXPECT_EQ(ReadFile(sessionPath_), before);
}

TEST_F(FuncKeyPageTest, AFiftyFirstKeyIsRefused) {
    // Fifty distinct words: i % 26 walks the letters from 0x441 with Alt, and from i = 26 the
    // 0x200 step adds Ctrl, so i = 26 gives 0x641.
    for (std::uint16_t i = 0; i < 50; ++i) keys_.records[i] = FuncKeyRecord{static_cast<std::uint16_t>(0x441 + i % 26 + (i / 26) * 0x200), 1, {'x'}};
    AddConnection("qz00000001", "one", record_, &keys_);
    CDlgPageXLGNJ& page = OpenPage();
    // F9 is not yet in the table, so this would be a 51st key and is refused.
    AddKey(Qt::Key_F9, Qt::NoModifier, "y");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"超过了允许定义的数量，不能再新定义。"});
    AddKey(Qt::Key_A, Qt::AltModifier, "z");  // a key already defined is replaced
    EXPECT_EQ(Bytes(FindKeyBinding(const_cast<KeyBindingTable&>(page.Bindings()), 0x441)), "z");
}

TEST_F(FuncKeyPageTest, ApplyWritesOnlyTheFunctionKeysAndCancelKeepsTheFile) {
    CTessaroDlg dialog;
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    const std::string before = ReadFile(sessionPath_);
    std::string afterApply;
    // The runner receives the sheet the main dialog opens and scripts it in place of a user.
    dialog.SetDialogRunner([&](QDialog& shown) {
        auto& sheet = dynamic_cast<CDlgxssz&>(shown);
        sheet.SetActivePage(0);
        // Changes a parameter on page 0, so a parameter change is pending alongside the key
        // change.
        static_cast<QComboBox*>(sheet.Page(0)->Control(1050))->setCurrentIndex(4);
        sheet.Tabs()->setCurrentIndex(kKeyPage);
        QTest::keyClick(sheet.Page(kKeyPage)->Control(1100), Qt::Key_F2);
        static_cast<QLineEdit*>(sheet.Page(kKeyPage)->Control(1108))->setText("ab");
        static_cast<QPushButton*>(sheet.Page(kKeyPage)->Control(1107))->click();
        // Apply writes the function keys now; the file read here is compared after the dialog
        // closes.
        sheet.ApplyButton()->click();
        afterApply = ReadFile(sessionPath_);
        // Cancel after Apply: the keys stay on disk and the parameter change is dropped.
        sheet.CancelButton()->click();
        return sheet.result();
    });
    dialog.OnParameterSettings();
    Tessaro::CSessionSetting saved;
    saved.SetPath(sessionPath_);
    ASSERT_TRUE(saved.Load(Tessaro::SectionMask::All));
    EXPECT_EQ(std::memcmp(&saved.Params(), &record_, sizeof record_), 0) << "the parameters wait for OK";
    EXPECT_EQ(Bytes(FindKeyBinding(saved.KeyBindings(), 0x82)), "ab");
    EXPECT_EQ(ReadFile(sessionPath_), afterApply);
    EXPECT_NE(afterApply, before);

    // Cancel without Apply: the file byte for byte.
    dialog.SetDialogRunner([&](QDialog& shown) {
        auto& sheet = dynamic_cast<CDlgxssz&>(shown);
        sheet.SetActivePage(kKeyPage);
        QTest::keyClick(sheet.Page(kKeyPage)->Control(1100), Qt::Key_F3);
        static_cast<QPushButton*>(sheet.Page(kKeyPage)->Control(1103))->click();
        // Clearing all keys and then rejecting must leave the file as the earlier Apply wrote it.
        sheet.reject();
        return sheet.result();
    });
    dialog.OnParameterSettings();
    EXPECT_EQ(ReadFile(sessionPath_), afterApply);
}

// ---------------------------------------------------------------------------
// Groups of the function-key file

const char kKeyFileText[] =
    "/* head */\r\n"
    "\r\n# Bank\r\n[Bank]{\r\n<F1>=  ls -l  \r\n<ctrl_f1>=\\x1bOP\r\n<F2>=\\x1\r\n"
    "<F3>=0123456789012345678901234567890123456789ab\r\n}\r\n"
    "\r\n# Post\r\n[Post]{\r\n<F5>=p\r\n}\r\n";

TEST_F(FuncKeyPageTest, LoadTrimsValuesAndReportsKeysItCannotTake) {
    // Bank holds a padded value, an escape, a malformed escape and a 42-byte value; Post is a
    // second group.
    WriteFile(KeyFile(), kKeyFileText);
    // An existing binding that a confirmed load must remove.
    keys_.records[0] = FuncKeyRecord{0x89, 1, {'q'}};
    AddConnection("qz00000001", "one", record_, &keys_);
    CDlgPageXLGNJ& page = OpenPage();
    // Load with no group chosen gives the first message.
    Click(1099);
    ChooseGroup("Bank");
    // The first confirmation is answered no and nothing loads; the second load goes ahead.
    boxes_.QueueAnswer(platform::kIdNo);
    Click(1099);
    EXPECT_EQ(ListRows().size(), 1u) << "no: nothing loaded";
    Click(1099);
    auto& table = const_cast<KeyBindingTable&>(page.Bindings());
    // The blanks around "  ls -l  " are trimmed.
    EXPECT_EQ(Bytes(FindKeyBinding(table, 0x81)), "ls -l");
    // <ctrl_f1> reads as Ctrl + F1, 0x200 + 0x81 = 0x281.
    EXPECT_EQ(Bytes(FindKeyBinding(table, 0x281)), "\x1bOP");
    EXPECT_EQ(FindKeyBinding(table, 0x89), nullptr) << "the old keys are gone";
    EXPECT_EQ(FindKeyBinding(table, 0x82), nullptr);
    EXPECT_EQ(FindKeyBinding(table, 0x83), nullptr) << "42 bytes do not fit a record";
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "请选择要加载的配置");
    EXPECT_EQ(texts[2], "此操作将覆盖当前的功能键定义，确实要加载 \"Bank\" 吗?");
    // Each key that cannot be taken gets its own message, naming the key and its word in four hex
    // digits.
    EXPECT_EQ(texts[3], "F2 (\\x0082) = \\x1 is not correctly defined and not loaded, please contact with your IT");
    EXPECT_NE(texts[4].find("F3 (\\x0083)"), std::string::npos);
}

struct FailedLoadCase {
    const char* what;
    bool keyFileLeft;         // false: the file is removed after the group was listed
    const char* keyFileText;  // the file's text when it is left
    std::vector<std::string> messages;  // shown after the question
};

// The group was listed when the page opened, but by the time "load" is
// pressed the file no longer holds it: the user's keys stay, the page is
// not marked changed, and OK leaves the session file byte for byte.
TEST_F(FuncKeyPageTest, ALoadThatFindsNoGroupKeepsTheKeys) {
    const FailedLoadCase cases[] = {
        {"the group is gone from the file", true, "\r\n[Other]{\r\n<F5>=p\r\n}\r\n", {}},
        {"the file is empty", true, "", {}},
        {"the file is gone", false, "", {"警告: 无法打开功能键定义配置文件!"}},
    };
    keys_.records[0] = FuncKeyRecord{0x89, 1, {'q'}};
    AddConnection("qz00000001", "one", record_, &keys_);
    for (const FailedLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is rewritten on each round so the group is listed when the page opens; it is
        // changed or removed only after ChooseGroup.
        WriteFile(KeyFile(), kKeyFileText);
        const std::string before = ReadFile(sessionPath_);
        CDlgPageXLGNJ& page = OpenPage();
        ChooseGroup("Bank");
        if (c.keyFileLeft) {
            WriteFile(KeyFile(), c.keyFileText);
        } else {
            ASSERT_EQ(::unlink(KeyFile().c_str()), 0);
        }
        // Messages from opening the page are cleared, so only the load's own messages are
        // compared.
        boxes_.Clear();
        Click(1099);
        std::vector<std::string> expected{"此操作将覆盖当前的功能键定义，确实要加载 \"Bank\" 吗?"};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(BoxTexts(), expected);
        EXPECT_EQ(ListRows().size(), 1u);
        EXPECT_EQ(Bytes(FindKeyBinding(const_cast<KeyBindingTable&>(page.Bindings()), 0x89)), "q");
        // A load that found nothing must not mark the page as changed.
        EXPECT_FALSE(sheet_->ApplyButton()->isEnabled());
        sheet_->OnOK();
        EXPECT_EQ(ReadFile(sessionPath_), before);
    }
}

TEST(LoadGroupIntoTable, HeadersKeyLinesAndNamesTheTableCannotTake) {
    // The first header's name runs to its last ']', so it is "Bank] old", not Bank; only the
    // second block matches "Bank".
    std::istringstream in(
        "[Bank] old]{\r\n<F1>=a\r\n}\r\n"
        "[Bank]{\r\n<F1>= a b \r\n<Foo>=x\r\nnot a key\r\n<F2>no equals\r\n<F3>=\r\n}\r\n<F4>=after\r\n");
    KeyBindingTable table{};
    const std::vector<std::string> messages = LoadGroupIntoTable(in, "Bank", table);
    // <Foo> has no word and is reported with \x0000; lines not in the <key>= form are skipped
    // without a message.
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Foo (\\x0000) = x is not correctly defined and not loaded, please contact with your IT"});
    EXPECT_EQ(Bytes(FindKeyBinding(table, 0x81)), "a b");
    // An empty value is still a binding, of length zero.
    EXPECT_EQ(Bytes(FindKeyBinding(table, 0x83)), "");
    // "<F2>no equals" lacks '=', so it is skipped without a message.
    EXPECT_EQ(FindKeyBinding(table, 0x82), nullptr);
    // <F4> follows the closing brace and belongs to no group.
    EXPECT_EQ(FindKeyBinding(table, 0x84), nullptr);
    std::istringstream first("[Bank] old]{\r\n<F5>=z\r\n}\r\n");
    LoadGroupIntoTable(first, "Bank] old", table);
    EXPECT_EQ(Bytes(FindKeyBinding(table, 0x85)), "z") << "the name reaches the last ']'";
}

TEST(ParseHotkeyText, TokensOfTheNameTable) {
    // Tokens joined by '_' add their bits: 0x200 + 0x400 + 0x85 = 0x685, and letter case does not
    // matter.
    EXPECT_EQ(ParseHotkeyText("Ctrl_Alt_F5"), 0x685);
    EXPECT_EQ(ParseHotkeyText("ctrl_f1"), 0x281);
    EXPECT_EQ(ParseHotkeyText("Shift"), 0xC5);
    // An unknown token adds nothing and keeps Ctrl's 0x200, while the longer text yields 0 as a
    // whole.
    EXPECT_EQ(ParseHotkeyText("Ctrl_Foo"), 0x200);
    EXPECT_EQ(ParseHotkeyText("Ctrl_ABCDEFGHIJKLMNOP"), 0);
}

TEST_F(FuncKeyPageTest, SaveAsOnAFreshInstallCreatesTheFile) {
    ASSERT_FALSE(test::Exists(KeyFile()));
    CDlgPageXLGNJ& page = OpenPage();
    AddKey(Qt::Key_F1, Qt::AltModifier, "hello");
    std::string proposed;
    dialogScript_ = [&proposed](QDialog& shown) {
        auto& dialog = dynamic_cast<CDlgSaveKeySettings&>(shown);
        proposed = ToGbk(dialog.NameBox()->currentText());
        // Blanks around the typed name are trimmed, so the group is saved as "Mine".
        dialog.NameBox()->setEditText("  Mine ");
        dialog.accept();
        return dialog.result();
    };
    Click(1109);
    EXPECT_EQ(proposed, "新建功能键定义配置方案");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"此操作将覆盖配置 \"Mine\"，是否继续?", "配置已成功保存"}));
    Tessaro::CFuncKeySettings file(KeyFile());
    const Tessaro::CFuncKeys* mine = GroupIn(file, "Mine");
    ASSERT_NE(mine, nullptr);
    // Alt+F1 is 0x400 + 0x81 = 0x481.
    EXPECT_EQ(mine->Keys().at(0x481), "hello");
    // The box now lists the new group after its first entry.
    EXPECT_EQ(Control<QComboBox>(1102)->count(), 2);
    (void)page;
}

TEST_F(FuncKeyPageTest, ATableThatWouldRepeatAKeyNameIsRefusedAndTheFilesKept) {
    WriteFile(KeyFile(), kKeyFileText);
    const std::string keyFileBefore = ReadFile(KeyFile());
    const std::string sessionBefore = ReadFile(sessionPath_);
    CDlgPageXLGNJ& page = OpenPage();
    AddKey(Qt::Key_F1, Qt::NoModifier, "a");
    // The table then holds two different words that both carry the name F1.
    page.OnKeyWord(0x881);  // F1 with the Caps Lock bit: the name F1 again
    Control<QLineEdit>(1108)->setText("b");
    Click(1107);
    dialogScript_ = [](QDialog& shown) {
        dynamic_cast<CDlgSaveKeySettings&>(shown).NameBox()->setEditText("Twice");
        shown.accept();
        return QDialog::Accepted;
    };
    boxes_.Clear();
    // Save-as is refused: texts[1] names the repeated F1 and texts[2] reports the export error,
    // and the function-key file keeps its bytes.
    Click(1109);
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[1].find("\"F1\""), std::string::npos) << texts[1];
    EXPECT_EQ(texts[2], "导出参数设置文件时产生错误，请确认文件的有效性。");
    EXPECT_EQ(ReadFile(KeyFile()), keyFileBefore);
    boxes_.Clear();
    // OK fails the same way for the session file, which also keeps its bytes.
    sheet_->OnOK();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_NE(BoxTexts()[0].find("\"F1\""), std::string::npos);
    EXPECT_EQ(BoxTexts()[1], "保存失败。");
    EXPECT_EQ(ReadFile(sessionPath_), sessionBefore);
}

TEST_F(FuncKeyPageTest, AFileThatDidNotParseIsNeverWritten) {
    // Two <F1> lines in one group make the file fail to parse.
    const std::string broken = "\r\n[Bank]{\r\n<F1>=a\r\n<F1>=b\r\n}\r\n";
    WriteFile(KeyFile(), broken);
    OpenPage();
    ASSERT_EQ(BoxTexts().size(), 1u) << "one message when the page opens";
    // rfind with position 0 can only match at the start, which makes it a starts-with test.
    EXPECT_EQ(BoxTexts()[0].rfind("读取失败:\n", 0), 0u);
    AddKey(Qt::Key_F1, Qt::AltModifier, "x");
    dialogScript_ = [](QDialog& shown) {
        shown.accept();
        return QDialog::Accepted;
    };
    // Neither save-as nor the import below may write a file that failed to parse.
    Click(1109);
    chosenFile_ = root_.Path() + "/other.conf";
    WriteFile(chosenFile_, "\r\n[Post]{\r\n<F5>=p\r\n}\r\n");
    Click(1106);
    EXPECT_EQ(ReadFile(KeyFile()), broken);
}

TEST_F(FuncKeyPageTest, ImportDeleteAndExportThroughTheFile) {
    WriteFile(KeyFile(), kKeyFileText);
    OpenPage();
    chosenFile_ = root_.Path() + "/other.conf";
    WriteFile(chosenFile_, "\r\n[Shop]{\r\n<F6>=s\r\n}\r\n");
    Click(1106);
    // Import adds the other file's group after the existing ones.
    EXPECT_EQ(GroupsOf(KeyFile()), (std::vector<std::string>{"Bank", "Post", "Shop"}));
    // Three groups plus the box's first entry.
    EXPECT_EQ(Control<QComboBox>(1102)->count(), 4);

    // Delete with no group chosen leaves the file alone; after Post is chosen, only Post is
    // removed.
    Click(1111);
    ChooseGroup("Post");
    Click(1111);
    EXPECT_EQ(GroupsOf(KeyFile()), (std::vector<std::string>{"Bank", "Shop"}));

    // Export: onto the function-key file itself (another spelling, a link)
    // is refused; into another file only the chosen groups go.
    ASSERT_EQ(::symlink(KeyFile().c_str(), (root_.Path() + "/link.conf").c_str()), 0);
    const std::string keyFileBytes = ReadFile(KeyFile());
    const std::string target = root_.Path() + "/export.conf";
    // The paths are tried in order within one dialog run: the key file reached through "..", the
    // symlink to it, an empty path, and then the real target.
    std::vector<std::string> paths = {ProgramFolder() + "/conf/../conf/fkeys.conf", root_.Path() + "/link.conf", "", target};
    dialogScript_ = [&](QDialog& shown) {
        auto& dialog = dynamic_cast<CDlgKeySettingsMgmt&>(shown);
        EXPECT_EQ(dialog.GroupList()->topLevelItemCount(), 2);
        // The list holds Bank then Shop, so only Shop is exported.
        dialog.GroupList()->topLevelItem(1)->setSelected(true);
        for (const std::string& path : paths) {
            dialog.PathBox()->setText(FromGbk(path));
            // Each accept checks the current path; a refused path keeps the dialog running for the
            // next one, so only the last path is written.
            dialog.accept();
        }
        return dialog.result();
    };
    boxes_.Clear();
    Click(1112);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "所选文件为默认的配置的件，不能覆盖", "所选文件为默认的配置的件，不能覆盖",
                              "导出文件的路径不正确或没有设置，请重新选择",
                              "此操作将覆盖 \"" + target + "\" 中的所有配置，是否继续?", "导出文件成功完成"}));
    EXPECT_EQ(ReadFile(KeyFile()), keyFileBytes);
    EXPECT_EQ(GroupsOf(target), std::vector<std::string>{"Shop"});
    // The export keeps the key file's leading comment block.
    EXPECT_EQ(ReadFile(target).rfind("/* head */\r\n", 0), 0u);
}

}  // namespace
}  // namespace kelvara::manager
