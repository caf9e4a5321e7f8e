// The printer side of one terminal: the printer-event manager with the
// checker and handler the main frame chooses from the record, the one
// parallel-port object and the background printer. It is the engine's
// printer output: the engine hands it the printer bytes through that one
// interface, whatever the printing mode. The direct handler prints them on
// "LPT1" at once, on the UI thread; the background handler queues them for
// the printer thread. Neither calls the engine to print: a direct job the
// printer could not finish goes back to the engine as its answer.
// Qt-free: the window supplies its questions as hooks (the printer-state
// question, the paper-end prompt) and the UI bridge carries the printer
// thread's requests to the UI thread.
#pragma once

#include <functional>
#include <memory>

#include "terminal/devices/BgPrinter.h"
#include "terminal/devices/PrinterEvents.h"
#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::engine {
struct Engine;
}

namespace kelvara::app {

struct PrinterSideHooks {
    // The main frame's printer-state question, asked from the printer
    // thread (blocks until the UI thread answered; 0 when nobody did).
    std::function<int()> askPrinterState;
    // The paper-end prompt on the UI thread: 4 continue, 3 cancel, 9 quit.
    std::function<int()> waitPaperEnd;
    // Ends the program without asking (the print-quit message).
    std::function<void()> postPrintQuit;
};

// Direct printing in byte mode: status reads (10 ms apart) of a busy
// printer before the paper-end prompt asks.
constexpr int kBusyPrinterPolls = 300;

class PrinterSide final : public engine::IPrinterOutput {
public:
    PrinterSide(engine::Engine& engine, engine::IDeviceUnits& units);
    ~PrinterSide() override;
    PrinterSide(const PrinterSide&) = delete;
    PrinterSide& operator=(const PrinterSide&) = delete;

    void SetHooks(PrinterSideHooks hooks) { hooks_ = std::move(hooks); }

    // The main frame's printer wiring, once: the prompting checker when bit
    // 0 of FlagSpecial is set (else the silent one), the background handler
    // when bit 0 of BackgroundPrint is set (and its thread started), else
    // the direct one.
    void RegisterPrinterEvents();
    bool Registered() const { return checker_ != nullptr; }
    bool Background() const { return background_; }

    Tessaro::CPrinterEventManager& Manager() { return manager_; }
    Tessaro::CBgPrinter& BgPrinter() { return *bgPrinter_; }
    bool InJobRun() const { return bgPrinter_->InJobRun(); }

    // engine::IPrinterOutput: the registered handlers get the bytes. The
    // answer is a direct job's (kPrintDone for bytes queued for the printer
    // thread, whose failures are its own).
    int PrintOutput(std::uint8_t* data, int length) override;
    // A print job given up with nobody to ask (on either road) is dropped up
    // to here; the next bytes print.
    void EndOfPrintJob() override;

    // The paper-end prompt, with the host's data held behind the closed
    // gate while it shows: 4 continue, 3 cancel, 9 quit, 5 no prompt.
    int WaitPaperEndDialog();
    // A direct job's "打印是否继续?", with the host's data held back the same
    // way: kPrintWriteNow to go on, kPrintCancelled for No, kPrintJobGivenUp
    // for a No that nobody gave.
    int AskContinueHoldingHostData();
    // Ends the program without asking (the print-quit message), once the
    // printer has been told the program is quitting.
    void PostPrintQuit();
    // The printer thread's write through the one parallel-port object.
    int WriteParallelPort(const std::uint8_t* data, int length);

    // After a background run: closes "LPT1" unless a host print job keeps
    // it open; true when it closed it.
    bool CloseLptUnlessKept();

private:
    // Direct printing: the job written to "LPT1" now, on the UI thread.
    int PrintNow(const std::uint8_t* data, int length);
    // Runs an operator's question on the UI thread behind the closed receive
    // gate of the host link; its answer.
    int HoldingHostData(const std::function<int()>& ask);
    int AskPrinterState();
    // The printer thread's "打印是否继续?", on the UI thread; No cancels
    // printing.
    int AskContinuePrinting();
    bool AskWaitForOtherProgram();

    engine::Engine& engine_;
    engine::IDeviceUnits& units_;
    PrinterSideHooks hooks_;
    Tessaro::CPrinterEventManager manager_;
    Tessaro::CParallelPort port_;
    std::unique_ptr<Tessaro::CPrinterEventChecker> checker_;
    std::unique_ptr<Tessaro::IPrinterEventHandler> handler_;
    bool background_ = false;
    bool paperEndShowing_ = false;
    bool directJobGivenUp_ = false;  // until the engine's print job ends
    int jobAnswer_ = engine::kPrintDone;  // the answer of the job PrintOutput hands on
    // Last: its thread stops before the rest goes.
    std::unique_ptr<Tessaro::CBgPrinter> bgPrinter_;
};

}  // namespace kelvara::app
