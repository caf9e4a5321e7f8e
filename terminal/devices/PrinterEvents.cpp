/*
 * Connects the printer's status to print actions and runs print jobs for the background road.
 * Checkers map an LptPrinterStatus to a PrintAction, either putting problem states to the UI or
 * simply waiting. The manager keeps lists of checkers and handlers that it does not own.
 * CParallelPort::Write runs WritePrinterJob with a JobSteps whose actions, writes and pauses all
 * come from ParallelPortHooks, so every outside effect can be replaced.
 */
#include "terminal/devices/PrinterEvents.h"

#include <algorithm>

#include "terminal/devices/LptUnit.h"

namespace Tessaro {

using kelvara::devices::kLptBusyNotSelected;
using kelvara::devices::kLptBusySelected;
using kelvara::devices::kLptError;
using kelvara::devices::kLptPaperOut;
using kelvara::devices::kLptReady;
using kelvara::devices::kLptNoPortAccess;

CPrinterEventChecker::CPrinterEventChecker(std::function<int()> readStatus, std::function<int()> askUi)
    : readStatus_(std::move(readStatus)), askUi_(std::move(askUi)) {}

int CPrinterEventChecker::HandleEvent(std::uint8_t*, std::int32_t*) {
    // A checker built without a status reader behaves as if the port were unreachable, so it
    // answers failed.
    return MapStatus(readStatus_ ? readStatus_() : kLptNoPortAccess);
}

int CPrinterEventChecker::MapStatus(int status) {
    switch (status) {
    case kLptReady:
        return kPrintWriteNow;
    case kLptBusySelected:
        return kPrintWait;
    case kLptBusyNotSelected:
    case kLptPaperOut:
    case kLptError: {
        // A missing UI callback counts the same as an answer that never came: failed. Any nonzero
        // answer is passed through unchanged.
        const int answer = askUi_ ? askUi_() : 0;
        return answer == 0 ? kPrintFailed : answer;
    }
    default:
        return kPrintFailed;
    }
}

CPrinterEventCheckerNoPrompt::CPrinterEventCheckerNoPrompt(std::function<int()> readStatus)
    : CPrinterEventChecker(std::move(readStatus), nullptr) {}

int CPrinterEventCheckerNoPrompt::MapStatus(int status) {
    if (status == kLptReady) return kPrintWriteNow;
    // Every other value, including statuses this code does not list, means wait here, whereas the
    // asking checker fails on unknown values.
    if (status == kLptNoPortAccess) return kPrintFailed;
    return kPrintWait;
}

void CPrinterEventManager::AddChecker(IPrinterEventHandler* checker) {
    if (checker) checkers_.push_back(checker);
}

void CPrinterEventManager::AddHandler(IPrinterEventHandler* handler) {
    if (handler) handlers_.push_back(handler);
}

void CPrinterEventManager::RemoveChecker(IPrinterEventHandler* checker) {
    // Every copy of the pointer is removed, which matters because Add accepts the same pointer
    // twice.
    checkers_.erase(std::remove(checkers_.begin(), checkers_.end(), checker), checkers_.end());
}

void CPrinterEventManager::RemoveHandler(IPrinterEventHandler* handler) {
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

int CPrinterEventManager::CheckPrinter() {
    int result = kPrintNoChecker;
    for (IPrinterEventHandler* checker : checkers_) {
        const int answer = checker->HandleEvent(nullptr, nullptr);
        // Every checker is called. The result takes the first answer and is replaced only while it
        // is still negative.
        if (result < 0) result = answer;
    }
    return result;
}

int CPrinterEventManager::NotifyHandlers(std::uint8_t* data, std::int32_t* length) {
    for (IPrinterEventHandler* handler : handlers_) handler->HandleEvent(data, length);
    return 1;
}

void CParallelPort::Open() {
    // The open hook runs on every call, even when the port is already marked open, and each
    // background write calls this first.
    if (hooks_.open) hooks_.open();
    open_ = true;
}

// The background road's side of the printer job loop: the checkers say what
// to do, every write is one byte, the waits go through the clock hook.
class CParallelPort::JobSteps final : public kelvara::devices::IPrinterJobSteps {
public:
    explicit JobSteps(CParallelPort& port) : port_(port) {}

    int NextAction() override {
        const ParallelPortHooks& hooks = port_.hooks_;
        // A pending stop is checked before the printer's status, so quitting wins over any status.
        if (hooks.stopRequested && hooks.stopRequested()) return kPrintQuitting;
        return hooks.checkPrinter ? hooks.checkPrinter() : kPrintNoChecker;
    }
    int Write(const std::uint8_t* bytes, int) override {
        port_.Open();
        // Exactly one byte is offered whatever is left, and a missing write hook counts as a write
        // that took nothing.
        return port_.hooks_.writeBytes ? port_.hooks_.writeBytes(bytes, 1) : 0;
    }
    int AskContinue() override { return port_.hooks_.askContinue ? port_.hooks_.askContinue() : kPrintCancelled; }
    void ContinueWentThrough() override {
        if (port_.hooks_.continueWentThrough) port_.hooks_.continueWentThrough();
    }
    void Reopen() override {
        // Clearing the flag first makes Open run the open hook again.
        port_.open_ = false;
        port_.Open();
    }
    void Wait() override { Pause(); }  // waiting for the printer: no spinning
    void AfterFailedWrite() override { Pause(); }

private:
    void Pause() {
        if (port_.hooks_.sleepMs) port_.hooks_.sleepMs(kPrinterWaitPollMs);
    }
    CParallelPort& port_;
};

int CParallelPort::Write(const std::uint8_t* data, int length) {
    JobSteps steps(*this);
    return kelvara::devices::WritePrinterJob(steps, data, length);
}

}  // namespace Tessaro
