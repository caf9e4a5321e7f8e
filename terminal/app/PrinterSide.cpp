#include "terminal/app/PrinterSide.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/EngineSession.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/StatusLine.h"

namespace kelvara::app {
namespace {

constexpr int kPaperEndNoDialog = 5;

// Runs work on the UI thread and waits for its answer; without a bridge
// (tests, a program that has no window yet) it runs here.
int OnUiThread(std::function<int()> work, int answerWhenGone) {
    platform::IUiBridge* bridge = platform::UiBridge();
    return bridge ? bridge->CallBlocking(std::move(work), answerWhenGone) : work();
}

}  // namespace

PrinterSide::PrinterSide(engine::Engine& engine, engine::IDeviceUnits& units)
    : engine_(engine),
      units_(units),
      port_(Tessaro::ParallelPortHooks{
          [this] { units_.LptUnitCommand(0, engine::UNIT_OPEN, nullptr); },
          [this](const std::uint8_t* bytes, int length) { return units_.LptUnitWrite(0, bytes, length); },
          [this] { return manager_.CheckPrinter(); },
          [this] { return AskContinuePrinting(); },
          [this] { return bgPrinter_ && bgPrinter_->StopRequested(); },
          [](int ms) { platform::Clock().SleepMilliseconds(static_cast<std::uint32_t>(ms)); }}),
      bgPrinter_(std::make_unique<Tessaro::CBgPrinter>(Tessaro::BgPrinterHooks{
          [this](const std::uint8_t* bytes, int length) { return port_.Write(bytes, length); },
          [this] { return AskWaitForOtherProgram(); },
          [this] {
              if (hooks_.postPrintQuit) hooks_.postPrintQuit();
          },
          [this] { CloseLptUnlessKept(); }})) {}

PrinterSide::~PrinterSide() {
    bgPrinter_.reset();  // stops and joins the printer thread first
}

void PrinterSide::RegisterPrinterEvents() {
    if (checker_) return;
    const SessionParams& record = engine::Params(engine_);
    auto readStatus = [this] { return units_.ReadLptStatus(); };
    if (static_cast<std::uint32_t>(record.FlagSpecial) & 1u) {
        checker_ = std::make_unique<Tessaro::CPrinterEventChecker>(readStatus, [this] { return AskPrinterState(); });
    } else {
        checker_ = std::make_unique<Tessaro::CPrinterEventCheckerNoPrompt>(readStatus);
    }
    background_ = (static_cast<std::uint32_t>(record.BackgroundPrint) & 1u) != 0;
    if (background_) {
        handler_ = std::make_unique<Tessaro::CallbackPrintHandler>([this](std::uint8_t* data, std::int32_t* length) {
            if (!length || !bgPrinter_->Enqueue(data, *length)) return 0;
            return bgPrinter_->Wake() ? 1 : 0;
        });
        bgPrinter_->Start();
    } else {
        handler_ = std::make_unique<Tessaro::CallbackPrintHandler>([this](std::uint8_t*, std::int32_t*) {
            engine::FlushToLpt(engine_);
            return 1;
        });
    }
    manager_.AddChecker(checker_.get());
    manager_.AddHandler(handler_.get());
}

int PrinterSide::NotifyHandlers(std::uint8_t* data, int* length) { return manager_.NotifyHandlers(data, length); }

int PrinterSide::WaitPaperEndDialog() {
    if (!hooks_.waitPaperEnd || paperEndShowing_) return kPaperEndNoDialog;
    // Host data waits while the prompt shows: the engine is not entered
    // again from the prompt's own event loop.
    int closed = 0;
    if (engine::Params(engine_).CommunicationMode == 1) {
        units_.TcpUnitCommand(0, engine::UNIT_GATE, &closed);
    } else {
        units_.ComUnitCommand(0, engine::UNIT_GATE, &closed);
    }
    paperEndShowing_ = true;
    const int answer = hooks_.waitPaperEnd();
    paperEndShowing_ = false;
    engine::RefreshStatusLine(engine_);  // opens the gate again as the state says
    return answer;
}

int PrinterSide::WriteParallelPort(const std::uint8_t* data, int length) { return port_.Write(data, length); }

int PrinterSide::AskPrinterState() { return hooks_.askPrinterState ? hooks_.askPrinterState() : 0; }

bool PrinterSide::AskContinuePrinting() {
    // The question and the cancellation touch the engine: the UI thread's.
    return OnUiThread(
               [this] {
                   const bool goOn = platform::ShowMessageBox("打印是否继续?", "Kelvara",
                                                              platform::kMbStyleQuestionYesNo) == platform::kIdYes;
                   if (!goOn) engine::CancelPrinting(engine_);
                   return goOn ? 1 : 0;
               },
               0) == 1;
}

bool PrinterSide::AskWaitForOtherProgram() {
    return OnUiThread(
               [] {
                   return platform::ShowMessageBox("打印机被其他程序占用，是否等待其打印任务完成?", "打印",
                                                   platform::kMbYesNo) == platform::kIdYes
                              ? 1
                              : 0;
               },
               0) == 1;
}

bool PrinterSide::CloseLptUnlessKept() {
    if (engine::IsLptKeptOpen()) return false;
    units_.LptUnitCommand(0, engine::UNIT_CLOSE, nullptr);
    port_.MarkClosed();
    return true;
}

}  // namespace kelvara::app
