// Everything the engine reaches outside itself: the window (screen unit and
// status panes), the device units, the way out to a network host, the
// printer, the current session file and message boxes. The terminal program
// wires real objects in; tests wire recording fakes. Each is one small
// interface so a test can cut in at any arrow.
//
// Host bytes come in from above and never through these: the terminal's
// wiring hands a receive to the engine (OnNetworkData, OnSerialData), the
// protocol layer's plain bytes to the parser (ProcessHostBytes). What the
// engine sends leaves through them, downwards only.
#pragma once

#include <cstdint>

#include "terminal/engine/core/ScreenCell.h"

struct SessionParams;

namespace kelvara::engine {

// Device unit command numbers, shared by the device units and the screen unit.
enum DeviceUnitCommand : std::uint32_t {
    UNIT_INIT = 0,
    UNIT_OPEN = 1,
    UNIT_CLOSE = 2,
    UNIT_SETUP = 3,
    UNIT_STATUS = 4,
    UNIT_CLOSE_ALL = 5,
    UNIT_BREAK = 6,
    UNIT_GATE = 8,
    UNIT_LOCAL_IP = 9,
    UNIT_QUIT = 10,
};

// Data of screen unit command 3 (UNIT_SETUP): the colour scheme.
#pragma pack(push, 1)
struct ColourSchemeBlock {
    std::uint8_t colorMode;
    std::int32_t foreground;  // 0x00BBGGRR
    std::int32_t background;
};
#pragma pack(pop)
static_assert(sizeof(ColourSchemeBlock) == 9, "ColourSchemeBlock is 9 bytes");

// The terminal view as the engine sees it. Rows and columns are 1-based.
// The engine uses no result of these calls.
class IScreenUnit {
public:
    virtual ~IScreenUnit() = default;
    virtual int ScreenUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual void ScreenDrawCells(int row, int column, const ScreenCell* cells, int count) = 0;
    virtual void ScreenBlitRows(int first, int last) = 0;  // (0, 0): the whole screen
    virtual void ScreenCreateCaret(int style) = 0;        // -1: the last style
    virtual void ScreenHideCaret() = 0;
    virtual void ScreenSetCaretPos(int row, int column) = 0;
    // Engine pane n is status-bar pane n + 1. text is GBK.
    virtual int SetStatusPaneText(int pane, int reserved, const char* text) = 0;
};

// The COM, TCP and LPT units behind their (unit, command, data) entries,
// and the data-path functions beside them.
class IDeviceUnits {
public:
    virtual ~IDeviceUnits() = default;
    virtual int ComUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual int TcpUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual int LptUnitCommand(int unit, DeviceUnitCommand command, void* data) = 0;
    virtual int ComUnitWrite(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual int ComUnitRead(int unit, std::uint8_t* bytes, int size) = 0;
    virtual int ComUnitIsOpen(int unit) = 0;
    virtual int TcpSend(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual int TcpReceive(int unit, std::uint8_t* bytes, int size) = 0;
    virtual int LptUnitWrite(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual int ReadLptStatus() = 0;  // LptPrinterStatus: 0 ready .. 4 error, 255 no port access
};

// The way out to a network host: the protocol layer (telnet, encrypted
// telnet, SSH-1) over TCP unit 0, as the engine drives it. Typed keys,
// replies and pasted text go down through it; nothing comes back up through
// it (received bytes reach the engine from the wiring). Starting a session
// is here too: the engine's session control decides when one starts (at
// the engine's start, Enter on a dropped link, the reconnecting host
// profile, a new record, a start that waited for the old connection's end),
// and the start runs the same way down as the bytes that follow it.
class INetworkLink {
public:
    virtual ~INetworkLink() = default;
    // Starts the link of the live record on TCP unit 0.
    virtual int NetworkSessionStart() = 0;
    // 0 sent, -1 failed, 1 fewer bytes went out than the packet holds.
    virtual int NetworkSendToHost(const std::uint8_t* bytes, int length) = 0;
};

// The one way out of the terminal core's replies (reports, identity,
// answerback, screen characters, macros): the core writes them here and
// never knows which link it is on. The host road is the port unless one is
// plugged in (engine::WriteReply); a test plugs a recorder and reads the
// replies with no link behind them.
class IReplyPort {
public:
    virtual ~IReplyPort() = default;
    // One reply piece, whole. Returns what the link's send returned.
    virtual int WriteReply(const std::uint8_t* bytes, int length) = 0;
};

// The current session file: section kinds 1 parameters, 2 function keys.
class ISessionStore {
public:
    virtual ~ISessionStore() = default;
    virtual bool LoadCurrentSessionSettings(int kind) = 0;
    virtual bool SaveCurrentSessionSettings(int kind) = 0;
};

// PrintAction: what a printer job does next, and how it ended. Even answers
// keep the writer going, odd ones end it. The paper-end prompt answers with
// the same numbers (3 cancel, 4 continue, 5 no prompt, 9 the program is
// quitting). A namespace of its own, so that the printer classes take the
// names in with one line.
inline namespace print_actions {
enum PrintAction : int {
    kPrintNoChecker = -1,      // nobody says what to do: nothing is written
    kPrintDone = 0,            // every byte written
    kPrintNothingToPrint = 1,  // an empty job
    kPrintWriteNow = 2,
    kPrintCancelled = 3,
    kPrintWait = 4,
    kPrintFailed = 5,
    kPrintQuitting = 9,
};
}  // namespace print_actions

// The printer as the engine's output router reaches it: one call for the
// printer output, whatever the printing mode. Direct printing prints the
// bytes on "LPT1" before it returns (asking the operator as the printer
// needs); background printing queues a copy for the printer thread.
class IPrinterOutput {
public:
    virtual ~IPrinterOutput() = default;
    // A PrintAction: kPrintDone when the bytes were printed or
    // queued, kPrintNothingToPrint when there was nothing to do, or the odd
    // answer that stopped a direct job (cancelled, failed, the program
    // quitting); the engine then cancels printing.
    virtual int PrintOutput(std::uint8_t* data, int length) = 0;
};

// Local actions of the hot keys that belong to the window.
class IFrameActions {
public:
    virtual ~IFrameActions() = default;
    virtual void OpenCalculator() = 0;
    virtual void PrintScreen() = 0;
};

// The window's keyboard unit: the input-method switches of the host's IME
// selection. Both answer 0 on success, -1 when nothing was switched.
class IKeyboardUnit {
public:
    virtual ~IKeyboardUnit() = default;
    virtual int ActivateImeByFileName(const char* fileName) = 0;
    virtual int ActivateUsKeyboardLayout() = 0;
};

// The traffic trace: every road writes its bytes under a tag.
class ITrafficTrace {
public:
    virtual ~ITrafficTrace() = default;
    virtual void StartTrace(const SessionParams& record) = 0;
    virtual void TraceTraffic(const char* tag, const void* data, int length) = 0;
};

// What the terminal program hands the engine. Any pointer may be null in a
// test; the engine then skips that arrow.
struct EngineHost {
    IScreenUnit* screen = nullptr;
    IDeviceUnits* devices = nullptr;
    INetworkLink* network = nullptr;
    IReplyPort* replies = nullptr;  // null: the host road
    ISessionStore* session = nullptr;
    IPrinterOutput* printer = nullptr;
    IFrameActions* frame = nullptr;
    ITrafficTrace* trace = nullptr;
    IKeyboardUnit* keyboard = nullptr;
};

}  // namespace kelvara::engine
