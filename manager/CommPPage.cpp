/*
 * Shows a session record's settings on tabbed pages and writes edited values back into the record.
 * Each CCommPPage builds its controls through AddEdit, AddCheck, AddRadioGroup, AddCombo and
 * AddButton, and its exchange table ties each control id to a byte offset and kind in the
 * SessionParams it holds by reference. ShowValues copies record bytes into the controls;
 * ReadValues copies them back and stops at the first value it refuses. CCommPSheet holds the pages
 * as tabs and activates a page only when the current one agrees to be left. OK and Apply reach
 * only pages that have been shown.
 */
#include "manager/CommPPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cstring>

#include "Utility/MessageHelpers.h"
#include "manager/GbkLengthValidator.h"
#include "manager/ManagerSession.h"
#include "manager/ManagerTexts.h"
#include "manager/WindowPlacement.h"
#include "platform/Gbk.h"
#include "platform/qt/QtText.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using platform::ToGbk;

// Matches the -1 that QButtonGroup::checkedId and QComboBox::currentIndex return when nothing is
// chosen.
constexpr int kNoSelection = -1;

QString ControlName(int id) { return QString::number(id); }

}  // namespace

// Compares case-insensitively through GbkToLower and returns the first match's index, or -1 if
// none matches or the prefix is empty; for example, {"Alpha", "beta"} with prefix "B" gives 1.
int FindFirstStartingWith(const std::vector<std::string>& names, const std::string& prefix) {
    if (prefix.empty()) return -1;
    const std::string lowerPrefix = platform::GbkToLower(prefix);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (platform::GbkToLower(names[i]).compare(0, lowerPrefix.size(), lowerPrefix) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Opens the first column so that AddRow has a grid before any control is added; the record must
// outlive the page.
CCommPPage::CCommPPage(int dialogId, const char* title, std::vector<ExchangeEntry> table, int position,
                       SessionParams& record)
    : dialogId_(dialogId), title_(FromGbk(title)), table_(std::move(table)), position_(position), record_(record) {
    columns_ = new QHBoxLayout(this);
    BeginColumn();
}

CCommPPage::~CCommPPage() = default;

// Runs only on the first activation, so later tab switches keep what the user has typed instead of
// reloading the record.
void CCommPPage::Activate() {
    if (shown_) return;
    shown_ = true;
    BuildOnce();
    OnInitDialog();
    ShowValues();
}

// Can run earlier from PlaceOnScreen, which builds the controls without filling them; the flag
// keeps them from being built twice.
void CCommPPage::BuildOnce() {
    if (built_) return;
    built_ = true;
    BuildControls();
    EndGroup();
    // The controls keep to the top of their column.
    for (QGridLayout* grid : columnGrids_) grid->setRowStretch(grid->rowCount(), 1);
}

// An offset past the record's end gives the record's start, so the pointer stays inside the
// record.
std::uint8_t* CCommPPage::FieldBytes(std::size_t offset) {
    return reinterpret_cast<std::uint8_t*>(&record_) + (offset < sizeof(SessionParams) ? offset : 0);
}

QWidget* CCommPPage::Control(int id) const {
    const auto found = controls_.find(id);
    return found != controls_.end() ? found->second : nullptr;
}

QButtonGroup* CCommPPage::RadioGroup(int id) const {
    const auto found = radioGroups_.find(id);
    return found != radioGroups_.end() ? found->second : nullptr;
}

// The showing_ flag makes SetModified ignore the signals fired while controls are filled; for
// example, setChecked emits toggled.
void CCommPPage::ShowValues() {
    showing_ = true;
    for (const ExchangeEntry& entry : table_) ExchangeEntryValue(entry, false);
    ExchangeOwn(false);
    showing_ = false;
}

// A page that was never shown has not changed the record, so it passes. Entries before a refused
// one are already written.
bool CCommPPage::ReadValues() {
    if (!shown_) return true;
    for (const ExchangeEntry& entry : table_) {
        if (!ExchangeEntryValue(entry, true)) return false;
    }
    return ExchangeOwn(true);
}

// Takes no part in the exchange and never refuses.
bool CCommPPage::ExchangeOwn(bool) { return true; }

// An entry whose control does not exist, or has another type, is skipped and counts as accepted.
bool CCommPPage::ExchangeEntryValue(const ExchangeEntry& entry, bool save) {
    std::uint8_t* field = FieldBytes(entry.offset);
    switch (entry.kind) {
        case ExchangeKind::Text: {
            auto* edit = qobject_cast<QLineEdit*>(Control(entry.control));
            if (edit == nullptr) return true;
            if (save) return SaveText(entry, *edit);
            const char* text = reinterpret_cast<const char*>(field);
            // Reads at most maxLength plus 1 bytes, which includes the terminating zero; for
            // example, maxLength 20 reads up to 21 bytes. A maxLength of 0 reads up to the
            // record's end.
            const std::size_t room = entry.maxLength > 0 ? entry.maxLength + 1 : sizeof(SessionParams) - entry.offset;
            edit->setText(FromGbk(std::string(text, strnlen(text, room))));
            return true;
        }
        case ExchangeKind::Char: {
            auto* edit = qobject_cast<QLineEdit*>(Control(entry.control));
            if (edit == nullptr) return true;
            if (save) return SaveChar(entry, *edit);
            // A zero byte shows as an empty field. The text shown is kept so that SaveChar can
            // tell whether the user changed it.
            const QString shown = *field == 0 ? QString() : FromGbk(std::string(1, static_cast<char>(*field)));
            shownChars_[entry.control] = shown;
            edit->setText(shown);
            return true;
        }
        case ExchangeKind::Number: {
            auto* edit = qobject_cast<QLineEdit*>(Control(entry.control));
            if (edit == nullptr) return true;
            if (save) return SaveNumber(entry, *edit);
            // Copies two bytes in native byte order with memcpy, so the field needs no alignment.
            std::uint16_t value = 0;
            std::memcpy(&value, field, sizeof value);
            edit->setText(QString::number(value));
            return true;
        }
        case ExchangeKind::Check: {
            auto* box = qobject_cast<QCheckBox*>(Control(entry.control));
            if (box == nullptr) return true;
            if (save) {
                *field = box->isChecked() ? 1 : 0;
            } else {
                box->setChecked(*field != 0);
            }
            return true;
        }
        case ExchangeKind::Radio: {
            QButtonGroup* group = RadioGroup(entry.control);
            if (group == nullptr) return true;
            if (save) {
                // If no button is checked, the stored byte stays as it was.
                if (group->checkedId() != kNoSelection) *field = static_cast<std::uint8_t>(group->checkedId());
                return true;
            }
            // Button ids are the stored values, taken from the values list or else the button's
            // position.
            QAbstractButton* button = group->button(*field);
            if (button != nullptr) {
                button->setChecked(true);
            } else if (QAbstractButton* checked = group->checkedButton()) {
                // A stored value no button has: none is chosen, the field stays.
                group->setExclusive(false);
                // An exclusive group does not let its checked button be unchecked, so exclusivity
                // is switched off around this call.
                checked->setChecked(false);
                group->setExclusive(true);
            }
            return true;
        }
        case ExchangeKind::Combo: {
            auto* combo = qobject_cast<QComboBox*>(Control(entry.control));
            if (combo == nullptr) return true;
            if (save) {
                if (combo->currentIndex() != kNoSelection) *field = static_cast<std::uint8_t>(combo->currentIndex());
            } else {
                // A stored value of at least count shows no item; for example, with 3 items, a
                // stored 5 gives -1. Saving with no item leaves the field as it is.
                combo->setCurrentIndex(*field < combo->count() ? *field : kNoSelection);
            }
            return true;
        }
    }
    return true;
}

// An entry with maxLength 0 is never written. Text that cannot be turned into GBK, or that is
// longer than maxLength, is refused.
bool CCommPPage::SaveText(const ExchangeEntry& entry, QLineEdit& edit) {
    if (entry.maxLength == 0) return true;
    bool ok = false;
    const std::string text = ToGbk(edit.text(), &ok);
    if (!ok) return Refuse(&edit, kUnsavableCharacterMessage);
    if (text.size() > entry.maxLength) return Refuse(&edit, TooLongMessage(static_cast<int>(entry.maxLength)));
    std::uint8_t* field = FieldBytes(entry.offset);
    // Clears the whole field and its terminator, so shorter text leaves no bytes of the old value
    // behind; for example, with maxLength 8, "abc" is written as 3 bytes followed by 6 zeros.
    std::memset(field, 0, entry.maxLength + 1);
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool CCommPPage::SaveChar(const ExchangeEntry& entry, QLineEdit& edit) {
    // The text shown for a byte that is no character on its own (a lead
    // byte) is not that byte: while it is unchanged the byte stays.
    const auto shown = shownChars_.find(entry.control);
    if (shown != shownChars_.end() && shown->second == edit.text()) return true;
    bool ok = false;
    const std::string text = ToGbk(edit.text(), &ok);
    // A character that takes two GBK bytes does not fit in the one-byte field and is refused like
    // text that is too long.
    if (!ok || text.size() > 1) return Refuse(&edit, TooLongMessage(1));
    *FieldBytes(entry.offset) = text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
    shownChars_[entry.control] = edit.text();
    return true;
}

// Takes a decimal number from 0 to 65535 after trimming spaces. Empty text and "70000" are both
// refused.
bool CCommPPage::SaveNumber(const ExchangeEntry& entry, QLineEdit& edit) {
    bool ok = false;
    const uint value = edit.text().trimmed().toUInt(&ok, 10);
    if (!ok || value > 0xFFFF) return Refuse(&edit, PortRangeMessage(0, 0xFFFF));
    const auto number = static_cast<std::uint16_t>(value);
    std::memcpy(FieldBytes(entry.offset), &number, sizeof number);
    return true;
}

// Shows the message, puts the focus on the control at fault, and returns false so that the
// exchange stops.
bool CCommPPage::Refuse(QWidget* control, const std::string& message) {
    Tessaro::ShowInfoMessageText(message, kManagerCaption, window());
    control->setFocus();
    return false;
}

// Repaints the owner window and every widget inside it.
void CCommPPage::OnOK() {
    // The manager's main window (the sheet's parent) with all its children.
    QWidget* owner = sheet_ != nullptr ? sheet_->parentWidget() : nullptr;
    if (owner != nullptr) {
        owner->update();
        for (QWidget* child : owner->findChildren<QWidget*>()) child->update();
    }
}

// Changes made while values are being shown do not count. Any other change enables the sheet's
// Apply button.
void CCommPPage::SetModified() {
    if (showing_) return;
    userChanged_ = true;
    if (sheet_ != nullptr) sheet_->PageModified();
}

// textEdited and activated fire only on user actions. toggled also fires on setChecked, which
// showing_ filters out.
void CCommPPage::WatchForChanges(QWidget* control) {
    if (!controlsMarkChanges_) return;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        connect(box, &QCheckBox::toggled, this, [this] { SetModified(); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this] { SetModified(); });
    }
}

// The decimal id becomes the object name, and Control(id) finds the widget by that id.
void CCommPPage::RegisterControl(int id, QWidget* control) {
    control->setObjectName(ControlName(id));
    controls_[id] = control;
    WatchForChanges(control);
}

// Fills the open group, or else the page's current column. Each cell takes two grid columns, one
// for the label and one for the control. With cellsPerRow 2, cell 0 uses columns 0 and 1, cell 1
// uses columns 2 and 3, and then the row advances.
void CCommPPage::AddRow(const char* label, QWidget* control) {
    LayoutCursor& at = group_.grid != nullptr ? group_ : page_;
    const int column = 2 * at.cell;
    if (label != nullptr) at.grid->addWidget(new QLabel(FromGbk(label), this), at.row, column);
    at.grid->addWidget(control, at.row, column + 1);
    if (++at.cell == at.cellsPerRow) {
        at.cell = 0;
        ++at.row;
    }
}

// Closes any open group first, so the new frame is added to the page column rather than nested in
// the old group. A cellsPerRow of 0 or less means 1.
void CCommPPage::BeginGroup(const char* title, int cellsPerRow) {
    EndGroup();
    auto* frame = new QGroupBox(FromGbk(title), this);
    AddRow(nullptr, frame);
    group_ = LayoutCursor{};
    group_.grid = new QGridLayout(frame);
    group_.cellsPerRow = cellsPerRow > 0 ? cellsPerRow : 1;
}

void CCommPPage::EndGroup() { group_ = LayoutCursor{}; }

// Each column grid gets an equal stretch share in the page's horizontal layout.
void CCommPPage::BeginColumn() {
    EndGroup();
    auto* grid = new QGridLayout;
    columns_->addLayout(grid, 1);
    columnGrids_.push_back(grid);
    page_ = LayoutCursor{};
    page_.grid = grid;
}

// Text entries with a maximum length get a validator that limits the GBK byte count while the user
// types.
QLineEdit* CCommPPage::AddEdit(int id, const char* label) {
    auto* edit = new QLineEdit(this);
    RegisterControl(id, edit);
    for (const ExchangeEntry& entry : table_) {
        if (entry.control == id && entry.kind == ExchangeKind::Text && entry.maxLength > 0) {
            edit->setValidator(new GbkLengthValidator(static_cast<int>(entry.maxLength), edit));
        }
    }
    AddRow(label, edit);
    return edit;
}

QCheckBox* CCommPPage::AddCheck(int id, const char* text) {
    auto* box = new QCheckBox(FromGbk(text), this);
    RegisterControl(id, box);
    AddRow(nullptr, box);
    return box;
}

// Control(id) returns the first button, and RadioGroup(id) returns the group. Changes are reported
// through idClicked even when controlsMarkChanges_ is off.
QButtonGroup* CCommPPage::AddRadioGroup(int id, const char* title, const std::vector<const char*>& texts,
                                        const std::vector<int>& values) {
    auto* frame = new QGroupBox(FromGbk(title), this);
    auto* row = new QHBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(FromGbk(texts[i]), frame);
        button->setObjectName(ControlName(id) + QLatin1Char('_') + QString::number(i));
        group->addButton(button, i < values.size() ? values[i] : static_cast<int>(i));
        row->addWidget(button);
        if (i == 0) controls_[id] = button;
    }
    frame->setObjectName(ControlName(id) + QStringLiteral("_group"));
    radioGroups_[id] = group;
    connect(group, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    AddRow(nullptr, frame);
    return group;
}

QComboBox* CCommPPage::AddCombo(int id, const char* label, const std::vector<const char*>& texts) {
    auto* combo = new QComboBox(this);
    for (const char* text : texts) combo->addItem(FromGbk(text));
    RegisterControl(id, combo);
    AddRow(label, combo);
    return combo;
}

// The button is not watched for changes. With autoDefault off, Enter goes to the sheet's default
// OK button.
QPushButton* CCommPPage::AddButton(int id, const char* text) {
    auto* button = new QPushButton(FromGbk(text), this);
    button->setObjectName(ControlName(id));
    button->setAutoDefault(false);
    controls_[id] = button;
    AddRow(nullptr, button);
    return button;
}

// ---------------------------------------------------------------------------

CCommPSheet::CCommPSheet(const std::string& caption, QWidget* parent, int firstPage)
    : QDialog(parent), firstPage_(firstPage) {
    // A caption set in the manager's state takes the place of the caption passed in.
    const std::string& sheetCaption = State().SheetCaption;
    setWindowTitle(FromGbk(sheetCaption.empty() ? caption : sheetCaption));
    tabs_ = new QTabWidget(this);
    tabs_->setUsesScrollButtons(false);  // every page's tab in sight
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(FromGbk("确定"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(FromGbk("取消"), QDialogButtonBox::RejectRole);
    apply_ = buttons->addButton(FromGbk("应用"), QDialogButtonBox::ApplyRole);
    ok_->setObjectName(QStringLiteral("ok"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    apply_->setObjectName(QStringLiteral("apply"));
    ok_->setDefault(true);
    // Stays disabled until a page reports a change through PageModified.
    apply_->setEnabled(false);
    connect(ok_, &QPushButton::clicked, this, &CCommPSheet::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &CCommPSheet::OnApply);
    connect(tabs_, &QTabWidget::currentChanged, this, &CCommPSheet::OnTabChanged);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
}

CCommPSheet::~CCommPSheet() = default;

// Signals are blocked because adding the first tab makes it current, and OnTabChanged would then
// activate a page before the sheet is shown.
void CCommPSheet::AddPage(CCommPPage* page) {
    page->SetSheet(this);
    pages_.push_back(page);
    QSignalBlocker quiet(tabs_);
    tabs_->addTab(page, page->Title());
}

// Returns null for an index outside the pages, including -1 when no page is active.
CCommPPage* CCommPSheet::Page(int index) const {
    return index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

void CCommPSheet::showEvent(QShowEvent* event) {
    // On the first show, activates firstPage_, or page 0 if that index is out of range.
    // Spontaneous show events, such as the window being restored, do not place the sheet again.
    if (active_ < 0 && PageCount() > 0) SetActivePage(firstPage_ < PageCount() ? firstPage_ : 0);
    if (!event->spontaneous() && !placed_) PlaceOnScreen();
    QDialog::showEvent(event);  // keeps the place: the sheet has been moved
}

// Runs once per sheet. The sheet is sized to its own hint plus the frame and centred on the owner
// within the screen's available area.
void CCommPSheet::PlaceOnScreen() {
    placed_ = true;
    // Pages not shown yet get their controls now, without values, so the
    // tabs are as large as the largest page and the sheet never grows.
    for (CCommPPage* page : pages_) page->BuildOnce();
    layout()->activate();
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QSize frame = FrameSize(owner);
    const QSize wanted = sizeHint().expandedTo(minimumSizeHint()) + frame;
    QScreen* screen = owner != nullptr ? owner->screen() : this->screen();
    // With no screen known, only the size is set.
    if (screen == nullptr) {
        resize(wanted - frame);
        return;
    }
    const QRect placed =
        CentredInside(wanted, owner != nullptr ? owner->frameGeometry() : QRect(), screen->availableGeometry());
    resize(placed.size() - frame);
    move(placed.topLeft());
    // Where the frame is not known yet, a window system puts the sheet's
    // inside at a position it is given; this one is the frame's.
    if (QWindow* window = windowHandle()) window->setFramePosition(placed.topLeft());
}

// A null difference means the sheet's own frame is not known yet.
QSize CCommPSheet::FrameSize(const QWidget* owner) const {
    // Most window systems say how large their frame is only once the sheet
    // is on the screen; until then the owner's frame, which the same window
    // system drew, stands for it.
    const QSize own = frameGeometry().size() - geometry().size();
    if (!own.isNull() || owner == nullptr) return own;
    return owner->frameGeometry().size() - owner->geometry().size();
}

// With no active page there is nothing to refuse.
bool CCommPSheet::LeaveActivePage() {
    CCommPPage* page = Page(active_);
    return page == nullptr || page->OnKillActive();
}

// Activating the page that is already current skips the leave check and only runs Activate, which
// does nothing after the first time.
bool CCommPSheet::SetActivePage(int index) {
    CCommPPage* page = Page(index);
    if (page == nullptr) return false;
    if (index != active_ && !LeaveActivePage()) return false;
    active_ = index;
    {
        QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(index);
    }
    page->Activate();
    return true;
}

// The signal arrives after the tab has already changed, so a refusal must switch the tab back.
void CCommPSheet::OnTabChanged(int index) {
    if (index == active_) return;
    if (!SetActivePage(index)) {
        // The page shown refused: its tab stays current.
        QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(active_);
    }
}

// If the current page refuses to be left, the sheet stays open. Pages that were never shown are
// not asked.
void CCommPSheet::OnOK() {
    if (!LeaveActivePage()) return;
    for (CCommPPage* page : pages_) {
        if (page->WasShown()) page->OnOK();
    }
    accept();
}

// The sheet stays open, and Apply is disabled again until the next change.
void CCommPSheet::OnApply() {
    if (!LeaveActivePage()) return;
    for (CCommPPage* page : pages_) {
        if (page->WasShown()) page->OnApply();
    }
    apply_->setEnabled(false);
}

// Called by a page's SetModified.
void CCommPSheet::PageModified() { apply_->setEnabled(true); }

}  // namespace kelvara::manager
