// The states behind ESC (SP ! # % ? z ]) and the control-sequence states
// (CSI and its intermediates and private markers).
#include "terminal/engine/ParserStates.h"

#include <array>

#include "terminal/engine/Actions.h"
#include "terminal/engine/DeviceActions.h"
#include "terminal/engine/Parser.h"
#include "terminal/engine/Screen.h"
#include "terminal/engine/Profiles.h"

namespace kelvara::engine {

namespace {

bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The no-op handler for table slots and unmatched finals, so a final byte with no meaning still
// ends its sequence through Finish.
void Nothing(Engine&, std::uint8_t) {}

// Ends the sequence, then runs the final byte's action.
void Finish(Engine& engine, ByteHandler action, std::uint8_t byte) {
    // The state goes to ground before the action runs, so an action that sets escapeState itself
    // keeps that state instead of having it overwritten.
    engine.parser.escapeState = GroundState;
    action(engine, byte);
}

// Drops exactly one byte and returns to ground; CSI & and ESC z z both lead here.
void SwallowOneState(Engine& engine, std::uint8_t) { engine.parser.escapeState = GroundState; }

// Bytes that keep a sequence open without meaning anything.
bool IsFiller(std::uint8_t b) { return b == ' ' || b == '+' || b == '-' || b == 0x7F; }

// ---------------------------------------------------------------------------
// ESC ! and ESC ?

void SelectPageByBang(Engine& engine, std::uint8_t) {
    // A second parameter of 1 or 2 names the page directly; otherwise a first parameter of 8..13
    // selects page 1..6. For example, ESC ! 10 Q gives first 10 and second not 1 or 2, so it
    // switches to page 3.
    const int second = Param(engine, 1);
    if (second == 1 || second == 2) {
        SwitchPage(engine, second);
        return;
    }
    const int first = Param(engine, 0);
    if (first >= 8 && first <= 13) SwitchPage(engine, first - 7);
}

// Maps the final byte after ESC ! (and its parameters) to its action; any unlisted final yields
// Nothing.
ByteHandler BangFinal(std::uint8_t b) {
    switch (b) {
        case 'X': case 'Y': case 'Z': case 'W': case 'V': return AuxSelectDevice;
        case 'b': return PrinterControllerOn;
        case 'Q': return SelectPageByBang;
        default: return Nothing;
    }
}

// ---------------------------------------------------------------------------
// CSI

void CsiSpaceState(Engine& engine, std::uint8_t b) {
    // A digit after CSI SP or CSI DEL returns to CsiState with that digit already collected, so
    // the space acts as filler. Any other byte abandons the sequence without an action.
    if (IsDigit(b)) {
        engine.parser.escapeState = CsiState;
        CollectDigit(engine, b);
        return;
    }
    engine.parser.escapeState = GroundState;
}

void CsiBangState(Engine& engine, std::uint8_t b) { Finish(engine, b == 'p' ? SoftReset : Nothing, b); }

void CsiQuoteState(Engine& engine, std::uint8_t b) {
    ByteHandler action = Nothing;
    // The two tests cannot both match, so at most one action is chosen and any other final ends
    // the sequence doing nothing.
    if (b == 'p') action = SetConformanceLevel;
    if (b == 'q') action = SelectCharacterProtection;
    Finish(engine, action, b);
}

// CSI ... $ final, for 'p' to '~'.
const ByteHandler kCsiDollarHandlers[15] = {
    /* p DECRQM   */ RequestMode,
    /* q          */ Nothing,
    /* r DECCARA  */ ChangeAttributesInArea,
    /* s          */ Nothing,
    /* t DECRARA  */ ReverseAttributesInArea,
    /* u          */ Nothing,
    /* v DECCRA   */ CopyRectangularArea,
    /* w DECRQPSR */ RequestPresentationState,
    /* x DECFRA   */ FillRectangularArea,
    /* y          */ Nothing,
    /* z DECERA   */ EraseRectangularArea,
    /* { DECSERA  */ SelectiveEraseRectangularArea,
    /* | DECSCPP  */ SetColumnsPerPage,
    /* } DECSASD  */ SelectActiveStatusDisplay,
    /* ~          */ Nothing,
};

void CsiDollarState(Engine& engine, std::uint8_t b) {
    // Finals 'p'..'~' index the 15-entry table at b - 'p'. For example, 'x' gives 8, which is
    // FillRectangularArea; bytes outside the range end the sequence with no action.
    Finish(engine, (b >= 'p' && b <= '~') ? kCsiDollarHandlers[b - 'p'] : Nothing, b);
}

void CsiPercentState(Engine& engine, std::uint8_t b) {
    // Digits and separators after CSI % still go into the parameter list, so parameters may follow
    // the %; only L and S act.
    if (CollectParameterByte(engine, b)) return;
    ByteHandler action = Nothing;
    if (b == 'L') action = AuxRouteCommand;
    if (b == 'S') action = HostParameterStart;
    Finish(engine, action, b);
}

void CsiTickState(Engine& engine, std::uint8_t b) {
    ByteHandler action = Nothing;
    if (b == '~') action = DeleteColumns;
    if (b == '}') action = InsertColumns;
    Finish(engine, action, b);
}

// Adapts SendMacro to the handler shape, passing the first collected parameter as the macro
// number.
void SendMacroAction(Engine& engine, std::uint8_t) { SendMacro(engine, Param(engine, 0)); }

void CsiStarState(Engine& engine, std::uint8_t b) {
    ByteHandler action = Nothing;
    if (b == 'z') action = SendMacroAction;
    if (b == '|') action = SetLinesPerScreen;
    Finish(engine, action, b);
}

void CsiSlashState(Engine& engine, std::uint8_t b) {
    // Parameters may continue after the slash. Each listed final goes to ExtendedControlSequence,
    // which tells them apart by the byte it receives.
    if (CollectParameterByte(engine, b)) return;
    switch (b) {
        case 't': case 'F': case 'h': case 'l': case 'z': case 'T': case 'M': case '|':
            Finish(engine, ExtendedControlSequence, b);
            return;
        default:
            Finish(engine, Nothing, b);
    }
}

void CsiPrivateDollarState(Engine& engine, std::uint8_t b) {
    Finish(engine, b == 'p' ? RequestPrivateMode : Nothing, b);
}

void CsiPrivateState(Engine& engine, std::uint8_t b) {
    if (CollectParameterByte(engine, b)) return;
    // SP, + and - keep the private sequence open, like IsFiller but without DEL.
    if (b == ' ' || b == '+' || b == '-') {
        KeepSequenceOpen(engine);
        return;
    }
    ByteHandler action = Nothing;
    switch (b) {
        // Both '$' and DEL move to CsiPrivateDollarState and return without Finish, so the
        // sequence stays open for its 'p'.
        case '$': case 0x7F: engine.parser.escapeState = CsiPrivateDollarState; return;
        case 'J': action = SelectiveEraseInDisplay; break;
        case 'K': action = SelectiveEraseInLine; break;
        case 'h': action = SetPrivateMode; break;
        case 'l': action = ResetPrivateMode; break;
        case 'i': action = PrivateMediaCopy; break;
        case 'n': action = PrivateStatusReport; break;
        default: break;
    }
    Finish(engine, action, b);
}

// ansi, after CSI = with no separator: CSI = 14;12 C and CSI = 10;12 C set
// the cursor shape; any other final is shown as a character.
void AnsiEqualsState(Engine& engine, std::uint8_t b) {
    // Digits and separators keep collecting here; ';' and '\'' both start the next parameter.
    if (IsDigit(b)) {
        CollectDigit(engine, b);
        return;
    }
    if (b == ';' || b == '\'') {
        NextParameter(engine);
        return;
    }
    // Returns to ground before either outcome, so the final byte is consumed here whether it acts
    // or prints.
    engine.parser.escapeState = GroundState;
    // For example, CSI = 14;12 C leaves two parameters, 14 and 12, so the cursor shape is set; CSI
    // = 5 C fails the count test and shows 'C'.
    const bool shape = b == 'C' && ParamCount(engine) == 2 && Param(engine, 1) == 12 &&
                       (Param(engine, 0) == 14 || Param(engine, 0) == 10);
    if (shape) {
        AnsiCursorShape(engine, b);
    } else {
        PutHostChar(engine, b);
    }
}

void CsiEqualsAction(Engine& engine, std::uint8_t b) {
    // Captured before AuxTransparentCommand runs, so the test reflects the parameters as they
    // stood when '=' arrived; 0 means no separator has been seen yet.
    const bool noSeparator = engine.parser.paramIndex == 0;
    AuxTransparentCommand(engine, b);
    // The ansi cursor-shape form is entered only for the ansi profile, with no separator yet, and
    // only if AuxTransparentCommand left the state at CsiState.
    if (IsAnsi(Params(engine)) && noSeparator && engine.parser.escapeState == CsiState) {
        engine.parser.escapeState = AnsiEqualsState;
        KeepSequenceOpen(engine);
    }
}

void CsiDigit(Engine& engine, std::uint8_t b) { CollectDigit(engine, b); }
void CsiSeparator(Engine& engine, std::uint8_t) { NextParameter(engine); }
void CsiKeepOpen(Engine& engine, std::uint8_t) { KeepSequenceOpen(engine); }

void XenixOnly(Engine& engine, std::uint8_t b, ByteHandler action) {
    // Outside the xenix profile, CSI s and CSI u do nothing.
    if (IsXenix(Params(engine))) action(engine, b);
}
void CsiSaveCursor(Engine& engine, std::uint8_t b) { XenixOnly(engine, b, XenixSaveCursor); }
void CsiRestoreCursor(Engine& engine, std::uint8_t b) { XenixOnly(engine, b, XenixRestoreCursor); }

// Classes below kFirstCsiAction make their handler the next state.
enum CsiClass : std::uint8_t {
    // Each enumerator is a row index into kCsiHandlers, so this order and that table's rows must
    // stay matched one for one.
    kCsiSpace, kCsiBang, kCsiQuote, kCsiDollar, kCsiPercent, kCsiAmp, kCsiTick, kCsiStar, kCsiSlash,
    kCsiPrivate,
    // kFirstCsiAction shares its value with kCsiDigit, so digits are the first class that acts
    // rather than selects a state.
    kFirstCsiAction,
    kCsiDigit = kFirstCsiAction, kCsiSeparator, kCsiPlus, kCsiMinus, kCsiLess, kCsiEquals, kCsiGreater,
    kCsiIch, kCsiCuu, kCsiCud, kCsiCuf, kCsiCub, kCsiHostCode, kCsiCha, kCsiCup, kCsiEd, kCsiEl, kCsiIl,
    kCsiDl, kCsiDch, kCsiPrinterStyle, kCsiSu, kCsiSd, kCsiEch, kCsiCbt, kCsiDa, kCsiTbc, kCsiSm, kCsiRm,
    kCsiMc, kCsiSgr, kCsiDsr, kCsiStbm, kCsiSave, kCsiRestore, kCsiPreload,
    kCsiNothing,
    kCsiClassCount
};

// Covers bytes 0x20..0x7F at index byte - 0x20; every byte not named below stays kCsiNothing.
constexpr std::array<std::uint8_t, 96> MakeCsiClassMap() {
    std::array<std::uint8_t, 96> map{};
    for (auto& c : map) c = kCsiNothing;
    auto at = [&map](char b, CsiClass c) { map[static_cast<std::size_t>(b - 0x20)] = c; };
    at(' ', kCsiSpace);
    // DEL lands in the last slot, 95, and is classed like SP.
    map[0x7F - 0x20] = kCsiSpace;
    at('!', kCsiBang);     at('"', kCsiQuote);   at('$', kCsiDollar);  at('%', kCsiPercent);
    at('&', kCsiAmp);      at('\'', kCsiTick);   at('*', kCsiStar);    at('/', kCsiSlash);
    at('?', kCsiPrivate);
    for (char b = '0'; b <= '9'; ++b) at(b, kCsiDigit);
    // Comma and semicolon both separate parameters.
    at(',', kCsiSeparator); at(';', kCsiSeparator); at('+', kCsiPlus);
    at('-', kCsiMinus);    at('<', kCsiLess);    at('=', kCsiEquals);  at('>', kCsiGreater);
    at('@', kCsiIch);      at('A', kCsiCuu);     at('B', kCsiCud);     at('C', kCsiCuf);
    at('D', kCsiCub);      at('E', kCsiHostCode); at('G', kCsiCha);    at('H', kCsiCup);
    // 'f' is classed with 'H', so both run CursorPosition.
    at('f', kCsiCup);      at('J', kCsiEd);      at('K', kCsiEl);      at('L', kCsiIl);
    at('M', kCsiDl);       at('P', kCsiDch);     at('R', kCsiPrinterStyle);
    at('S', kCsiSu);       at('T', kCsiSd);      at('X', kCsiEch);     at('Z', kCsiCbt);
    at('c', kCsiDa);       at('g', kCsiTbc);     at('h', kCsiSm);      at('l', kCsiRm);
    at('i', kCsiMc);       at('m', kCsiSgr);     at('n', kCsiDsr);     at('r', kCsiStbm);
    at('s', kCsiSave);     at('u', kCsiRestore); at('|', kCsiPreload);
    return map;
}

constexpr std::array<std::uint8_t, 96> kCsiClassMap = MakeCsiClassMap();

// Sized by kCsiClassCount, with one handler per class in enum order; the comments name the bytes
// that map to each row.
const ByteHandler kCsiHandlers[kCsiClassCount] = {
    /* SP DEL */ CsiSpaceState,
    /* !      */ CsiBangState,
    /* "      */ CsiQuoteState,
    /* $      */ CsiDollarState,
    /* %      */ CsiPercentState,
    /* &      */ SwallowOneState,
    /* '      */ CsiTickState,
    /* *      */ CsiStarState,
    /* /      */ CsiSlashState,
    /* ?      */ CsiPrivateState,
    /* 0-9    */ CsiDigit,
    /* , ;    */ CsiSeparator,
    /* +      */ CsiKeepOpen,
    /* -      */ AuxTransparentCommand,
    /* <      */ AuxClosePort,
    /* =      */ CsiEqualsAction,
    /* >      */ AuxOpenDevice,
    /* @ ICH  */ InsertCharacters,
    /* A CUU  */ CursorUp,
    /* B CUD  */ CursorDown,
    /* C CUF  */ CursorForward,
    /* D CUB  */ CursorBackward,
    /* E      */ HostCharacterCode,
    /* G CHA  */ CursorHorizontalAbsolute,
    /* H f CUP */ CursorPosition,
    /* J ED   */ EraseInDisplay,
    /* K EL   */ EraseInLine,
    /* L IL   */ InsertLines,
    /* M DL   */ DeleteLines,
    /* P DCH  */ DeleteCharacters,
    /* R      */ PrinterStyle,
    /* S SU   */ ScrollUpLines,
    /* T SD   */ ScrollDownLines,
    /* X ECH  */ EraseCharacters,
    /* Z CBT  */ CursorBackwardTab,
    /* c DA   */ PrimaryDeviceAttributes,
    /* g TBC  */ TabClear,
    /* h SM   */ SetMode,
    /* l RM   */ ResetMode,
    /* i MC   */ MediaCopy,
    /* m SGR  */ SelectGraphicRendition,
    /* n DSR  */ DeviceStatusReport,
    /* r DECSTBM */ SetTopBottomMargins,
    /* s      */ CsiSaveCursor,
    /* u      */ CsiRestoreCursor,
    /* |      */ PreloadReplyByte,
    /* others */ Nothing,
};

// ---------------------------------------------------------------------------
// ESC z

void EscZFinal(Engine& engine, std::uint8_t b) {
    // Picks the action for the final byte after ESC z and its parameters; unlisted finals end the
    // sequence with no action.
    ByteHandler action = Nothing;
    switch (b) {
        case 'I': action = AuxSaveCursor; break;
        case 'c': action = ScrollUpLines; break;
        case 'd': action = ScrollDownLines; break;
        case 'e': action = HostSettings; break;
        case 'g': action = SendScreenCharacters; break;
        case 'h': action = PrintScreen; break;
        default: break;
    }
    Finish(engine, action, b);
}

// ESC # 1 .. ESC # 8
const ByteHandler kEscHashHandlers[8] = {
    LineAttributeTopOnly, LineAttributeBottomOnly, DoubleHeightTop, DoubleHeightBottom,
    SingleWidthLine,      DoubleWidthLine,         Nothing,         ScreenAlignmentPattern,
};

}  // namespace

void CsiState(Engine& engine, std::uint8_t byte) {
    // The modulo keeps every byte inside the 96-entry map. For example, '!' (0x21) gives index 1,
    // kCsiBang, so the next byte goes to CsiBangState.
    const std::uint8_t cls = kCsiClassMap[static_cast<std::size_t>(byte - 0x20) % 96];
    // Intermediates and the private marker take no action here; they only choose which state reads
    // the next byte.
    if (cls < kFirstCsiAction) {
        engine.parser.escapeState = kCsiHandlers[cls];
        return;
    }
    kCsiHandlers[cls](engine, byte);
    // After an action, a sequence flagged done returns to ground only if the handler left the
    // state at CsiState. A handler that chose another state, such as AnsiEqualsState, keeps it.
    if ((engine.parser.sequenceDone & kSequenceDone) && engine.parser.escapeState == CsiState) {
        engine.parser.escapeState = GroundState;
    }
}

void EscSpaceState(Engine& engine, std::uint8_t b) {
    switch (b) {
        // ESC SP [ enters the control-sequence state without a final action.
        case '[': engine.parser.escapeState = CsiState; return;
        case 'F': Finish(engine, SelectC1Replies7Bit, b); return;
        case 'G': Finish(engine, SelectC1Replies8Bit, b); return;
        case 'L': case 'M': case 'N': Finish(engine, AnnounceConformance, b); return;
        default: engine.parser.escapeState = GroundState;
    }
}

void EscBangState(Engine& engine, std::uint8_t b) {
    if (CollectParameterByte(engine, b)) return;
    if (IsFiller(b)) {
        KeepSequenceOpen(engine);
        return;
    }
    // Any byte that is not a parameter or filler is the final, and it ends the sequence through
    // its BangFinal action.
    Finish(engine, BangFinal(b), b);
}

void EscQueryState(Engine& engine, std::uint8_t b) {
    if (CollectParameterByte(engine, b)) return;
    if (IsFiller(b)) {
        KeepSequenceOpen(engine);
        return;
    }
    // Parameters are collected but never used: the first other byte returns to ground with no
    // action.
    engine.parser.escapeState = GroundState;
}

void EscHashState(Engine& engine, std::uint8_t b) {
    // ESC # 1..8 index the table at b - '1'; ESC # 7 lands on Nothing, and any other byte also
    // does nothing.
    Finish(engine, (b >= '1' && b <= '8') ? kEscHashHandlers[b - '1'] : Nothing, b);
}

void EscPercentState(Engine& engine, std::uint8_t b) {
    // Ground is set first, so every byte ends this state.
    engine.parser.escapeState = GroundState;
    if (IsDigit(b)) {
        // The digit wraps into 1..kPageCount: '0' gives page 1, and digit d gives d mod kPageCount
        // plus 1. The switch is skipped when that page is already current.
        const int page = (b - '0') % kPageCount + 1;
        if (page != engine.screen.page) SwitchPage(engine, page);
        return;
    }
    switch (b) {
        // Only these letters reach AuxEscPercentAction, which gets the letter itself; any other
        // byte is dropped.
        case 'A': case 'B': case 'b': case 'C': case 'K': case 'k': AuxEscPercentAction(engine, b); return;
        default: return;
    }
}

void EscZState(Engine& engine, std::uint8_t b) {
    // ESC z z skips one more byte, then returns to ground.
    if (b == 'z') {
        engine.parser.escapeState = SwallowOneState;
        return;
    }
    if (CollectParameterByte(engine, b)) return;
    if (b == ' ' || b == '+' || b == '-') {
        KeepSequenceOpen(engine);
        return;
    }
    EscZFinal(engine, b);
}

void EscBracketState(Engine& engine, std::uint8_t b) {
    // Digits are ignored and keep this state; the first non-digit ends it and is itself dropped.
    if (IsDigit(b)) return;
    engine.parser.escapeState = GroundState;
}

}  // namespace kelvara::engine
