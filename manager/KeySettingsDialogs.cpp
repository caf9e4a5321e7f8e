/*
 * Builds the two function-key dialogs around a CFuncKeySettings file. The save dialog lists the
 * existing group names in an editable combo limited to 128 GBK bytes, and its accept keeps the
 * trimmed text. The export dialog's list is filled by Prepare, which reads the group names from
 * the file once. Its accept checks the target path, refuses the function-key file itself, asks
 * before overwriting, and closes only after SaveSelected succeeds.
 */
#include "manager/KeySettingsDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Utility/MessageHelpers.h"
#include "Utility/PathHelpers.h"
#include "Utility/StringHelpers.h"
#include "manager/GbkLengthValidator.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtText.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using platform::ToGbk;

constexpr int kGroupNameMaxBytes = 128;
constexpr char kExportCaption[] = "功能键配置";

// Wires the buttons to accept and reject, so a dialog's own accept override runs on OK and can
// refuse by returning without calling QDialog::accept.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(FromGbk("确定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ok"));
    buttons->addButton(FromGbk("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void ExportMessage(const std::string& text, QWidget* owner, unsigned style = platform::kMbStyleInfo) {
    Tessaro::ShowMessage(text.c_str(), kExportCaption, style, owner);
}

}  // namespace

CDlgSaveKeySettings::CDlgSaveKeySettings(QWidget* parent, const std::vector<std::string>& names,
                                         const std::string& proposed)
    : QDialog(parent) {
    setWindowTitle(FromGbk("保存功能键定义"));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("1049"));
    combo_->setEditable(true);
    for (const std::string& name : names) combo_->addItem(FromGbk(name));
    combo_->setEditText(FromGbk(proposed));
    // The validator belongs to the combo and refuses, as the user types, any text over 128 GBK
    // bytes or with a character GBK cannot hold.
    combo_->lineEdit()->setValidator(new GbkLengthValidator(kGroupNameMaxBytes, combo_));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(FromGbk("将当前功能键定义保存为："), this));
    layout->addWidget(combo_);
    layout->addWidget(OkCancel(this));
}

// A name that does not convert to GBK leaves an empty result rather than a partial one, and the
// dialog closes as accepted either way.
void CDlgSaveKeySettings::accept() {
    bool ok = false;
    const std::string text = ToGbk(combo_->currentText(), &ok);
    result_ = ok ? Tessaro::Trim(text) : std::string();
    QDialog::accept();
}

CDlgKeySettingsMgmt::CDlgKeySettingsMgmt(QWidget* parent, Tessaro::CFuncKeySettings* file, SheetServices services)
    : QDialog(parent), file_(file), services_(std::move(services)) {
    setWindowTitle(FromGbk(kExportCaption));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("1115"));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("1113"));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CDlgKeySettingsMgmt::OnBrowse);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("1110"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_);
    pathRow->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(FromGbk("导出为以下文件："), this));
    layout->addLayout(pathRow);
    layout->addWidget(new QLabel(FromGbk("选择将要导出功能键的配置名称："), this));
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this));
}

bool CDlgKeySettingsMgmt::Prepare() {
    if (file_ == nullptr || file_->Path().empty()) return false;
    // Rows from an earlier call are kept with their selection; a file with no groups leaves the
    // list empty, so the next call reads it again.
    if (list_->topLevelItemCount() > 0) return true;
    list_->setHeaderLabels({QString(), FromGbk(kExportCaption)});
    list_->setColumnWidth(0, 20);
    list_->setColumnWidth(1, 260);
    std::vector<std::string> names;
    if (!file_->GetGroupNames(names)) {
        ExportMessage("无效的配置文件 " + file_->Path() + " 请确认文件的格式是否正确", this);
        return false;
    }
    // Column 0 shows the position and column 1 the name that accept reads back: names {"A","B"}
    // give rows "0 A" and "1 B".
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, QString::number(i));
        row->setText(1, FromGbk(names[i]));
    }
    return true;
}

void CDlgKeySettingsMgmt::OnBrowse() {
    // Without a chooser the button does nothing, and the path can still be typed; an empty choice
    // keeps the text already there.
    if (!services_.chooseFile) return;
    const std::string chosen = services_.chooseFile(FileChoice::Save, this);
    if (!chosen.empty()) path_->setText(FromGbk(chosen));
}

// Each check that fails shows its message and returns with the dialog still open, so the user can
// mend the path or selection and press OK again.
void CDlgKeySettingsMgmt::accept() {
    bool ok = false;
    const std::string path = Tessaro::Trim(ToGbk(path_->text(), &ok));
    if (!ok || path.empty()) return ExportMessage("导出文件的路径不正确或没有设置，请重新选择", this);
    // The function-key file itself, under whatever name or link it is given.
    if (Tessaro::IsSameFile(path, file_->Path())) return ExportMessage("所选文件为默认的配置的件，不能覆盖", this);
    std::vector<std::string> names;
    // The names come from column 1 of the selected rows, converted back to GBK as the file holds
    // them, in the order selectedItems gives.
    for (QTreeWidgetItem* row : list_->selectedItems()) names.push_back(ToGbk(row->text(1)));
    if (names.empty()) return ExportMessage("请选择配置名称", this);
    const std::string question = "此操作将覆盖 \"" + path + "\" 中的所有配置，是否继续?";
    // Any answer but yes leaves the dialog open with nothing written.
    if (Tessaro::AskYesNoText(question, kExportCaption, this) != platform::kIdYes) return;
    // A failed save warns and keeps the dialog open; only a completed export closes it.
    if (!file_->SaveSelected(path, names)) return ExportMessage("导出文件时产生错误", this, platform::kMbStyleWarning);
    ExportMessage("导出文件成功完成", this);
    QDialog::accept();
}

}  // namespace kelvara::manager
