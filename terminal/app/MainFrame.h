// The terminal program's only top-level window: toolbar, eight status
// panes, the terminal view, the 300 ms timer, the commands (connect,
// disconnect, copy, paste, calculators) and the close path that it shares
// with the printer side.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <memory>
#include <string>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/app/ChildView.h"
#include "terminal/app/FrameRules.h"
#include "terminal/app/TerminalEngine.h"

class QToolBar;

namespace kelvara::app {

constexpr int kStatusPaneCount = 8;
constexpr int kClockPane = 6;
constexpr int kTimerMilliseconds = 300;
constexpr int kTicksPerClockUpdate = 101;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        std::string taskName;                   // title and pane 7
        std::function<int()> loadExitHotkey;    // the record's CloseHotkey
        std::string characterMapFile;
    };

    explicit CMainFrame(ITerminalEngine* engine, Options options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Creation steps after the widgets: engine start, record copy, timer,
    // panes, fonts, registration as the main window.
    bool Create();

    CChildView* View() const { return view_; }
    SessionParams& FrameRecord() { return frameRecord_; }
    QString PaneText(int pane) const;
    void SetPaneText(int pane, const QString& text);
    CloseCoordinator& Closing() { return closing_; }

    // Frame commands (ids of ChildView.h).
    void RunCommand(int command);
    // The printer-state question (a blocking call from the printer thread).
    int PrinterStateQuestion();
    // The print-quit request: after 150 ms, close without asking.
    void PrintQuit();
    // TCP unit command 10: end without asking.
    void Shutdown();
    // One tick of the 300 ms timer.
    void Tick();
    bool TimerRunning() const { return timer_.isActive(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void Connect(std::uint8_t linkState);
    void ChooseFonts();
    void LayOutStatusPanes();
    void CloseWithoutAsking();

    ITerminalEngine* engine_;
    Options options_;
    SessionParams frameRecord_{};
    CChildView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::array<QLabel*, kStatusPaneCount> panes_{};
    QTimer timer_;
    int ticks_ = 0;
    CloseCoordinator closing_;
    bool closeAllowed_ = false;
};

// The printer thread's two messages to the main window, through the UI
// bridge: the printer-state question (blocking; 9, quitting, once the window
// is gone) and the print-quit request (posted).
int SendPrinterStateQuestion();
void PostPrintQuit();

}  // namespace kelvara::app
