/*
 * Runs the connection dialog over a copy of ConnectionFields. The constructor builds the controls,
 * then OnOpening fills the choice lists, turns stored hot keys and kinds into list positions, and
 * shows the members. ReadControls reads every control into a scratch record and commits it only
 * when each text converts to GBK within its byte limit, the name passes the file-name rules, and
 * the port lies in 1..65535. A refusal shows a message and focuses the field. Radio clicks, the
 * auto-login box, leaving a watched edit box and OK all read through ReadControls, while the kind
 * and hot-key combos and the optimise box write their member at once.
 */
#include "manager/NewLinkTaskDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <string>

#include "Utility/FileNameRules.h"
#include "Utility/MessageHelpers.h"
#include "Utility/StringHelpers.h"
#include "manager/GbkLengthValidator.h"
#include "manager/ManagerTexts.h"
#include "platform/Gbk.h"
#include "platform/qt/QtText.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;

// These are the ports accepted by ReadControls and named in its refusal message.
constexpr int kPortMin = 1;
constexpr int kPortMax = 65535;
constexpr int kWindowEntries = 9;   // "从不绑定", "绑定窗口1".."绑定窗口8"
// Close hot keys are stored as letter codes and listed after "None": a letter minus 'A' plus 1 is
// its list position, so 'A' is 1 and 'Z' is 26.
constexpr int kCloseHotkeyFirstLetter = 'A';
constexpr int kCloseHotkeyLastLetter = 'Z';

// "None", "1".."9", "0", "F1".."F12" and their virtual-key codes.
struct StartHotkeyEntry {
    const char* text;
    int code;
};
// The list is filled in this order, so a combo position is a table index: position 11 is "F1" and
// position 0 is "None", with code 0.
const StartHotkeyEntry kStartHotkeys[kStartHotkeyEntries] = {
    {"None", 0},   {"1", 0x31},   {"2", 0x32},   {"3", 0x33},   {"4", 0x34},  {"5", 0x35},
    {"6", 0x36},   {"7", 0x37},   {"8", 0x38},   {"9", 0x39},   {"0", 0x30},  {"F1", 0x70},
    {"F2", 0x71},  {"F3", 0x72},  {"F4", 0x73},  {"F5", 0x74},  {"F6", 0x75}, {"F7", 0x76},
    {"F8", 0x77},  {"F9", 0x78},  {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
};

// The validator belongs to the edit and stops typing beyond maxBytes GBK bytes or any character
// GBK cannot hold.
QLineEdit* MakeEdit(const char* objectName, int maxBytes, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setValidator(new GbkLengthValidator(maxBytes, edit));
    return edit;
}

// The record keeps a close hot key only as a letter A..Z.
bool IsCloseHotkeyLetter(int code) { return code >= kCloseHotkeyFirstLetter && code <= kCloseHotkeyLastLetter; }

}  // namespace

// Position 0 and any position outside the table give 0, the "None" code.
int StartHotkeyCodeAt(int index) {
    if (index <= 0 || index >= kStartHotkeyEntries) return 0;
    return kStartHotkeys[index].code;
}

// This is the inverse of StartHotkeyCodeAt; a code not in the table gives -1, which shows no
// selection and leaves the stored code alone.
int StartHotkeyIndexOf(int code) {
    if (code == 0) return 0;
    for (int index = 1; index < kStartHotkeyEntries; ++index) {
        if (kStartHotkeys[index].code == code) return index;
    }
    return -1;
}

// The fields are copied; key_ goes unchanged to nameTaken with the name checked on OK.
CNewLinkTaskDlg::CNewLinkTaskDlg(const ConnectionFields& fields, const std::string& key, bool isNew,
                                 NameTakenCheck nameTaken, QWidget* parent)
    : QDialog(parent), fields_(fields), key_(key), isNew_(isNew), nameTaken_(std::move(nameTaken)) {
    BuildControls();
    OnOpening();
}

void CNewLinkTaskDlg::BuildControls() {
    nameEdit_ = MakeEdit("name", kNameMaxBytes, this);
    serialRadio_ = new QRadioButton(FromGbk("串口"), this);
    networkRadio_ = new QRadioButton(FromGbk("网络"), this);
    serialRadio_->setObjectName("serial");
    networkRadio_->setObjectName("network");
    // Button ids 0 and 1 are the stored commMode values, read by checkedId and shown through
    // button(id).
    commModeGroup_ = new QButtonGroup(this);
    commModeGroup_->addButton(serialRadio_, 0);
    commModeGroup_->addButton(networkRadio_, 1);
    telnetRadio_ = new QRadioButton(QStringLiteral("TELNET"), this);
    sshRadio_ = new QRadioButton(QStringLiteral("SSH"), this);
    telnetRadio_->setObjectName("telnet");
    sshRadio_->setObjectName("ssh");
    // Ids 0 and 1 are likewise the stored protocol values: 0 for TELNET and 1 for SSH.
    protocolGroup_ = new QButtonGroup(this);
    protocolGroup_->addButton(telnetRadio_, 0);
    protocolGroup_->addButton(sshRadio_, 1);
    hostEdit_ = MakeEdit("host", kHostMaxBytes, this);
    portEdit_ = new QLineEdit(this);
    portEdit_->setObjectName("port");
    // At most nine digits fit, so toInt in ReadControls cannot overflow; an empty box is allowed
    // while typing and refused when read.
    portEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), portEdit_));
    additionalEdit_ = MakeEdit("additionalData", kAdditionalDataMaxBytes, this);
    windowCombo_ = new QComboBox(this);
    windowCombo_->setObjectName("window");
    serverTypeCombo_ = new QComboBox(this);
    serverTypeCombo_->setObjectName("serverType");
    startHotkeyCombo_ = new QComboBox(this);
    startHotkeyCombo_->setObjectName("startHotkey");
    closeHotkeyCombo_ = new QComboBox(this);
    closeHotkeyCombo_->setObjectName("closeHotkey");
    loginOptimiseCheck_ = new QCheckBox(FromGbk("登录过程优化"), this);
    loginOptimiseCheck_->setObjectName("loginOptimise");
    autoLoginCheck_ = new QCheckBox(FromGbk("自动登录"), this);
    autoLoginCheck_->setObjectName("autoLogin");
    loginHintEdit_ = MakeEdit("loginHint", kLoginTextMaxBytes, this);
    passwordHintEdit_ = MakeEdit("passwordHint", kLoginTextMaxBytes, this);
    userNameEdit_ = MakeEdit("userName", kLoginTextMaxBytes, this);
    passwordEdit_ = MakeEdit("password", kLoginTextMaxBytes, this);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    okButton_ = new QPushButton(FromGbk("确定"), this);
    okButton_->setObjectName("ok");
    // Enter in the dialog presses OK, which runs accept with all its checks.
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(FromGbk("取消"), this);
    cancelButton_->setObjectName("cancel");

    auto* left = new QGridLayout;
    left->addWidget(new QLabel(FromGbk("连接名称"), this), 0, 0);
    left->addWidget(nameEdit_, 0, 1);
    auto* commBox = new QGroupBox(FromGbk("连接方式"), this);
    auto* commLayout = new QHBoxLayout(commBox);
    commLayout->addWidget(serialRadio_);
    commLayout->addWidget(networkRadio_);
    left->addWidget(commBox, 1, 0, 1, 2);
    auto* protocolBox = new QGroupBox(FromGbk("连接协议"), this);
    auto* protocolLayout = new QHBoxLayout(protocolBox);
    protocolLayout->addWidget(telnetRadio_);
    protocolLayout->addWidget(sshRadio_);
    left->addWidget(protocolBox, 2, 0, 1, 2);
    left->addWidget(new QLabel(FromGbk("主机地址或名称"), this), 3, 0);
    left->addWidget(hostEdit_, 3, 1);
    left->addWidget(new QLabel(FromGbk("网络端口号"), this), 4, 0);
    left->addWidget(portEdit_, 4, 1);
    left->addWidget(new QLabel(FromGbk("附加数据"), this), 5, 0);
    left->addWidget(additionalEdit_, 5, 1);

    auto* right = new QGridLayout;
    right->addWidget(new QLabel(FromGbk("绑定窗口选择："), this), 0, 0);
    right->addWidget(windowCombo_, 0, 1, 1, 2);
    right->addWidget(new QLabel(FromGbk("绑定程序类型："), this), 1, 0);
    right->addWidget(serverTypeCombo_, 1, 1, 1, 2);
    right->addWidget(new QLabel(FromGbk("打开窗口热键："), this), 2, 0);
    right->addWidget(new QLabel(QStringLiteral("Ctrl + "), this), 2, 1);
    right->addWidget(startHotkeyCombo_, 2, 2);
    right->addWidget(new QLabel(FromGbk("关闭窗口热键："), this), 3, 0);
    right->addWidget(new QLabel(QStringLiteral("Ctrl + Alt + "), this), 3, 1);
    right->addWidget(closeHotkeyCombo_, 3, 2);
    right->addWidget(loginOptimiseCheck_, 4, 0, 1, 3);
    right->addWidget(autoLoginCheck_, 5, 0, 1, 3);

    auto* loginBox = new QGroupBox(this);
    auto* loginLayout = new QGridLayout(loginBox);
    loginLayout->addWidget(new QLabel(FromGbk("用户提示信息"), this), 0, 0);
    loginLayout->addWidget(loginHintEdit_, 0, 1);
    loginLayout->addWidget(new QLabel(FromGbk("密码提示信息"), this), 0, 2);
    loginLayout->addWidget(passwordHintEdit_, 0, 3);
    loginLayout->addWidget(new QLabel(FromGbk("用户名"), this), 1, 0);
    loginLayout->addWidget(userNameEdit_, 1, 1);
    loginLayout->addWidget(new QLabel(FromGbk("密码"), this), 1, 2);
    loginLayout->addWidget(passwordEdit_, 1, 3);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(loginBox);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &CNewLinkTaskDlg::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &CNewLinkTaskDlg::reject);
    connect(serialRadio_, &QRadioButton::clicked, this, &CNewLinkTaskDlg::OnCommModeClicked);
    connect(networkRadio_, &QRadioButton::clicked, this, &CNewLinkTaskDlg::OnCommModeClicked);
    connect(telnetRadio_, &QRadioButton::clicked, this, &CNewLinkTaskDlg::OnProtocolClicked);
    connect(sshRadio_, &QRadioButton::clicked, this, &CNewLinkTaskDlg::OnProtocolClicked);
    connect(autoLoginCheck_, &QCheckBox::clicked, this, &CNewLinkTaskDlg::OnAutoLoginClicked);
    // Only the user's choice changes a stored value (activated, clicked):
    // filling the lists and showing the members never does.
    connect(serverTypeCombo_, &QComboBox::activated, this, [this](int index) {
        // The kind is looked up by the item's name through FindServerKind, not taken from its
        // position.
        if (index >= 0) fields_.serverType = FindServerKind(platform::ToGbk(serverTypeCombo_->itemText(index)).c_str());
    });
    connect(closeHotkeyCombo_, &QComboBox::activated, this,
            [this](int index) { fields_.closeHotkey = index > 0 ? index + kCloseHotkeyFirstLetter - 1 : 0; });
    connect(startHotkeyCombo_, &QComboBox::activated, this,
            [this](int index) { fields_.startHotkey = StartHotkeyCodeAt(index); });
    connect(loginOptimiseCheck_, &QCheckBox::clicked, this, [this](bool checked) { fields_.loginOptimise = checked; });

    // additionalEdit_ is not watched: leaving it reads nothing until the next click or OK.
    for (QLineEdit* edit : {nameEdit_, hostEdit_, portEdit_, loginHintEdit_, passwordHintEdit_, userNameEdit_,
                            passwordEdit_}) {
        edit->installEventFilter(this);
    }
}

// Every addItem appends, and OnOpening calls this once. Window positions equal window numbers
// 0..8, and the kind list ends at the first null name.
void CNewLinkTaskDlg::FillChoiceLists() {
    windowCombo_->addItem(FromGbk("从不绑定"));
    for (int window = 1; window < kWindowEntries; ++window) {
        windowCombo_->addItem(FromGbk("绑定窗口" + std::to_string(window)));
    }
    for (const char* const* name = GetServerKindNames(); *name != nullptr; ++name) {
        serverTypeCombo_->addItem(FromGbk(*name));
    }
    closeHotkeyCombo_->addItem(QStringLiteral("None"));
    for (char letter = 'A'; letter <= 'Z'; ++letter) closeHotkeyCombo_->addItem(QString(QChar(letter)));
    for (const StartHotkeyEntry& entry : kStartHotkeys) startHotkeyCombo_->addItem(QString::fromLatin1(entry.text));
}

void CNewLinkTaskDlg::OnOpening() {
    // The lists are filled first because the positions set below need their items. The stored kind
    // is used directly as a list position, while activated maps back by name.
    FillChoiceLists();
    // A kind the table does not have shows no selection and keeps its value.
    serverTypeCombo_->setCurrentIndex(fields_.serverType < serverTypeCombo_->count() ? fields_.serverType : -1);
    // A stored close key outside 'A'..'Z' becomes 0, unlike the other values, which are kept: 'c'
    // (99) gives 0.
    if (!IsCloseHotkeyLetter(fields_.closeHotkey)) fields_.closeHotkey = 0;
    // For example, 'C' (67) shows position 3.
    closeHotkeyCombo_->setCurrentIndex(fields_.closeHotkey == 0 ? 0 : fields_.closeHotkey - kCloseHotkeyFirstLetter + 1);
    startHotkeyCombo_->setCurrentIndex(StartHotkeyIndexOf(fields_.startHotkey));
    loginOptimiseCheck_->setChecked(fields_.loginOptimise);
    // ShowMembers checks the radio buttons and the auto-login box first, so the three updates
    // below read the stored state.
    ShowMembers();
    UpdateAutoLoginControls();
    UpdateNetworkControls();
    UpdateLoginOptimiseEnabled();
    setWindowTitle(FromGbk(isNew_ ? "建立一个新连接" : "修改一个连接"));
}

const char* CNewLinkTaskDlg::Caption() const { return isNew_ ? kNewConnectionCaption : kModifyConnectionCaption; }

// Shows the message with the dialog's caption, then puts the focus on the refused field with its
// text selected for retyping.
void CNewLinkTaskDlg::Refuse(const std::string& message, QWidget* focusTo) {
    Tessaro::ShowInfoMessageText(message, Caption(), static_cast<QWidget*>(this));  // the sink takes a QWidget*
    if (focusTo != nullptr) {
        // A stored value can be refused in a field that is switched off
        // (the port of a serial connection): it is switched on to be mended.
        focusTo->setEnabled(true);
        focusTo->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(focusTo)) edit->selectAll();
    }
}

// out is written only on success. Bytes are counted after conversion: with maxBytes 4, two Chinese
// characters (4 bytes) pass and a third is refused.
bool CNewLinkTaskDlg::ReadText(QLineEdit* edit, int maxBytes, std::string& out) {
    bool ok = true;
    std::string text = platform::ToGbk(edit->text(), &ok);
    if (!ok) {
        Refuse(kUnsavableCharacterMessage, edit);
        return false;
    }
    if (static_cast<int>(text.size()) > maxBytes) {
        Refuse(TooLongMessage(maxBytes), edit);
        return false;
    }
    out = std::move(text);
    return true;
}

bool CNewLinkTaskDlg::CheckName(const std::string& name, QWidget* focusTo) {
    std::string offending;
    if (Tessaro::CheckFileName(name, offending)) return true;
    // Only a single character is named; a reserved device name or a name
    // with nothing usable gets the second message.
    const bool oneCharacter = !offending.empty() && platform::GbkCharLength(offending, 0) == offending.size();
    // An offending "*" is one byte and one character, so the message ends with "*"; an empty
    // offending part gets the second message.
    Refuse(oneCharacter ? std::string(kIllegalCharacterMessage) + offending : std::string(kNoValidCharacterMessage),
           focusTo);
    return false;
}

// Checks run in the order name, host, port, login texts, then additional data, so the first bad
// field is reported; fields_ changes only at the end, once all have passed.
bool CNewLinkTaskDlg::ReadControls() {
    ConnectionFields read = fields_;
    if (!ReadText(nameEdit_, kNameMaxBytes, read.name) || !CheckName(read.name, nameEdit_)) return false;
    // When no button is checked (-1), the stored mode is kept.
    if (commModeGroup_->checkedId() >= 0) read.commMode = commModeGroup_->checkedId();
    if (protocolGroup_->checkedId() >= 0) read.protocol = protocolGroup_->checkedId();
    if (!ReadText(hostEdit_, kHostMaxBytes, read.host)) return false;
    bool isNumber = false;
    // "0" and "70000" are refused, "1" and "65535" pass, and empty or non-numeric text fails
    // toInt.
    const int port = portEdit_->text().toInt(&isNumber);
    if (!isNumber || port < kPortMin || port > kPortMax) {
        Refuse(PortRangeMessage(kPortMin, kPortMax), portEdit_);
        return false;
    }
    read.port = port;
    if (!ReadText(loginHintEdit_, kLoginTextMaxBytes, read.loginHint) ||
        !ReadText(userNameEdit_, kLoginTextMaxBytes, read.userName) ||
        !ReadText(passwordHintEdit_, kLoginTextMaxBytes, read.passwordHint) ||
        !ReadText(passwordEdit_, kLoginTextMaxBytes, read.password) ||
        !ReadText(additionalEdit_, kAdditionalDataMaxBytes, read.additionalData)) {
        return false;
    }
    read.autoLogin = autoLoginCheck_->isChecked();
    // A window number the list does not hold shows no selection; it is kept.
    if (windowCombo_->currentIndex() >= 0) read.window = windowCombo_->currentIndex();
    fields_ = read;
    return true;
}

// Writes fields_ into the text boxes, radio buttons, auto-login box and window list; the other
// combos are set only in OnOpening and by their activated handlers.
void CNewLinkTaskDlg::ShowMembers() {
    nameEdit_->setText(FromGbk(fields_.name));
    // An id other than 0 or 1 finds no button, and the current check stays.
    if (QAbstractButton* button = commModeGroup_->button(fields_.commMode)) button->setChecked(true);
    if (QAbstractButton* button = protocolGroup_->button(fields_.protocol)) button->setChecked(true);
    hostEdit_->setText(FromGbk(fields_.host));
    portEdit_->setText(QString::number(fields_.port));
    loginHintEdit_->setText(FromGbk(fields_.loginHint));
    userNameEdit_->setText(FromGbk(fields_.userName));
    passwordHintEdit_->setText(FromGbk(fields_.passwordHint));
    passwordEdit_->setText(FromGbk(fields_.password));
    additionalEdit_->setText(FromGbk(fields_.additionalData));
    autoLoginCheck_->setChecked(fields_.autoLogin);
    // Windows 0..8 are list positions; any other number shows no selection.
    windowCombo_->setCurrentIndex(fields_.window >= 0 && fields_.window < kWindowEntries ? fields_.window : -1);
}

// The switches follow the buttons as they stand, also when a refused value
// kept the members from being read: a button and its fields always agree.
void CNewLinkTaskDlg::UpdateNetworkControls() {
    // A serial connection switches off protocol, host, port and window.
    const bool network = networkRadio_->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{telnetRadio_, sshRadio_, hostEdit_, portEdit_, windowCombo_}) {
        control->setEnabled(network);
    }
}

void CNewLinkTaskDlg::UpdateLoginOptimiseEnabled() {
    // Login optimisation is enabled only for a network connection over SSH.
    loginOptimiseCheck_->setEnabled(networkRadio_->isChecked() && sshRadio_->isChecked());
}

void CNewLinkTaskDlg::UpdateAutoLoginControls() {
    for (QWidget* control : std::initializer_list<QWidget*>{loginHintEdit_, userNameEdit_, passwordHintEdit_, passwordEdit_}) {
        control->setEnabled(autoLoginCheck_->isChecked());
    }
}

// The controls are read before the switches change and shown again only after a successful read,
// so after a refusal the typed text stays instead of being overwritten by the stored members.
void CNewLinkTaskDlg::OnCommModeClicked() {
    const bool read = ReadControls();
    UpdateNetworkControls();
    UpdateLoginOptimiseEnabled();
    if (read) ShowMembers();
}

void CNewLinkTaskDlg::OnProtocolClicked() {
    const bool read = ReadControls();
    UpdateLoginOptimiseEnabled();
    if (read) ShowMembers();
}

void CNewLinkTaskDlg::OnAutoLoginClicked() {
    const bool read = ReadControls();
    UpdateAutoLoginControls();
    if (!read) return;  // what was typed stays for the user to mend
    if (fields_.autoLogin) {
        // Turning auto-login on fills only empty hints, with "login:" and "Password:"; hints
        // already typed stay.
        if (fields_.loginHint.empty()) fields_.loginHint = "login:";
        if (fields_.passwordHint.empty()) fields_.passwordHint = "Password:";
    }
    ShowMembers();
}

// The name is trimmed and checked again, because trimming can leave a name the rules refuse; the
// trimmed name stays in fields_ even if a later check refuses.
void CNewLinkTaskDlg::accept() {
    if (!ReadControls()) return;
    fields_.name = Tessaro::Trim(fields_.name);
    if (!CheckName(fields_.name, nameEdit_)) return;
    // nameTaken gets the trimmed name and key_, and a true answer refuses the name.
    if (nameTaken_ && nameTaken_(fields_.name, key_)) {
        Refuse(kDuplicateNameMessage, nameEdit_);
        return;
    }
    // With auto-login, both hints must hold more than blanks, while the user name is checked
    // untrimmed.
    if (fields_.autoLogin) {
        if (Tessaro::Trim(fields_.loginHint).empty()) return Refuse(kEmptyLoginHintMessage, loginHintEdit_);
        if (fields_.userName.empty()) return Refuse(kEmptyUserNameMessage, userNameEdit_);
        if (Tessaro::Trim(fields_.passwordHint).empty()) return Refuse(kEmptyPasswordHintMessage, passwordHintEdit_);
    }
    // Any mode other than serial (id 0) needs a host that is not blank.
    if (fields_.commMode != 0 && Tessaro::Trim(fields_.host).empty()) return Refuse(kEmptyHostMessage, hostEdit_);
    QDialog::accept();
}

bool CNewLinkTaskDlg::eventFilter(QObject* watched, QEvent* event) {
    // While a queued read is pending or running, further focus losses are ignored, so the focus
    // moves made by its own refusal do not queue another read.
    if (event->type() == QEvent::FocusOut && !checkingAfterFocusLoss_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        QWidget* next = QApplication::focusWidget();
        // Leaving a field for another control of this dialog reads the
        // controls at once, so a bad value is reported where it was typed.
        // Not for the buttons: "取消" needs no checks, OK makes them itself.
        const bool toOtherControl = next != nullptr && next != watched && isAncestorOf(next) &&
                                    next != okButton_ && next != cancelButton_ &&
                                    reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (toOtherControl) {
            checkingAfterFocusLoss_ = true;
            // Because it is queued, the read runs after the focus change has finished instead of
            // inside the focus-out event.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    ReadControls();
                    checkingAfterFocusLoss_ = false;
                },
                Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kelvara::manager
