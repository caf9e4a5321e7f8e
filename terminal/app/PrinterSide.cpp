#include "terminal/app/PrinterSide.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "terminal/devices/LptUnit.h"
#include "terminal/devices/PrinterJob.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/OutputRouter.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/session/TrafficTrace.h"

namespace kelvara::app {
namespace {

using namespace engine::print_actions;

constexpr int kPaperEndNoDialog = 5;
// The paper-end prompt's "继续": the printer is waited for once more.
constexpr int kPaperEndContinue = kPrintWait;
// The paper-end prompt's answer when the program is quitting.
constexpr int kPaperEndQuit = kPrintQuitting;
// FlagSpecial bit 0: direct printing writes byte by byte, reading the
// printer's status before each byte.
constexpr std::uint32_t kFlagPrinterBytePolling = 0x1;

// The printer thread's question when another program holds "LPT1".
constexpr char kOtherProgramQuestion[] = "打印机被其他程序占用，是否等待其打印任务完成?";
constexpr char kOtherProgramCaption[] = "打印";

// "打印是否继续?" as the printer job loop takes the answer: kPrintWriteNow to
// go on, kPrintCancelled for the operator's No, kPrintJobGivenUp for a No
// that nobody gave (a message sink that answers by itself gave up on a
// printer that took nothing): that ends the job and nothing more.
int AskWhetherToContinue() {
    if (engine::AskContinuePrinting()) return kPrintWriteNow;
    return platform::MessageSink().AnswersItself() ? kPrintJobGivenUp : kPrintCancelled;
}

// Direct printing's side of the printer job loop, on the UI thread. Block
// mode writes the rest in one call and never reads the status. Byte mode
// writes one byte per ready status; paper out, off line or an error is put
// to the paper-end prompt, and so is a printer that stays busy too long.
// The operator's questions hold the host's data back while they show.
class DirectPrinterSteps final : public devices::IPrinterJobSteps {
public:
    DirectPrinterSteps(PrinterSide& side, engine::IDeviceUnits& units, bool bytePolling)
        : side_(side), units_(units), bytePolling_(bytePolling) {}

    int NextAction() override {
        if (!bytePolling_) return kPrintWriteNow;
        const int status = units_.ReadLptStatus();
        if (status == devices::kLptReady) {
            busyPolls_ = 0;
            return kPrintWriteNow;
        }
        if (status == devices::kLptBusySelected && ++busyPolls_ <= kBusyPrinterPolls) return kPrintWait;
        // No port access (255) or an unknown status: nothing can be printed.
        // Busy for too long, not selected (2), paper out (3) or an error (4)
        // is put to the paper-end prompt.
        if (status < devices::kLptBusySelected || status > devices::kLptError) return kPrintFailed;
        busyPolls_ = 0;
        const int answer = side_.WaitPaperEndDialog();
        if (answer == kPaperEndQuit) {
            // The window closed while the prompt showed: it waits for the
            // print-quit to end the program.
            side_.PostPrintQuit();
            return kPrintQuitting;
        }
        // Cancel and no prompt stop the job.
        if (answer != kPaperEndContinue) return kPrintCancelled;
        Reopen();
        return kPrintWait;
    }
    int Write(const std::uint8_t* bytes, int remaining) override {
        return units_.LptUnitWrite(0, bytes, bytePolling_ ? 1 : remaining);
    }
    int AskContinue() override { return side_.AskContinueHoldingHostData(); }
    void ContinueWentThrough() override { engine::ContinuePrintingWentThrough(); }
    void Reopen() override { units_.LptUnitCommand(0, engine::UNIT_OPEN, nullptr); }
    void Wait() override {
        platform::Clock().SleepMilliseconds(static_cast<std::uint32_t>(Tessaro::kPrinterWaitPollMs));
    }
    // A write that took nothing may have come back at once (a port that
    // could not be opened): the next try waits, as on the background road,
    // so that no retry runs flat out.
    void AfterFailedWrite() override { Wait(); }

private:
    PrinterSide& side_;
    engine::IDeviceUnits& units_;
    const bool bytePolling_;
    int busyPolls_ = 0;
};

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
          [](int ms) { platform::Clock().SleepMilliseconds(static_cast<std::uint32_t>(ms)); },
          [] { engine::ContinuePrintingWentThrough(); }}),
      bgPrinter_(std::make_unique<Tessaro::CBgPrinter>(Tessaro::BgPrinterHooks{
          [this](const std::uint8_t* bytes, int length) { return WriteParallelPort(bytes, length); },
          [this] { return AskWaitForOtherProgram(); },
          // The wait went through: a console that answers by itself counts
          // its row of answers to the question from nothing again.
          [] { platform::MessageSink().QuestionSettled(kOtherProgramQuestion, kOtherProgramCaption, platform::kMbYesNo); },
          [this] { PostPrintQuit(); },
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
        handler_ = std::make_unique<Tessaro::CallbackPrintHandler>([this](std::uint8_t* data, std::int32_t* length) {
            jobAnswer_ = PrintNow(data, length ? *length : 0);
            return 1;
        });
    }
    manager_.AddChecker(checker_.get());
    manager_.AddHandler(handler_.get());
}

int PrinterSide::PrintOutput(std::uint8_t* data, int length) {
    jobAnswer_ = kPrintDone;
    manager_.NotifyHandlers(data, &length);
    return jobAnswer_;
}

void PrinterSide::EndOfPrintJob() {
    directJobGivenUp_ = false;
    if (background_) bgPrinter_->EndPrintJob();
}

int PrinterSide::PrintNow(const std::uint8_t* data, int length) {
    // The rest of a job given up goes nowhere, and nobody is asked again.
    if (directJobGivenUp_) return kPrintNothingToPrint;
    engine::TraceTraffic(engine_, "TOLPT", data, length);
    units_.LptUnitCommand(0, engine::UNIT_OPEN, nullptr);
    const auto flags = static_cast<std::uint32_t>(engine::Params(engine_).FlagSpecial);
    DirectPrinterSteps steps(*this, units_, (flags & kFlagPrinterBytePolling) != 0);
    const int answer = devices::WritePrinterJob(steps, data, length);
    units_.LptUnitCommand(0, engine::UNIT_CLOSE, nullptr);
    directJobGivenUp_ = answer == kPrintJobGivenUp;
    return answer;
}

int PrinterSide::WaitPaperEndDialog() {
    if (!hooks_.waitPaperEnd || paperEndShowing_) return kPaperEndNoDialog;
    paperEndShowing_ = true;
    const int answer = HoldingHostData(hooks_.waitPaperEnd);
    paperEndShowing_ = false;
    return answer;
}

int PrinterSide::AskContinueHoldingHostData() { return HoldingHostData(AskWhetherToContinue); }

void PrinterSide::PostPrintQuit() {
    if (hooks_.postPrintQuit) hooks_.postPrintQuit();
}

int PrinterSide::HoldingHostData(const std::function<int()>& ask) {
    // The engine is not entered again from the question's own event loop:
    // a host print job would come out in the middle of the job that asks.
    int closed = 0;
    if (engine::Params(engine_).CommunicationMode == 1) {
        units_.TcpUnitCommand(0, engine::UNIT_GATE, &closed);
    } else {
        units_.ComUnitCommand(0, engine::UNIT_GATE, &closed);
    }
    const int answer = ask();
    engine::RefreshStatusLine(engine_);  // opens the gate again as the state says
    return answer;
}

int PrinterSide::WriteParallelPort(const std::uint8_t* data, int length) { return port_.Write(data, length); }

int PrinterSide::AskPrinterState() { return hooks_.askPrinterState ? hooks_.askPrinterState() : 0; }

int PrinterSide::AskContinuePrinting() {
    // The question and the cancellation touch the engine: the UI thread's.
    return OnUiThread(
        [this] {
            const int answer = AskWhetherToContinue();
            if (answer == kPrintCancelled) engine::CancelPrinting(engine_);
            return answer;
        },
        kPrintCancelled);
}

bool PrinterSide::AskWaitForOtherProgram() {
    return OnUiThread(
               [] {
                   return platform::ShowMessageBox(kOtherProgramQuestion, kOtherProgramCaption, platform::kMbYesNo) ==
                                  platform::kIdYes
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
