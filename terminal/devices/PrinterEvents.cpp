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
    checkers_.erase(std::remove(checkers_.begin(), checkers_.end(), checker), checkers_.end());
}

void CPrinterEventManager::RemoveHandler(IPrinterEventHandler* handler) {
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

int CPrinterEventManager::CheckPrinter() {
    int result = kPrintNoChecker;
    for (IPrinterEventHandler* checker : checkers_) {
        const int answer = checker->HandleEvent(nullptr, nullptr);
        if (result < 0) result = answer;
    }
    return result;
}

int CPrinterEventManager::NotifyHandlers(std::uint8_t* data, std::int32_t* length) {
    for (IPrinterEventHandler* handler : handlers_) handler->HandleEvent(data, length);
    return 1;
}

void CParallelPort::Open() {
    if (hooks_.open) hooks_.open();
    open_ = true;
}

int CParallelPort::NextAction() {
    if (hooks_.stopRequested && hooks_.stopRequested()) return kPrintQuitting;
    return hooks_.checkPrinter ? hooks_.checkPrinter() : kPrintNoChecker;
}

int CParallelPort::Write(const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0) return 1;
    int position = 0;
    int failures = 0;
    int action = NextAction();
    while (action >= 0 && action % 2 == 0) {
        if (action == kPrintWriteNow) {
            Open();
            const int written = hooks_.writeBytes ? hooks_.writeBytes(data + position, 1) : 0;
            if (written == 1) {
                if (++position == length) return 0;
                failures = 0;
            } else if (++failures > kFailedPortWritesBeforeAsking) {
                if (!hooks_.askContinue || !hooks_.askContinue()) return kPrintCancelled;
                failures = 0;
                open_ = false;
                Open();
            } else if (hooks_.sleepMs) {
                hooks_.sleepMs(kPrinterWaitPollMs);
            }
        } else if (hooks_.sleepMs) {
            hooks_.sleepMs(kPrinterWaitPollMs);  // waiting for the printer: no spinning
        }
        action = NextAction();
    }
    return action;
}

}  // namespace Tessaro
