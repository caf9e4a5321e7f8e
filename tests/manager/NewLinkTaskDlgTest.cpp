/*
 * Tests CNewLinkTaskDlg on a real, shown dialog. Each test opens it through Open with a set of
 * fields and a callback that decides whether a name is taken, changes widgets found by object
 * name, presses OK through accept(), and then checks three things: the boxes the recording sink
 * captured, the widget holding the focus, and the dialog's Fields(). A refusal must show exactly
 * one box, keep the dialog open and put the focus on the field at fault. Other tests cover length
 * limits counted in GBK bytes while typing, choice lists that keep stored values they cannot show,
 * and fields switched on or off by the communication mode and by automatic login.
 */
#include "manager/NewLinkTaskDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QKeyEvent>
#include <QTest>

#include <string>

#include "manager/ManagerTexts.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtText.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using platform::ToGbk;

// A network telnet connection that passes every check.
ConnectionFields GoodFields() {
    ConnectionFields fields;
    fields.name = "host1";
    // commMode 1 is the network mode and 0 the serial one; with 0 the host field is off and an
    // empty host passes.
    fields.commMode = 1;
    fields.host = "127.0.0.1";
    fields.port = 23;
    return fields;
}

class NewLinkTaskDlgTest : public ::testing::Test {
protected:
    // The dialog as the main dialog builds it; "abc" belongs to another
    // connection (key qz00000002).
    std::unique_ptr<CNewLinkTaskDlg> Open(const ConnectionFields& fields, bool isNew = true) {
        // "abc", compared without regard to letter case, counts as taken unless the dialog edits
        // the connection with key qz00000002. So "ABC" opened under qz00000001 is a duplicate.
        auto taken = [](const std::string& name, const std::string& ownKey) {
            return ownKey != "qz00000002" && platform::GbkEqualsIgnoreCase(name, "abc");
        };
        auto dialog = std::make_unique<CNewLinkTaskDlg>(fields, "qz00000001", isNew, taken);
        dialog->show();
        dialog->activateWindow();
        // The focus checks read QApplication::focusWidget, which follows the active window, so the
        // dialog must be active before a test starts.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
    template <typename T>
    static T* Control(CNewLinkTaskDlg& dialog, const char* name) {
        // A missing or renamed object name fails here and reports that name.
        T* control = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    static void SetText(CNewLinkTaskDlg& dialog, const char* name, const std::string& gbk) {
        // setText bypasses the per-keystroke filters, so an over-long or bad value reaches the
        // checks at OK or on leaving the field; Type is what exercises the filters.
        Control<QLineEdit>(dialog, name)->setText(FromGbk(gbk));
    }
    // Types the text one character at a time, as a keyboard or an input
    // method delivers it.
    static void Type(QLineEdit* edit, const QString& text) {
        for (QChar character : text) {
            // Key code 0 with a text makes the line edit insert that text. sendEvent delivers it
            // at once, so the text is already filtered when Type returns.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(edit, &press);
        }
    }
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, the signal of a user's choice. The dialog
        // changes a stored value only on that choice, so it is emitted here by hand.
        emit combo->activated(index);
    }
    // OK pressed; true when the dialog ended.
    static bool PressOk(CNewLinkTaskDlg& dialog) {
        // accept() is called directly instead of clicking the button. A refused value leaves
        // result() at its earlier value, which is Rejected for a dialog just opened.
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
        return texts;
    }

    // Every box goes to the sink instead of a modal window; the sink's default answer is left as
    // it is. installed_ is declared after boxes_, so it is removed before the sink is destroyed.
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink installed_{&boxes_};
};

// field names the line edit that receives value; focus names the widget that must hold the focus
// after the refusal.
struct RefusalCase {
    const char* what;
    const char* field;
    std::string value;
    std::string message;
    const char* focus;
};

TEST_F(NewLinkTaskDlgTest, RefusedValuesShowTheirMessageAndKeepTheDialogOpen) {
    // Worked limits: ten double-byte GBK characters make 20 bytes against a limit of 19, and 40
    // 'h' against 39. Ports 0, 65536 and an empty port fall outside 1..65535. " abc " is trimmed
    // before the duplicate check.
    const RefusalCase cases[] = {
        {"illegal character", "name", "a|b", "连接名称中包含非法字符\n|", "name"},
        {"illegal character after a double-byte one", "name", "主机*", "连接名称中包含非法字符\n*", "name"},
        {"leading dot", "name", ".abc", "连接名称中包含非法字符\n.", "name"},
        {"empty name", "name", "", "连接名称中未包含有效字符\n", "name"},
        {"blank name", "name", "   ", "连接名称中未包含有效字符\n", "name"},
        {"reserved device name", "name", "con", "连接名称中未包含有效字符\n", "name"},
        {"duplicate name in another letter case", "name", "ABC", "连接名称与已有连接重名\n", "name"},
        {"duplicate name with blanks around it", "name", " abc ", "连接名称与已有连接重名\n", "name"},
        {"name of 20 bytes", "name", "一二三四五六七八九十", TooLongMessage(19), "name"},
        {"host of 40 bytes", "host", std::string(40, 'h'), TooLongMessage(39), "host"},
        {"empty host of a network connection", "host", "  ", "服务器地址不能为空", "host"},
        {"port 0", "port", "0", PortRangeMessage(1, 65535), "port"},
        {"port 65536", "port", "65536", PortRangeMessage(1, 65535), "port"},
        {"no port", "port", "", PortRangeMessage(1, 65535), "port"},
        {"additional data of 128 bytes", "additionalData", std::string(128, 'd'), TooLongMessage(127), "additionalData"},
    };
    for (const RefusalCase& c : cases) {
        boxes_.Clear();
        // A fresh dialog for each case, so one case's refused text or focus cannot carry into the
        // next.
        auto dialog = Open(GoodFields());
        SetText(*dialog, c.field, c.value);
        EXPECT_FALSE(PressOk(*dialog)) << c.what;
        ASSERT_EQ(boxes_.Boxes().size(), 1u) << c.what;
        EXPECT_EQ(boxes_.Boxes()[0].text, c.message) << c.what;
        EXPECT_EQ(boxes_.Boxes()[0].caption, "创建连接") << c.what;
        EXPECT_EQ(boxes_.Boxes()[0].style, static_cast<unsigned>(platform::kMbStyleInfo)) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(*dialog, c.focus)) << c.what;
    }
}

TEST_F(NewLinkTaskDlgTest, ModifyDialogUsesItsOwnCaptionAndTitle) {
    // false opens the dialog for modifying, which changes both the window title and the caption of
    // its boxes.
    auto dialog = Open(GoodFields(), false);
    EXPECT_EQ(ToGbk(dialog->windowTitle()), "修改一个连接");
    SetText(*dialog, "name", "a?b");
    EXPECT_FALSE(PressOk(*dialog));
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].caption, "修改连接");
    EXPECT_EQ(ToGbk(Open(GoodFields(), true)->windowTitle()), "建立一个新连接");
}

TEST_F(NewLinkTaskDlgTest, AcceptedValuesAreTrimmedAndKept) {
    auto dialog = Open(GoodFields());
    // The stored name has the blanks around it trimmed; 65535, the top of the port range, passes.
    SetText(*dialog, "name", "  一二三四五六七a ");  // 19 bytes with the blanks
    SetText(*dialog, "port", "65535");
    SetText(*dialog, "additionalData", "bpv:1.3;");
    ASSERT_TRUE(PressOk(*dialog)) << (boxes_.Boxes().empty() ? "" : boxes_.Boxes()[0].text);
    EXPECT_EQ(dialog->Fields().name, "一二三四五六七a");
    EXPECT_EQ(dialog->Fields().port, 65535);
    EXPECT_EQ(dialog->Fields().additionalData, "bpv:1.3;");
}

TEST_F(NewLinkTaskDlgTest, KeepingTheSameNameWhileModifyingIsAccepted) {
    ConnectionFields fields = GoodFields();
    fields.name = "abc";
    auto taken = [](const std::string& name, const std::string& ownKey) {
        return ownKey != "qz00000002" && platform::GbkEqualsIgnoreCase(name, "abc");
    };
    // The own key qz00000002 makes the callback answer false, so keeping the name while modifying
    // is no duplicate. PressOk works without showing the dialog.
    CNewLinkTaskDlg dialog(fields, "qz00000002", false, taken);
    EXPECT_TRUE(PressOk(dialog));
    EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(NewLinkTaskDlgTest, SerialConnectionSkipsTheHostButNotThePort) {
    ConnectionFields fields = GoodFields();
    fields.commMode = 0;
    fields.host.clear();
    // On a serial connection the empty host is accepted, yet a port outside the range is still
    // refused below.
    auto dialog = Open(fields);
    EXPECT_FALSE(Control<QLineEdit>(*dialog, "host")->isEnabled());
    EXPECT_TRUE(PressOk(*dialog));

    auto second = Open(fields);
    SetText(*second, "port", "0");
    EXPECT_FALSE(PressOk(*second));
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, PortRangeMessage(1, 65535));
}

TEST_F(NewLinkTaskDlgTest, AutomaticLoginChecksItsTextsInOrder) {
    ConnectionFields fields = GoodFields();
    fields.autoLogin = true;
    struct Case {
        const char* loginHint;
        const char* userName;
        const char* passwordHint;
        std::string message;
        const char* focus;
    };
    // The checks run in order and the first failure stops them: login hint, then user name, then
    // password hint. The password itself may be empty.
    const Case cases[] = {
        {" ", "", "", "用户名提示信息不能为空", "loginHint"},
        {"login:", "", "", "用户名不能为空", "userName"},
        {"login:", "u", " ", "密码提示信息不能为空", "passwordHint"},
    };
    for (const Case& c : cases) {
        boxes_.Clear();
        auto dialog = Open(fields);
        SetText(*dialog, "loginHint", c.loginHint);
        SetText(*dialog, "userName", c.userName);
        SetText(*dialog, "passwordHint", c.passwordHint);
        EXPECT_FALSE(PressOk(*dialog));
        ASSERT_EQ(boxes_.Boxes().size(), 1u) << c.message;
        EXPECT_EQ(boxes_.Boxes()[0].text, c.message);
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(*dialog, c.focus)) << c.message;
    }
    // The password may be empty.
    auto dialog = Open(fields);
    SetText(*dialog, "loginHint", "login:");
    SetText(*dialog, "userName", "u");
    SetText(*dialog, "passwordHint", "Password:");
    EXPECT_TRUE(PressOk(*dialog));
}

TEST_F(NewLinkTaskDlgTest, SwitchingAutomaticLoginOnFillsOnlyEmptyPrompts) {
    auto dialog = Open(GoodFields());
    auto* userPrompt = Control<QLineEdit>(*dialog, "loginHint");
    EXPECT_FALSE(userPrompt->isEnabled());
    // Switching automatic login on puts "login:" and "Password:" only into empty prompts; a stored
    // "user?" stays, as the second dialog shows.
    Control<QCheckBox>(*dialog, "autoLogin")->click();
    EXPECT_TRUE(userPrompt->isEnabled());
    EXPECT_EQ(userPrompt->text(), "login:");
    EXPECT_EQ(Control<QLineEdit>(*dialog, "passwordHint")->text(), "Password:");

    ConnectionFields fields = GoodFields();
    fields.loginHint = "user?";
    auto second = Open(fields);
    Control<QCheckBox>(*second, "autoLogin")->click();
    EXPECT_EQ(Control<QLineEdit>(*second, "loginHint")->text(), "user?");
    EXPECT_EQ(Control<QLineEdit>(*second, "passwordHint")->text(), "Password:");
}

TEST_F(NewLinkTaskDlgTest, LengthLimitsCountGbkBytesWhileTyping) {
    struct Case {
        const char* field;
        QString typed;
        QString kept;
    };
    // Worked limits: a name keeps 9 double-byte characters (18 bytes), since a tenth would make 20
    // against 19, and 18 + 'a' = 19 still fits. A user name stops at 7 characters, 14 bytes. The
    // host keeps 39 of 41 bytes. The port drops non-digits.
    const Case cases[] = {
        {"name", QString::fromUtf16(u"一二三四五六七八九十"), QString::fromUtf16(u"一二三四五六七八九")},
        {"name", QString::fromUtf16(u"一二三四五六七八九ab"), QString::fromUtf16(u"一二三四五六七八九a")},
        {"userName", QString::fromUtf16(u"用户名用户名用户名"), QString::fromUtf16(u"用户名用户名用")},
        {"host", QString(41, QChar('h')), QString(39, QChar('h'))},
        {"port", QStringLiteral("2x3"), QStringLiteral("23")},
    };
    ConnectionFields fields = GoodFields();
    // Automatic login on, so the user-name field is switched on and takes typing.
    fields.autoLogin = true;
    for (const Case& c : cases) {
        auto dialog = Open(fields);
        auto* edit = Control<QLineEdit>(*dialog, c.field);
        // Cleared first, because GoodFields already fills the name, host and port.
        edit->clear();
        Type(edit, c.typed);
        EXPECT_EQ(edit->text(), c.kept) << c.field;
    }
}

TEST_F(NewLinkTaskDlgTest, ChoiceListsChangeStoredValuesOnlyOnTheUsersChoice) {
    ConnectionFields fields = GoodFields();
    fields.serverType = 9;       // no such kind
    fields.window = 12;          // no such window
    fields.startHotkey = 0x41;   // not in the open hot-key list
    fields.closeHotkey = 5;      // not a letter
    auto dialog = Open(fields);
    // A stored value with no list entry shows no selection, and OK keeps the number as it was. A
    // close hot key of 5 shows the first entry and is stored as 0.
    EXPECT_EQ(Control<QComboBox>(*dialog, "serverType")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(*dialog, "window")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(*dialog, "startHotkey")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(*dialog, "closeHotkey")->currentIndex(), 0);
    ASSERT_TRUE(PressOk(*dialog));
    EXPECT_EQ(dialog->Fields().serverType, 9);
    EXPECT_EQ(dialog->Fields().window, 12);
    EXPECT_EQ(dialog->Fields().startHotkey, 0x41);
    EXPECT_EQ(dialog->Fields().closeHotkey, 0);

    auto chosen = Open(fields);
    Choose(Control<QComboBox>(*chosen, "serverType"), 5);
    Choose(Control<QComboBox>(*chosen, "window"), 8);
    // Index 10 of the open list is "0" (0x30) and index 26 of the close list is "Z". The open list
    // ends with F1..F12 at indexes 11..22, and StartHotkeyCodeAt(22) answers 0x7B.
    Choose(Control<QComboBox>(*chosen, "startHotkey"), 10);   // "0"
    Choose(Control<QComboBox>(*chosen, "closeHotkey"), 26);   // "Z"
    ASSERT_TRUE(PressOk(*chosen));
    EXPECT_EQ(chosen->Fields().serverType, 5);
    EXPECT_EQ(chosen->Fields().window, 8);
    EXPECT_EQ(chosen->Fields().startHotkey, 0x30);
    EXPECT_EQ(chosen->Fields().closeHotkey, 'Z');

    // Hot-key lists as the user sees them.
    auto* open = Control<QComboBox>(*chosen, "startHotkey");
    ASSERT_EQ(open->count(), 23);
    EXPECT_EQ(open->itemText(1), "1");
    EXPECT_EQ(open->itemText(11), "F1");
    EXPECT_EQ(open->itemText(22), "F12");
    EXPECT_EQ(StartHotkeyCodeAt(22), 0x7B);
    EXPECT_EQ(ToGbk(Control<QComboBox>(*chosen, "serverType")->itemText(5)), "nollotelnetd (1.3)");
}

TEST_F(NewLinkTaskDlgTest, LoginOptimiseOnlyForNetworkSsh) {
    ConnectionFields fields = GoodFields();
    fields.loginOptimise = true;
    auto dialog = Open(fields);
    auto* optimise = Control<QCheckBox>(*dialog, "loginOptimise");
    EXPECT_FALSE(optimise->isEnabled());
    EXPECT_TRUE(optimise->isChecked());
    // Login optimisation is switched on only for a network connection using ssh. Unchecking it
    // there and then choosing serial stores false, together with protocol 1 and commMode 0.
    Control<QRadioButton>(*dialog, "ssh")->click();
    EXPECT_TRUE(optimise->isEnabled());
    optimise->click();
    Control<QRadioButton>(*dialog, "serial")->click();
    EXPECT_FALSE(optimise->isEnabled());
    ASSERT_TRUE(PressOk(*dialog));
    EXPECT_FALSE(dialog->Fields().loginOptimise);
    EXPECT_EQ(dialog->Fields().protocol, 1);
    EXPECT_EQ(dialog->Fields().commMode, 0);
}

TEST_F(NewLinkTaskDlgTest, RefusedControlStopsTheHandlerAndLaterFieldsKeepWhatWasTyped) {
    auto dialog = Open(GoodFields());
    SetText(*dialog, "name", "bad|name");
    SetText(*dialog, "host", "typed.example");
    SetText(*dialog, "port", "2323");
    // The click on ssh first checks the name. Its refusal ends the handler, while the host and
    // port texts typed before it stay as they were.
    Control<QRadioButton>(*dialog, "ssh")->click();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "连接名称中包含非法字符\n|");
    EXPECT_EQ(Control<QLineEdit>(*dialog, "host")->text(), "typed.example");
    EXPECT_EQ(Control<QLineEdit>(*dialog, "port")->text(), "2323");
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(*dialog, "name"));
}

TEST_F(NewLinkTaskDlgTest, LeavingAFieldChecksItAtOnce) {
    auto dialog = Open(GoodFields());
    dialog->activateWindow();
    auto* name = Control<QLineEdit>(*dialog, "name");
    name->setFocus();
    name->setText("a:b");
    // A Tab move out of the name field checks it; processEvents lets that check run, and the
    // refusal puts the focus back on the name.
    Control<QLineEdit>(*dialog, "host")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "连接名称中包含非法字符\n:");
    EXPECT_EQ(QApplication::focusWidget(), name);

    // Leaving for "取消" checks nothing.
    boxes_.Clear();
    // Moving to the cancel button checks nothing, so a dialog holding a bad value can still be
    // left.
    Control<QWidget>(*dialog, "cancel")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// After a refused value, a click on 网络, 串口 or 自动登录 still switches
// its fields on or off with the button, and no refusal ever leaves the
// focus on a field that cannot be edited.
TEST_F(NewLinkTaskDlgTest, AClickAfterARefusedValueStillSwitchesItsFields) {
    const struct {
        const char* what;
        const char* button;
        std::vector<const char*> fields;
        bool enabledAfter;
    } cases[] = {
        {"网络 switches the network fields on", "network", {"telnet", "ssh", "host", "port", "window"}, true},
        {"自动登录 switches the login fields on", "autoLogin", {"loginHint", "userName", "passwordHint", "password"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        ConnectionFields serial = GoodFields();
        serial.commMode = 0;
        serial.host.clear();
        auto dialog = Open(serial);
        // The click both checks the name and switches fields. After the refusal the button must
        // still be checked and its fields on, while the focus goes to the name.
        SetText(*dialog, "name", "a|b");  // refused at the click
        Control<QAbstractButton>(*dialog, c.button)->click();
        ASSERT_EQ(boxes_.Boxes().size(), 1u);
        EXPECT_TRUE(Control<QAbstractButton>(*dialog, c.button)->isChecked());
        for (const char* field : c.fields) EXPECT_EQ(Control<QWidget>(*dialog, field)->isEnabled(), c.enabledAfter) << field;
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(*dialog, "name"));
        // The name mended, OK refuses the empty value the click left
        // behind, on a field the user can reach.
        SetText(*dialog, "name", "mended");
        // The network case now refuses the empty host and the login case the empty user name. In
        // either case the focus must land on an enabled widget.
        EXPECT_FALSE(PressOk(*dialog));
        ASSERT_EQ(boxes_.Boxes().size(), 2u);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isEnabled()) << focused->objectName().toStdString();
    }
}

// A stored port outside 1..65535 on a serial connection (its port field is
// off) is refused at OK on a field that is switched on to be mended.
TEST_F(NewLinkTaskDlgTest, ARefusedValueInAFieldThatIsOffCanBeMended) {
    ConnectionFields serial = GoodFields();
    serial.commMode = 0;
    serial.port = 0;
    auto dialog = Open(serial);
    QLineEdit* port = Control<QLineEdit>(*dialog, "port");
    EXPECT_FALSE(port->isEnabled());
    // OK refuses port 0 even though the port field is off. It switches the field on and focuses
    // it, so the value can be mended while commMode stays 0.
    EXPECT_FALSE(PressOk(*dialog));
    ASSERT_EQ(Texts(), std::vector<std::string>{PortRangeMessage(1, 65535)});
    EXPECT_TRUE(port->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), port);
    port->setText("23");
    EXPECT_TRUE(PressOk(*dialog));
    EXPECT_EQ(dialog->Fields().port, 23);
    EXPECT_EQ(dialog->Fields().commMode, 0);
}

}  // namespace
}  // namespace kelvara::manager
