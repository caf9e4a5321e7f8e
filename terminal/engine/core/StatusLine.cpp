#include "terminal/engine/core/StatusLine.h"

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {
namespace {

constexpr const char* kLinkTexts[] = {"联机", "脱机", "断开"};
constexpr const char* kConnectingText = "正在联机...";
constexpr const char* kInsertTexts[] = {"覆盖方式", "插入方式"};
constexpr const char* kPrintModeTexts[] = {"正常打印", "自动打印", "透明打印"};

// A link state or print mode read from a stored record may be any byte; an
// unknown value shows as the last text of its list.
template <std::size_t N>
const char* TextFor(const char* const (&texts)[N], unsigned value) {
    return texts[value < N ? value : N - 1];
}

void WritePane(TerminalCore& engine, int pane, const char* text) {
    if (engine.host.screen) engine.host.screen->SetStatusPaneText(pane, 0, text);
}

const char* LinkStatusText(const TerminalCore& engine) {
    const SessionParams& record = Params(engine);
    if (engine.status.Connecting == 1 && record.LocalMode == kLinkOnLine) return kConnectingText;
    return TextFor(kLinkTexts, record.LocalMode);
}

const char* StatePaneText(const TerminalCore& engine) {
    const SessionParams& record = Params(engine);
    if (engine.status.ScrollPaused) return "暂停滚动";
    if (engine.status.KeyboardLocked) return "键盘锁定";
    if (record.PrinterSelect == 1) return "打印机:网络";
    if (record.PrinterPort != 0) return "打印机:串行";
    return "打印机:并行";
}

}  // namespace

int RefreshStatusLine(TerminalCore& engine) {
    AssertOnUiThread(engine);
    const SessionParams& record = Params(engine);
    WritePane(engine, kPaneLink, LinkStatusText(engine));
    WritePane(engine, kPaneState, StatePaneText(engine));
    WritePane(engine, kPaneInsert, kInsertTexts[record.InsertState & 1]);
    WritePane(engine, kPanePrint, TextFor(kPrintModeTexts, engine.status.PrintMode));

    // While the gate is closed the unit holds received data back, so a
    // paused or local session does not consume host data.
    const int gate = (record.LocalMode == kLinkLocal || engine.status.ScrollPaused) ? 0 : 1;
    return CallUp(engine, &FloorHooks::setReceiveGate, gate);
}

void ShowStatusText(TerminalCore& engine, int pane, int /*flags*/, const char* text) {
    AssertOnUiThread(engine);
    WritePane(engine, pane, text ? text : "");
}

}  // namespace kelvara::engine
