/*
 * Adapts the terminal wiring and its engine to the window's interfaces. The constructor points the
 * engine at the process-wide settings buffers and makes this object the engine's session store,
 * frame actions and keyboard host. Wire has to run before Start so the engine has its screen unit.
 * Most methods forward to engine functions on the wiring's engine; serial, TCP, trace and printer
 * calls go to the wiring's units, protocol, trace and printer parts. WirePrinterEvents registers
 * this object as the application's printer side, and the destructor clears that registration.
 */
#include "terminal/app/KelvEngine.h"

#include <cstring>
#include <vector>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "terminal/app/ChildView.h"
#include "terminal/app/MainFrame.h"
#include "terminal/app/PaperEndDialog.h"
#include "terminal/app/TerminalWiring.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::app {

// engine_ points into the wiring; wiring_ is declared first, so it is built before engine_ is read
// from it here.
KelvEngine::KelvEngine() : wiring_(std::make_unique<TerminalWiring>()), engine_(&wiring_->Engine()) {
    // The engine works on the process-wide record and key table, the same
    // buffers the session accessors fill.
    if (auto* record = static_cast<SessionParams*>(GetSettingsBuffer(1))) engine_->params = record;
    // A null buffer leaves the engine's own params or keyBindings pointer as it was.
    if (auto* table = static_cast<KeyBindingTable*>(GetSettingsBuffer(2))) engine_->keyBindings = table;
    // The same object serves as the session store (load and save of settings) and as the frame
    // actions (calculator, print screen).
    engine_->host.session = this;
    engine_->host.frame = this;
    engine_->host.keyboard = &keyboard_;
}

KelvEngine::~KelvEngine() {
    // Cleared only while still registered, so a printer side registered later by another object
    // keeps its registration.
    if (Tessaro::CApplicationObject::Instance().GetPrinterSide() == this) {
        Tessaro::CApplicationObject::Instance().SetPrinterSide(nullptr);
    }
}

void KelvEngine::Wire(engine::IScreenUnit* screen, std::function<void()> openCalculator,
                      std::function<void()> quitProgram) {
    engine_->host.screen = screen;
    openCalculator_ = std::move(openCalculator);
    wiring_->quitProgram = std::move(quitProgram);
}

void KelvEngine::WireSerialHandler(std::function<int(std::uint32_t wParam, int unit)> handler) {
    wiring_->serialMessage = std::move(handler);
}

void KelvEngine::Shutdown() { wiring_->Shutdown(); }

void KelvEngine::Start() { engine::StartEngine(*engine_); }

SessionParams KelvEngine::Record() {
    int size = 0;
    // A null block gives a value-initialised record instead of a copy; the reported size is not
    // used.
    const auto* record = static_cast<const SessionParams*>(engine::GetEngineBlock(*engine_, engine::kBlockSessionRecord, &size));
    return record ? *record : SessionParams{};
}

void KelvEngine::ApplyRecord(const SessionParams& record) { engine::ApplySessionRecord(*engine_, record); }

void KelvEngine::KeyWord(std::uint16_t keyWord) { engine::TranslateKeyToHost(*engine_, keyWord); }

void KelvEngine::SendText(const std::string& gbkBytes) {
    // Empty text sends nothing to the host.
    if (gbkBytes.empty()) return;
    engine::SendToHost(*engine_, reinterpret_cast<const std::uint8_t*>(gbkBytes.data()),
                       static_cast<int>(gbkBytes.size()));
}

void KelvEngine::NetworkDataArrived(int unit) { wiring_->DeliverTcpData(unit); }

int KelvEngine::ReadSerial(int unit, std::uint8_t* bytes, int size) {
    return wiring_->Units().ComUnitRead(unit, bytes, size);
}

void KelvEngine::SerialData(int unit, const std::uint8_t* bytes, int length) {
    engine::OnSerialData(*engine_, unit, bytes, length);
}

void KelvEngine::RedrawRows(int first, int last) { engine::RedrawRows(*engine_, first, last); }

void KelvEngine::RedrawTimedRows() { engine::RedrawTimedRows(*engine_); }

void KelvEngine::CheckLinkTimeLimits() { wiring_->Protocol().CheckTimeLimits(); }

void KelvEngine::UpdateCaretPosition() { engine::UpdateCaretPosition(*engine_); }

int KelvEngine::MarkSelection(int row1, int column1, int row2, int column2) {
    return engine::MarkSelection(*engine_, row1, column1, row2, column2);
}

int KelvEngine::UnmarkSelection(int row1, int column1, int row2, int column2) {
    return engine::UnmarkSelection(*engine_, row1, column1, row2, column2);
}

std::string KelvEngine::CopySelectionText(int row1, int column1, int row2, int column2) {
    // Zero-filled so that whatever the engine leaves unwritten already ends the string.
    std::vector<char> buffer(kCopyBufferSize, '\0');
    engine::CopySelectionText(*engine_, row1, column1, row2, column2, buffer.data(), static_cast<int>(buffer.size()));
    // Forces a terminator at the end even when the engine filled the whole buffer; text is then
    // cut at kCopyBufferSize - 1 bytes.
    buffer.back() = '\0';
    // strnlen stops at the first NUL, so bytes after an embedded NUL are dropped.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

void KelvEngine::CloseTrace() { wiring_->Trace().CloseTrace(); }

void KelvEngine::WirePrinterEvents() {
    PrinterSide& printer = wiring_->Printer();
    PrinterSideHooks hooks;
    hooks.askPrinterState = [] { return SendPrinterStateQuestion(); };
    // The prompt is made on first use; the destroyed connection resets paperEnd_, so a prompt
    // deleted with the main window is made again on the next paper end.
    hooks.waitPaperEnd = [this] {
        if (!paperEnd_) {
            // The main window owns the prompt and ends it with itself.
            paperEnd_ = new CDlgPaperEnd(Tessaro::CApplicationObject::Instance().GetMainWindow());
            QObject::connect(paperEnd_, &QObject::destroyed, [this] { paperEnd_ = nullptr; });
        }
        // The prompt gets a reader of the LPT unit's status to call while it waits.
        return paperEnd_->WaitForAnswer([this] { return wiring_->Units().ReadLptStatus(); });
    };
    hooks.postPrintQuit = [] { PostPrintQuit(); };
    printer.SetHooks(std::move(hooks));
    printer.RegisterPrinterEvents();
    // Registered only after the hooks are set, so the frame's close path finds a fully wired
    // printer side.
    Tessaro::CApplicationObject::Instance().SetPrinterSide(this);
}

int KelvEngine::WaitPaperEndDialog() { return wiring_->Printer().WaitPaperEndDialog(); }

bool KelvEngine::InJobRun() { return wiring_->Printer().InJobRun(); }

bool KelvEngine::PaperEndPromptVisible() { return paperEnd_ && paperEnd_->isVisible(); }

void KelvEngine::EndPaperEndPromptForQuit() {
    if (paperEnd_) paperEnd_->EndForQuit();
}

void KelvEngine::CloseComUnit0() {
    wiring_->Units().ComUnitCommand(0, engine::UNIT_CLOSE, nullptr);
}

// Kinds other than parameters and key bindings load nothing and report false.
bool KelvEngine::LoadCurrentSessionSettings(int kind) {
    if (kind == engine::kSettingsParameters) return ::LoadCurrentSessionSettings(kind, engine_->params);
    if (kind == engine::kSettingsKeyBindings) return ::LoadCurrentSessionSettings(kind, engine_->keyBindings);
    return false;
}

bool KelvEngine::SaveCurrentSessionSettings(int kind) {
    if (kind == engine::kSettingsParameters) return ::SaveCurrentSessionSettings(kind, engine_->params);
    if (kind == engine::kSettingsKeyBindings) return ::SaveCurrentSessionSettings(kind, engine_->keyBindings);
    return false;
}

void KelvEngine::OpenCalculator() {
    if (openCalculator_) openCalculator_();
}

void KelvEngine::PrintScreen() { engine::PrintScreen(*engine_, 0); }

}  // namespace kelvara::app
