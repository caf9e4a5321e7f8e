/*
 * Builds and runs the manager's main dialog: a six-column list with one row for each session node
 * that has a key, and a row of command buttons. m_selected, the row index kept in step with the
 * list's selection by signals and a focus filter, is the row that the selection commands act on.
 * RestoreSelection shows that row again after each command. Each command loads a connection into
 * State().EditedSessionParams, writes the session file and then the list file, and on a failed
 * step takes out the node, file or row it had added. Dialogs run through RunDialog and
 * RunParameterSheet, so a test can put its own runners in place of exec().
 */
#include "manager/TessaroDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Utility/FileFailureText.h"
#include "Utility/FileHelpers.h"
#include "Utility/MessageHelpers.h"
#include "Utility/PathHelpers.h"
#include "Utility/StringHelpers.h"
#include "manager/ConnectionFields.h"
#include "manager/ConnectionNames.h"
#include "manager/ConnectionShortcut.h"
#include "manager/InterruptedDeletes.h"
#include "manager/Dlgxssz.h"
#include "manager/ManagerSession.h"
#include "manager/ManagerTexts.h"
#include "manager/NewLinkTaskDlg.h"
#include "manager/TerminalLauncher.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "platform/qt/SuiteIcon.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;

// Section indices for LoadCurrentSessionSettings and SaveCurrentSessionSettings: the parameters
// record and the task name.
constexpr int kParameterSection = static_cast<int>(Tessaro::SectionIndex::Parameters);
constexpr int kTaskNameSection = static_cast<int>(Tessaro::SectionIndex::TaskName);
// The face that SetNewConnectionLook writes into both display font fields of a new connection.
constexpr char kNewConnectionFont[] = "新宋体";

// The column order is the index given to setText and setColumnWidth; kColumnCount sizes kColumns,
// so it must stay last.
enum Column { kKeyColumn, kNameColumn, kModeColumn, kProtocolColumn, kHostColumn, kBindingColumn, kColumnCount };

struct ColumnInfo {
    const char* heading;
    int width;
};
// One heading (GBK) and pixel width per Column, in the same order; OnInitDialog applies them.
const ColumnInfo kColumns[kColumnCount] = {
    {"连接编号", 80}, {"连接名称", 120}, {"连接方式", 60}, {"连接协议", 60}, {"服务器名称", 160}, {"是否绑定", 100},
};

// Only protocols 0 and 1 have a name; any other value leaves the protocol column empty.
std::string ProtocolText(int protocol) {
    switch (protocol) {
        case 0: return "TELNET";
        case 1: return "SSH";
        default: return {};
    }
}

std::string BindingText(int window) {
    // Windows 1 to 8 put the number inside the bound-window text, so 3 gives "与窗口3绑定"; 0,
    // negatives and values above 8 give the never-bound text.
    if (window >= 1 && window <= 8) return "与窗口" + std::to_string(window) + "绑定";
    return "从不绑定";
}

// The texts of one row: serial rows leave the network columns empty.
void FillRow(QTreeWidgetItem& item, const std::string& key, const std::string& name, const SessionParams& record) {
    item.setText(kKeyColumn, FromGbk(key));
    item.setText(kNameColumn, FromGbk(name));
    // CommunicationMode 0 is serial; any other value counts as network.
    const bool network = record.CommunicationMode != 0;
    item.setText(kModeColumn, FromGbk(network ? "网络" : "串口"));
    if (!network) return;
    item.setText(kProtocolColumn, FromGbk(ProtocolText(record.ConnectionProtocol)));
    // HostName may fill its whole field without a NUL, so strnlen limits the length to the field's
    // size.
    item.setText(kHostColumn, FromGbk(std::string(record.HostName, strnlen(record.HostName, sizeof record.HostName))));
    item.setText(kBindingColumn, FromGbk(BindingText(record.WindowNumber)));
}

void ShowInfo(const std::string& text, QWidget* owner) { Tessaro::ShowInfoMessageText(text, kManagerCaption, owner); }

bool AskYes(const std::string& text, QWidget* owner) {
    // Only kIdYes counts as yes; any other result is no.
    return Tessaro::AskYesNoText(text, kManagerCaption, owner) == platform::kIdYes;
}

// A new connection's screen fonts and colour modes.
void SetNewConnectionLook(SessionParams& record) {
    Tessaro::CopyTextToField(kNewConnectionFont, record.DisplayFonts, sizeof record.DisplayFonts);
    Tessaro::CopyTextToField(kNewConnectionFont, record.DisplayFontsChinese, sizeof record.DisplayFontsChinese);
    record.SelectColorMode = 0;
    record.InvertColorMode = 0;
}

}  // namespace

CTessaroDlg::CTessaroDlg(QWidget* parent) : QDialog(parent) {
    // Kept in the shared state, where StartTerminal and the shortcut targets read it.
    State().ProgramFolder = platform::ProgramDir();
    BuildControls();
    OnInitDialog();
}

CTessaroDlg::~CTessaroDlg() = default;

void CTessaroDlg::BuildControls() {
    setWindowTitle(FromGbk(kManagerCaption));
    setWindowIcon(platform::SuiteIcon());  // the dialogs over it show it too
    // Only the title, minimize and close hints are given, so there is no maximize button;
    // setFixedSize below also keeps the size fixed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    list_ = new QTreeWidget(this);
    list_->setObjectName("connections");
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With sorting off, a row's index stays where it was inserted, which m_selected,
    // insertTopLevelItem and takeTopLevelItem rely on.
    list_->setSortingEnabled(false);
    // eventFilter sees the list's focus-in events and re-reads the selection.
    list_->installEventFilter(this);

    struct ButtonInfo {
        const char* objectName;
        const char* text;
        void (CTessaroDlg::*command)();
    };
    const ButtonInfo buttons[] = {
        {"create", "创建新连接", &CTessaroDlg::OnNewConnection},
        {"modify", "修改一个连接", &CTessaroDlg::OnModifyConnection},
        {"delete", "删除一个连接", &CTessaroDlg::OnDeleteConnection},
        {"parameters", "参数设置向导", &CTessaroDlg::OnParameterSettings},
        {"copy", "复制连接", &CTessaroDlg::OnCopyConnection},
        {"connect", "连接", &CTessaroDlg::OnConnect},
        {"exit", "退出", &CTessaroDlg::OnExitButton},
    };
    auto* buttonRow = new QHBoxLayout;
    for (const ButtonInfo& info : buttons) {
        auto* button = new QPushButton(FromGbk(info.text), this);
        button->setObjectName(info.objectName);
        // With auto-default off on every button, Enter presses only the default button, Exit,
        // which still asks before ending.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, info.command);
        buttonRow->addWidget(button);
        // Comparing the member pointers finds the Exit entry among the buttons.
        if (info.command == &CTessaroDlg::OnExitButton) button->setDefault(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttonRow);
    setFixedSize(780, 426);

    // An empty selection gives -1. Inserts and RestoreSelection block these signals, so they set
    // m_selected themselves.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = list_->selectedItems();
        m_selected = selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
    });
    // A null item keeps the earlier row; the connect only runs when some row is current.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item != nullptr) m_selected = list_->indexOfTopLevelItem(item);
        if (m_selected >= 0) OnConnect();
    });
}

bool CTessaroDlg::eventFilter(QObject* watched, QEvent* event) {
    // The list taking the focus makes its selected row the current one.
    if (watched == list_ && event->type() == QEvent::FocusIn) {
        const QList<QTreeWidgetItem*> selected = list_->selectedItems();
        m_selected = selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
    }
    // The event still goes on to the base class, so the list gets its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void CTessaroDlg::OnInitDialog() {
    QStringList headings;
    for (const ColumnInfo& column : kColumns) headings << FromGbk(column.heading);
    list_->setHeaderLabels(headings);
    for (int column = 0; column < kColumnCount; ++column) list_->setColumnWidth(column, kColumns[column].width);
    // A failed read is kept as LastReadFailure, which the next step checks.
    connections_.Read();
    // Which set-aside file belongs to a connection is in the list: without
    // it nothing is put back or removed.
    if (!WarnIfListUnreadable()) {
        const char* sessionFolder = GetConfiguredPath(SESSION_FOLDER);
        // A null session folder is passed as an empty string.
        RecoverInterruptedDeletes(connections_.First(), sessionFolder != nullptr ? sessionFolder : "");
    }
    // index counts only the rows added. Nodes with an empty key are skipped, so nodes A, (no key),
    // B give rows 0 and 1.
    int index = 0;
    for (SessionNode* node = connections_.First(); node != nullptr; node = node->next) {
        if (AddConnectionRow(node, index)) ++index;
    }
    // Each AddConnectionRow selects its new row; resetting to -1 here opens the dialog with no row
    // selected.
    m_selected = -1;
    RestoreSelection();
}

bool CTessaroDlg::AddConnectionRow(SessionNode* node, int index) {
    if (node == nullptr || node->key[0] == '\0') return false;
    const std::string name = LoadNodeTaskName(node);
    // This replaces the shared edited record with the node's record, which then fills the row.
    LoadEditedSessionParams(node);
    auto* item = new QTreeWidgetItem;
    FillRow(*item, node->key, name, State().EditedSessionParams);
    {
        // Blocking the signals keeps itemSelectionChanged from resetting m_selected during the
        // insert; the new row is selected just below.
        const QSignalBlocker blocker(list_);
        list_->insertTopLevelItem(index, item);
    }
    m_selected = list_->indexOfTopLevelItem(item);
    RestoreSelection();
    return true;
}

void CTessaroDlg::RestoreSelection() {
    const QSignalBlocker blocker(list_);
    // An index with no row, -1 included, clears the selection instead.
    QTreeWidgetItem* item = m_selected >= 0 ? list_->topLevelItem(m_selected) : nullptr;
    if (item == nullptr) {
        list_->clearSelection();
        return;
    }
    list_->setCurrentItem(item);
    item->setSelected(true);
    // Focusing the list runs eventFilter's FocusIn branch, which reads back the same row just
    // selected.
    list_->setFocus(Qt::OtherFocusReason);
}

int CTessaroDlg::RemoveSelectedRow() {
    // The removed index is returned so that OnModifyConnection can insert the new row at the same
    // place.
    const int removed = m_selected;
    {
        const QSignalBlocker blocker(list_);
        delete list_->takeTopLevelItem(removed);
    }
    // The index is clamped to the new last row: with 3 rows, removing row 2 leaves 1, and removing
    // the only row leaves -1.
    if (m_selected >= list_->topLevelItemCount()) m_selected = list_->topLevelItemCount() - 1;
    return removed;
}

bool CTessaroDlg::HasSelection() {
    if (m_selected >= 0) return true;
    ShowInfo(kSelectConnectionMessage, this);
    return false;
}

std::string CTessaroDlg::SelectedKey() const {
    const QTreeWidgetItem* item = m_selected >= 0 ? list_->topLevelItem(m_selected) : nullptr;
    if (item == nullptr) return {};
    const std::string key = platform::ToGbk(item->text(kKeyColumn));
    // The key from the row text is cut to kMaxPathLength before the lookup.
    return key.substr(0, Tessaro::kMaxPathLength);
}

SessionNode* CTessaroDlg::SelectedNode() {
    const std::string key = SelectedKey();
    // The node is found by key, not by row index, because rows skip nodes that have no key.
    return key.empty() ? nullptr : connections_.Find(key);
}

std::vector<std::string> CTessaroDlg::RowNames() const {
    // Every row's name in GBK, so that MakeDefaultConnectionName can pick a name not yet shown.
    std::vector<std::string> names;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        names.push_back(platform::ToGbk(list_->topLevelItem(row)->text(kNameColumn)));
    }
    return names;
}

bool CTessaroDlg::RunParameterSheet() {
    if (runSheet_) return runSheet_(this);
    CDlgxssz sheet(this, State().EditedSessionParams);
    return RunDialog(sheet) == QDialog::Accepted;
}

int CTessaroDlg::RunDialog(QDialog& dialog) { return runDialog_ ? runDialog_(dialog) : dialog.exec(); }

void CTessaroDlg::RefuseUnreadableFile() {
    Warn(kSessionFileUnreadableMessage);
    RestoreSelection();
}

void CTessaroDlg::WarnListNotSaved() {
    std::string text = kListSaveFailedMessage;
    const platform::FileError& failure = connections_.LastWriteFailure();
    // The cause is added only when the list recorded a write failure.
    if (failure.Failed()) text += "\n" + Tessaro::FileFailureCause(failure);
    Warn(text.c_str());
}

bool CTessaroDlg::WarnIfListUnreadable() {
    // A list that is not there yet is a first start; any other failure
    // would only show as an empty list and a save that fails later.
    const platform::FileError& failure = connections_.LastReadFailure();
    if (!failure.Failed() || failure.IsMissing()) return false;
    const char* listFile = GetConfiguredPath(SESSION_FILE);
    Warn(Tessaro::ListReadFailureText(failure, listFile != nullptr ? listFile : "").c_str());
    return true;
}

void CTessaroDlg::Warn(const char* text) { Tessaro::ShowWarningMessage(text, kManagerCaption, static_cast<QWidget*>(this)); }

int CTessaroDlg::CreateDesktopShortcut(const std::string& name, const SessionNode* node) {
    if (node == nullptr) return 0;
    // Zero-initialised, so the shortcut gets StartHotkey 0 when the file cannot be made current or
    // read; the shortcut is still written.
    SessionParams record{};
    ShortcutTarget target;
    target.linkFolder = GetConfiguredPath(LINK_FOLDER);
    target.name = name;
    target.key = node->key;
    target.programFolder = State().ProgramFolder;
    // This load reads the file made current just before it.
    if (SetCurrentSessionFile(node->path) && LoadCurrentSessionSettings(kParameterSection, &record)) {
        target.startHotkey = record.StartHotkey;
    }
    return WriteConnectionShortcut(target);
}

bool CTessaroDlg::DeleteShortcutFile(const std::string& name, const SessionNode* node) {
    // A null node gives false; the shortcut is found by both name and key.
    return node != nullptr && DeleteConnectionShortcut(GetConfiguredPath(LINK_FOLDER), name, node->key);
}

void CTessaroDlg::OnNewConnection() {
    // Counted first, so the new row goes at the end of the rows that were there.
    const int rowCount = list_->topLevelItemCount();
    const char* sessionFolder = GetConfiguredPath(SESSION_FOLDER);
    SessionNode* node = sessionFolder != nullptr ? connections_.AppendNew(sessionFolder) : nullptr;
    // A missing session folder gets the same list-save warning as a failed AppendNew.
    if (node == nullptr) {
        Warn(kListSaveFailedMessage);
        RestoreSelection();
        return;
    }
    // The node is listed in memory while the dialog runs; it is taken out
    // again on every path that does not end with its file and list line.
    const std::string key = node->key;
    const std::string path = node->path;
    // The new node's record gives the starting values of the dialog's fields.
    LoadEditedSessionParams(node);
    ConnectionFields fields = FieldsFromRecord(State().EditedSessionParams);
    fields.name = MakeDefaultConnectionName(RowNames());
    CNewLinkTaskDlg dialog(
        fields, key, true,
        [this](const std::string& name, const std::string& ownKey) { return connections_.NameTakenByOther(name, ownKey); },
        this);
    if (RunDialog(dialog) != QDialog::Accepted) {
        // A cancel takes the node out of the in-memory list again.
        connections_.Remove(key);
        RestoreSelection();
        return;
    }
    fields = dialog.Fields();
    SessionParams& record = State().EditedSessionParams;
    StoreFieldsInRecord(fields, record);
    // Applied after the dialog's fields, so every new connection starts with this font and colour
    // modes 0.
    SetNewConnectionLook(record);
    // A failed save has shown the library's message; the new file goes.
    if (!SaveNodeTaskName(fields.name, node) || !SaveEditedSessionParams(node)) {
        Tessaro::DeleteFileIfExists(path.c_str());
        connections_.Remove(key);
        RestoreSelection();
        return;
    }
    // The list line is written only after the file is complete; if the list cannot be saved, the
    // file is deleted so that nothing unlisted stays behind.
    if (!connections_.Write()) {
        Tessaro::DeleteFileIfExists(path.c_str());
        connections_.Remove(key);
        WarnListNotSaved();
        RestoreSelection();
        return;
    }
    // The shortcut's result does not stop the command; the row is then added at the end and
    // selected.
    CreateDesktopShortcut(fields.name, node);
    AddConnectionRow(node, rowCount);
}

void CTessaroDlg::OnModifyConnection() {
    if (!HasSelection()) return;
    SessionNode* node = SelectedNode();
    if (node == nullptr) {
        RestoreSelection();
        return;
    }
    std::string oldName;
    // Fills oldName and the edited record. A file that cannot be read is never saved over.
    if (!LoadNodeForSaving(node, oldName)) {
        RefuseUnreadableFile();
        return;
    }
    // Kept so that the record can be written back if saving the name fails.
    const SessionParams oldRecord = State().EditedSessionParams;
    ConnectionFields fields = FieldsFromRecord(oldRecord);
    fields.name = oldName;
    CNewLinkTaskDlg dialog(
        fields, node->key, false,
        [this](const std::string& name, const std::string& ownKey) { return connections_.NameTakenByOther(name, ownKey); },
        this);
    if (RunDialog(dialog) != QDialog::Accepted) {
        RestoreSelection();
        return;
    }
    fields = dialog.Fields();
    StoreFieldsInRecord(fields, State().EditedSessionParams);
    // The record is saved before the name, so a failed name save can restore the old record.
    if (!SaveEditedSessionParams(node)) {
        RestoreSelection();
        return;
    }
    if (!SaveNodeTaskName(fields.name, node)) {
        // The name could not be written: the record goes back as it was.
        State().EditedSessionParams = oldRecord;
        SaveEditedSessionParams(node);
        RestoreSelection();
        return;
    }
    // The shortcut is named after the connection, so the old one goes and the new one is written,
    // even when the name is unchanged.
    DeleteShortcutFile(oldName, node);
    CreateDesktopShortcut(fields.name, node);
    // The row is taken out and added again at the same index, so it shows the new texts and stays
    // selected.
    const int row = RemoveSelectedRow();
    AddConnectionRow(node, row);
}

void CTessaroDlg::OnDeleteConnection() {
    if (!HasSelection()) return;
    if (!AskYes(kConfirmDeleteMessage, this)) {
        RestoreSelection();
        return;
    }
    SessionNode* node = SelectedNode();
    if (node == nullptr) {
        RestoreSelection();
        return;
    }
    const std::string key = node->key;
    const std::string path = node->path;
    // The name is read while the file still exists; the shortcut deletion below needs it.
    const std::string name = LoadNodeTaskName(node);
    // The list goes first: a kill after it leaves at most a file that no
    // line names, which harms nothing. When it fails, nothing has changed.
    const int position = connections_.Unlink(node);
    const bool written = connections_.Write();
    // The node goes back into memory whether the write worked or not, so the failure path leaves
    // the list as it was, and Remove(key) below still finds the node.
    connections_.Insert(node, position);
    if (!written) {
        WarnListNotSaved();
        RestoreSelection();
        return;
    }
    // Only after the list is written do the file, the shortcut, the node and the row go.
    Tessaro::DeleteFileIfExists(path.c_str());
    DeleteShortcutFile(name, node);
    connections_.Remove(key);
    RemoveSelectedRow();
    // RemoveSelectedRow has clamped m_selected, so deleting the last of 3 rows selects the new
    // last row.
    RestoreSelection();
}

void CTessaroDlg::OnParameterSettings() {
    if (!HasSelection()) return;
    SessionNode* node = SelectedNode();
    if (node == nullptr) {
        RestoreSelection();
        return;
    }
    std::string taskName;
    if (!LoadNodeForSaving(node, taskName)) {
        RefuseUnreadableFile();
        return;
    }
    // The sheet's caption is built from the task name that LoadNodeForSaving read.
    State().SheetCaption = FormatSheetCaption(taskName);
    // The sheet's close hot key may end the manager while the sheet runs,
    // which frees the list: the node is not used once the sheet has run.
    const std::string path = node->path;
    // The record is saved only when the sheet ended with OK and its file could be made current
    // again.
    if (RunParameterSheet() && SetCurrentSessionFile(path)) {
        // A failed save shows the library's message; nothing else changes.
        SaveCurrentSessionSettings(kParameterSection, &State().EditedSessionParams);
    }
    RestoreSelection();
}

void CTessaroDlg::OnCopyConnection() {
    // This reads m_selected directly and shows its own copy message, instead of the one
    // HasSelection shows.
    QTreeWidgetItem* item = m_selected >= 0 ? list_->topLevelItem(m_selected) : nullptr;
    if (item == nullptr) {
        ShowInfo(kSelectCopyMessage, this);
        return;
    }
    const std::vector<std::string> keys = {SelectedKey()};
    std::string question = kCopyListHeader;
    // The question quotes the name of the selected row.
    question += "\"" + platform::ToGbk(item->text(kNameColumn)) + "\"\r\n";
    question += "\r\n";
    question += kCopyListQuestion;
    if (AskYes(question, this)) {
        for (const std::string& key : keys) {
            SessionNode* copied = nullptr;
            // Each key is copied in turn; the result and the copied node are not used here.
            CopyConnection(key, &copied);
        }
    }
    RestoreSelection();
}

bool CTessaroDlg::CopyConnection(const std::string& key, SessionNode** copied) {
    // *copied is reset at once and set only when every step succeeds.
    if (copied == nullptr) return false;
    *copied = nullptr;
    SessionNode* source = key.empty() ? nullptr : connections_.Find(key);
    if (source == nullptr) return false;
    const std::string sourcePath = source->path;
    // MakeCopyName is given every task name, so the copy's name avoids the names already taken.
    const std::string newName = MakeCopyName(LoadNodeTaskName(source), connections_.TaskNames());
    // A name that is too long is refused before any node or file is made.
    if (IsNameTooLong(newName)) {
        Warn(kNameTooLongMessage);
        return false;
    }
    // The new file sits beside the old one under the new key, with the old
    // one's extension; the key is one no listed node and no ".conf" has.
    std::string sourceFolder = sourcePath;
    // GetParentFolder cuts sourceFolder down to its folder in place; if it fails, no node is made.
    SessionNode* node = Tessaro::GetParentFolder(sourceFolder) ? connections_.AppendNew(sourceFolder) : nullptr;
    if (node == nullptr) {
        Warn(kCopyFailedMessage);
        return false;
    }
    const std::string newKey = node->key;
    // The new path is the source path with its file name replaced by the new key; it must be
    // storable and fit into node->path.
    std::string newPath = sourcePath;
    bool copiedFile = false;
    // Deletes the file only once it has been copied, takes the node out, warns and gives false, so
    // each step below undoes exactly what was done before it.
    auto rollBack = [&] {
        if (copiedFile) Tessaro::DeleteFileIfExists(newPath.c_str());
        connections_.Remove(newKey);
        Warn(kCopyFailedMessage);
        return false;
    };
    if (!Tessaro::ReplaceFileName(newPath, newKey) || !IsStorablePath(newPath) ||
        !Tessaro::CopyTextToField(newPath, node->path, sizeof node->path)) {
        return rollBack();
    }
    // Never over an existing file: the copy must not take another's place.
    copiedFile = Tessaro::CopyFileIfExists(sourcePath.c_str(), newPath.c_str(), false);
    if (!copiedFile || !SetCurrentSessionFile(newPath)) return rollBack();
    // The record is read before anything is written: writing the name into
    // a file without parameters would add a zero record to read back.
    SessionParams record{};
    if (!LoadCurrentSessionSettings(kParameterSection, &record) ||
        !SaveCurrentSessionSettings(kTaskNameSection, &newName)) {
        return rollBack();
    }
    // A copy never inherits the hot keys.
    record.CloseHotkey = 0;
    record.StartHotkey = 0;
    // The list is written last, so the copy is listed only once its file holds both the name and
    // the record.
    if (!SaveCurrentSessionSettings(kParameterSection, &record) || !connections_.Write()) return rollBack();
    *copied = node;
    // The row goes at the end and is selected, then the copy gets its own desktop shortcut.
    AddConnectionRow(node, list_->topLevelItemCount());
    CreateDesktopShortcut(newName, node);
    return true;
}

void CTessaroDlg::OnConnect() {
    if (!HasSelection()) return;
    SessionNode* node = SelectedNode();
    if (node == nullptr) {
        RestoreSelection();
        return;
    }
    // The name is read from the connection's file, and a name that is too long is refused before
    // the terminal starts.
    if (IsNameTooLong(LoadNodeTaskName(node))) {
        Warn(kNameTooLongMessage);
        RestoreSelection();
        return;
    }
    // The terminal gets the connection key; its result is not checked.
    StartTerminal(State().ProgramFolder, node->key);
    RestoreSelection();
}

bool CTessaroDlg::ConfirmExit() { return AskYes(kConfirmExitMessage, this); }

void CTessaroDlg::EndManager(int result) {
    // The exit may be asked from a dialog still running over this one (the
    // sheet's close hot key): it ends with the manager, as cancelled.
    for (QDialog* running : findChildren<QDialog*>()) {
        if (running->isVisible()) running->reject();
    }
    // The list's nodes are freed before the dialog ends; nothing uses them afterwards.
    connections_.Free();
    QDialog::done(result);
}

void CTessaroDlg::OnExitButton() {
    // Answering no keeps the dialog open and shows the selection again; Exit ends with Accepted.
    if (!ConfirmExit()) {
        RestoreSelection();
        return;
    }
    EndManager(QDialog::Accepted);
}

void CTessaroDlg::reject() {
    // Escape and the close box ask the same question and end with Rejected.
    if (!ConfirmExit()) {
        RestoreSelection();
        return;
    }
    EndManager(QDialog::Rejected);
}

}  // namespace kelvara::manager
