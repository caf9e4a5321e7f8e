/*
 * Shows a modeless continue-or-cancel prompt and waits for its answer by pumping the Qt event
 * dispatcher itself. Every answer goes through Answer, which stores the result and hides the
 * dialog. WaitForAnswer's loop runs until the result leaves kPaperEndPending. A readStatus of 0
 * answers "continue" without the operator, and the application closing down answers "quit".
 */
#include "terminal/app/PaperEndDialog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace kelvara::app {
namespace {
// Sleep used when a pass processed no event, so the wait does not spin a core.
constexpr int kIdleSleepMs = 10;
}

CDlgPaperEnd::CDlgPaperEnd(QWidget* parent) : QDialog(parent) {
    setWindowTitle(platform::FromGbk("打印机信息"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(platform::FromGbk("打印机缺纸或未联机，是否继续打印?"), this));
    auto* buttons = new QHBoxLayout;
    continueButton_ = new QPushButton(platform::FromGbk("继续"), this);
    cancelButton_ = new QPushButton(platform::FromGbk("取消"), this);
    buttons->addWidget(continueButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    connect(continueButton_, &QPushButton::clicked, this, [this] { OnContinue(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { OnCancelPrint(); });
}

void CDlgPaperEnd::Answer(int result) {
    result_ = result;
    hide();
}

void CDlgPaperEnd::OnContinue() { Answer(kPaperEndContinue); }
void CDlgPaperEnd::OnCancelPrint() { Answer(kPaperEndCancel); }
void CDlgPaperEnd::EndForQuit() { Answer(kPaperEndQuit); }

void CDlgPaperEnd::ShowPrompt() {
    show();
    raise();
    activateWindow();
    cancelButton_->setDefault(false);
    continueButton_->setDefault(true);
    continueButton_->setFocus();
}

int CDlgPaperEnd::WaitForAnswer(const std::function<int()>& readStatus) {
    // Reset first: an answer left from an earlier prompt would otherwise end the loop before the
    // prompt is seen.
    result_ = kPaperEndPending;
    ShowPrompt();
    while (result_ == kPaperEndPending) {
        // The printer is polled once per pass, before events are handled.
        if (readStatus && readStatus() == 0) {
            OnContinue();
            break;
        }
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        // processEvents reports whether it handled anything. Without a dispatcher this is false,
        // so the loop only polls and sleeps.
        const bool waiting = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        if (QCoreApplication::closingDown()) EndForQuit();
        // The sleep is skipped once an event set the answer, so the loop returns at once.
        if (!waiting && result_ == kPaperEndPending) QThread::msleep(kIdleSleepMs);
    }
    return result_;
}

}  // namespace kelvara::app
