// The function-key page "自定义功能键": the connection's user-defined keys
// (the "Function Keys" section of its session file). A key pressed in the
// capture box and the bytes typed for it are added to the list; named
// groups of definitions are loaded from, saved into, imported into,
// exported from and deleted from the function-key file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "manager/CommPPage.h"
#include "manager/SheetServices.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace Tessaro {
class CFuncKeySettings;

class CDlgPageXLGNJ : public kelvara::manager::CCommPPage {
public:
    CDlgPageXLGNJ(SessionParams& record, kelvara::manager::SheetServices services);
    ~CDlgPageXLGNJ() override;

    // Writes the bindings as the session file's "Function Keys" section.
    void OnOK() override;

    // A key word from the capture box.
    void OnKeyWord(std::uint16_t keyWord);
    void OnAddKey();
    void OnDeleteKey();
    void OnClearKeys();
    void OnLoadGroup();
    void OnSaveGroupAs();
    void OnImport();
    void OnDeleteGroup();
    void OnExport();

    const KeyBindingTable& Bindings() const { return table_; }
    std::uint16_t CurrentKeyWord() const { return currentWord_; }
    CFuncKeySettings* KeyFile() const { return file_.get(); }

protected:
    void BuildControls() override;
    void OnInitDialog() override;

private:
    void FillGroupList();
    void FillKeyList();
    void ShowKey(std::uint16_t keyWord);
    void ClearCurrentKey();
    void OnKeyRowChosen();
    void OnEscapeTextEdited();
    std::string SelectedGroupName() const;
    void RequestManagerClose();
    template <typename Operation>
    void RunFileOperation(Operation operation);

    kelvara::manager::SheetServices services_;
    KeyBindingTable table_{};
    std::unique_ptr<CFuncKeySettings> file_;
    std::string escapeText_ = "^[";
    std::string groupName_;
    std::uint16_t currentWord_ = 0;
    QComboBox* groups_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* capture_ = nullptr;
    QLineEdit* value_ = nullptr;
    QLineEdit* escape_ = nullptr;
};

}  // namespace Tessaro
