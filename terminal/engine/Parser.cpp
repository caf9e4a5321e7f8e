// The host-byte parser: routing, decoding, the ground state, the escape
// dispatch for every emulation type and the control-sequence states.
#include "terminal/engine/Parser.h"

#include <array>
#include <cstring>

#include "terminal/engine/Actions.h"
#include "terminal/engine/DeviceActions.h"
#include "terminal/engine/HostByteScan.h"
#include "terminal/engine/HostRoad.h"
#include "terminal/engine/ParserStates.h"
#include "terminal/engine/Screen.h"
#include "terminal/engine/Profiles.h"

namespace kelvara::engine {

namespace {

bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }


void Nothing(Engine&, std::uint8_t) {}

// ---------------------------------------------------------------------------
// C0 and C1 controls: class map (index = byte for 0x00-0x1F, byte - 0x5F for
// 0x7F-0x9F) and the handlers by class.

enum C0C1Class : std::uint8_t {
    kC0Nothing, kC0Enq, kC0Bel, kC0Bs, kC0Ht, kC0Lf, kC0Vt, kC0Ff, kC0Cr, kC0So, kC0Si,
    kC0Xon, kC0Xoff, kC0Dc4, kC0Syn, kC0Can, kC0Sub, kC0Esc, kC0Rs, kC0Us, kC0Del,
    kC1Ind, kC1Nel, kC1Ssa, kC1Esa, kC1Hts, kC1Ri, kC1Ss2, kC1Ss3, kC1Dcs, kC1Spa, kC1Epa, kC1Csi,
    kC1Decid,
    kC0C1ClassCount
};

void EnterEscape(Engine& engine, std::uint8_t) {
    engine.parser.paramIndex = 0;
    engine.parser.escapeState = EscapeDispatch;
}

void EnterCsi(Engine& engine, std::uint8_t) {
    engine.parser.paramIndex = 0;
    engine.parser.escapeState = CsiState;
}

constexpr std::array<std::uint8_t, 65> MakeC0C1ClassMap() {
    std::array<std::uint8_t, 65> map{};
    map[0x05] = kC0Enq;  map[0x07] = kC0Bel;  map[0x08] = kC0Bs;   map[0x09] = kC0Ht;
    map[0x0A] = kC0Lf;   map[0x0B] = kC0Vt;   map[0x0C] = kC0Ff;   map[0x0D] = kC0Cr;
    map[0x0E] = kC0So;   map[0x0F] = kC0Si;   map[0x11] = kC0Xon;  map[0x13] = kC0Xoff;
    map[0x14] = kC0Dc4;  map[0x16] = kC0Syn;  map[0x18] = kC0Can;  map[0x1A] = kC0Sub;
    map[0x1B] = kC0Esc;  map[0x1E] = kC0Rs;   map[0x1F] = kC0Us;
    map[0x7F - 0x5F] = kC0Del;
    map[0x84 - 0x5F] = kC1Ind; map[0x85 - 0x5F] = kC1Nel; map[0x86 - 0x5F] = kC1Ssa;
    map[0x87 - 0x5F] = kC1Esa; map[0x88 - 0x5F] = kC1Hts; map[0x8D - 0x5F] = kC1Ri;
    map[0x8E - 0x5F] = kC1Ss2; map[0x8F - 0x5F] = kC1Ss3; map[0x90 - 0x5F] = kC1Dcs;
    map[0x96 - 0x5F] = kC1Spa; map[0x97 - 0x5F] = kC1Epa;
    map[0x9A - 0x5F] = kC1Decid;
    map[0x9B - 0x5F] = kC1Csi;
    return map;
}

constexpr std::array<std::uint8_t, 65> kC0C1ClassMap = MakeC0C1ClassMap();

const ByteHandler kC0C1Handlers[kC0C1ClassCount] = {
    /* kC0Nothing */ Nothing,
    /* kC0Enq  ENQ */ SendAnswerback,
    /* kC0Bel  BEL */ Bell,
    /* kC0Bs   BS  */ Backspace,
    /* kC0Ht   HT  */ HorizontalTab,
    /* kC0Lf   LF  */ LineFeed,
    /* kC0Vt   VT  */ VerticalTab,
    /* kC0Ff   FF  */ FormFeed,
    /* kC0Cr   CR  */ CarriageReturn,
    /* kC0So   SO  */ ShiftOut,
    /* kC0Si   SI  */ ShiftIn,
    /* kC0Xon  XON */ Nothing,
    /* kC0Xoff XOFF */ Nothing,
    /* kC0Dc4 */ Nothing,
    /* kC0Syn  0x16 */ InsertCharacters,
    /* kC0Can  CAN */ Nothing,
    /* kC0Sub  SUB */ Substitute,
    /* kC0Esc  ESC */ EnterEscape,
    /* kC0Rs   RS  */ Tvi925Home,
    /* kC0Us   US  */ Tvi925NewLine,
    /* kC0Del  DEL */ DestructiveDelete,
    /* kC1Ind  IND */ Index,
    /* kC1Nel  NEL */ NextLine,
    /* kC1Ssa */ Nothing,
    /* kC1Esa */ Nothing,
    /* kC1Hts  HTS */ HorizontalTabSet,
    /* kC1Ri   RI  */ ReverseIndex,
    /* kC1Ss2  SS2 */ SingleShift2,
    /* kC1Ss3  SS3 */ SingleShift3,
    /* kC1Dcs  DCS */ EnterDcs,
    /* kC1Spa */ Nothing,
    /* kC1Epa */ Nothing,
    /* kC1Csi  CSI */ EnterCsi,
    /* kC1Decid DECID */ PrimaryDeviceAttributes,
};

void RunControl(Engine& engine, std::uint8_t b) {
    int index = -1;
    if (b < 0x20) {
        index = b;
    } else if (b >= 0x7F && b <= 0x9F) {
        index = b - 0x5F;
    }
    if (index < 0) return;
    kC0C1Handlers[kC0C1ClassMap[static_cast<std::size_t>(index)]](engine, b);
}

// ---------------------------------------------------------------------------
// ESC dispatch, all types but tvi925: classes below kFirstEscAction are
// states (the byte is consumed); the rest are actions run from ground.

void ScsIntroAction(Engine& engine, std::uint8_t b);
void EscTildeAction(Engine& engine, std::uint8_t b);

enum EscClass : std::uint8_t {
    kEscSpace, kEscBang, kEscHash, kEscPercent, kEscQuery, kEscCsi, kEscZ, kEscBracket, kEscCaret,
    kFirstEscAction,
    kEscScs = kFirstEscAction, kEscSave, kEscRestore, kEscKeypadApplication, kEscKeypadNumeric,
    kEscIndex, kEscNextLine, kEscTabSet, kEscReverseIndex, kEscSs2, kEscSs3, kEscDcs, kEscLocalAddress,
    kEscIdentify, kEscPrinterFont, kEscAuxDevice, kEscPrinterController, kEscLs2, kEscLs3, kEscLs3r,
    kEscLs2r, kEscTilde,
    kEscNothing,
    kEscClassCount
};

constexpr std::array<std::uint8_t, 96> MakeEscClassMap() {
    std::array<std::uint8_t, 96> map{};
    for (auto& c : map) c = kEscNothing;
    auto at = [&map](char b, EscClass c) { map[static_cast<std::size_t>(b - 0x20)] = c; };
    at(' ', kEscSpace);
    map[0x7F - 0x20] = kEscSpace;
    at('!', kEscBang);
    at('#', kEscHash);
    at('%', kEscPercent);
    at('?', kEscQuery);
    at('[', kEscCsi);
    at('z', kEscZ);
    at(']', kEscBracket);
    at('^', kEscCaret);
    for (char b : {'(', ')', '*', '+', '-', '.', '/'}) at(b, kEscScs);
    at('7', kEscSave);
    at('8', kEscRestore);
    at('=', kEscKeypadApplication);
    at('>', kEscKeypadNumeric);
    at('D', kEscIndex);
    at('E', kEscNextLine);
    at('H', kEscTabSet);
    at('M', kEscReverseIndex);
    at('N', kEscSs2);
    at('O', kEscSs3);
    at('P', kEscDcs);
    at('S', kEscLocalAddress);
    at('Z', kEscIdentify);
    for (char b = 'a'; b <= 'h'; ++b) at(b, kEscPrinterFont);
    at('l', kEscAuxDevice);
    at('{', kEscPrinterController);
    at('n', kEscLs2);
    at('o', kEscLs3);
    at('|', kEscLs3r);
    at('}', kEscLs2r);
    at('~', kEscTilde);
    return map;
}

constexpr std::array<std::uint8_t, 96> kEscClassMap = MakeEscClassMap();

const ByteHandler kEscHandlers[kEscClassCount] = {
    /* kEscSpace   ESC SP  */ EscSpaceState,
    /* kEscBang    ESC !   */ EscBangState,
    /* kEscHash    ESC #   */ EscHashState,
    /* kEscPercent ESC %   */ EscPercentState,
    /* kEscQuery   ESC ?   */ EscQueryState,
    /* kEscCsi     ESC [   */ CsiState,
    /* kEscZ       ESC z   */ EscZState,
    /* kEscBracket ESC ]   */ EscBracketState,
    /* kEscCaret   ESC ^   */ EscCaretState,
    /* kEscScs     SCS     */ ScsIntroAction,
    /* kEscSave    DECSC   */ SaveCursor,
    /* kEscRestore DECRC   */ RestoreCursor,
    /* DECKPAM */ KeypadApplicationMode,
    /* DECKPNM */ KeypadNumericMode,
    /* IND     */ Index,
    /* NEL     */ NextLine,
    /* HTS     */ HorizontalTabSet,
    /* RI      */ ReverseIndex,
    /* SS2     */ SingleShift2,
    /* SS3     */ SingleShift3,
    /* DCS     */ EnterDcs,
    /* ESC S   */ SendLocalAddress,
    /* DECID   */ PrimaryDeviceAttributes,
    /* ESC a-h */ PrinterFontStyle,
    /* ESC l   */ AuxDeviceEscape,
    /* ESC {   */ PrinterControllerOn,
    /* LS2     */ LockingShift2,
    /* LS3     */ LockingShift3,
    /* LS3R    */ LockingShift3Right,
    /* LS2R    */ LockingShift2Right,
    /* ESC ~   */ EscTildeAction,
    /* nothing */ Nothing,
};

// ---------------------------------------------------------------------------
// tvi925 ESC dispatch: classes below kFirstTvi925State are actions, the
// rest states; kTvi925Unassigned is the empty handler used as a state.

enum Tvi925Class : std::uint8_t {
    kTviUnlock, kTviLock, kTviProtectOn, kTviProtectOff, kTviDimOff, kTviDimOn, kTviClearNulls,
    kTviClearHome, kTviClearUnprotected, kTviClearNullsProtected, kTviReportPage, kTviReportCursor,
    kTviDefaultTabs, kTviClearTab, kTviClearAllTabs, kTviPrintOn, kTviPrintOff, kTviLocal, kTviOnline,
    kTviInsertLine, kTviDeleteLine, kTviBackTab, kTviTab, kTviReverseLineFeed, kTviPrintScreen,
    kTviInsertChar, kTviDeleteChar, kTviEraseRow, kTviErasePage, kTviMonitorOn, kTviMonitorOff,
    kTviPrinterController, kTviShowMessage, kTviHideMessage, kTviScrollOn, kTviScrollOff,
    kTviNothing,
    kFirstTvi925State = 49,
    kTviCursorAddress = kFirstTvi925State, kTviAttribute, kTviMessage, kTviCursorShape,
    kTviEmulationSwitch, kTvi925Unassigned,
    kTvi925ClassCount
};

constexpr std::array<std::uint8_t, 96> MakeTvi925ClassMap() {
    std::array<std::uint8_t, 96> map{};
    for (auto& c : map) c = kTvi925Unassigned;
    auto at = [&map](char b, std::uint8_t c) { map[static_cast<std::size_t>(b - 0x20)] = c; };
    at('"', kTviUnlock);            at('#', kTviLock);
    at('&', kTviProtectOn);         at('\'', kTviProtectOff);
    at('(', kTviDimOff);            at(')', kTviDimOn);
    at('*', kTviClearNulls);        at('+', kTviClearHome);        at(';', kTviClearHome);
    at(',', kTviClearUnprotected);  at(':', kTviClearNullsProtected);
    at('/', kTviReportPage);        at('?', kTviReportCursor);
    at('1', kTviDefaultTabs);       at('2', kTviClearTab);         at('3', kTviClearAllTabs);
    at('@', kTviPrintOn);           at('A', kTviPrintOff);
    at('B', kTviLocal);             at('k', kTviLocal);
    at('C', kTviOnline);            at('l', kTviOnline);
    at('E', kTviInsertLine);        at('R', kTviDeleteLine);
    at('I', kTviBackTab);           at('i', kTviTab);              at('j', kTviReverseLineFeed);
    at('P', kTviPrintScreen);       at('Q', kTviInsertChar);       at('W', kTviDeleteChar);
    at('T', kTviEraseRow);          at('t', kTviEraseRow);
    at('Y', kTviErasePage);         at('y', kTviErasePage);
    at('U', kTviMonitorOn);         at('X', kTviMonitorOff);       at('u', kTviMonitorOff);
    at('`', kTviPrinterController);
    at('g', kTviShowMessage);       at('h', kTviHideMessage);
    at('v', kTviScrollOn);          at('w', kTviScrollOff);
    for (char b : {'<', '>', 'J', 'b', 'd', 'n', 'o'}) at(b, kTviNothing);
    at('=', kTviCursorAddress);     at('G', kTviAttribute);        at('f', kTviMessage);
    at('.', kTviCursorShape);       at('[', kTviEmulationSwitch);
    return map;
}

constexpr std::array<std::uint8_t, 96> kTvi925ClassMap = MakeTvi925ClassMap();

ByteHandler Tvi925Handler(std::uint8_t cls) {
    static const ByteHandler handlers[kTvi925ClassCount] = {
        Tvi925KeyboardUnlock, Tvi925KeyboardLock, Tvi925ProtectOn, Tvi925ProtectOff, Tvi925DimOff, Tvi925DimOn,
        Tvi925ClearToNulls, Tvi925ClearHome, Tvi925ClearUnprotected, Tvi925ClearToNullsProtected,
        Tvi925ReportPageCursor, Tvi925ReportCursor, Tvi925SetDefaultTabs, Tvi925ClearTab, Tvi925ClearAllTabs,
        AutoPrintOn, AutoPrintOff, Tvi925LocalMode, Tvi925OnlineMode, Tvi925InsertLine, Tvi925DeleteLine,
        Tvi925BackTab, Tvi925Tab, Tvi925ReverseLineFeed, Tvi925PrintScreen, Tvi925InsertChar, Tvi925DeleteChar,
        Tvi925EraseToEndOfRow, Tvi925EraseToEndOfPage, Tvi925MonitorOn, Tvi925MonitorOff, PrinterControllerOn,
        Tvi925ShowStatusMessage, Tvi925HideStatusMessage, Tvi925ScrollOn, Tvi925ScrollOff,
        /* kTviNothing */ Nothing,
        // classes 37..48 are unused
        Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing,
        Tvi925CursorAddressState, Tvi925AttributeState, Tvi925MessageState, Tvi925CursorShapeState,
        Tvi925EmulationSwitchState,
        /* kTvi925Unassigned: swallows printable bytes until a control */ Nothing,
    };
    return handlers[cls < kTvi925ClassCount ? cls : static_cast<std::uint8_t>(kTvi925Unassigned)];
}

void Tvi925EscapeDispatch(Engine& engine, std::uint8_t b) {
    const std::uint8_t cls = kTvi925ClassMap[static_cast<std::size_t>((b - 0x20) & 0x7F) % 96];
    const ByteHandler handler = Tvi925Handler(cls);
    if (cls < kFirstTvi925State) {
        engine.parser.escapeState = GroundState;
        handler(engine, b);
        return;
    }
    if (cls != kTvi925Unassigned) Tvi925EnterMultiByteState(engine, b);
    engine.parser.escapeState = handler;
}

// ---------------------------------------------------------------------------
// Character-set designation (ESC ( ) * + - . / final).

void DesignateCharset(Engine& engine, std::uint16_t code, bool valid) {
    ParserState& parser = engine.parser;
    const int target = parser.paramIndex > 0 ? parser.params[parser.paramIndex - 1] : 0;
    if (valid && target < 4) {
        if (target == 0 && code == kCharset96) code = kCharsetAscii;
        engine.charsets.g[target] = code;
        RecomputeShiftState(engine);
    }
    parser.escapeState = GroundState;
}

int CurrentScsTarget(const Engine& engine) {
    const ParserState& parser = engine.parser;
    return parser.paramIndex > 0 ? parser.params[parser.paramIndex - 1] : 0;
}

void ScsPercentState(Engine& engine, std::uint8_t b) { DesignateCharset(engine, kCharset96, b == '5'); }

// Types 2 and 5: a soft-character set named by its intermediate (at most
// one) and final byte.
void ScsMultiState(Engine& engine, std::uint8_t b) {
    ParserState& parser = engine.parser;
    if (b < 0x30) {
        const bool expected = parser.softNameIntermediate != 0 && parser.scsMatchStep == 0 &&
                              b == parser.softNameIntermediate;
        if (!expected) {
            DesignateCharset(engine, kCharsetSoft, false);
            return;
        }
        parser.scsMatchStep = 1;
        KeepSequenceOpen(engine);
        return;
    }
    const bool intermediatesMatch = parser.scsMatchStep == (parser.softNameIntermediate != 0 ? 1 : 0);
    DesignateCharset(engine, kCharsetSoft,
                     intermediatesMatch && parser.softNameFinal != 0 && b == parser.softNameFinal);
}

void ScsFinalState(Engine& engine, std::uint8_t b) {
    static const char kFinals[] = "AB0DE<12";
    static const std::uint16_t kCodes[] = {kCharsetUk, kCharsetAscii, kCharsetLineDrawing, kCharsetGr,
                                           kCharsetGr, kCharsetQuestion, kCharsetSoft, kCharsetSoft};
    if (b == '%') {
        engine.parser.escapeState = ScsPercentState;
        return;
    }
    const char* found = b != 0 ? std::strchr(kFinals, b) : nullptr;
    if (found != nullptr) {
        const bool valid = !(b == 'A' && CurrentScsTarget(engine) >= 2);
        DesignateCharset(engine, kCodes[found - kFinals], valid);
        return;
    }
    if (IsVt400(Params(engine))) {
        engine.parser.scsMatchStep = 0;
        engine.parser.escapeState = ScsMultiState;
        ScsMultiState(engine, b);
        return;
    }
    DesignateCharset(engine, kCharsetAscii, false);
}

void ScsIntroAction(Engine& engine, std::uint8_t b) {
    if (IsCt100(Params(engine))) {
        if (b == '(') AutoPrintOn(engine, b);
        if (b == ')') AutoPrintOff(engine, b);
        return;
    }
    ParserState& parser = engine.parser;
    if (parser.paramIndex >= kParameterCount) return;  // a sequence keeps at most 20
    parser.params[parser.paramIndex] = static_cast<std::uint16_t>(b & 3);
    ++parser.paramIndex;
    parser.escapeState = ScsFinalState;
}

void EscTildeState(Engine& engine, std::uint8_t b) {
    engine.parser.escapeState = GroundState;
    if (b == 'O' || b == 'b') PrinterControllerOn(engine, b);
}

void EscTildeAction(Engine& engine, std::uint8_t b) {
    if (IsVt400(Params(engine))) {
        LockingShift1Right(engine, b);
        return;
    }
    engine.parser.escapeState = EscTildeState;
}

// ---------------------------------------------------------------------------
// Feeding

bool InPlainGround(const Engine& engine) {
    const ParserState& parser = engine.parser;
    return parser.inputRouter == RouteToDecoder && parser.byteDecoder == DecodeHostByte &&
           parser.escapeState == GroundState;
}

bool CopiesToPrinter(const Engine& engine) {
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

bool ShownInGround(const Engine& engine, std::uint8_t byte) {
    return ShownWithGbk(Params(engine).SupportGbk != 0, byte);
}

// What every byte of the ground state does first: no parameters.
void ClearParameters(ParserState& parser) {
    parser.paramIndex = 0;
    std::memset(parser.params, 0, sizeof(parser.params));
}

// Feeds a run of printable bytes that starts in the ground state: the same
// cells and cursor as the per-byte road, without its three indirect calls
// and per-byte parameter clearing.
int FeedPrintableRun(Engine& engine, const std::uint8_t* data, int length) {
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
                TraceTraffic(engine, "TTY", data + i, written);
                i += written;
                parser.currentByte = data[i - 1];
                continue;
            }
            asciiRuns = written == 0;
        } else if (pairRuns && data[i] >= 0x80 && i + 1 < length && ShownWithGbk(gbk, data[i + 1])) {
            const int written = PutTextRun(engine, data + i, length - i);
            if (written > 0) {
                TraceTraffic(engine, "TTY", data + i, written);
                i += written;
                parser.currentByte = data[i - 1];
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

// ESC starts a control sequence on the plain road unless the type reads ESC
// through its own table (tvi925) or the ESC first takes back a pending lead
// (profiles 5 and 8).
bool EscapeTakesPlainRoad(const Engine& engine) {
    const SessionParams& params = Params(engine);
    if (IsTvi925(params)) return false;
    const bool takesBackLead = ProfileEscTakesBackLead(params) && engine.screen.leadPending &&
                               engine.screen.lastLead == 0xBC;
    return !takesBackLead;
}

// A complete ESC [ digits-and-separators final sequence, collected as
// CollectDigit and NextParameter collect it: 16-bit values that wrap, at
// most 20 parameters.
struct PlainControlSequence {
    std::uint16_t params[kParameterCount] = {};
    std::uint8_t paramIndex = 0;
    std::uint8_t final = 0;
    int length = 0;
};

// False when anything else is at `data`: an intermediate or private marker,
// a control byte, more separators than the parameter store takes (the
// table road abandons such a sequence), or the end of the chunk before the
// final byte.
bool CollectPlainControlSequence(const std::uint8_t* data, int length, PlainControlSequence& sequence) {
    if (length < 3 || data[0] != 0x1B || data[1] != '[') return false;
    int index = 0;
    int at = 2;
    for (; at < length; ++at) {
        const std::uint8_t b = data[at];
        if (IsDigit(b)) {
            sequence.params[index] = static_cast<std::uint16_t>(sequence.params[index] * 10 + (b - '0'));
            continue;
        }
        if (b != ';' && b != ',') break;
        if (++index >= kParameterCount) return false;
    }
    if (at >= length || data[at] < 0x40 || data[at] > 0x7E) return false;
    sequence.paramIndex = static_cast<std::uint8_t>(index);
    sequence.final = data[at];
    sequence.length = at + 1;
    return true;
}

// Takes a complete control sequence that starts in the ground state in one
// go: the parameters as the byte-by-byte road collects them, and the final
// byte handed to CsiState itself with the parser as that road leaves it.
// Returns the bytes taken, 0 when the sequence is left to the table road.
int FeedPlainControlSequence(Engine& engine, const std::uint8_t* data, int length) {
    PlainControlSequence sequence;
    if (!CollectPlainControlSequence(data, length, sequence) || !EscapeTakesPlainRoad(engine)) return 0;
    ParserState& parser = engine.parser;
    std::memcpy(parser.params, sequence.params, sizeof(parser.params));
    parser.paramIndex = sequence.paramIndex;
    parser.currentByte = sequence.final;
    parser.sequenceDone = kSequenceDone;
    parser.escapeState = CsiState;
    CsiState(engine, sequence.final);
    return sequence.length;
}

// A byte that is not shown, met in the plain ground state. An ESC: a whole
// control sequence on the plain road, when one is there. Any other C0
// control: what RouteToDecoder and DecodeHostByte do with it in the ground
// state; CR LF, the end of nearly every line of text, in one step where the
// two actions allow it (see CarriageReturnLineFeed). Returns the bytes
// taken; 0 leaves the byte to the input router.
int FeedPlainControl(Engine& engine, const std::uint8_t* data, int length) {
    const std::uint8_t byte = data[0];
    ParserState& parser = engine.parser;
    if (IsCarriageReturnLineFeed(data, length) && !LineFeedPrintsCursorRow(engine)) {
        parser.currentByte = 0x0A;
        parser.sequenceDone = kSequenceDone;
        ClearParameters(parser);
        // When it scrolls, the text after it a line at a time while it is
        // plain lines.
        const bool linesMayFollow = length > 2 && (IsGraphicAscii(data[2]) || data[2] == 0x0D) &&
                                    ClampRow(engine, engine.screen.cursor.row) == engine.screen.bottomMargin;
        CarriageReturnLineFeed(engine);
        return linesMayFollow ? 2 + PutLinesAtBottom(engine, data + 2, length - 2) : 2;
    }
    if (byte == 0x1B) return FeedPlainControlSequence(engine, data, length);
    if (byte >= 0x20) return 0;
    parser.currentByte = byte;
    parser.sequenceDone = kSequenceDone;
    GroundState(engine, byte);
    return 1;
}

void DrainLoopback(Engine& engine) {
    ParserState& parser = engine.parser;
    int next = 0;
    while (next < parser.loopbackCount) {
        const std::uint8_t byte = parser.loopback[next++];
        parser.inputRouter(engine, byte);
    }
    parser.loopbackCount = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void FeedHostBytes(Engine& engine, const std::uint8_t* data, int length) {
    ParserState& parser = engine.parser;
    if (data == nullptr || length <= 0) return;
    if (parser.feeding) {
        // Looped back from inside an action: queue, the outer feed takes it.
        for (int i = 0; i < length; ++i) {
            if (parser.loopbackCount >= kLoopbackLimit || parser.loopbackTaken >= kLoopbackLimit) return;
            parser.loopback[parser.loopbackCount++] = data[i];
            ++parser.loopbackTaken;
        }
        return;
    }
    parser.feeding = 1;
    parser.loopbackTaken = 0;
    engine.screen.caretHideSent = 0;
    int i = 0;
    while (i < length) {
        if (InPlainGround(engine)) {
            if (ShownInGround(engine, data[i]) && !CopiesToPrinter(engine)) {
                i += FeedPrintableRun(engine, data + i, length - i);
                if (i >= length) break;
                // The run stopped at a byte that is not shown, and printing
                // leaves the parser in the ground state: straight on to it.
            }
            const int taken = FeedPlainControl(engine, data + i, length - i);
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

void FeedHostByte(Engine& engine, std::uint8_t byte) { FeedHostBytes(engine, &byte, 1); }

void ResetParser(Engine& engine) {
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
    ClearParseBuffer(engine);
    // The bytes go to the screen again: a printer-controller mode left from
    // the last connection would take them back at the next router choice.
    if (engine.status.PrintMode == 2) engine.status.PrintMode = 0;
}

void SelectInputRouter(Engine& engine) {
    RoutingState& routing = engine.routing;
    FlushAuxOutput(engine);
    routing.printerDiscard = 0;
    routing.auxHook = nullptr;

    struct HookEntry { std::uint32_t bit; AuxInputHook hook; };
    static const HookEntry kAuxHookTable[] = {
        {0x0002, PinpadInputHook},     {0x0008, AuxInputHookRoutine}, {0x0020, AuxInputHookRoutine},
        {0x0080, AuxInputHookRoutine}, {0x0200, AuxInputHookRoutine}, {0x0800, AuxInputHookRoutine},
    };
    for (const HookEntry& entry : kAuxHookTable) {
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
    if (engine.status.PrintMode == 2) {
        parser.inputRouter = PrinterCommandRouter;
        return;
    }
    struct RouterEntry { std::uint32_t bit; ByteHandler router; };
    static const RouterEntry kAuxRouterTable[] = {
        {0x0004, AuxPassThroughRouter}, {0x0010, AuxPassThroughRouter}, {0x0040, AuxPassThroughRouter},
        {0x0100, AuxPassThroughRouter}, {0x1000, HostParameterByte},
    };
    for (const RouterEntry& entry : kAuxRouterTable) {
        if (routing.RoutingFlags & entry.bit) {
            parser.inputRouter = entry.router;
            return;
        }
    }
    ClearParseBuffer(engine);
    parser.inputRouter = RouteToDecoder;
}

void RouteToDecoder(Engine& engine, std::uint8_t byte) {
    engine.parser.currentByte = byte;
    engine.parser.byteDecoder(engine, byte);
}

void PrintThroughRouter(Engine& engine, std::uint8_t byte) {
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

void DecodeHostByte(Engine& engine, std::uint8_t byte) {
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
        if (ProfileEscTakesBackLead(params) && byte == 0x1B && engine.screen.leadPending &&
            engine.screen.lastLead == 0xBC) {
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

void GroundState(Engine& engine, std::uint8_t byte) {
    ParserState& parser = engine.parser;
    ClearParameters(parser);
    if ((byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0) {
        PutHostChar(engine, byte);
        return;
    }
    RunControl(engine, byte);
}

void EscapeDispatch(Engine& engine, std::uint8_t byte) {
    if (IsTvi925(Params(engine))) {
        Tvi925EscapeDispatch(engine, byte);
        return;
    }
    const std::uint8_t cls = kEscClassMap[static_cast<std::size_t>(byte - 0x20) % 96];
    if (cls < kFirstEscAction) {
        engine.parser.escapeState = kEscHandlers[cls];
        return;
    }
    engine.parser.escapeState = GroundState;
    kEscHandlers[cls](engine, byte);
}

void PutHostChar(Engine& engine, std::uint8_t byte) {
    if (CopiesToPrinter(engine) && !engine.motion.statusDisplay) {
        if (byte == '<') EmitPrinterByte(engine, 0x0A);
        EmitPrinterByte(engine, byte);
        if (byte == ';') EmitPrinterByte(engine, 0x0A);
        engine.motion.printerLinePending = 1;
    }
    TtyOutput(engine, byte);
}

// ---------------------------------------------------------------------------
// Parameter collection shared by the states that take numbers.

void CollectDigit(Engine& engine, std::uint8_t byte) {
    ParserState& parser = engine.parser;
    const std::uint8_t digit = static_cast<std::uint8_t>(byte - '0');
    parser.currentByte = digit;
    std::uint16_t& param = parser.params[parser.paramIndex % kParameterCount];
    param = static_cast<std::uint16_t>(param * 10 + digit);
    if (!(parser.sequenceDone & kHexDataSeen)) parser.sequenceDone = 0;
}

bool NextParameter(Engine& engine) {
    ParserState& parser = engine.parser;
    ++parser.paramIndex;
    if (parser.paramIndex >= kParameterCount) {
        parser.paramIndex = 0;
        parser.escapeState = GroundState;
        return false;
    }
    parser.params[parser.paramIndex] = 0;
    parser.sequenceDone = 0;
    return true;
}

bool CollectParameterByte(Engine& engine, std::uint8_t byte) {
    if (IsDigit(byte)) {
        CollectDigit(engine, byte);
        return true;
    }
    if (byte == ',' || byte == ';') {
        NextParameter(engine);
        return true;
    }
    return false;
}

}  // namespace kelvara::engine
