// The real engine behind the window: the terminal's wiring root (engine,
// device units, protocol layer), the current session file as the engine's
// store, and the view as its screen unit.
#pragma once

#include <functional>
#include <memory>

#include "terminal/app/KeyboardUnit.h"
#include "terminal/app/ApplicationObject.h"
#include "terminal/app/TerminalEngine.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/session/SessionPorts.h"

namespace kelvara::engine {
struct Engine;
}

namespace kelvara::app {

class TerminalWiring;
class CDlgPaperEnd;

class KelvEngine final : public ITerminalEngine, public engine::ISessionStore, public engine::IFrameActions,
                         public Tessaro::IPrinterSide {
public:
    KelvEngine();
    ~KelvEngine() override;

    // Wires the view (screen unit), the built-in calculator and the quit
    // request of the TCP unit. Before Start().
    void Wire(engine::IScreenUnit* screen, std::function<void()> openCalculator, std::function<void()> quitProgram);
    // The view's serial handler: the COM units' listeners hand their events
    // to it on the UI thread.
    void WireSerialHandler(std::function<int(std::uint32_t wParam, int unit)> handler);
    // Ends every connection; after the window has gone.
    void Shutdown();
    engine::Engine& Engine() { return *engine_; }

    // ITerminalEngine
    void Start() override;
    SessionParams Record() override;
    void ApplyRecord(const SessionParams& record) override;
    void KeyWord(std::uint16_t keyWord) override;
    void SendText(const std::string& gbkBytes) override;
    void NetworkDataArrived(int unit) override;
    int ReadSerial(int unit, std::uint8_t* bytes, int size) override;
    void SerialData(int unit, const std::uint8_t* bytes, int length) override;
    void RedrawRows(int first, int last) override;
    void RedrawTimedRows() override;
    void CheckLinkTimeLimits() override;
    void UpdateCaretPosition() override;
    int MarkSelection(int row1, int column1, int row2, int column2) override;
    int UnmarkSelection(int row1, int column1, int row2, int column2) override;
    std::string CopySelectionText(int row1, int column1, int row2, int column2) override;
    void CloseTrace() override;
    void CloseComUnit0() override;
    void WirePrinterEvents() override;
    int WaitPaperEndDialog() override;

    // Tessaro::IPrinterSide
    bool InJobRun() override;
    bool PaperEndPromptVisible() override;
    void EndPaperEndPromptForQuit() override;

    // engine::ISessionStore
    bool LoadCurrentSessionSettings(int kind) override;
    bool SaveCurrentSessionSettings(int kind) override;

    // engine::IFrameActions
    void OpenCalculator() override;
    void PrintScreen() override;

private:
    std::unique_ptr<TerminalWiring> wiring_;
    engine::Engine* engine_;  // the wiring's
    std::function<void()> openCalculator_;
    KeyboardUnit keyboard_;
    // Made on the first prompt, with the main window as its parent.
    CDlgPaperEnd* paperEnd_ = nullptr;
};

}  // namespace kelvara::app
