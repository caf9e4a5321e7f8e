// Printing organised around printer events: checkers turn the printer's
// state into an action (print now, wait, stop), handlers print the bytes the
// engine routed to the printer. The manager holds one list of each (the main
// frame registers one checker and one handler and owns them). The parallel
// port object writes a job byte by byte, asking the checkers before every
// byte; the background printer runs such jobs on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "terminal/devices/PrinterJob.h"

namespace Tessaro {

// PrintAction: even answers keep a writer going, odd ones end it.
using namespace kelvara::engine::print_actions;

class IPrinterEventHandler {
public:
    virtual ~IPrinterEventHandler() = default;
    virtual int HandleEvent(std::uint8_t* data, std::int32_t* length) = 0;
};

// The checker that asks: a printer out of paper, off line or in error is
// put to the UI thread (the main frame's printer-state question, which
// shows the paper-end prompt). An answer that never came counts as failed.
class CPrinterEventChecker : public IPrinterEventHandler {
public:
    // readStatus: LptPrinterStatus; askUi: the frame's answer (0: none came).
    CPrinterEventChecker(std::function<int()> readStatus, std::function<int()> askUi);
    int HandleEvent(std::uint8_t* data, std::int32_t* length) override;
    virtual int MapStatus(int status);

protected:
    std::function<int()> readStatus_;
    std::function<int()> askUi_;
};

// The silent checker: waits while busy, out of paper or in error.
class CPrinterEventCheckerNoPrompt : public CPrinterEventChecker {
public:
    explicit CPrinterEventCheckerNoPrompt(std::function<int()> readStatus);
    int MapStatus(int status) override;
};

// A handler made of one call (the direct printer, the background queue).
class CallbackPrintHandler : public IPrinterEventHandler {
public:
    explicit CallbackPrintHandler(std::function<int(std::uint8_t*, std::int32_t*)> handle)
        : handle_(std::move(handle)) {}
    int HandleEvent(std::uint8_t* data, std::int32_t* length) override { return handle_(data, length); }

private:
    std::function<int(std::uint8_t*, std::int32_t*)> handle_;
};

class CPrinterEventManager {
public:
    void AddChecker(IPrinterEventHandler* checker);
    void AddHandler(IPrinterEventHandler* handler);
    void RemoveChecker(IPrinterEventHandler* checker);
    void RemoveHandler(IPrinterEventHandler* handler);
    // The first checker's answer; -1 with none.
    int CheckPrinter();
    // Every handler in order; 1.
    int NotifyHandlers(std::uint8_t* data, std::int32_t* length);

private:
    std::vector<IPrinterEventHandler*> checkers_;
    std::vector<IPrinterEventHandler*> handlers_;
};

// What the parallel port object needs outside itself.
struct ParallelPortHooks {
    std::function<void()> open;                                // LPT unit open
    std::function<int(const std::uint8_t*, int)> writeBytes;   // LPT unit write
    std::function<int()> checkPrinter;                         // the manager's checkers
    // "打印是否继续?": kPrintWriteNow to go on; kPrintCancelled for No (printing
    // is cancelled), kPrintJobGivenUp for a No that nobody gave (this job
    // ends alone).
    std::function<int()> askContinue;
    std::function<bool()> stopRequested;                       // the program is ending
    std::function<void(int)> sleepMs;
    // The printing that the question let go on got through (may be empty).
    std::function<void()> continueWentThrough;
};

// Pause between status reads while the checkers say "wait", and after a
// byte the printer did not take.
constexpr int kPrinterWaitPollMs = 10;

class CParallelPort {
public:
    explicit CParallelPort(ParallelPortHooks hooks) : hooks_(std::move(hooks)) {}
    // One byte at a time, the checkers asked before each (the printer job
    // loop of PrinterJob.h). 0 printed; 3 cancelled; 7 given up with nobody
    // to ask; 5 failed; 9 quitting; -1 no checker; 1 nothing to print.
    int Write(const std::uint8_t* data, int length);
    void Open();
    bool IsOpen() const { return open_; }
    void MarkClosed() { open_ = false; }

private:
    class JobSteps;
    ParallelPortHooks hooks_;
    bool open_ = false;
};

}  // namespace Tessaro
