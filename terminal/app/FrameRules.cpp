/*
 * Carries out the main frame's rules that need no window. CloseCoordinator moves from idle to
 * asking to closing. RequestClose asks the exit question and then runs the supplied close actions.
 * PrinterStateQuestion answers the printer thread from the current state and notes that it asked,
 * which sends the close path into polling through PollPrinter until the printer thread leaves its
 * job run. finished_ lets the final pair of actions, closing COM unit 0 and the frame, run at most
 * once.
 */
#include "terminal/app/FrameRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelvara::app {

void CloseCoordinator::RequestClose() {
    if (state_ != kIdle || finished_) return;  // the question is showing, or closing already
    state_ = kAsking;
    // A missing askExitQuestion counts as No.
    const bool yes = actions_.askExitQuestion && actions_.askExitQuestion();
    if (!yes) {
        state_ = kIdle;
        // Cleared so that a printer question during a declined exit does not steer the next close
        // request.
        printerAsked_ = false;
        return;
    }
    state_ = kClosing;
    if (actions_.releaseScreen) actions_.releaseScreen();
    if (actions_.stopTimer) actions_.stopTimer();
    if (actions_.closeTrace) actions_.closeTrace();
    if (printerAsked_) {
        // The printer side asked during the question: it is told "quitting"
        // at its next question, but the program does not wait for one that
        // may never come; it ends once the printer thread is out of its run.
        FinishWhenPrinterIsOut();
        return;
    }
    if (actions_.paperEndVisible && actions_.paperEndVisible()) {
        // The waiting printer side gets the quit answer and ends the program
        // through the print-quit message.
        if (actions_.endPaperEndForQuit) actions_.endPaperEndForQuit();
        return;
    }
    finished_ = true;
    if (actions_.closeComUnit0) actions_.closeComUnit0();
    if (actions_.closeFrame) actions_.closeFrame();
}

void CloseCoordinator::FinishWhenPrinterIsOut() {
    if (finished_) return;
    // While the printer thread is still in its job run, finishing is left to a later poll rather
    // than done now.
    if (actions_.printerInJobRun && actions_.printerInJobRun()) {
        if (actions_.pollPrinterLater) actions_.pollPrinterLater();
        return;
    }
    finished_ = true;
    if (actions_.closeComUnit0) actions_.closeComUnit0();
    if (actions_.closeFrame) actions_.closeFrame();
}

void CloseCoordinator::PollPrinter() {
    if (state_ == kClosing && printerAsked_) FinishWhenPrinterIsOut();
}

int CloseCoordinator::PrinterStateQuestion(const std::function<int()>& waitPaperEnd) {
    if (state_ == kAsking) {
        printerAsked_ = true;
        return kPrinterContinue;
    }
    if (state_ == kClosing) {
        printerAsked_ = true;
        // Setting printerAsked_ here also lets a later PollPrinter finish the close.
        return kPrinterQuitting;
    }
    return waitPaperEnd ? waitPaperEnd() : kPrinterContinue;
}

QRect WidenedFrame(const QRect& frame, int clientWidth) {
    int target = 0;
    // Exactly 600, or 800 and more, gets no widening. Example: width 651 gives target 800 and
    // difference 149, so the left edge moves out 74 and the right 75.
    if (clientWidth < 600) target = 600;
    else if (clientWidth > 600 && clientWidth < 800) target = 800;
    if (target == 0) return frame;
    const int difference = target - clientWidth;
    QRect widened = frame;
    widened.setLeft(frame.left() - difference / 2);
    widened.setRight(frame.right() + (difference - difference / 2));
    return widened;
}

// Negative widths count as zero; 1000 gives 125.
int StatusPaneWidth(int clientWidth) { return std::max(clientWidth, 0) / 8; }

std::string ClockPaneText(const std::tm& local) {
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%d-%d  %d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return text;
}

bool ChooseFace(const std::vector<std::string>& faces, char (&field)[20],
                const std::function<bool(const std::string&)>& available) {
    if (faces.empty()) return false;
    // strnlen stops at 20 bytes, so a field without a NUL still reads as at most 20 characters.
    const std::string configured(field, strnlen(field, sizeof field));
    if (std::find(faces.begin(), faces.end(), configured) != faces.end()) return false;
    if (!configured.empty() && available && available(configured)) return false;
    const std::string& first = faces.front();
    // A name of 20 bytes or more would leave no room for the NUL, so the field is left as it is.
    if (first.size() >= sizeof field) return false;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, first.data(), first.size());
    return true;
}

}  // namespace kelvara::app
