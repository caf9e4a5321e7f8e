/*
 * Builds and runs the main window. The constructor makes the view, menus, toolbar, status panes,
 * the idle caret hook, the timer and the close coordinator's actions; Create then starts the
 * engine, copies its record, starts the timer and registers the window as the application's main
 * window before wiring printer events. Commands from menus, toolbar, accelerators and the view all
 * pass through RunCommand. A user close goes through closeEvent, which hands the request to the
 * coordinator unless closeAllowed_ is set, and CloseWithoutAsking sets it and queues a close. The
 * printer thread reaches the window through the two bridge functions at the end, which find it
 * through the main-window registration.
 */
#include "terminal/app/MainFrame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "platform/qt/QtBoxWidth.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/SuiteIcon.h"
#include "terminal/app/ApplicationObject.h"
#include "terminal/app/SystemCalculator.h"

namespace kelvara::app {
namespace {

// Appended to the task name in the window title.
constexpr char kTitleSuffix[] = " - Kelvara";
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;
// How long PrintQuit waits before closing without asking.
constexpr int kPrintQuitDelayMilliseconds = 150;
// Interval at which the coordinator's printer poll is run again while a close waits on the
// printer.
constexpr int kPrinterPollMilliseconds = 100;

// The fixed-pitch families of this machine: every one for the ASCII list,
// those with Chinese glyphs for the Chinese list; adjacent duplicates go.
void EnumerateFaces(std::vector<std::string>& asciiFaces, std::vector<std::string>& chineseFaces) {
    asciiFaces.clear();
    chineseFaces.clear();
    for (const QString& family : QFontDatabase::families()) {
        // Families whose names begin with '@' are skipped, as are those not both fixed-pitch and
        // smoothly scalable.
        if (family.startsWith('@') || !QFontDatabase::isFixedPitch(family) ||
            !QFontDatabase::isSmoothlyScalable(family)) {
            continue;
        }
        bool ok = false;
        // A family whose name does not convert to GBK is left out of both lists.
        const std::string name = platform::ToGbk(family, &ok);
        if (!ok) continue;
        const auto systems = QFontDatabase::writingSystems(family);
        // Chinese-capable faces go in both lists, so the ASCII list can also use them.
        if (systems.contains(QFontDatabase::SimplifiedChinese)) {
            chineseFaces.push_back(name);
            asciiFaces.push_back(name);
        } else if (systems.contains(QFontDatabase::Latin) &&
                   std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            asciiFaces.push_back(name);
        }
    }
    // std::unique removes only adjacent repeats, so a name that appears twice apart stays twice.
    for (auto* list : {&asciiFaces, &chineseFaces}) list->erase(std::unique(list->begin(), list->end()), list->end());
}

// The width a status pane needs to show `text` whole: the text with the
// pane's frame and margins.
int WidthToShow(const QLabel& pane, const QString& text) {
    const QFontMetrics metrics = pane.fontMetrics();
    // The pane's hint width less its current text gives its frame and margins; e.g. a hint of 60
    // for 40 px of text leaves 20, so a new text of 100 px needs 120.
    return pane.sizeHint().width() - metrics.horizontalAdvance(pane.text()) + metrics.horizontalAdvance(text);
}

// The menu bar's style: Alt pressed and released alone does not take the
// keyboard into the menu bar (typing would then be lost to it); the menus'
// Alt letters and the window's accelerators work as before.
class NoAltTapMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Returning 0 turns the Alt-key navigation hint off; every other hint keeps the base
        // style's answer.
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

CMainFrame::CMainFrame(ITerminalEngine* engine, Options options, QWidget* parent)
    : QMainWindow(parent),
      engine_(engine),
      options_(std::move(options)),
      closing_(CloseActions{}) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowTitle(QStringLiteral("Kelvara"));
    setWindowIcon(platform::SuiteIcon());
    view_ = new CChildView(&frameRecord_, this);
    view_->setObjectName("terminalView");
    view_->SetEngine(engine_);
    view_->SetCommandHandler([this](int command) { RunCommand(command); });
    view_->SetExitHotkey(options_.loadExitHotkey, [this] {
        // Asked after the key has been handled, as a posted close would be.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
    view_->SetCharacterMapFile(options_.characterMapFile);
    view_->SetStatusSink([this](int pane, const char* text) { SetPaneText(pane, platform::FromGbk(text)); });
    setCentralWidget(view_);
    setFocusProxy(view_);
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();

    // Idle processing: whenever the event queue has run empty the caret
    // follows the cursor (it repaints only when it moved or changed).
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // Skipped once the coordinator is closing, so the caret is not moved on a screen being
            // released.
            if (engine_ && closing_.CurrentState() != CloseCoordinator::kClosing) engine_->UpdateCaretPosition();
        });
    }

    timer_.setInterval(kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });

    CloseActions actions;
    actions.askExitQuestion = [] {
        return platform::ShowMessageBox("您是否确定要退出?", "Kelvara",
                                        platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes;
    };
    // Releases every screen unit through the view's unit command.
    actions.releaseScreen = [this] { view_->ScreenUnitCommand(0, engine::UNIT_CLOSE_ALL, nullptr); };
    actions.stopTimer = [this] { timer_.stop(); };
    actions.closeTrace = [this] {
        if (engine_) engine_->CloseTrace();
    };
    actions.closeComUnit0 = [this] {
        if (engine_) engine_->CloseComUnit0();
    };
    actions.closeFrame = [this] { CloseWithoutAsking(); };
    actions.printerInJobRun = [] {
        Tessaro::IPrinterSide* side = Tessaro::CApplicationObject::Instance().GetPrinterSide();
        return side && side->InJobRun();
    };
    // Asks the application object, not the printer side directly, whether the paper-end prompt
    // shows.
    actions.paperEndVisible = [] { return Tessaro::CApplicationObject::Instance().IsPaperEndDialogVisible(); };
    actions.endPaperEndForQuit = [] {
        if (Tessaro::IPrinterSide* side = Tessaro::CApplicationObject::Instance().GetPrinterSide()) {
            side->EndPaperEndPromptForQuit();
        }
    };
    actions.pollPrinterLater = [this] {
        QTimer::singleShot(kPrinterPollMilliseconds, this, [this] { closing_.PollPrinter(); });
    };
    // Replaces the placeholder coordinator with one holding the real actions.
    closing_ = CloseCoordinator(std::move(actions));
}

CMainFrame::~CMainFrame() {
    // Cleared only while still registered, so a newer main window keeps its registration.
    if (Tessaro::CApplicationObject::Instance().GetMainWindow() == this) {
        Tessaro::CApplicationObject::Instance().SetMainWindow(nullptr);
    }
}

void CMainFrame::BuildMenus() {
    auto addCommand = [this](QMenu* menu, const QString& label, int command) {
        QAction* action = menu->addAction(label);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        return action;
    };
    auto* menuStyle = new NoAltTapMenuStyle;
    // Parented to the menu bar, so the style is deleted with it.
    menuStyle->setParent(menuBar());
    menuBar()->setStyle(menuStyle);
    QMenu* file = menuBar()->addMenu(QString::fromUtf16(u"文件(&F)"));
    addCommand(file, QString::fromUtf16(u"退出\t(&Q)"), kCommandExit);
    QMenu* viewMenu = menuBar()->addMenu(QString::fromUtf16(u"查看(&V)"));
    QAction* toolbar = addCommand(viewMenu, QString::fromUtf16(u"工具栏"), kCommandToolbar);
    toolbar->setCheckable(true);
    // Starts checked because the toolbar starts visible; RunCommand toggles the bar's visibility
    // itself.
    toolbar->setChecked(true);
    QAction* status = addCommand(viewMenu, QString::fromUtf16(u"状态栏"), kCommandStatusBar);
    status->setCheckable(true);
    status->setChecked(true);
    QMenu* tools = menuBar()->addMenu(QString::fromUtf16(u"工具(&T)"));
    addCommand(tools, QString::fromUtf16(u"Windows 计算器"), kCommandSystemCalculator);
    QMenu* help = menuBar()->addMenu(QString::fromUtf16(u"帮助(&H)"));
    addCommand(help, QString::fromUtf16(u"关于Kelvara (&A)"), kCommandAbout);

    // Accelerators: taken before the view sees the key.
    auto* builtIn = new QAction(this);
    // Alt+J opens the built-in calculator, Alt+K below the system one; WindowShortcut makes them
    // work wherever focus is in the window.
    builtIn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_J));
    builtIn->setShortcutContext(Qt::WindowShortcut);
    connect(builtIn, &QAction::triggered, this, [this] { RunCommand(kCommandBuiltInCalculator); });
    addAction(builtIn);
    auto* system = new QAction(this);
    system->setShortcut(QKeySequence(Qt::ALT | Qt::Key_K));
    system->setShortcutContext(Qt::WindowShortcut);
    connect(system, &QAction::triggered, this, [this] { RunCommand(kCommandSystemCalculator); });
    addAction(system);
}

void CMainFrame::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("toolbar"));
    toolBar_->setObjectName("toolbar");
    const struct {
        const char16_t* label;
        int command;
    } buttons[] = {{u"联机", kCommandConnect}, {u"断开", kCommandDisconnect}, {u"退出", kCommandExit}};
    for (const auto& button : buttons) {
        QAction* action = toolBar_->addAction(QString::fromUtf16(button.label));
        const int command = button.command;
        // Each toolbar action carries its command id as data.
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
}

void CMainFrame::BuildStatusBar() {
    for (int i = 0; i < kStatusPaneCount; ++i) {
        panes_[i] = new QLabel(this);
        panes_[i]->setObjectName(QStringLiteral("pane%1").arg(i));
        panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Only the last pane stretches; the others keep the fixed widths LayOutStatusPanes gives
        // them.
        statusBar()->addPermanentWidget(panes_[i], i == kStatusPaneCount - 1 ? 1 : 0);
    }
    // Pane 0 is disabled and one pixel wide, and the layout loop never widens it.
    panes_[0]->setEnabled(false);
    panes_[0]->setFixedWidth(1);
    LayOutStatusPanes();
}

void CMainFrame::LayOutStatusPanes() {
    // Each pane takes its share of the width, or what its text needs when
    // that is more: a narrow window must not cut the clock or a status.
    // The clock pane keeps the room of its widest text from the start, so it
    // does not jump when the time first shows or gains a digit.
    const int paneWidth = StatusPaneWidth(width());
    // Runs over panes 1 to 6; pane 0 keeps its one pixel and the last pane takes the stretch.
    for (int i = 1; i < kStatusPaneCount - 1; ++i) {
        int needed = WidthToShow(*panes_[i], panes_[i]->text());
        // Reserves the width of a full date and time, so the clock pane does not widen when the
        // time first shows.
        if (i == kClockPane) needed = std::max(needed, WidthToShow(*panes_[i], QStringLiteral("8888-88-88  88:88")));
        panes_[i]->setFixedWidth(std::max(paneWidth, needed));
    }
}

QString CMainFrame::PaneText(int pane) const {
    // An out-of-range pane gives an empty string rather than an access past the array.
    return pane >= 0 && pane < kStatusPaneCount ? panes_[pane]->text() : QString();
}

void CMainFrame::SetPaneText(int pane, const QString& text) {
    if (pane < 0 || pane >= kStatusPaneCount) return;
    panes_[pane]->setText(text);
    // Every text change lays out all panes again, since the new text may need more width.
    LayOutStatusPanes();
}

bool CMainFrame::Create() {
    // With no task name the constructor's plain title stays.
    if (!options_.taskName.empty()) setWindowTitle(platform::FromGbk(options_.taskName + kTitleSuffix));
    // A character map that failed to load is tried again at an engine start.
    view_->ForgetCharacterMap();
    view_->ScreenUnitCommand(0, engine::UNIT_INIT, nullptr);  // the printer's glyph files
    if (engine_) {
        engine_->Start();
        // Copied after Start, so the frame holds the record the engine works with.
        frameRecord_ = engine_->Record();
    }
    timer_.start();
    // Pane 7 is the last, stretching pane.
    if (!options_.taskName.empty()) SetPaneText(7, platform::FromGbk(options_.taskName));
    ChooseFonts();
    // Registered before printer events are wired: the paper-end prompt takes GetMainWindow as its
    // parent, and the printer thread's messages find the frame through this registration.
    Tessaro::CApplicationObject::Instance().SetMainWindow(this);
    if (engine_) engine_->WirePrinterEvents();
    view_->update();
    return true;
}

void CMainFrame::ChooseFonts() {
    std::vector<std::string> asciiFaces, chineseFaces;
    EnumerateFaces(asciiFaces, chineseFaces);
    auto available = [](const std::string& face) { return platform::IsKnownStoredFace(face); };
    ChooseFace(asciiFaces, frameRecord_.DisplayFonts, available);
    ChooseFace(chineseFaces, frameRecord_.DisplayFontsChinese, available);
}

void CMainFrame::Connect(std::uint8_t linkState) {
    if (!engine_) return;
    // Re-read the record, set the link state, and apply the font choice
    // again (the engine's record holds the configured faces).
    frameRecord_ = engine_->Record();
    // Only the link state changes; ApplyRecord then hands the whole record back to the engine.
    frameRecord_.LocalMode = linkState;
    engine_->ApplyRecord(frameRecord_);
    ChooseFonts();
    view_->update();
}

void CMainFrame::RunCommand(int command) {
    switch (command) {
        case kCommandConnect:
            Connect(kLinkOnLine);
            // Only a connect clears the view's highlight.
            view_->ClearHighlight();
            break;
        case kCommandDisconnect: Connect(kLinkDisconnected); break;
        case kCommandCopy: view_->Copy(); break;
        case kCommandPaste: view_->Paste(); break;
        case kCommandSystemCalculator: StartSystemCalculator(); break;
        case kCommandBuiltInCalculator: view_->OpenCalculator(); break;
        // Goes through closeEvent, so the coordinator decides whether to ask first.
        case kCommandExit: close(); break;
        case kCommandToolbar: toolBar_->setVisible(!toolBar_->isVisible()); break;
        case kCommandStatusBar: statusBar()->setVisible(!statusBar()->isVisible()); break;
        case kCommandAbout: {
            QMessageBox about(QMessageBox::Information, QString::fromUtf16(u"关于Kelvara"),
                              QStringLiteral("Kelvara %1.%2.%3")
                                  .arg(KELVARA_VERSION_MAJOR)
                                  .arg(KELVARA_VERSION_MINOR)
                                  .arg(KELVARA_VERSION_PATCH),
                              QMessageBox::Ok, this);
            platform::WidenToCaption(about);
            about.exec();
            break;
        }
        default: break;
    }
}

void CMainFrame::Tick() {
    if (engine_) {
        engine_->RedrawTimedRows();
        engine_->CheckLinkTimeLimits();
    }
    // ticks_ counts up before the test, so the clock updates on every 101st tick: 101 × 300 ms,
    // about 30.3 s apart.
    if (++ticks_ >= kTicksPerClockUpdate) {
        ticks_ = 0;
        SetPaneText(kClockPane, platform::FromGbk(ClockPaneText(platform::Clock().LocalTime())));
    }
    // The caret update is scheduled on every tick, whether or not the clock changed.
    view_->ScheduleCaretUpdate();
}

int CMainFrame::PrinterStateQuestion() {
    // With no engine the paper-end wait is not run and kPrinterFailed is handed to the coordinator
    // instead.
    return closing_.PrinterStateQuestion([this] { return engine_ ? engine_->WaitPaperEndDialog() : kPrinterFailed; });
}

void CMainFrame::PrintQuit() {
    QTimer::singleShot(kPrintQuitDelayMilliseconds, this, [this] { CloseWithoutAsking(); });
}

void CMainFrame::Shutdown() {
    // Does the release, timer and trace steps directly and never asks the coordinator, so no
    // question is shown.
    view_->ScreenUnitCommand(0, engine::UNIT_CLOSE_ALL, nullptr);
    timer_.stop();
    if (engine_) engine_->CloseTrace();
    CloseWithoutAsking();
}

void CMainFrame::CloseWithoutAsking() {
    // Set before the close is queued, so closeEvent accepts it.
    closeAllowed_ = true;
    // Queued: a close asked for inside the close handling itself would be
    // dropped by the window system.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closeAllowed_) {
        event->accept();
        return;
    }
    // The event is refused and the coordinator takes over; its closeFrame action calls
    // CloseWithoutAsking, and the later close is accepted.
    event->ignore();
    closing_.RequestClose();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A minimized window keeps its pane layout and geometry.
    if (isMinimized()) return;
    LayOutStatusPanes();
    if (isMaximized()) {
        const QRect widened = WidenedFrame(geometry(), width());
        // Geometry is set only when it differs, so the resize this causes finds nothing to widen
        // and does not repeat.
        if (widened != geometry()) {
            setGeometry(widened);
            return;
        }
    }
}

namespace {
CMainFrame* RegisteredFrame() {
    // qobject_cast gives null when no window is registered or the registered one is not a
    // CMainFrame.
    return qobject_cast<CMainFrame*>(Tessaro::CApplicationObject::Instance().GetMainWindow());
}
}  // namespace

int SendPrinterStateQuestion() {
    platform::IUiBridge* bridge = platform::UiBridge();
    // Without a UI bridge the printer side is told the program is quitting.
    if (!bridge) return kPrinterQuitting;
    // The lambda runs through the bridge's blocking call; an unregistered frame answers
    // kPrinterQuitting, and kPrinterQuitting is also passed as the bridge's second argument.
    return bridge->CallBlocking(
        [] {
            CMainFrame* frame = RegisteredFrame();
            return frame ? frame->PrinterStateQuestion() : kPrinterQuitting;
        },
        kPrinterQuitting);
}

void PostPrintQuit() {
    if (platform::IUiBridge* bridge = platform::UiBridge()) {
        // Posted without waiting; nothing happens when there is no bridge or no registered frame.
        bridge->Post([] {
            if (CMainFrame* frame = RegisteredFrame()) frame->PrintQuit();
        });
    }
}

}  // namespace kelvara::app
