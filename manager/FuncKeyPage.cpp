/*
 * Edits the connection's user-defined function keys held in table_, a KeyBindingTable that is read
 * from and written back to the session's function-key section. OnInitDialog loads the table, opens
 * the function-key file once, points that file at table_, and then fills the group combo and the
 * key list. A key word from the capture box goes through OnKeyWord to ShowKey, which sets
 * currentWord_; OnAddKey encodes the value box into that key's record, and every change rebuilds
 * the list from the table. The group buttons work on the file, loading parses the file into a copy
 * of the table, and OnOK writes the table only after a user change.
 */
#include "manager/FuncKeyPage.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "Utility/MessageHelpers.h"
#include "manager/FuncKeyValues.h"
#include "manager/GbkLengthValidator.h"
#include "manager/HotKeyEdit.h"
#include "manager/KeySettingsDialogs.h"
#include "manager/ManagerTexts.h"
#include "platform/MessageBox.h"
#include "platform/SafeRewrite.h"
#include "platform/qt/QtText.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/HotkeyNames.h"
#include "sessionobjects/settingdata/KeyDisplayNames.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace Tessaro {
namespace {

using kelvara::manager::FindFirstStartingWith;
using kelvara::platform::FromGbk;
using kelvara::platform::ToGbk;

constexpr char kCaption[] = "功能键定义";
constexpr char kChooseGroupEntry[] = "--请选择配置--";
constexpr char kNewGroupName[] = "新建功能键定义配置方案";
// The written form of the escape byte 0x1B as ValueDisplayText prints it; the page swaps this text
// with escapeText_ in both directions.
constexpr char kEscapeBytes[] = "\\x1b";
constexpr int kFunctionKeySection = static_cast<int>(SectionIndex::FunctionKeys);
// Byte limit of the typed value, counted in GBK bytes by the validator rather than in characters.
constexpr int kValueMaxBytes = 40;
constexpr int kEscapeTextMaxLength = 8;
constexpr int kKeyColumnWidth = 116;
// Each list row keeps its key word under this role, and OnKeyRowChosen and OnDeleteKey read it
// back instead of parsing the shown name.
constexpr int kKeyWordRole = Qt::UserRole;

// Message box with the page's own caption.
void Inform(const std::string& text, QWidget* owner) { ShowInfoMessageText(text, kCaption, owner); }

// The framework's own box (the program's title as caption).
void InformAsProgram(const char* text, QWidget* owner) {
    ShowInfoMessageText(text, kelvara::manager::kManagerCaption, owner);
}

// True only when the answer is Yes; any other answer counts as No.
bool AskYes(const std::string& text, QWidget* owner) {
    return AskYesNoText(text, kCaption, owner) == kelvara::platform::kIdYes;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// record.length is clamped to the array size, so a stored length above kMaxSequence never reads
// past bytes.
std::string RecordValueText(const FuncKeyRecord& record) {
    const std::size_t length = std::min<std::size_t>(record.length, FuncKeyRecord::kMaxSequence);
    return kelvara::manager::ValueDisplayText(record.bytes, length);
}

}  // namespace

CDlgPageXLGNJ::CDlgPageXLGNJ(SessionParams& record, kelvara::manager::SheetServices services)
    : CCommPPage(110, "自定义功能键", {}, 0, record), services_(std::move(services)) {
    // The page changes only by adding, removing, clearing or loading keys.
    SetControlsMarkChanges(false);
}

CDlgPageXLGNJ::~CDlgPageXLGNJ() = default;

// Lays out, top to bottom: the group row with its four file buttons, the key list, the escape
// text, the capture box, the value box, and the row of add, save-as, delete and clear buttons. The
// capture box gets a getter for the record's CloseHotkey and RequestManagerClose, and it reports
// key words to OnKeyWord.
void CDlgPageXLGNJ::BuildControls() {
    BeginGroup("", 5);
    groups_ = AddCombo(1102, nullptr, {});
    connect(AddButton(1099, "加载"), &QPushButton::clicked, this, [this] { OnLoadGroup(); });
    connect(AddButton(1111, "删除"), &QPushButton::clicked, this, [this] { OnDeleteGroup(); });
    connect(AddButton(1106, "  导入..."), &QPushButton::clicked, this, [this] { OnImport(); });
    connect(AddButton(1112, "  导出..."), &QPushButton::clicked, this, [this] { OnExport(); });
    EndGroup();
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({FromGbk("功能键"), FromGbk("键值")});
    list_->setColumnWidth(0, kKeyColumnWidth);
    RegisterControl(1104, list_);
    AddRow(nullptr, list_);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { OnKeyRowChosen(); });
    escape_ = AddEdit(1101, "Esc键定义为：");
    // At most 8 characters; reaching that length moves focus on to the capture box in
    // OnEscapeTextEdited.
    escape_->setMaxLength(kEscapeTextMaxLength);
    connect(escape_, &QLineEdit::textEdited, this, [this] { OnEscapeTextEdited(); });
    auto* capture = new kelvara::manager::CHotKeyEdit(
        this, [this] { return Record().CloseHotkey; }, [this] { RequestManagerClose(); });
    capture->SetKeyWordHandler([this](std::uint16_t word) { OnKeyWord(word); });
    capture_ = capture;
    RegisterControl(1100, capture);
    AddRow("功能键：", capture);
    value_ = AddEdit(1108, "键值：");
    // Limits the value by its GBK byte length, matching kValueMaxBytes.
    value_->setValidator(new kelvara::manager::GbkLengthValidator(kValueMaxBytes, value_));
    BeginGroup("", 4);
    connect(AddButton(1107, "添加"), &QPushButton::clicked, this, [this] { OnAddKey(); });
    connect(AddButton(1109, " 另存为..."), &QPushButton::clicked, this, [this] { OnSaveGroupAs(); });
    connect(AddButton(1105, "删除"), &QPushButton::clicked, this, [this] { OnDeleteKey(); });
    connect(AddButton(1103, "清空"), &QPushButton::clicked, this, [this] { OnClearKeys(); });
}

// Runs on each initialisation. The table is reset first, so a section that cannot be read leaves
// no keys from an earlier run. file_ is made only once and holds a pointer to table_, so its group
// operations see the page's current keys. Without a function-key path file_ stays null, and every
// group button other than load returns at once.
void CDlgPageXLGNJ::OnInitDialog() {
    table_ = KeyBindingTable{};
    LoadCurrentSessionSettings(kFunctionKeySection, &table_);
    escape_->setText(FromGbk(escapeText_));
    // A file that does not exist yet reads as empty: the first save-as
    // creates it.
    const std::string path = GetFuncKeyFilePath();
    if (!path.empty() && file_ == nullptr) {
        file_ = std::make_unique<CFuncKeySettings>(path);
        file_->SetBindingTable(&table_);
    }
    FillGroupList();
    FillKeyList();
    ClearCurrentKey();
}

// Queued, so the window closes after the key event that asked for it has returned, not from inside
// the capture box's handler.
void CDlgPageXLGNJ::RequestManagerClose() {
    // The manager's main window asks its own exit question.
    QWidget* owner = Sheet() != nullptr ? Sheet()->parentWidget() : nullptr;
    if (owner != nullptr) QMetaObject::invokeMethod(owner, &QWidget::close, Qt::QueuedConnection);
}

// Rebuilds the combo with the prompt at entry 0 and the sorted names after it, so the name at
// index n of names sits at combo index n + 1.
void CDlgPageXLGNJ::FillGroupList() {
    std::vector<std::string> names;
    if (file_ != nullptr && file_->GetGroupNames(names)) std::sort(names.begin(), names.end());
    groups_->clear();
    groups_->addItem(FromGbk(kChooseGroupEntry));
    for (const std::string& name : names) groups_->addItem(FromGbk(name));
    // The remembered groupName_ is reselected through the first name starting with it; when none
    // does, it is forgotten and found -1 selects index 0, the prompt.
    const int found = FindFirstStartingWith(names, groupName_);
    if (found < 0) groupName_.clear();
    groups_->setCurrentIndex(found + 1);
}

// Shows one row per used record: a record with key 0 is free, and a key without a display name
// stays in the table but is not listed.
void CDlgPageXLGNJ::FillKeyList() {
    list_->clear();
    // Packed from the first record, in ascending key-word order, when every
    // key can be named; otherwise the records stay where they are.
    CFuncKeys packed;
    if (packed.ReadBindingTable(&table_)) packed.FillBindingTable(&table_);
    for (const FuncKeyRecord& record : table_.records) {
        if (record.key == 0) continue;
        const std::string name = KeyDisplayName(record.key);
        if (name.empty()) continue;
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, FromGbk(name));
        row->setText(1, FromGbk(RecordValueText(record)));
        row->setData(0, kKeyWordRole, record.key);
    }
}

// With currentWord_ at 0, OnAddKey refuses until a key is chosen again.
void CDlgPageXLGNJ::ClearCurrentKey() {
    currentWord_ = 0;
    capture_->clear();
    value_->clear();
}

// Shows the key's stored value; a key with no record shows an empty value.
void CDlgPageXLGNJ::ShowKey(std::uint16_t keyWord) {
    currentWord_ = keyWord;
    const FuncKeyRecord* record = FindKeyBinding(table_, keyWord);
    std::string value = record != nullptr ? RecordValueText(*record) : std::string();
    // Example: bytes 1B 41 display as "\x1bA" and, with the default "^[", appear as "^[A".
    value = kelvara::manager::ReplaceAll(value, kEscapeBytes, escapeText_);
    value_->setText(FromGbk(value));
    capture_->setText(FromGbk(KeyDisplayName(keyWord)));
}

void CDlgPageXLGNJ::OnKeyWord(std::uint16_t keyWord) {
    // Plain characters and Ctrl with a character are typed, not bound;
    // Escape, Enter and Backspace come from the box as keys themselves.
    const bool ownKey = keyWord == KEY_ESC || keyWord == KEY_ENTER || keyWord == KEY_BACKSPACE;
    // Example: a plain letter (code below 0x80, no Alt) returns here and stays typable in the box;
    // the same letter with Alt, or any code of 0x80 and above, is shown for binding.
    if (!ownKey && (keyWord & KEY_CODE_MASK) < 0x80 && !(keyWord & KEY_ALT)) return;
    ShowKey(keyWord);
    value_->setFocus();
}

// Ignores a current item that is no longer selected.
void CDlgPageXLGNJ::OnKeyRowChosen() {
    QTreeWidgetItem* row = list_->currentItem();
    if (row == nullptr || !row->isSelected()) return;
    ShowKey(static_cast<std::uint16_t>(row->data(0, kKeyWordRole).toUInt()));
}

// Text that cannot be converted to GBK makes escapeText_ empty, and OnAddKey then does no escape
// substitution.
void CDlgPageXLGNJ::OnEscapeTextEdited() {
    bool ok = false;
    const std::string text = ToGbk(escape_->text(), &ok);
    escapeText_ = ok ? text : std::string();
    if (escape_->text().size() >= kEscapeTextMaxLength) {
        capture_->setFocus();
    } else {
        value_->clear();
    }
}

// Every check runs before anything is written, so a key the file cannot name, a full table, or a
// value that does not decode leaves the table as it was. The key's existing record is reused when
// there is one; otherwise the last free record is taken.
void CDlgPageXLGNJ::OnAddKey() {
    // A key word the function-key file cannot name could not be saved.
    if (currentWord_ == 0 || capture_->text().isEmpty() || HotkeyCodeToName(currentWord_).empty()) {
        return Inform("功能键不能为空", this);
    }
    FuncKeyRecord* record = FindKeyBinding(table_, currentWord_);
    if (record == nullptr) record = FindLastFreeKeyBinding(table_);
    if (record == nullptr) {
        InformAsProgram("超过了允许定义的数量，不能再新定义。", this);
        return SetModified();
    }
    bool ok = false;
    std::string value = ToGbk(value_->text(), &ok);
    // escapeText_ is turned back into "\x1b" before decoding, so with the default "^[" the text
    // "^[A" becomes "\x1bA", the escape byte followed by A.
    if (!escapeText_.empty()) value = kelvara::manager::ReplaceAll(value, escapeText_, kEscapeBytes);
    std::uint8_t bytes[FuncKeyRecord::kMaxSequence];
    const int length = ok ? kelvara::manager::DecodeTypedValue(value, bytes, sizeof bytes) : -1;
    if (length < 0) {
        InformAsProgram("输入的序列的格式不正确，请重新输入。", this);
        return SetModified();
    }
    // length is at most sizeof bytes here, because DecodeTypedValue never returns more than the
    // capacity it was given.
    record->key = currentWord_;
    record->length = static_cast<std::uint8_t>(length);
    std::memcpy(record->bytes, bytes, static_cast<std::size_t>(length));
    // The list is rebuilt from the table, which may repack the records.
    FillKeyList();
    capture_->setFocus();
    ClearCurrentKey();
    SetModified();
}

// The key word comes from the selected row's stored role; the row is deleted directly rather than
// by rebuilding the list.
void CDlgPageXLGNJ::OnDeleteKey() {
    QTreeWidgetItem* row = list_->currentItem();
    if (row == nullptr || !row->isSelected()) return Inform("请选择要删除的功能键", this);
    ClearKeyBinding(table_, static_cast<std::uint16_t>(row->data(0, kKeyWordRole).toUInt()));
    delete row;
    ClearCurrentKey();
    SetModified();
}

// Only key words are zeroed: a record with key 0 counts as free and is neither listed nor found,
// so its old bytes stay in place.
void CDlgPageXLGNJ::OnClearKeys() {
    if (list_->topLevelItemCount() == 0) return Inform("列表已清空", this);
    if (AskYesNoText("确实要删除当前定义的所有自定义功能键吗?", kCaption, this) == kelvara::platform::kIdNo) return;
    for (FuncKeyRecord& record : table_.records) record.key = 0;
    FillKeyList();
    SetModified();
}

// The combo's text in GBK, or empty when it cannot be converted.
std::string CDlgPageXLGNJ::SelectedGroupName() const {
    bool ok = false;
    const std::string name = ToGbk(groups_->currentText(), &ok);
    return ok ? name : std::string();
}

// Takes the path from the open function-key file, otherwise from the configured path. An empty
// path ends silently and an unreadable file ends with a warning. Every message from the reader is
// shown in turn before the group is accepted.
void CDlgPageXLGNJ::OnLoadGroup() {
    if (groups_->currentIndex() <= 0) return Inform("请选择要加载的配置", this);
    const std::string name = SelectedGroupName();
    if (!AskYes("此操作将覆盖当前的功能键定义，确实要加载 " + Quoted(name) + " 吗?", this)) return;
    const std::string path = file_ != nullptr ? file_->SourcePath() : GetFuncKeyFilePath();
    if (path.empty()) return;
    std::string contents;
    if (!kelvara::platform::ReadWholeFile(path, contents)) return Inform("警告: 无法打开功能键定义配置文件!", this);
    // Loaded into a copy: a group that is not in the file leaves the
    // user's keys as they are, and the page unchanged.
    KeyBindingTable loaded = table_;
    for (FuncKeyRecord& record : loaded.records) record.key = 0;
    std::istringstream in(contents);
    bool groupFound = false;
    for (const std::string& message : kelvara::manager::LoadGroupIntoTable(in, name, loaded, &groupFound)) {
        Inform(message, this);
    }
    if (!groupFound) return;
    // Remembered so that FillGroupList reselects this group after later refills.
    groupName_ = name;
    table_ = loaded;
    FillKeyList();
    SetModified();
}

// Wraps a file operation so that an exception from it is shown in a box with its text instead of
// leaving the slot.
template <typename Operation>
void CDlgPageXLGNJ::RunFileOperation(Operation operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        ShowInfoMessageText(error.what(), "运行错误", this);
    }
}

// Needs the group names to parse, proposes the selected group or a new default name, and asks
// before saving under any chosen name. The file was given table_ in OnInitDialog, and the group
// list is refilled after a successful save so that a new name appears.
void CDlgPageXLGNJ::OnSaveGroupAs() {
    if (file_ == nullptr) return;
    RunFileOperation([this] {
        std::vector<std::string> names;
        if (!file_->GetGroupNames(names)) {
            return Inform("无效的配置文件 " + file_->Path() + " ，请确认文件的格式是否正确。", this);
        }
        std::sort(names.begin(), names.end());
        const std::string proposed = groups_->currentIndex() > 0 ? SelectedGroupName() : kNewGroupName;
        kelvara::manager::CDlgSaveKeySettings dialog(this, names, proposed);
        if (services_.runDialog(dialog) != QDialog::Accepted || dialog.Result().empty()) return;
        const std::string name = dialog.Result();
        if (!AskYes("此操作将覆盖配置 " + Quoted(name) + "，是否继续?", this)) return;
        if (!file_->SaveGroups(name)) return Inform("导出参数设置文件时产生错误，请确认文件的有效性。", this);
        FillGroupList();
        Inform("配置已成功保存", this);
    });
}

// With no file chooser in the services, or no file chosen, nothing happens; a failed import shows
// nothing and leaves the list as it was.
void CDlgPageXLGNJ::OnImport() {
    if (file_ == nullptr) return;
    RunFileOperation([this] {
        const std::string path = services_.chooseFile ? services_.chooseFile(kelvara::manager::FileChoice::Open, this)
                                                      : std::string();
        if (path.empty()) return;
        if (!AskYes("此操作会将所选文件中的配置增加到当前的配置文件，是否继续?", this)) return;
        if (!file_->ImportFrom(path)) return;
        FillGroupList();
        Inform("文件导入操作成功完成", this);
    });
}

// Deletes the selected group from the file after a confirmation; a file without a path or a failed
// removal ends silently.
void CDlgPageXLGNJ::OnDeleteGroup() {
    if (file_ == nullptr) return;
    if (groups_->currentIndex() <= 0) return Inform("请选择要删除的配置", this);
    const std::string name = SelectedGroupName();
    if (name.empty()) return Inform("配置的名称不能为空", this);
    if (!AskYes("此操作将删除配置 " + Quoted(name) + "，是否继续?", this)) return;
    if (file_->Path().empty() || !file_->RemoveGroup(name)) return;
    FillGroupList();
    Inform("配置已成功删除", this);
}

// The management dialog works on the open file with the same services and is shown only when
// Prepare succeeds.
void CDlgPageXLGNJ::OnExport() {
    if (file_ == nullptr) return;
    RunFileOperation([this] {
        kelvara::manager::CDlgKeySettingsMgmt dialog(this, file_.get(), services_);
        if (dialog.Prepare()) services_.runDialog(dialog);
    });
}

void CDlgPageXLGNJ::OnOK() {
    // Only a changed table is written: a section that could not be read
    // is not replaced by an empty one because the page was looked at.
    if (!UserChanged()) return;
    // A failed write is reported under the program's caption, and the table stays on the page.
    if (!SaveCurrentSessionSettings(kFunctionKeySection, &table_)) InformAsProgram("保存失败。", this);
}

}  // namespace Tessaro
