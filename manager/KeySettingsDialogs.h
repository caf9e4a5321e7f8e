// The two small dialogs of the function-key page: choosing the name under
// which the current definitions are saved, and exporting chosen groups of
// the function-key file into another file.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "manager/SheetServices.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace Tessaro {
class CFuncKeySettings;
}

namespace kelvara::manager {

// "保存功能键定义": an editable list of the group names; the result is
// the text, trimmed at both ends.
class CDlgSaveKeySettings : public QDialog {
public:
    CDlgSaveKeySettings(QWidget* parent, const std::vector<std::string>& names, const std::string& proposed);
    std::string Result() const { return result_; }
    QComboBox* NameBox() const { return combo_; }
    void accept() override;

private:
    QComboBox* combo_ = nullptr;
    std::string result_;
};

// "功能键配置": the groups of the function-key file, several may be chosen,
// and the file they are exported to.
class CDlgKeySettingsMgmt : public QDialog {
public:
    CDlgKeySettingsMgmt(QWidget* parent, Tessaro::CFuncKeySettings* file, SheetServices services);
    // Fills the list; false when the dialog has nothing to offer (no
    // function-key file, or one that cannot be read, with a message).
    bool Prepare();
    void OnBrowse();
    void accept() override;

    QLineEdit* PathBox() const { return path_; }
    QTreeWidget* GroupList() const { return list_; }

private:
    Tessaro::CFuncKeySettings* file_;
    SheetServices services_;
    QLineEdit* path_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

}  // namespace kelvara::manager
