// The paper-end prompt: modeless, "继续" or "取消", ending by itself when the
// printer is ready again. WaitForAnswer runs its own event loop on the UI
// thread, sleeping 10 ms whenever nothing is waiting.
#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace kelvara::app {

// PaperEndResult.
enum PaperEndResult : int {
    kPaperEndPending = 0,
    kPaperEndCancel = 3,
    kPaperEndContinue = 4,
    kPaperEndQuit = 9,
};

class CDlgPaperEnd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgPaperEnd(QWidget* parent = nullptr);

    void OnContinue();
    void OnCancelPrint();
    void EndForQuit();
    void ShowPrompt();
    int Result() const { return result_; }

    // Shows the prompt and waits for an answer; readStatus() is the
    // printer's state (0 ready answers "continue" by itself).
    int WaitForAnswer(const std::function<int()>& readStatus);

private:
    void Answer(int result);
    int result_ = kPaperEndPending;
    QPushButton* continueButton_;
    QPushButton* cancelButton_;
};

}  // namespace kelvara::app
