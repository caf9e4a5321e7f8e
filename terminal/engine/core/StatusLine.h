// The engine's four panes of the main frame's status bar, and the receive
// gate of the host unit that goes with them.
#pragma once

#include <cstdint>

namespace kelvara::engine {

struct TerminalCore;

// Engine panes (pane n is status-bar pane n + 1).
enum StatusPane : int {
    kPaneLink = 0,     // "联机", "脱机", "断开", "正在联机..."
    kPaneInsert = 1,   // "覆盖方式" / "插入方式"
    kPanePrint = 2,    // "正常打印" / "自动打印" / "透明打印"
    kPaneState = 3,    // scroll pause, keyboard lock or the printer in use
};

// Rewrites panes 0, 3, 1, 2 from the engine state, then opens the host unit's
// receive gate, or closes it while the terminal is local or scrolling is
// paused. Returns the gate command's result (0 when no device is wired).
int RefreshStatusLine(TerminalCore& engine);

// Forwards any other pane text from engine code to the frame; flags unused.
void ShowStatusText(TerminalCore& engine, int pane, int flags, const char* text);

}  // namespace kelvara::engine
