// The host-byte parser's roads: routing, decoding, the ground state with the
// C0 and C1 controls, and the feed that takes printable runs, controls and
// open sequences on the plain road. The escape machine itself is in
// ParserStates.cpp; the rows that bind bytes to actions in SequenceRows.h.
#include "terminal/engine/core/Parser.h"

#include <algorithm>
#include <cstddef>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/HostByteScan.h"
#include "terminal/engine/core/ParserStates.h"
#include "terminal/engine/core/ParserTables.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {

namespace {

// C0 and C1 controls: the control table's index is the byte for
// 0x00-0x1F, byte - 0x5F for 0x7F-0x9F.
int ControlIndex(std::uint8_t b) {
    if (b < 0x20) return b;
    if (b >= 0x7F && b <= 0x9F) return b - 0x5F;
    return -1;
}

void RunControl(TerminalCore& engine, std::uint8_t b) {
    const int index = ControlIndex(b);
    if (index < 0) return;
    kControlTable.Find(TypeColumn(Params(engine)), index).run(engine, b);
}

// Profiles 5 and 8: an ESC right after a pending GBK lead 0xBC takes the
// lead back first (two BS).
bool EscapeTakesBackLead(const TerminalCore& engine) {
    return ProfileEscTakesBackLead(Params(engine)) && engine.screen.leadPending && engine.screen.lastLead == 0xBC;
}

// ---------------------------------------------------------------------------
// Feeding

// The first two slots hold the screen's router and the ordinary decoder:
// the bytes may be taken without them.
bool OnPlainRoad(const TerminalCore& engine) {
    const ParserState& parser = engine.parser;
    return parser.inputRouter == RouteToDecoder && parser.byteDecoder == DecodeHostByte;
}

bool CopiesToPrinter(const TerminalCore& engine) {
    return ProfileCopiesToPrinter(Params(engine)) && engine.status.PrintMode == 1;
}

// A byte the ground state puts on the screen: graphic ASCII, and the high
// bytes the decoder hands to the screen (all but 0xFF with GBK, 0xA0-0xFE
// without).
bool ShownWithGbk(bool gbk, std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E) return true;
    if (byte == 0xFF) return false;
    return gbk ? byte >= 0x80 : byte >= 0xA0;
}

bool ShownInGround(const TerminalCore& engine, std::uint8_t byte) {
    return ShownWithGbk(Params(engine).SupportGbk != 0, byte);
}

// A run that a run writer put on the screen: traced as the per-byte road
// traces it, its last byte the parser's current one. Its length.
int TakeWrittenRun(TerminalCore& engine, const std::uint8_t* run, int written) {
    TraceTraffic(engine, "TTY", run, written);
    engine.parser.currentByte = run[written - 1];
    return written;
}

// Feeds a run of printable bytes that starts in the ground state: the same
// cells and cursor as the per-byte road, without its three indirect calls
// and per-byte parameter clearing.
int FeedPrintableRun(TerminalCore& engine, const std::uint8_t* data, int length) {
    ParserState& parser = engine.parser;
    ClearParameters(parser);
    parser.sequenceDone = kSequenceDone;
    // Printing changes no setting: whether GBK is on is read once.
    const bool gbk = Params(engine).SupportGbk != 0;
    int i = 0;
    bool asciiRuns = true;
    bool pairRuns = true;
    while (i < length && ShownWithGbk(gbk, data[i])) {
        if (asciiRuns && data[i] <= 0x7E) {
            const int written = PutAsciiRun(engine, data + i, length - i);
            if (written > 0) {
                i += TakeWrittenRun(engine, data + i, written);
                continue;
            }
            asciiRuns = written == 0;
        } else if (pairRuns && data[i] >= 0x80 && i + 1 < length && ShownWithGbk(gbk, data[i + 1])) {
            const int written = PutTextRun(engine, data + i, length - i);
            if (written > 0) {
                i += TakeWrittenRun(engine, data + i, written);
                continue;
            }
            pairRuns = written == 0;
        }
        parser.currentByte = data[i];
        TtyOutput(engine, data[i]);
        ++i;
    }
    return i;
}

// ESC [, parameter bytes and one more byte, all in `data`, met in the
// ground state: the parameters are collected in one go as the digit and
// separator rows collect them, then the last byte runs by its row with the
// parser as the per-byte road leaves it before that byte. Returns the bytes
// taken; 0 when the bytes are anything else (the type reads ESC [ as
// something else, the 20th separator, a control, the end of the chunk).
int FeedControlSequence(TerminalCore& engine, const std::uint8_t* data, int length) {
    if (length < 3 || data[0] != 0x1B || data[1] != '[') return 0;
    const int column = TypeColumn(Params(engine));
    if (!SameEntry(kEscTable.Find(column, SequenceIndex('[')), State(CsiState))) return 0;
    // What the ESC does first; each separator starts the next parameter
    // at 0. A parameter is kept in a register until it is complete.
    ParserState& parser = engine.parser;
    ClearParameters(parser);
    int index = 0;
    std::uint16_t value = 0;
    int at = 2;
    for (; at < length; ++at) {
        // The bytes the CSI rows collect as digits and separators
        // (checked by the dispatch tests).
        if (IsDigit(data[at])) {
            value = WithDigit(value, data[at]);
            continue;
        }
        if (data[at] != ';' && data[at] != ',') break;
        parser.params[index] = value;
        value = 0;
        if (++index >= kParameterCount) return 0;
    }
    if (at >= length || !IsGraphicAscii(data[at])) return 0;
    const std::uint8_t last = data[at];
    parser.params[index] = value;
    parser.paramIndex = static_cast<std::uint8_t>(index);
    parser.currentByte = last;
    parser.sequenceDone = kSequenceDone;
    parser.escapeState = CsiState;
    RunCsiEntry(engine, kCsiTable.entries[column][kCsiTable.classOf[SequenceIndex(last)]], last);
    return at + 1;
}

// The bytes 0x20-0x7E of an open sequence, each handed to the current
// EscapeState as RouteToDecoder and DecodeHostByte hand it. Stops at any
// other byte, when the sequence has ended, when the first two slots change,
// or when a reply waits to be looped back. Returns the bytes taken.
int FeedSequenceBytes(TerminalCore& engine, const std::uint8_t* data, int length) {
    ParserState& parser = engine.parser;
    int taken = 0;
    while (taken < length && IsGraphicAscii(data[taken])) {
        if (parser.escapeState == GroundState || !OnPlainRoad(engine) || parser.loopbackCount > 0) break;
        const std::uint8_t byte = data[taken++];
        parser.currentByte = byte;
        parser.sequenceDone = kSequenceDone;
        if (parser.escapeState == CsiState) {
            RunCsiByte(engine, byte);
        } else if (parser.escapeState == EscapeDispatch) {
            DispatchFinal(engine, kEscTable, byte);
        } else {
            parser.escapeState(engine, byte);
        }
    }
    return taken;
}

// A byte that is not shown, met in the plain ground state: any C0 control,
// ESC included, does what RouteToDecoder and DecodeHostByte do with it in
// the ground state; CR LF, the end of nearly every line of text, in one
// step where the two actions allow it (see CarriageReturnLineFeed). Returns
// the bytes taken; 0 leaves the byte to the input router.
int FeedPlainControl(TerminalCore& engine, const std::uint8_t* data, int length) {
    const std::uint8_t byte = data[0];
    ParserState& parser = engine.parser;
    if (IsCarriageReturnLineFeed(data, length) && !LineFeedPrintsCursorRow(engine)) {
        parser.currentByte = 0x0A;
        parser.sequenceDone = kSequenceDone;
        ClearParameters(parser);
        // When it scrolls, the text after it a line at a time while it is
        // plain lines.
        const bool linesMayFollow = length > 2 && (IsGraphicAscii(data[2]) || data[2] == 0x0D) &&
                                    ClampRow(engine.screen, engine.screen.cursor.row) == engine.screen.bottomMargin;
        CarriageReturnLineFeed(engine);
        return linesMayFollow ? 2 + PutLinesAtBottom(engine, data + 2, length - 2) : 2;
    }
    if (byte >= 0x20) return 0;
    const bool escape = byte == 0x1B;
    if (escape) {
        if (EscapeTakesBackLead(engine)) return 0;
        const int whole = FeedControlSequence(engine, data, length);
        if (whole > 0) return whole;
    }
    parser.currentByte = byte;
    parser.sequenceDone = kSequenceDone;
    GroundState(engine, byte);
    // ESC opened a sequence: its bytes follow on the same road.
    return escape ? 1 + FeedSequenceBytes(engine, data + 1, length - 1) : 1;
}

// Keeps one looped-back byte for the outer feed; false once the queue has
// taken kLoopbackLimit bytes in this feed or holds that many. Its room grows
// by doubling as replies need it. Out of line: a reply looped back is rare,
// and inlined it costs the feed loop below its layout (SGR streams ran 7%
// slower).
[[gnu::noinline]] bool QueueLoopbackByte(ParserState& parser, std::uint8_t byte) {
    if (parser.loopbackCount >= kLoopbackLimit || parser.loopbackTaken >= kLoopbackLimit) return false;
    const std::size_t room = parser.loopback.size();
    if (static_cast<std::size_t>(parser.loopbackCount) == room) {
        constexpr std::size_t kFirstRoom = 256;
        parser.loopback.resize(std::min<std::size_t>(std::max(room * 2, kFirstRoom), kLoopbackLimit));
    }
    parser.loopback[static_cast<std::size_t>(parser.loopbackCount++)] = byte;
    ++parser.loopbackTaken;
    return true;
}

// The queued bytes are local echo, whichever route the outer feed's came in on.
void DrainLoopback(TerminalCore& engine) {
    ParserState& parser = engine.parser;
    const HostRoute received = parser.receivedOn;
    parser.receivedOn = HostRoute::kLoopBack;
    int next = 0;
    while (next < parser.loopbackCount) {
        const std::uint8_t byte = parser.loopback[static_cast<std::size_t>(next++)];
        parser.inputRouter(engine, byte);
    }
    parser.loopbackCount = 0;
    parser.receivedOn = received;
}

}  // namespace

// ---------------------------------------------------------------------------

void FeedHostBytes(TerminalCore& engine, const std::uint8_t* data, int length) {
    ParserState& parser = engine.parser;
    if (data == nullptr || length <= 0) return;
    if (parser.feeding) {
        // Looped back from inside an action: queue, the outer feed takes it.
        for (int i = 0; i < length; ++i) {
            if (!QueueLoopbackByte(parser, data[i])) return;
        }
        return;
    }
    parser.feeding = 1;
    parser.loopbackTaken = 0;
    engine.screen.caretHideSent = 0;
    int i = 0;
    while (i < length) {
        if (OnPlainRoad(engine)) {
            int taken = 0;
            if (parser.escapeState != GroundState) {
                taken = FeedSequenceBytes(engine, data + i, length - i);
            } else {
                if (ShownInGround(engine, data[i]) && !CopiesToPrinter(engine)) {
                    i += FeedPrintableRun(engine, data + i, length - i);
                    if (i >= length) break;
                    // The run stopped at a byte that is not shown, and
                    // printing leaves the parser in the ground state:
                    // straight on to it.
                }
                taken = FeedPlainControl(engine, data + i, length - i);
            }
            if (taken > 0) {
                i += taken;
                if (parser.loopbackCount > 0) DrainLoopback(engine);
                continue;
            }
        }
        parser.inputRouter(engine, data[i]);
        ++i;
        if (parser.loopbackCount > 0) DrainLoopback(engine);
    }
    parser.feeding = 0;
}

void FeedHostByte(TerminalCore& engine, std::uint8_t byte) { FeedHostBytes(engine, &byte, 1); }

void ResetParser(TerminalCore& engine) {
    ParserState& parser = engine.parser;
    parser.escapeState = GroundState;
    parser.byteDecoder = DecodeHostByte;
    parser.sequenceDone = kSequenceDone;
    ClearParameters(parser);
    ResetTerminalState(engine);
    engine.routing.RoutingFlags = 1;
    engine.routing.auxHook = nullptr;
    engine.routing.monitorEscapeHeld = 0;
    parser.inputRouter = RouteToDecoder;
    CallUp(engine, &FloorHooks::clearParseBuffer);
    // The bytes go to the screen again: a printer-controller mode left from
    // the last connection would take them back at the next router choice.
    if (engine.status.PrintMode == 2) engine.status.PrintMode = 0;
}

void SelectInputRouter(TerminalCore& engine) {
    RoutingState& routing = engine.routing;
    const FloorHooks& floors = engine.floors;
    CallUp(engine, &FloorHooks::flushAuxOutput);
    routing.printerDiscard = 0;
    routing.auxHook = nullptr;

    // The input hooks and routers are the host road's and the session
    // services' (the core alone has none: its bytes go to the screen).
    const struct {
        std::uint32_t bit;
        AuxInputHook hook;
    } kAuxHookTable[] = {
        {0x0002, floors.pinpadInputHook}, {0x0008, floors.auxInputHook}, {0x0020, floors.auxInputHook},
        {0x0080, floors.auxInputHook},    {0x0200, floors.auxInputHook}, {0x0800, floors.auxInputHook},
    };
    for (const auto& entry : kAuxHookTable) {
        if (routing.RoutingFlags & entry.bit) {
            routing.auxHook = entry.hook;
            break;
        }
    }
    ParserState& parser = engine.parser;
    if (Params(engine).MonitorControl != 0) {
        parser.inputRouter = PrintThroughRouter;
        return;
    }
    if (engine.status.PrintMode == 2 && floors.printerCommandRouter != nullptr) {
        parser.inputRouter = floors.printerCommandRouter;
        return;
    }
    const struct {
        std::uint32_t bit;
        ByteHandler router;
    } kAuxRouterTable[] = {
        {0x0004, floors.auxPassThroughRouter}, {0x0010, floors.auxPassThroughRouter},
        {0x0040, floors.auxPassThroughRouter}, {0x0100, floors.auxPassThroughRouter},
        {0x1000, floors.hostParameterByte},
    };
    for (const auto& entry : kAuxRouterTable) {
        if ((routing.RoutingFlags & entry.bit) && entry.router != nullptr) {
            parser.inputRouter = entry.router;
            return;
        }
    }
    CallUp(engine, &FloorHooks::clearParseBuffer);
    parser.inputRouter = RouteToDecoder;
}

void RouteToDecoder(TerminalCore& engine, std::uint8_t byte) {
    engine.parser.currentByte = byte;
    engine.parser.byteDecoder(engine, byte);
}

void PrintThroughRouter(TerminalCore& engine, std::uint8_t byte) {
    RoutingState& routing = engine.routing;
    if (IsTvi925(Params(engine))) {
        if (routing.monitorEscapeHeld) {
            routing.monitorEscapeHeld = 0;
            if (byte == 'X' || byte == 'u') {
                Params(engine).MonitorControl = 0;
                SelectInputRouter(engine);
                return;
            }
            TtyOutput(engine, 0x1B);
        } else if (byte == 0x1B) {
            routing.monitorEscapeHeld = 1;
            return;
        }
    }
    TtyOutput(engine, byte);
    if (byte == 0x0A || byte == 0x0B || byte == 0x0C) {
        CarriageReturn(engine, 0x0D);
        LineFeed(engine, 0x0A);
    }
}

void DecodeHostByte(TerminalCore& engine, std::uint8_t byte) {
    ParserState& parser = engine.parser;
    parser.sequenceDone = kSequenceDone;
    if (byte == 0xFF) return;
    const SessionParams& params = Params(engine);
    const std::uint8_t tested = params.SupportGbk ? byte : static_cast<std::uint8_t>(byte & 0x7F);
    if (tested < 0x20 || byte == 0x7F) {
        if (IsTvi925(params) && byte == 0x0D && parser.escapeState == Tvi925MessageState) {
            parser.escapeState(engine, byte);
            return;
        }
        if (byte == 0x1B && EscapeTakesBackLead(engine)) {
            Backspace(engine, 0x08);
            Backspace(engine, 0x08);
            engine.screen.leadPending = 0;
        }
        parser.escapeState = GroundState;
        parser.escapeState(engine, byte);
        return;
    }
    if (byte >= 0x80) {
        parser.escapeState = GroundState;
        PutHostChar(engine, byte);
        return;
    }
    parser.escapeState(engine, byte);
}

void GroundState(TerminalCore& engine, std::uint8_t byte) {
    ParserState& parser = engine.parser;
    ClearParameters(parser);
    if ((byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0) {
        PutHostChar(engine, byte);
        return;
    }
    RunControl(engine, byte);
}

void PutHostChar(TerminalCore& engine, std::uint8_t byte) {
    if (CopiesToPrinter(engine) && !engine.motion.statusDisplay) {
        if (byte == '<') CallUp(engine, &FloorHooks::emitPrinterByte, 0x0A);
        CallUp(engine, &FloorHooks::emitPrinterByte, byte);
        if (byte == ';') CallUp(engine, &FloorHooks::emitPrinterByte, 0x0A);
        engine.motion.printerLinePending = 1;
    }
    TtyOutput(engine, byte);
}

}  // namespace kelvara::engine
