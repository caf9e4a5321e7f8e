// The connection dialog: name, serial or network, protocol, host and port,
// additional data, bound window, bound program type, the two hot keys,
// login optimisation and the automatic login texts. The same dialog creates
// ("创建连接") and modifies ("修改连接") a connection; the caller fills the
// fields from the edited record and stores them back after OK.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "manager/ConnectionFields.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvara::manager {

// Whether another connection (any key but ownKey) already has the name,
// compared without regard to letter case.
using NameTakenCheck = std::function<bool(const std::string& name, const std::string& ownKey)>;

// The open hot keys: index -> virtual-key code ("None", "1".."9", "0", F1..F12).
int StartHotkeyCodeAt(int index);
int StartHotkeyIndexOf(int code);  // -1 when no entry has the code
constexpr int kStartHotkeyEntries = 23;

class CNewLinkTaskDlg : public QDialog {
public:
    CNewLinkTaskDlg(const ConnectionFields& fields, const std::string& key, bool isNew, NameTakenCheck nameTaken,
                    QWidget* parent = nullptr);

    // The values as accepted (valid after the dialog ended with OK).
    const ConnectionFields& Fields() const { return fields_; }

    // OK: reads and checks every control; ends only when all passed.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillChoiceLists();
    void OnOpening();

    // Data exchange. ReadControls stops at the first refused control (its
    // message shown, the focus put there) and changes no later member.
    bool ReadControls();
    void ShowMembers();

    void UpdateNetworkControls();
    void UpdateLoginOptimiseEnabled();
    void UpdateAutoLoginControls();
    void OnCommModeClicked();
    void OnProtocolClicked();
    void OnAutoLoginClicked();

    bool ReadText(QLineEdit* edit, int maxBytes, std::string& out);
    bool CheckName(const std::string& name, QWidget* focusTo);
    void Refuse(const std::string& message, QWidget* focusTo);
    const char* Caption() const;

    ConnectionFields fields_;
    std::string key_;
    bool isNew_;
    NameTakenCheck nameTaken_;
    bool checkingAfterFocusLoss_ = false;

    QLineEdit* nameEdit_ = nullptr;
    QRadioButton* serialRadio_ = nullptr;
    QRadioButton* networkRadio_ = nullptr;
    QRadioButton* telnetRadio_ = nullptr;
    QRadioButton* sshRadio_ = nullptr;
    QButtonGroup* commModeGroup_ = nullptr;
    QButtonGroup* protocolGroup_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* loginHintEdit_ = nullptr;
    QLineEdit* passwordHintEdit_ = nullptr;
    QLineEdit* userNameEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* autoLoginCheck_ = nullptr;
    QLineEdit* additionalEdit_ = nullptr;
    QComboBox* windowCombo_ = nullptr;
    QComboBox* serverTypeCombo_ = nullptr;
    QComboBox* closeHotkeyCombo_ = nullptr;
    QComboBox* startHotkeyCombo_ = nullptr;
    QCheckBox* loginOptimiseCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace kelvara::manager
