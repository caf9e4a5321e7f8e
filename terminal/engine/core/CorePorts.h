// The terminal core's one outward header: everything the core (parser,
// screen, actions) reaches outside itself. Its own three ports are defined
// here: the screen unit (the window), the one way out of its replies and
// the traffic trace. What the core asks of the floors built on it (the host
// road, the session services) goes through the hooks of FloorHooks, which
// those floors fill when they complete an engine; the core calls nothing
// above it by name.
//
// Host bytes come in from above and never through these: the terminal's
// wiring hands a receive to the engine (OnNetworkData, OnSerialData), the
// protocol layer's plain bytes to the parser (ProcessHostBytes). What the
// engine sends leaves through ports, downwards only.
#pragma once

#include <cstdint>

#include "terminal/engine/core/ScreenCell.h"

struct SessionParams;

namespace kelvara::engine {

struct TerminalCore;
struct DrawnRowCache;

// One routine taking one byte: the three parser slots, every escape state,
// every dispatch-table entry and the character-output routine.
using ByteHandler = void (*)(TerminalCore&, std::uint8_t);

// A routine that takes a run of bytes: the aux input hook of the routing.
using AuxInputHook = void (*)(TerminalCore&, const std::uint8_t*, int);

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

// The three routes of the host road: host bytes come in on one of them,
// and SendToHost picks one for what goes out by the link state. The network
// host (the protocol layer), the serial host line (COM unit 0), or the
// screen: bytes looped back as local echo (keys typed while local or
// disconnected, replies looped back with them).
enum class HostRoute : std::uint8_t { kNetwork, kSerial, kLoopBack };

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

// The traffic trace: every road writes its bytes under a tag.
class ITrafficTrace {
public:
    virtual ~ITrafficTrace() = default;
    virtual void StartTrace(const SessionParams& record) = 0;
    virtual void TraceTraffic(const char* tag, const void* data, int length) = 0;
};

// The ports of the floors above, declared beside the code that calls them
// (terminal/engine/road/RoadPorts.h, terminal/engine/session/SessionPorts.h):
// the core only carries them for the program, which hands every port in
// one place.
class IDeviceUnits;
class INetworkLink;
class IPrinterOutput;
class ISessionStore;
class IFrameActions;
class IKeyboardUnit;

// What the terminal program hands the engine. Any pointer may be null in a
// test; the engine then skips that arrow.
struct EngineHost {
    // The core's own.
    IScreenUnit* screen = nullptr;
    IReplyPort* replies = nullptr;  // null: the host road
    ITrafficTrace* trace = nullptr;
    // The drawing side's record of the rows last handed to the screen unit
    // (ScreenDraw.h), kept beside the engine; null: every row is built for
    // drawing afresh.
    DrawnRowCache* drawnRows = nullptr;
    // The host road's.
    IDeviceUnits* devices = nullptr;
    INetworkLink* network = nullptr;
    IPrinterOutput* printer = nullptr;
    // The session services'.
    ISessionStore* session = nullptr;
    IFrameActions* frame = nullptr;
    IKeyboardUnit* keyboard = nullptr;
};

// What the core asks of the floors above it. The host road and the session
// services fill their hooks when they complete an engine (RoadEngine,
// Engine); the core alone leaves them null, and a null hook does nothing
// (CallUp). Every hook takes the core first; the floor that fills it knows
// the engine it completed.
struct FloorHooks {
    // --- the host road
    // The replies' way out while no reply port is plugged in (SendToHost).
    int (*sendToHost)(TerminalCore&, const std::uint8_t* data, int length) = nullptr;
    // The host unit's receive gate, opened (1) or closed (0) with the status
    // line; returns the unit's answer.
    int (*setReceiveGate)(TerminalCore&, int open) = nullptr;
    // What two reports tell: the LPT unit's status word (CSI ? 15 n) and
    // the local address as dotted text (ESC S; empty when there is none).
    int (*lptStatusWord)(TerminalCore&) = nullptr;
    void (*localAddress)(TerminalCore&, char* text, int size) = nullptr;

    // Printer and aux output.
    void (*flushAuxOutput)(TerminalCore&) = nullptr;
    // Printer output goes to the printer, not to an aux port forced earlier.
    void (*endForcedAuxOutput)(TerminalCore&) = nullptr;
    // The printer-command matcher starts again with nothing held.
    void (*clearParseBuffer)(TerminalCore&) = nullptr;
    // One byte of the auto-print copy of host characters.
    void (*emitPrinterByte)(TerminalCore&, std::uint8_t byte) = nullptr;
    void (*printCursorRow)(TerminalCore&) = nullptr;
    ByteHandler printScreen = nullptr;          // also ESC z h
    // "LPT1" stays open between the background runs of a host print job.
    void (*keepLptOpen)(TerminalCore&, bool keep) = nullptr;
    // Printer-controller mode on aux port 1..5, CSI ? 9 h / l, ESC l.
    void (*openPrinterPort)(TerminalCore&, int port) = nullptr;
    void (*auxTransparentMode)(TerminalCore&, bool on) = nullptr;
    void (*auxEscapeL)(TerminalCore&) = nullptr;

    // The input routers and aux input hooks the routing chooses from.
    ByteHandler printerCommandRouter = nullptr;
    ByteHandler auxPassThroughRouter = nullptr;
    AuxInputHook pinpadInputHook = nullptr;
    AuxInputHook auxInputHook = nullptr;

    // Sequences whose work is the aux ports' (rows of SequenceRows.h).
    ByteHandler auxEscPercentAction = nullptr;  // ESC % A B b C K k
    ByteHandler auxSelectDevice = nullptr;      // ESC ! X Y Z W V
    ByteHandler auxSaveCursor = nullptr;        // ESC z I
    ByteHandler auxRouteCommand = nullptr;      // CSI % L
    ByteHandler auxTransparentCommand = nullptr;  // CSI -, CSI =
    ByteHandler auxClosePort = nullptr;         // CSI <
    ByteHandler auxOpenDevice = nullptr;        // CSI >
    ByteHandler auxExtendedControl = nullptr;   // CSI Ps / h l z T M |

    // --- the session services
    ByteHandler hostParameterStart = nullptr;   // CSI P1 ; P2 % S
    ByteHandler hostParameterByte = nullptr;    // its input router
    ByteHandler imeSelection = nullptr;         // the byte after ESC ^
};

}  // namespace kelvara::engine
