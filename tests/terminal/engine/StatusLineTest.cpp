// The engine's status panes and the host unit's receive gate.
#include <gtest/gtest.h>

#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

using testing::EngineFixture;

// One row of the pane table: `link` goes to the record's LocalMode, and `connecting` through
// `keyboardLocked` go to the engine's status rather than the record. `panes` holds the four
// expected texts in pane order 0 to 3.
struct PaneCase {
    const char* what;
    std::uint8_t link;
    std::uint8_t connecting;
    std::uint8_t insert;
    std::uint8_t printMode;
    std::uint8_t scrollPaused;
    std::uint8_t keyboardLocked;
    std::uint8_t printerSelect;
    std::uint8_t printerPort;
    const char* panes[4];
};

// Each row changes a few inputs from the all-zero online row. Link 2 with connecting 1 shows the
// disconnected text, and insert 2 shows the overwrite text, so only bit 0 selects insert. Pane 3
// prefers scroll pause, then keyboard lock, then the printer port. The out-of-list values 7 and 9
// show the text of each list's last entry.
const PaneCase kPaneCases[] = {
    {"online", 0, 0, 0, 0, 0, 0, 0, 0, {"联机", "覆盖方式", "正常打印", "打印机:并行"}},
    {"local", 1, 0, 1, 1, 0, 0, 0, 0, {"脱机", "插入方式", "自动打印", "打印机:并行"}},
    {"disconnected", 2, 0, 0, 2, 0, 0, 0, 2, {"断开", "覆盖方式", "透明打印", "打印机:串行"}},
    {"connecting", 0, 1, 0, 0, 0, 0, 1, 0, {"正在联机...", "覆盖方式", "正常打印", "打印机:网络"}},
    {"connecting shows only while online", 2, 1, 0, 0, 0, 0, 0, 0, {"断开", "覆盖方式", "正常打印", "打印机:并行"}},
    {"insert is bit 0 only", 0, 0, 2, 0, 0, 0, 0, 0, {"联机", "覆盖方式", "正常打印", "打印机:并行"}},
    {"keyboard lock", 0, 0, 0, 0, 0, 1, 0, 0, {"联机", "覆盖方式", "正常打印", "键盘锁定"}},
    {"scroll pause wins over keyboard lock", 0, 0, 0, 0, 1, 1, 1, 0, {"联机", "覆盖方式", "正常打印", "暂停滚动"}},
    {"unknown stored values show the last text", 7, 0, 0, 9, 0, 0, 0, 0, {"断开", "覆盖方式", "透明打印", "打印机:并行"}},
};

// Each case gets a fresh fixture, so neither pane texts nor the recorded write order carry over
// from the case before.
TEST(RefreshStatusLineTest, PaneTexts) {
    for (const PaneCase& c : kPaneCases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        SessionParams& record = f.Live();
        // The communication mode is held at 1 (the network link in the gate table), so the pane
        // texts here depend only on the case's fields.
        record.CommunicationMode = 1;
        record.LocalMode = c.link;
        record.InsertState = c.insert;
        record.PrinterSelect = c.printerSelect;
        record.PrinterPort = c.printerPort;
        f.engine->status.Connecting = c.connecting;
        f.engine->status.PrintMode = c.printMode;
        f.engine->status.ScrollPaused = c.scrollPaused;
        f.engine->status.KeyboardLocked = c.keyboardLocked;
        RefreshStatusLine(*f.engine);
        for (int pane = 0; pane < 4; ++pane) EXPECT_EQ(f.screen.panes[pane], c.panes[pane]) << "pane " << pane;
        // One refresh writes each pane exactly once, and always in the order 0, 3, 1, 2, whatever
        // the inputs.
        EXPECT_EQ(f.screen.paneWrites, (std::vector<int>{0, 3, 1, 2}));
    }
}

// `mode` goes to CommunicationMode (1 network, 0 serial), and `link` to LocalMode. `unitKind` is
// the device kind expected to get the call, and `gate` is the single data byte sent with it.
struct GateCase {
    const char* what;
    std::uint8_t mode;
    std::uint8_t link;
    std::uint8_t scrollPaused;
    char unitKind;
    std::uint8_t gate;
};

// The gate opens (1) when the link is online (0) or disconnected (2). It closes (0) when the link
// is local (1) or scrolling is paused, for both link kinds.
const GateCase kGateCases[] = {
    {"network online opens the TCP gate", 1, 0, 0, 'T', 1},
    {"network local closes it", 1, 1, 0, 'T', 0},
    {"network disconnected keeps it open", 1, 2, 0, 'T', 1},
    {"scroll pause closes it", 1, 0, 1, 'T', 0},
    {"serial online opens the COM gate", 0, 0, 0, 'C', 1},
    {"serial paused closes it", 0, 0, 1, 'C', 0},
};

TEST(RefreshStatusLineTest, ReceiveGateOfTheHostUnit) {
    for (const GateCase& c : kGateCases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.Live().CommunicationMode = c.mode;
        f.Live().LocalMode = c.link;
        f.engine->status.ScrollPaused = c.scrollPaused;
        RefreshStatusLine(*f.engine);
        // A refresh makes exactly one device call. The ASSERT stops the case before `calls[0]`
        // could index an empty list.
        ASSERT_EQ(f.devices.calls.size(), 1u);
        EXPECT_EQ(f.devices.calls[0].kind, c.unitKind);
        EXPECT_EQ(f.devices.calls[0].unit, 0);
        EXPECT_EQ(f.devices.calls[0].command, UNIT_GATE);
        EXPECT_EQ(f.devices.calls[0].data, std::vector<std::uint8_t>{c.gate});
    }
}

// The text goes to the pane given by the second argument. A null text leaves that pane as an empty
// string.
TEST(ShowStatusTextTest, ForwardsToThePane) {
    EngineFixture f;
    ShowStatusText(*f.engine, 3, 0, "2026-12-12  14:05");
    EXPECT_EQ(f.screen.panes[3], "2026-12-12  14:05");
    ShowStatusText(*f.engine, 1, 0, nullptr);
    EXPECT_EQ(f.screen.panes[1], "");
}

}  // namespace
}  // namespace kelvara::engine
