// The action routines the dispatch tables reach. Every one is a ByteHandler:
// it receives the byte that selected it (final byte) and reads the sequence's
// parameters with Param/ParamOr/ParamCount (Parser.h).
//
// Groups by the file that defines them:
//   CursorActions.cpp, EditActions.cpp  - motion, tabs, save/restore, editing
//   Attributes*.cpp, Reports*.cpp       - attributes, modes, charsets, reports
//   Tvi925*.cpp, MultiByte*.cpp         - tvi925 set, multi-byte states
//   the host-road and keyboard code     - user-defined keys
#pragma once

#include <cstdint>

#include "terminal/engine/core/Engine.h"

namespace kelvara::engine {

// --- control characters, cursor motion and tabs -------------------------
// The tab-stop bitmap: column c (1-based) is a stop when bit 0x80 >> ((c-1)
// mod 8) of byte (c-1) / 8 is set. Columns outside it hold no stop.
inline bool TabStopAt(const Engine& engine, int column) {
    if (column < 1 || column > kTabStopBytes * 8) return false;
    return (engine.motion.tabStops[(column - 1) / 8] & (0x80 >> ((column - 1) % 8))) != 0;
}
inline void SetTabStopAt(Engine& engine, int column, bool on) {
    if (column < 1 || column > kTabStopBytes * 8) return;
    std::uint8_t& byte = engine.motion.tabStops[(column - 1) / 8];
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> ((column - 1) % 8));
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

void ResetTerminalState(Engine& engine);
void Bell(Engine& engine, std::uint8_t);                 // BEL
void Backspace(Engine& engine, std::uint8_t);            // BS
void HorizontalTab(Engine& engine, std::uint8_t);        // HT
// LF of the session's type, for the roads that run a line feed themselves.
void LineFeed(Engine& engine, std::uint8_t);
void AnsiStyleLineFeed(Engine& engine, std::uint8_t);    // LF, VT, FF (all types but tvi925)
void Tvi925LineFeed(Engine& engine, std::uint8_t);       // LF (tvi925)
void Tvi925CursorUp(Engine& engine, std::uint8_t);       // VT (tvi925)
void Tvi925CursorRight(Engine& engine, std::uint8_t);    // FF (tvi925)
void Tvi925CursorDown(Engine& engine, std::uint8_t);     // 0x16 and CSI @ (tvi925)
void CarriageReturn(Engine& engine, std::uint8_t);       // CR
// CR then LF, leaving what the two actions one after the other leave, for
// a feed that finds them together while no line feed prints.
void CarriageReturnLineFeed(Engine& engine);
// Auto print: a line feed prints the cursor row first.
inline bool LineFeedPrintsCursorRow(const Engine& engine) { return engine.status.PrintMode == 1; }
void Tvi925Home(Engine& engine, std::uint8_t);           // RS (tvi925)
void Tvi925NewLine(Engine& engine, std::uint8_t);        // US (tvi925)
void Index(Engine& engine, std::uint8_t);                // IND, ESC D
void NextLine(Engine& engine, std::uint8_t);             // NEL, ESC E
void ReverseIndex(Engine& engine, std::uint8_t);         // RI, ESC M
void HorizontalTabSet(Engine& engine, std::uint8_t);     // HTS, ESC H
void CursorUp(Engine& engine, std::uint8_t);             // CUU
void CursorDown(Engine& engine, std::uint8_t);           // CUD
void CursorForward(Engine& engine, std::uint8_t);        // CUF
void CursorBackward(Engine& engine, std::uint8_t);       // CUB
void CursorHorizontalAbsolute(Engine& engine, std::uint8_t);  // CHA
void CursorPosition(Engine& engine, std::uint8_t);       // CUP, HVP
void CursorBackwardTab(Engine& engine, std::uint8_t);    // CBT
void TabClear(Engine& engine, std::uint8_t);             // TBC
void SaveCursor(Engine& engine, std::uint8_t);           // DECSC
void RestoreCursor(Engine& engine, std::uint8_t);        // DECRC
void XenixSaveCursor(Engine& engine, std::uint8_t);      // CSI s (xenix)
void XenixRestoreCursor(Engine& engine, std::uint8_t);   // CSI u (xenix)

// --- editing, erasing and scrolling ---------------------------------------
void InsertCharacters(Engine& engine, std::uint8_t);     // ICH, 0x16 (all types but tvi925)
void DeleteCharacters(Engine& engine, std::uint8_t);     // DCH
void EraseCharacters(Engine& engine, std::uint8_t);      // ECH
void DestructiveDelete(Engine& engine, std::uint8_t);    // DEL
void Substitute(Engine& engine, std::uint8_t);           // SUB (all types but tvi925)
void Tvi925ClearPage(Engine& engine, std::uint8_t);      // SUB (tvi925)
void InsertLines(Engine& engine, std::uint8_t);          // IL
void DeleteLines(Engine& engine, std::uint8_t);          // DL
void InsertColumns(Engine& engine, std::uint8_t);        // DECIC
void DeleteColumns(Engine& engine, std::uint8_t);        // DECDC
void ScrollUpLines(Engine& engine, std::uint8_t);        // SU, ESC z c
void ScrollDownLines(Engine& engine, std::uint8_t);      // SD, ESC z d
void EraseInDisplay(Engine& engine, std::uint8_t);       // ED
void EraseInLine(Engine& engine, std::uint8_t);          // EL
void SelectiveEraseInDisplay(Engine& engine, std::uint8_t);  // DECSED
void SelectiveEraseInLine(Engine& engine, std::uint8_t);     // DECSEL
void FillRectangularArea(Engine& engine, std::uint8_t);      // DECFRA
void EraseRectangularArea(Engine& engine, std::uint8_t);     // DECERA
void SelectiveEraseRectangularArea(Engine& engine, std::uint8_t);  // DECSERA
void CopyRectangularArea(Engine& engine, std::uint8_t);      // DECCRA
void ChangeAttributesInArea(Engine& engine, std::uint8_t);   // DECCARA
void ReverseAttributesInArea(Engine& engine, std::uint8_t);  // DECRARA
void SetTopBottomMargins(Engine& engine, std::uint8_t);      // DECSTBM
void SetColumnsPerPage(Engine& engine, std::uint8_t);        // DECSCPP
void SetLinesPerScreen(Engine& engine, std::uint8_t);        // DECSNLS
void SelectActiveStatusDisplay(Engine& engine, std::uint8_t);  // DECSASD
void DoubleHeightTop(Engine& engine, std::uint8_t);          // ESC # 3
void DoubleHeightBottom(Engine& engine, std::uint8_t);       // ESC # 4
void SingleWidthLine(Engine& engine, std::uint8_t);          // ESC # 5
void DoubleWidthLine(Engine& engine, std::uint8_t);          // ESC # 6
void LineAttributeTopOnly(Engine& engine, std::uint8_t);     // ESC # 1
void LineAttributeBottomOnly(Engine& engine, std::uint8_t);  // ESC # 2
void ScreenAlignmentPattern(Engine& engine, std::uint8_t);   // DECALN
void RequestPresentationState(Engine& engine, std::uint8_t); // DECRQPSR

// --- reply buffer (Reply.cpp) ---------------------------------------------
void ReplyByte(Engine& engine, std::uint8_t byte);
void ReplyBytes(Engine& engine, const char* text);
void SendReply(Engine& engine);
// Sends a byte preloaded by CSI Pn | (if any) and `data` as one piece, past
// the reply buffer's 38 bytes: for answers that must arrive whole.
void SendReplyWhole(Engine& engine, const std::uint8_t* data, int length);

// --- attributes, modes, character sets and reports ------------------------
void SendAnswerback(Engine& engine, std::uint8_t);           // ENQ
void ShiftOut(Engine& engine, std::uint8_t);                 // SO (all types but tvi925)
void ShiftIn(Engine& engine, std::uint8_t);                  // SI (all types but tvi925)
void Tvi925FlowControlDsrDtr(Engine& engine, std::uint8_t);  // SO (tvi925)
void Tvi925FlowControlXonXoff(Engine& engine, std::uint8_t); // SI (tvi925)
void SingleShift2(Engine& engine, std::uint8_t);             // SS2, ESC N
void SingleShift3(Engine& engine, std::uint8_t);             // SS3, ESC O
void LockingShift2(Engine& engine, std::uint8_t);            // LS2, ESC n
void LockingShift3(Engine& engine, std::uint8_t);            // LS3, ESC o
void LockingShift3Right(Engine& engine, std::uint8_t);       // LS3R, ESC |
void LockingShift2Right(Engine& engine, std::uint8_t);       // LS2R, ESC }
void LockingShift1Right(Engine& engine, std::uint8_t);       // LS1R, ESC ~ (types 2, 5)
void PrimaryDeviceAttributes(Engine& engine, std::uint8_t);  // DA: ESC Z, 0x9A, CSI c
void KeypadApplicationMode(Engine& engine, std::uint8_t);    // DECKPAM, ESC =
void KeypadNumericMode(Engine& engine, std::uint8_t);        // DECKPNM, ESC >
void SendLocalAddress(Engine& engine, std::uint8_t);         // ESC S
void PrinterFontStyle(Engine& engine, std::uint8_t);         // ESC a .. ESC h but e (ct100)
void SetPrintOption(Engine& engine, std::uint8_t);           // ESC e
void AuxDeviceEscape(Engine& engine, std::uint8_t);          // ESC l (profile 15)
void PrinterControllerOn(Engine& engine, std::uint8_t);      // ESC {, ESC ! b, ESC ~ O/b, CSI 5 i
void AutoPrintOn(Engine& engine, std::uint8_t);              // ct100 ESC (, tvi925 ESC @
void AutoPrintOff(Engine& engine, std::uint8_t);             // ct100 ESC ), tvi925 ESC A
void SelectC1Replies7Bit(Engine& engine, std::uint8_t);      // S7C1T, ESC SP F
void SelectC1Replies8Bit(Engine& engine, std::uint8_t);      // S8C1T, ESC SP G
void AnnounceConformance(Engine& engine, std::uint8_t);      // ESC SP L / M / N
void HostSettings(Engine& engine, std::uint8_t);             // ESC z ... e
void SendScreenCharacters(Engine& engine, std::uint8_t);     // ESC z ... g
void SoftReset(Engine& engine, std::uint8_t);                // DECSTR (vt400)
void SetConformanceLevel(Engine& engine, std::uint8_t);      // DECSCL
void SelectCharacterProtection(Engine& engine, std::uint8_t);  // DECSCA
void RequestMode(Engine& engine, std::uint8_t);              // DECRQM
void RequestPrivateMode(Engine& engine, std::uint8_t);       // DECRQM private
void HostCharacterCode(Engine& engine, std::uint8_t);        // CSI Ps E
void PrinterStyle(Engine& engine, std::uint8_t);             // CSI p1;p2;p3;p4 R
void SetMode(Engine& engine, std::uint8_t);                  // SM
void ResetMode(Engine& engine, std::uint8_t);                // RM
void SetPrivateMode(Engine& engine, std::uint8_t);           // DECSET
void ResetPrivateMode(Engine& engine, std::uint8_t);         // DECRST
void MediaCopy(Engine& engine, std::uint8_t);                // MC
void PrivateMediaCopy(Engine& engine, std::uint8_t);         // MC private
void SelectGraphicRendition(Engine& engine, std::uint8_t);   // SGR
void DeviceStatusReport(Engine& engine, std::uint8_t);       // DSR
void PrivateStatusReport(Engine& engine, std::uint8_t);      // DSR private
void PreloadReplyByte(Engine& engine, std::uint8_t);         // CSI Pn |
void AnsiCursorShape(Engine& engine, std::uint8_t);          // ansi CSI = 14;12 C / 10;12 C

// --- tvi925 escape set (ESC + one byte) -----------------------------------
void Tvi925KeyboardUnlock(Engine& engine, std::uint8_t);     // ESC "
void Tvi925KeyboardLock(Engine& engine, std::uint8_t);       // ESC #
void Tvi925ProtectOn(Engine& engine, std::uint8_t);          // ESC &
void Tvi925ProtectOff(Engine& engine, std::uint8_t);         // ESC '
void Tvi925DimOff(Engine& engine, std::uint8_t);             // ESC (
void Tvi925DimOn(Engine& engine, std::uint8_t);              // ESC )
void Tvi925ClearToNulls(Engine& engine, std::uint8_t);       // ESC *
void Tvi925ClearHome(Engine& engine, std::uint8_t);          // ESC + and ESC ;
void Tvi925ClearUnprotected(Engine& engine, std::uint8_t);   // ESC ,
void Tvi925ClearToNullsProtected(Engine& engine, std::uint8_t);  // ESC :
void Tvi925ReportPageCursor(Engine& engine, std::uint8_t);   // ESC /
void Tvi925ReportCursor(Engine& engine, std::uint8_t);       // ESC ?
void Tvi925SetDefaultTabs(Engine& engine, std::uint8_t);     // ESC 1
void Tvi925ClearTab(Engine& engine, std::uint8_t);           // ESC 2
void Tvi925ClearAllTabs(Engine& engine, std::uint8_t);       // ESC 3
void Tvi925LocalMode(Engine& engine, std::uint8_t);          // ESC B, ESC k
void Tvi925OnlineMode(Engine& engine, std::uint8_t);         // ESC C, ESC l
void Tvi925InsertLine(Engine& engine, std::uint8_t);         // ESC E
void Tvi925DeleteLine(Engine& engine, std::uint8_t);         // ESC R
void Tvi925BackTab(Engine& engine, std::uint8_t);            // ESC I
void Tvi925Tab(Engine& engine, std::uint8_t);                // ESC i
void Tvi925ReverseLineFeed(Engine& engine, std::uint8_t);    // ESC j
void Tvi925PrintScreen(Engine& engine, std::uint8_t);        // ESC P
void Tvi925InsertChar(Engine& engine, std::uint8_t);         // ESC Q
void Tvi925DeleteChar(Engine& engine, std::uint8_t);         // ESC W
void Tvi925EraseToEndOfRow(Engine& engine, std::uint8_t);    // ESC T, ESC t
void Tvi925EraseToEndOfPage(Engine& engine, std::uint8_t);   // ESC Y, ESC y
void Tvi925MonitorOn(Engine& engine, std::uint8_t);          // ESC U
void Tvi925MonitorOff(Engine& engine, std::uint8_t);         // ESC X, ESC u
void Tvi925ShowStatusMessage(Engine& engine, std::uint8_t);  // ESC g
void Tvi925HideStatusMessage(Engine& engine, std::uint8_t);  // ESC h
void Tvi925ScrollOn(Engine& engine, std::uint8_t);           // ESC v
void Tvi925ScrollOff(Engine& engine, std::uint8_t);          // ESC w

// --- multi-byte states (each is an EscapeState that takes the bytes after
// the one that selects it) ------------------------------------------------------
void Tvi925CursorAddressState(Engine& engine, std::uint8_t);   // ESC = r c
void Tvi925AttributeState(Engine& engine, std::uint8_t);       // ESC G x
void Tvi925MessageState(Engine& engine, std::uint8_t);         // ESC f text CR
void Tvi925CursorShapeState(Engine& engine, std::uint8_t);     // ESC . x
void Tvi925EmulationSwitchState(Engine& engine, std::uint8_t); // ESC [ / d F
// The states that keep counters: set them up, then take the next bytes.
void Tvi925StartCursorAddress(Engine& engine, std::uint8_t);   // ESC =
void Tvi925StartMessage(Engine& engine, std::uint8_t);         // ESC f
void Tvi925StartEmulationSwitch(Engine& engine, std::uint8_t); // ESC [
// CSI Ps / final (t F h l z T M |), all types but tvi925.
void ExtendedControlSequence(Engine& engine, std::uint8_t final);

// --- user-defined keys (keyboard encoding) ---------------------------------
void ClearUserKeys(Engine& engine);
void SetUserKey(Engine& engine, std::uint16_t keyWord, int length, const std::uint8_t* bytes);

}  // namespace kelvara::engine
