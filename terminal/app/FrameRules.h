// The main frame's rules that need no window: the exit question and the
// printer side's questions while closing, the widening of a narrow
// maximised window, the font choice and the clock pane's text.
#pragma once

#include <QRect>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace kelvara::app {

// What the close path does to the program (the frame supplies these).
struct CloseActions {
    std::function<bool()> askExitQuestion;   // true: Yes
    std::function<void()> releaseScreen;     // screen unit command 5
    std::function<void()> stopTimer;
    std::function<void()> closeTrace;
    std::function<void()> closeComUnit0;
    std::function<void()> closeFrame;        // without asking
    std::function<bool()> printerInJobRun;   // the printer thread may still ask
    std::function<bool()> paperEndVisible;
    std::function<void()> endPaperEndForQuit;
    // Looks again later whether the printer thread has left its job run.
    std::function<void()> pollPrinterLater;
};

// Printer-state answers (PaperEndResult).
constexpr int kPrinterContinue = 4;
constexpr int kPrinterQuitting = 9;
constexpr int kPrinterFailed = 5;

class CloseCoordinator {
public:
    enum State { kIdle = 0, kAsking = 1, kClosing = 2 };

    explicit CloseCoordinator(CloseActions actions) : actions_(std::move(actions)) {}

    // A close request. A second one while the question shows is ignored.
    void RequestClose();
    // The printer thread's state question (run on the UI thread): 4 while the
    // question shows, 9 once closing, else the paper-end wait's answer.
    int PrinterStateQuestion(const std::function<int()>& waitPaperEnd);
    // The closing frame waits for the printer thread to leave its job run;
    // called by the poll the close path asked for.
    void PollPrinter();

    State CurrentState() const { return state_; }
    bool PrinterAsked() const { return printerAsked_; }

private:
    void FinishWhenPrinterIsOut();

    CloseActions actions_;
    State state_ = kIdle;
    bool printerAsked_ = false;
    bool finished_ = false;
};

// The frame rectangle a maximised window with a narrow client area is
// widened to (600 below 600, 800 between 600 and 800): the left edge gives
// d / 2 and the right edge takes d - d / 2, so an odd difference still
// reaches the target. Returns the rectangle unchanged when no widening is due.
QRect WidenedFrame(const QRect& frame, int clientWidth);

// Status panes 1-6 share the client width: width / 8 each.
int StatusPaneWidth(int clientWidth);

// "%4d-%d-%d  %d:%02d" of a local time.
std::string ClockPaneText(const std::tm& local);

// The font choice for one of the record's 20-byte face fields: the face is
// kept when the list has it (or `available` says this machine shows it),
// else the list's first entry is written when shorter than 20 bytes. An
// empty list changes nothing. Returns true when the field changed.
bool ChooseFace(const std::vector<std::string>& faces, char (&field)[20],
                const std::function<bool(const std::string&)>& available);

}  // namespace kelvara::app
