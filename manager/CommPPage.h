// The table-driven property sheet. A page moves values between its controls
// and fields of the edited record by walking a table of exchange entries
// (control, field, kind) instead of hand-written exchange code; the sheet
// holds the pages as tabs with OK, Cancel and Apply.
//
// Rules every exchange keeps: a combo box or radio group with no selection
// leaves its field as it is (lists may be shorter than the values a session
// file allows); a one-character field keeps its stored byte while its text
// is unchanged; a value that does not fit keeps the user on the page.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/SessionParams.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kelvara::manager {

enum class ExchangeKind : std::uint32_t {
    Text = 0,    // edit box <-> character array of maxLength + 1 bytes
    Char = 1,    // edit box <-> one byte as a one-character text
    Number = 2,  // edit box <-> u16 as a decimal number
    Check = 3,   // check box <-> byte 0/1
    Radio = 4,   // radio group <-> byte: the value of the chosen button
    Combo = 6,   // combo box <-> byte: the index of the chosen entry
};

struct ExchangeEntry {
    ExchangeKind kind;
    int control;            // control identifier
    std::size_t offset;     // of the field in SessionParams
    std::uint32_t maxLength = 0;  // Text only: most bytes (GBK) the field holds; 0 no limit, no copy back
};

// The index of the first name that begins with prefix, letter case
// ignored (GBK-aware); -1 for none or an empty prefix.
int FindFirstStartingWith(const std::vector<std::string>& names, const std::string& prefix);

// Where a page stands in a wizard (it only picks the wizard buttons).
enum PagePosition { kFirstPage = 1, kMiddlePage = 2, kLastPage = 3 };

class CCommPSheet;

class CCommPPage : public QWidget {
public:
    CCommPPage(int dialogId, const char* title, std::vector<ExchangeEntry> table, int position,
               SessionParams& record);
    ~CCommPPage() override;

    int DialogId() const { return dialogId_; }
    QString Title() const { return title_; }
    int Position() const { return position_; }
    bool WasShown() const { return shown_; }
    const std::vector<ExchangeEntry>& Table() const { return table_; }

    // The first activation builds the controls (when the sheet has not yet)
    // and shows the values; from then on the page takes part in OK.
    void Activate();
    // Builds the controls and their layout once, without values: the sheet
    // sizes itself for every page before it opens.
    void BuildOnce();
    // Record -> controls (table, then the page's own exchanges).
    void ShowValues();
    // Controls -> record. False, with a message and the focus on the
    // control, when a value does not fit; the record keeps what was
    // stored before that control.
    bool ReadValues();

    // Leaving the page (tab switch, OK, Apply): the controls are read.
    virtual bool OnKillActive() { return ReadValues(); }
    // OK of a shown page: redraws the manager's main window.
    virtual void OnOK();
    // Apply runs OK without closing the sheet.
    virtual void OnApply() { OnOK(); }

    // A user's change: the sheet's Apply becomes usable.
    void SetModified();
    bool UserChanged() const { return userChanged_; }

    // The control with the identifier (a radio group's first button for a
    // radio group), or null.
    QWidget* Control(int id) const;
    QButtonGroup* RadioGroup(int id) const;

    void SetSheet(CCommPSheet* sheet) { sheet_ = sheet; }
    CCommPSheet* Sheet() const { return sheet_; }

protected:
    // Builds the page's controls (with the Add helpers).
    virtual void BuildControls() = 0;
    // Fills the page's own lists and members; then the values are shown.
    virtual void OnInitDialog() {}
    // The page's own exchanges, run after the table in both directions.
    virtual bool ExchangeOwn(bool save);

    // Controls laid out in a grid of label/control rows; each returns the
    // control, named by its identifier.
    QLineEdit* AddEdit(int id, const char* label);
    QCheckBox* AddCheck(int id, const char* text);
    // Buttons in this order; values[i] is the value of button i (its index
    // when values is empty).
    QButtonGroup* AddRadioGroup(int id, const char* title, const std::vector<const char*>& texts,
                                const std::vector<int>& values = {});
    QComboBox* AddCombo(int id, const char* label, const std::vector<const char*>& texts);
    QPushButton* AddButton(int id, const char* text);
    // Registers a control built by the page itself, and lays one out.
    void RegisterControl(int id, QWidget* control);
    void AddRow(const char* label, QWidget* control);

    // Layout: the controls added next go into a framed group (cellsPerRow
    // label/control pairs side by side), or into a new column of the page.
    void BeginGroup(const char* title, int cellsPerRow = 1);
    void EndGroup();
    void BeginColumn();

    // Whether typing and choosing in the page's controls counts as a change
    // by itself (a page whose changes are its own actions turns it off).
    void SetControlsMarkChanges(bool on) { controlsMarkChanges_ = on; }

    std::uint8_t* FieldBytes(std::size_t offset);
    SessionParams& Record() { return record_; }
    std::vector<ExchangeEntry>& MutableTable() { return table_; }

private:
    bool ExchangeEntryValue(const ExchangeEntry& entry, bool save);
    bool SaveText(const ExchangeEntry& entry, QLineEdit& edit);
    bool SaveChar(const ExchangeEntry& entry, QLineEdit& edit);
    bool SaveNumber(const ExchangeEntry& entry, QLineEdit& edit);
    bool Refuse(QWidget* control, const std::string& message);
    void WatchForChanges(QWidget* control);

    int dialogId_;
    QString title_;
    std::vector<ExchangeEntry> table_;
    int position_;
    SessionParams& record_;
    CCommPSheet* sheet_ = nullptr;
    // Where the next label/control pair goes.
    struct LayoutCursor {
        QGridLayout* grid = nullptr;
        int row = 0;
        int cell = 0;
        int cellsPerRow = 1;
    };
    LayoutCursor page_;   // the column filled now
    LayoutCursor group_;  // the group filled now, if any
    QHBoxLayout* columns_ = nullptr;
    std::vector<QGridLayout*> columnGrids_;
    bool built_ = false;
    bool shown_ = false;
    bool showing_ = false;  // values going into the controls are no user change
    bool userChanged_ = false;
    bool controlsMarkChanges_ = true;
    std::map<int, QWidget*> controls_;
    std::map<int, QButtonGroup*> radioGroups_;
    std::map<int, QString> shownChars_;  // Char entries: the text shown for the stored byte
};

class CCommPSheet : public QDialog {
public:
    // caption: GBK. The window title becomes the manager's sheet caption
    // when one is set.
    CCommPSheet(const std::string& caption, QWidget* parent, int firstPage = 0);
    ~CCommPSheet() override;

    // The pages are tabs in the order added; the tab widget owns them.
    void AddPage(CCommPPage* page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    CCommPPage* Page(int index) const;
    int ActiveIndex() const { return active_; }

    // Activates a page; false when the page shown now refuses to be left.
    bool SetActivePage(int index);
    void OnOK();
    void OnApply();
    void PageModified();

    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTabChanged(int index);
    bool LeaveActivePage();
    // Sized once for the largest page, centred on the owner's window and
    // kept inside the available area of its screen.
    void PlaceOnScreen();
    // The window system's frame around the sheet, width and height.
    QSize FrameSize(const QWidget* owner) const;

    std::vector<CCommPPage*> pages_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    int firstPage_;
    int active_ = -1;
    bool placed_ = false;
};

}  // namespace kelvara::manager
