// The manager's main dialog "Kelvara管理器": the connection list and the
// commands create, modify, delete, parameter settings, copy, connect and
// exit. Every command works on the session list and the session files at
// once; nothing is held unsaved between commands but the list's rows.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "manager/ConnectionList.h"

class QPushButton;
class QTreeWidget;
struct SessionNode;

namespace kelvara::manager {

// Runs a dialog modally and returns its result (QDialog::Accepted or
// Rejected). Tests put a runner of their own in place of exec().
using DialogRunner = std::function<int(QDialog&)>;
// Runs the parameter sheet for the edited record; true when it ended with OK.
using ParameterSheetRunner = std::function<bool(QWidget* parent)>;

class CTessaroDlg : public QDialog {
public:
    explicit CTessaroDlg(QWidget* parent = nullptr);
    ~CTessaroDlg() override;

    // Loads the session list into the rows (done by the constructor).
    void OnInitDialog();

    void SetDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }
    void SetParameterSheetRunner(ParameterSheetRunner runner) { runSheet_ = std::move(runner); }

    // Commands.
    void OnNewConnection();
    void OnModifyConnection();
    void OnDeleteConnection();
    void OnParameterSettings();
    void OnCopyConnection();
    void OnConnect();
    void OnExitButton();
    void reject() override;  // Escape and the close box

    // A copy of the connection with the key: new key, "复件" name, no hot
    // keys. A failure at any step takes back what was done.
    bool CopyConnection(const std::string& key, SessionNode** copied);

    QTreeWidget* List() const { return list_; }
    int Selected() const { return m_selected; }
    const ConnectionList& Connections() const { return connections_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    bool AddConnectionRow(SessionNode* node, int index);
    void RestoreSelection();
    int RemoveSelectedRow();
    bool HasSelection();
    std::string SelectedKey() const;
    SessionNode* SelectedNode();
    std::vector<std::string> RowNames() const;
    int CreateDesktopShortcut(const std::string& name, const SessionNode* node);
    bool DeleteShortcutFile(const std::string& name, const SessionNode* node);
    bool ConfirmExit();
    // "是" to the exit question: the dialogs running over this one end,
    // the list is freed and the dialog ends with the result.
    void EndManager(int result);
    int RunDialog(QDialog& dialog);
    // The settings sheet over the edited record; true when it ended with OK.
    bool RunParameterSheet();
    void Warn(const char* text);
    // The list could not be saved: the message and its cause.
    void WarnListNotSaved();
    // A list file that is there but could not be read: the message and its
    // cause (the list then shows empty, and the file is never written
    // over); true when it was shown.
    bool WarnIfListUnreadable();
    // A command that would save over a file it could not read stops here.
    void RefuseUnreadableFile();

    ConnectionList connections_;
    int m_selected = -1;
    QTreeWidget* list_ = nullptr;
    DialogRunner runDialog_;
    ParameterSheetRunner runSheet_;
};

}  // namespace kelvara::manager
