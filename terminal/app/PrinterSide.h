// The printer side of one terminal: the printer-event manager with the
// checker and handler the main frame chooses from the record, the one
// parallel-port object and the background printer. It is the engine's
// IPrinterEvents. Qt-free: the window supplies its questions as hooks (the
// printer-state question, the paper-end prompt) and the UI bridge carries
// the printer thread's requests to the UI thread.
#pragma once

#include <functional>
#include <memory>

#include "terminal/devices/BgPrinter.h"
#include "terminal/devices/PrinterEvents.h"
#include "terminal/engine/EngineHost.h"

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

class PrinterSide final : public engine::IPrinterEvents {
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

    // engine::IPrinterEvents
    int NotifyHandlers(std::uint8_t* data, int* length) override;
    int WaitPaperEndDialog() override;
    int WriteParallelPort(const std::uint8_t* data, int length) override;

    // After a background run: closes "LPT1" unless a host print job keeps
    // it open; true when it closed it.
    bool CloseLptUnlessKept();

private:
    int AskPrinterState();
    bool AskContinuePrinting();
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
    // Last: its thread stops before the rest goes.
    std::unique_ptr<Tessaro::CBgPrinter> bgPrinter_;
};

}  // namespace kelvara::app
