// Every byte sequence the parser knows, one row each: its mnemonic, the
// bytes that select it (Seq: leader, intermediate, final), its handler, and
// the emulation types it serves where not all do. A row whose handler is
// State(...) hands the sequence on to that state, which takes the next
// byte; the rows of that state carry its byte as their leader (CSI ?) or
// intermediate (ESC #, CSI $). Two rows with the same bytes and different
// types are the places where a type behaves differently. A sequence whose
// work is the host road's or the session services' (the aux ports, screen
// printing, the host parameter protocol, the IME selection) names the hook
// that floor fills: Upward<&FloorHooks::...> (core/CorePorts.h).
//
// The class maps and handler arrays of the escape states are built from
// these rows at compile time (DispatchTables.h; the tables in
// ParserTables.h and ParserStates.cpp). A byte no row names does nothing
// (tvi925 ESC: it swallows the text up to the next control).
//
// Digits, separators and filler bytes inside ESC !, ESC ?, ESC z, CSI %,
// CSI /, CSI ? and the ansi CSI = form are parameters, collected by those
// states before they look a final up.
#pragma once

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/DispatchTables.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/ParserStates.h"

namespace kelvara::engine {

// C0 and C1 controls, run from the ground state (and aborting any sequence
// in progress first). Without GBK, 0x80-0x9F arrive here as C1 controls.
inline constexpr SequenceRow kControlRows[] = {
    {"ENQ", Control(0x05), SendAnswerback},
    {"BEL", Control(0x07), Bell},
    {"BS", Control(0x08), Backspace},
    {"HT", Control(0x09), HorizontalTab},
    {"LF", Control(0x0A), AnsiStyleLineFeed, kAnsiStyleTypes},
    {"LF", Control(0x0A), Tvi925LineFeed, kTypeTvi925},
    {"VT", Control(0x0B), AnsiStyleLineFeed, kAnsiStyleTypes},
    {"VT", Control(0x0B), Tvi925CursorUp, kTypeTvi925},
    {"FF", Control(0x0C), AnsiStyleLineFeed, kAnsiStyleTypes},
    {"FF", Control(0x0C), Tvi925CursorRight, kTypeTvi925},
    {"CR", Control(0x0D), CarriageReturn},
    {"SO", Control(0x0E), ShiftOut, kAnsiStyleTypes},
    {"SO", Control(0x0E), Tvi925FlowControlDsrDtr, kTypeTvi925},
    {"SI", Control(0x0F), ShiftIn, kAnsiStyleTypes},
    {"SI", Control(0x0F), Tvi925FlowControlXonXoff, kTypeTvi925},
    {"XON", Control(0x11), Nothing},
    {"XOFF", Control(0x13), Nothing},
    {"DC4", Control(0x14), Nothing},
    {"SYN (ICH)", Control(0x16), InsertCharacters, kAnsiStyleTypes},
    {"SYN", Control(0x16), Tvi925CursorDown, kTypeTvi925},
    {"CAN", Control(0x18), Nothing},
    {"SUB", Control(0x1A), Substitute, kAnsiStyleTypes},
    {"SUB", Control(0x1A), Tvi925ClearPage, kTypeTvi925},
    {"ESC", Control(0x1B), EnterEscape},
    {"RS", Control(0x1E), Tvi925Home, kTypeTvi925},
    {"US", Control(0x1F), Tvi925NewLine, kTypeTvi925},
    {"DEL", Control(0x7F), DestructiveDelete},
    {"IND", Control(0x84), Index},
    {"NEL", Control(0x85), NextLine},
    {"SSA", Control(0x86), Nothing},
    {"ESA", Control(0x87), Nothing},
    {"HTS", Control(0x88), HorizontalTabSet},
    {"RI", Control(0x8D), ReverseIndex},
    {"SS2", Control(0x8E), SingleShift2},
    {"SS3", Control(0x8F), SingleShift3},
    {"DCS", Control(0x90), EnterDcs},
    {"SPA", Control(0x96), Nothing},
    {"EPA", Control(0x97), Nothing},
    {"DECID", Control(0x9A), PrimaryDeviceAttributes},
    {"CSI", Control(0x9B), EnterCsi},
};

// ESC sequences of every type but tvi925, and the states behind ESC SP,
// ESC #, ESC %, ESC !, ESC z and ESC ~.
inline constexpr SequenceRow kEscRows[] = {
    {"ESC SP", Seq(0, 0, ' '), State(EscSpaceState)},
    {"ESC DEL", Seq(0, 0, 0x7F), State(EscSpaceState)},
    {"ESC !", Seq(0, 0, '!'), State(EscBangState)},
    {"ESC #", Seq(0, 0, '#'), State(EscHashState)},
    {"ESC %", Seq(0, 0, '%'), State(EscPercentState)},
    {"ESC ?", Seq(0, 0, '?'), State(EscQueryState)},
    {"CSI", Seq(0, 0, '['), State(CsiState)},
    {"ESC z", Seq(0, 0, 'z'), State(EscZState)},
    {"ESC ]", Seq(0, 0, ']'), State(EscBracketState)},
    {"ESC ^", Seq(0, 0, '^'), State(EscCaretState)},
    {"SCS G0", Seq(0, 0, '('), ScsIntroAction, AllBut(kTypeCt100)},
    {"ct100 auto print on", Seq(0, 0, '('), AutoPrintOn, kTypeCt100},
    {"SCS G1", Seq(0, 0, ')'), ScsIntroAction, AllBut(kTypeCt100)},
    {"ct100 auto print off", Seq(0, 0, ')'), AutoPrintOff, kTypeCt100},
    {"SCS G2", Seq(0, 0, '*'), ScsIntroAction, AllBut(kTypeCt100)},
    {"SCS G3", Seq(0, 0, '+'), ScsIntroAction, AllBut(kTypeCt100)},
    {"SCS G1 (96)", Seq(0, 0, '-'), ScsIntroAction, AllBut(kTypeCt100)},
    {"SCS G2 (96)", Seq(0, 0, '.'), ScsIntroAction, AllBut(kTypeCt100)},
    {"SCS G3 (96)", Seq(0, 0, '/'), ScsIntroAction, AllBut(kTypeCt100)},
    {"DECSC", Seq(0, 0, '7'), SaveCursor},
    {"DECRC", Seq(0, 0, '8'), RestoreCursor},
    {"DECKPAM", Seq(0, 0, '='), KeypadApplicationMode},
    {"DECKPNM", Seq(0, 0, '>'), KeypadNumericMode},
    {"IND", Seq(0, 0, 'D'), Index},
    {"NEL", Seq(0, 0, 'E'), NextLine},
    {"HTS", Seq(0, 0, 'H'), HorizontalTabSet},
    {"RI", Seq(0, 0, 'M'), ReverseIndex},
    {"SS2", Seq(0, 0, 'N'), SingleShift2},
    {"SS3", Seq(0, 0, 'O'), SingleShift3},
    {"DCS", Seq(0, 0, 'P'), EnterDcs},
    {"ESC S local address", Seq(0, 0, 'S'), SendLocalAddress},
    {"DECID", Seq(0, 0, 'Z'), PrimaryDeviceAttributes},
    {"ESC a printer font", Seq(0, 0, 'a'), PrinterFontStyle, kTypeCt100},
    {"ESC b printer font", Seq(0, 0, 'b'), PrinterFontStyle, kTypeCt100},
    {"ESC c printer font", Seq(0, 0, 'c'), PrinterFontStyle, kTypeCt100},
    {"ESC d printer font", Seq(0, 0, 'd'), PrinterFontStyle, kTypeCt100},
    {"ESC e print option", Seq(0, 0, 'e'), SetPrintOption},
    {"ESC f printer font", Seq(0, 0, 'f'), PrinterFontStyle, kTypeCt100},
    {"ESC g printer font", Seq(0, 0, 'g'), PrinterFontStyle, kTypeCt100},
    {"ESC h printer font", Seq(0, 0, 'h'), PrinterFontStyle, kTypeCt100},
    {"ESC l aux device", Seq(0, 0, 'l'), AuxDeviceEscape},
    {"ESC { printer controller", Seq(0, 0, '{'), PrinterControllerOn},
    {"LS2", Seq(0, 0, 'n'), LockingShift2},
    {"LS3", Seq(0, 0, 'o'), LockingShift3},
    {"LS3R", Seq(0, 0, '|'), LockingShift3Right},
    {"LS2R", Seq(0, 0, '}'), LockingShift2Right},
    {"LS1R", Seq(0, 0, '~'), LockingShift1Right, kTypesVt400},
    {"ESC ~", Seq(0, 0, '~'), State(EscTildeState), AllBut(kTypesVt400)},

    // ESC SP final (ESC DEL final alike)
    {"CSI", Seq(0, ' ', '['), State(CsiState)},
    {"S7C1T", Seq(0, ' ', 'F'), SelectC1Replies7Bit},
    {"S8C1T", Seq(0, ' ', 'G'), SelectC1Replies8Bit},
    {"ANSI conformance level 1", Seq(0, ' ', 'L'), AnnounceConformance},
    {"ANSI conformance level 2", Seq(0, ' ', 'M'), AnnounceConformance},
    {"ANSI conformance level 3", Seq(0, ' ', 'N'), AnnounceConformance},

    // ESC # final
    {"ESC # 1", Seq(0, '#', '1'), LineAttributeTopOnly},
    {"ESC # 2", Seq(0, '#', '2'), LineAttributeBottomOnly},
    {"DECDHL top", Seq(0, '#', '3'), DoubleHeightTop},
    {"DECDHL bottom", Seq(0, '#', '4'), DoubleHeightBottom},
    {"DECSWL", Seq(0, '#', '5'), SingleWidthLine},
    {"DECDWL", Seq(0, '#', '6'), DoubleWidthLine},
    {"DECALN", Seq(0, '#', '8'), ScreenAlignmentPattern},

    // ESC % final
    {"ESC % Pn page", Seq(0, '%', '0', '9'), SwitchPageByDigit},
    {"ESC % A aux routes reset", Seq(0, '%', 'A'), Upward<&FloorHooks::auxEscPercentAction>},
    {"ESC % B aux 1 duplex", Seq(0, '%', 'B'), Upward<&FloorHooks::auxEscPercentAction>},
    {"ESC % b aux 1 duplex, pending", Seq(0, '%', 'b'), Upward<&FloorHooks::auxEscPercentAction>},
    {"ESC % C transparent print", Seq(0, '%', 'C'), Upward<&FloorHooks::auxEscPercentAction>},
    {"ESC % K transparent aux", Seq(0, '%', 'K'), Upward<&FloorHooks::auxEscPercentAction>},
    {"ESC % k transparent aux, pending", Seq(0, '%', 'k'), Upward<&FloorHooks::auxEscPercentAction>},

    // ESC ! Pn ; ... final
    {"ESC ! X aux device 3", Seq(0, '!', 'X'), Upward<&FloorHooks::auxSelectDevice>},
    {"ESC ! Y aux device 1", Seq(0, '!', 'Y'), Upward<&FloorHooks::auxSelectDevice>},
    {"ESC ! Z aux device 2", Seq(0, '!', 'Z'), Upward<&FloorHooks::auxSelectDevice>},
    {"ESC ! W aux device 4", Seq(0, '!', 'W'), Upward<&FloorHooks::auxSelectDevice>},
    {"ESC ! V aux device 4", Seq(0, '!', 'V'), Upward<&FloorHooks::auxSelectDevice>},
    {"ESC ! b printer controller", Seq(0, '!', 'b'), PrinterControllerOn},
    {"ESC ! Q page", Seq(0, '!', 'Q'), SelectPageByBang},

    // ESC z Pn ; ... final
    {"ESC z z", Seq(0, 'z', 'z'), State(SwallowOneState)},
    {"ESC z I aux cursor", Seq(0, 'z', 'I'), Upward<&FloorHooks::auxSaveCursor>},
    {"ESC z c scroll up", Seq(0, 'z', 'c'), ScrollUpLines},
    {"ESC z d scroll down", Seq(0, 'z', 'd'), ScrollDownLines},
    {"ESC z e host settings", Seq(0, 'z', 'e'), HostSettings},
    {"ESC z g screen characters", Seq(0, 'z', 'g'), SendScreenCharacters},
    {"ESC z h print screen", Seq(0, 'z', 'h'), Upward<&FloorHooks::printScreen>},

    // ESC ~ final
    {"ESC ~ O printer controller", Seq(0, '~', 'O'), PrinterControllerOn},
    {"ESC ~ b printer controller", Seq(0, '~', 'b'), PrinterControllerOn},
};

// tvi925: ESC and one byte. The multi-byte ones set up their state.
inline constexpr SequenceRow kTvi925EscRows[] = {
    {"ESC \" keyboard unlock", Seq(0, 0, '"'), Tvi925KeyboardUnlock},
    {"ESC # keyboard lock", Seq(0, 0, '#'), Tvi925KeyboardLock},
    {"ESC & protect on", Seq(0, 0, '&'), Tvi925ProtectOn},
    {"ESC ' protect off", Seq(0, 0, '\''), Tvi925ProtectOff},
    {"ESC ( dim off", Seq(0, 0, '('), Tvi925DimOff},
    {"ESC ) dim on", Seq(0, 0, ')'), Tvi925DimOn},
    {"ESC * clear to nulls", Seq(0, 0, '*'), Tvi925ClearToNulls},
    {"ESC + clear home", Seq(0, 0, '+'), Tvi925ClearHome},
    {"ESC ; clear home", Seq(0, 0, ';'), Tvi925ClearHome},
    {"ESC , clear unprotected", Seq(0, 0, ','), Tvi925ClearUnprotected},
    {"ESC : clear to nulls", Seq(0, 0, ':'), Tvi925ClearToNullsProtected},
    {"ESC / report page and cursor", Seq(0, 0, '/'), Tvi925ReportPageCursor},
    {"ESC ? report cursor", Seq(0, 0, '?'), Tvi925ReportCursor},
    {"ESC 1 default tabs", Seq(0, 0, '1'), Tvi925SetDefaultTabs},
    {"ESC 2 clear tab", Seq(0, 0, '2'), Tvi925ClearTab},
    {"ESC 3 clear all tabs", Seq(0, 0, '3'), Tvi925ClearAllTabs},
    {"ESC @ auto print on", Seq(0, 0, '@'), AutoPrintOn},
    {"ESC A auto print off", Seq(0, 0, 'A'), AutoPrintOff},
    {"ESC B local", Seq(0, 0, 'B'), Tvi925LocalMode},
    {"ESC k local", Seq(0, 0, 'k'), Tvi925LocalMode},
    {"ESC C online", Seq(0, 0, 'C'), Tvi925OnlineMode},
    {"ESC l online", Seq(0, 0, 'l'), Tvi925OnlineMode},
    {"ESC E insert line", Seq(0, 0, 'E'), Tvi925InsertLine},
    {"ESC R delete line", Seq(0, 0, 'R'), Tvi925DeleteLine},
    {"ESC I back tab", Seq(0, 0, 'I'), Tvi925BackTab},
    {"ESC i tab", Seq(0, 0, 'i'), Tvi925Tab},
    {"ESC j reverse line feed", Seq(0, 0, 'j'), Tvi925ReverseLineFeed},
    {"ESC P print screen", Seq(0, 0, 'P'), Tvi925PrintScreen},
    {"ESC Q insert character", Seq(0, 0, 'Q'), Tvi925InsertChar},
    {"ESC W delete character", Seq(0, 0, 'W'), Tvi925DeleteChar},
    {"ESC T erase row", Seq(0, 0, 'T'), Tvi925EraseToEndOfRow},
    {"ESC t erase row", Seq(0, 0, 't'), Tvi925EraseToEndOfRow},
    {"ESC Y erase page", Seq(0, 0, 'Y'), Tvi925EraseToEndOfPage},
    {"ESC y erase page", Seq(0, 0, 'y'), Tvi925EraseToEndOfPage},
    {"ESC U monitor on", Seq(0, 0, 'U'), Tvi925MonitorOn},
    {"ESC X monitor off", Seq(0, 0, 'X'), Tvi925MonitorOff},
    {"ESC u monitor off", Seq(0, 0, 'u'), Tvi925MonitorOff},
    {"ESC ` printer controller", Seq(0, 0, '`'), PrinterControllerOn},
    {"ESC g show message", Seq(0, 0, 'g'), Tvi925ShowStatusMessage},
    {"ESC h hide message", Seq(0, 0, 'h'), Tvi925HideStatusMessage},
    {"ESC v scroll on", Seq(0, 0, 'v'), Tvi925ScrollOn},
    {"ESC w scroll off", Seq(0, 0, 'w'), Tvi925ScrollOff},
    {"ESC = cursor address", Seq(0, 0, '='), Tvi925StartCursorAddress},
    {"ESC G attribute", Seq(0, 0, 'G'), State(Tvi925AttributeState)},
    {"ESC f status message", Seq(0, 0, 'f'), Tvi925StartMessage},
    {"ESC . cursor shape", Seq(0, 0, '.'), State(Tvi925CursorShapeState)},
    {"ESC [ emulation switch", Seq(0, 0, '['), Tvi925StartEmulationSwitch},
    {"ESC <", Seq(0, 0, '<'), Nothing},
    {"ESC >", Seq(0, 0, '>'), Nothing},
    {"ESC J", Seq(0, 0, 'J'), Nothing},
    {"ESC b", Seq(0, 0, 'b'), Nothing},
    {"ESC d", Seq(0, 0, 'd'), Nothing},
    {"ESC n", Seq(0, 0, 'n'), Nothing},
    {"ESC o", Seq(0, 0, 'o'), Nothing},
};

// Control sequences (CSI = ESC [ or 0x9B), every type: the parameter bytes
// and the finals of CSI, then the states behind its intermediates and its
// private marker.
inline constexpr SequenceRow kCsiRows[] = {
    {"parameter digit", Seq(0, 0, '0', '9'), CollectDigit},
    {"parameter separator", Seq(0, 0, ','), SeparateParameter},
    {"parameter separator", Seq(0, 0, ';'), SeparateParameter},
    {"CSI +", Seq(0, 0, '+'), KeepOpen},
    {"CSI SP", Seq(0, 0, ' '), State(CsiSpaceState)},
    {"CSI DEL", Seq(0, 0, 0x7F), State(CsiSpaceState)},
    {"CSI !", Seq(0, 0, '!'), State(CsiBangState)},
    {"CSI \"", Seq(0, 0, '"'), State(CsiQuoteState)},
    {"CSI $", Seq(0, 0, '$'), State(CsiDollarState)},
    {"CSI %", Seq(0, 0, '%'), State(CsiPercentState)},
    {"CSI &", Seq(0, 0, '&'), State(SwallowOneState)},
    {"CSI '", Seq(0, 0, '\''), State(CsiTickState)},
    {"CSI *", Seq(0, 0, '*'), State(CsiStarState)},
    {"CSI /", Seq(0, 0, '/'), State(CsiSlashState)},
    {"CSI ?", Seq(0, 0, '?'), State(CsiPrivateState)},
    {"CSI - aux transparent", Seq(0, 0, '-'), Upward<&FloorHooks::auxTransparentCommand>},
    {"CSI < aux close", Seq(0, 0, '<'), Upward<&FloorHooks::auxClosePort>},
    {"CSI = aux transparent", Seq(0, 0, '='), Upward<&FloorHooks::auxTransparentCommand>, AllBut(kTypeAnsi)},
    {"CSI = aux transparent, cursor shape", Seq(0, 0, '='), AnsiEqualsAction, kTypeAnsi},
    {"CSI > aux open", Seq(0, 0, '>'), Upward<&FloorHooks::auxOpenDevice>},
    {"ICH", Seq(0, 0, '@'), InsertCharacters, kAnsiStyleTypes},
    {"ICH", Seq(0, 0, '@'), Tvi925CursorDown, kTypeTvi925},
    {"CUU", Seq(0, 0, 'A'), CursorUp},
    {"CUD", Seq(0, 0, 'B'), CursorDown},
    {"CUF", Seq(0, 0, 'C'), CursorForward},
    {"CUB", Seq(0, 0, 'D'), CursorBackward},
    {"CSI E host character code", Seq(0, 0, 'E'), HostCharacterCode},
    {"CHA", Seq(0, 0, 'G'), CursorHorizontalAbsolute},
    {"CUP", Seq(0, 0, 'H'), CursorPosition},
    {"HVP", Seq(0, 0, 'f'), CursorPosition},
    {"ED", Seq(0, 0, 'J'), EraseInDisplay},
    {"EL", Seq(0, 0, 'K'), EraseInLine},
    {"IL", Seq(0, 0, 'L'), InsertLines},
    {"DL", Seq(0, 0, 'M'), DeleteLines},
    {"DCH", Seq(0, 0, 'P'), DeleteCharacters},
    {"CSI R printer style", Seq(0, 0, 'R'), PrinterStyle},
    {"SU", Seq(0, 0, 'S'), ScrollUpLines},
    {"SD", Seq(0, 0, 'T'), ScrollDownLines},
    {"ECH", Seq(0, 0, 'X'), EraseCharacters},
    {"CBT", Seq(0, 0, 'Z'), CursorBackwardTab},
    {"DA", Seq(0, 0, 'c'), PrimaryDeviceAttributes},
    {"TBC", Seq(0, 0, 'g'), TabClear},
    {"SM", Seq(0, 0, 'h'), SetMode},
    {"RM", Seq(0, 0, 'l'), ResetMode},
    {"MC", Seq(0, 0, 'i'), MediaCopy},
    {"SGR", Seq(0, 0, 'm'), SelectGraphicRendition},
    {"DSR", Seq(0, 0, 'n'), DeviceStatusReport},
    {"DECSTBM", Seq(0, 0, 'r'), SetTopBottomMargins},
    {"CSI s save cursor", Seq(0, 0, 's'), XenixSaveCursor, kTypeXenix},
    {"CSI u restore cursor", Seq(0, 0, 'u'), XenixRestoreCursor, kTypeXenix},
    {"CSI | reply prefix", Seq(0, 0, '|'), PreloadReplyByte},

    {"DECSTR", Seq(0, '!', 'p'), SoftReset, kTypesVt400},

    {"DECSCL", Seq(0, '"', 'p'), SetConformanceLevel},
    {"DECSCA", Seq(0, '"', 'q'), SelectCharacterProtection},

    {"DECRQM", Seq(0, '$', 'p'), RequestMode},
    {"DECCARA", Seq(0, '$', 'r'), ChangeAttributesInArea},
    {"DECRARA", Seq(0, '$', 't'), ReverseAttributesInArea},
    {"DECCRA", Seq(0, '$', 'v'), CopyRectangularArea},
    {"DECRQPSR", Seq(0, '$', 'w'), RequestPresentationState},
    {"DECFRA", Seq(0, '$', 'x'), FillRectangularArea},
    {"DECERA", Seq(0, '$', 'z'), EraseRectangularArea},
    {"DECSERA", Seq(0, '$', '{'), SelectiveEraseRectangularArea},
    {"DECSCPP", Seq(0, '$', '|'), SetColumnsPerPage},
    {"DECSASD", Seq(0, '$', '}'), SelectActiveStatusDisplay},

    {"CSI % L aux route", Seq(0, '%', 'L'), Upward<&FloorHooks::auxRouteCommand>},
    {"CSI % S host parameters", Seq(0, '%', 'S'), Upward<&FloorHooks::hostParameterStart>},

    {"DECDC", Seq(0, '\'', '~'), DeleteColumns},
    {"DECIC", Seq(0, '\'', '}'), InsertColumns},

    {"CSI * z macro", Seq(0, '*', 'z'), SendMacroAction},
    {"DECSNLS", Seq(0, '*', '|'), SetLinesPerScreen},

    {"CSI / t printer type", Seq(0, '/', 't'), ExtendedControlSequence},
    {"CSI / F emulation", Seq(0, '/', 'F'), ExtendedControlSequence},
    {"CSI / h aux on", Seq(0, '/', 'h'), ExtendedControlSequence},
    {"CSI / l aux off", Seq(0, '/', 'l'), ExtendedControlSequence},
    {"CSI / z aux print", Seq(0, '/', 'z'), ExtendedControlSequence},
    {"CSI / T aux parameter", Seq(0, '/', 'T'), ExtendedControlSequence},
    {"CSI / M aux control", Seq(0, '/', 'M'), ExtendedControlSequence},
    {"CSI / | aux duplex", Seq(0, '/', '|'), ExtendedControlSequence},

    {"CSI ? $", Seq('?', 0, '$'), State(CsiPrivateDollarState)},
    {"CSI ? DEL", Seq('?', 0, 0x7F), State(CsiPrivateDollarState)},
    {"DECSED", Seq('?', 0, 'J'), SelectiveEraseInDisplay},
    {"DECSEL", Seq('?', 0, 'K'), SelectiveEraseInLine},
    {"DECSET", Seq('?', 0, 'h'), SetPrivateMode},
    {"DECRST", Seq('?', 0, 'l'), ResetPrivateMode},
    {"MC (private)", Seq('?', 0, 'i'), PrivateMediaCopy},
    {"DSR (private)", Seq('?', 0, 'n'), PrivateStatusReport},

    {"DECRQM (private)", Seq('?', '$', 'p'), RequestPrivateMode},
};

// The lists each state's table is built from: the types a list is written
// for, and what a byte no row of it names does for them.
inline constexpr RowList kControlLists[] = {Rows(kControlRows, kAllTypes, Nothing)};
inline constexpr RowList kEscLists[] = {
    Rows(kEscRows, kAnsiStyleTypes, Nothing),
    // tvi925: after an unassigned ESC x the empty handler is the state, so
    // the printable bytes up to the next control are swallowed.
    Rows(kTvi925EscRows, kTypeTvi925, State(Nothing)),
};
inline constexpr RowList kCsiLists[] = {Rows(kCsiRows, kAllTypes, Nothing)};

static_assert(EachSequenceHasOneRow(kControlRows), "a control byte has two rows for one type");
static_assert(EachSequenceHasOneRow(kEscRows), "an ESC sequence has two rows for one type");
static_assert(EachSequenceHasOneRow(kTvi925EscRows), "a tvi925 ESC sequence has two rows");
static_assert(EachSequenceHasOneRow(kCsiRows), "a control sequence has two rows for one type");
static_assert(EveryStateIsEntered(kEscRows), "an ESC row names a state no row enters");
static_assert(EveryStateIsEntered(kCsiRows), "a CSI row names a state no row enters");

}  // namespace kelvara::engine
