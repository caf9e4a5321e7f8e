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

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

// --- control characters, cursor motion and tabs -------------------------
// The tab-stop bitmap: column c (1-based) is a stop when bit 0x80 >> ((c-1)
// mod 8) of byte (c-1) / 8 is set. Columns outside it hold no stop.
inline bool TabStopAt(const TerminalCore& engine, int column) {
    if (column < 1 || column > kTabStopBytes * 8) return false;
    return (engine.motion.tabStops[(column - 1) / 8] & (0x80 >> ((column - 1) % 8))) != 0;
}
inline void SetTabStopAt(TerminalCore& engine, int column, bool on) {
    if (column < 1 || column > kTabStopBytes * 8) return;
    std::uint8_t& byte = engine.motion.tabStops[(column - 1) / 8];
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> ((column - 1) % 8));
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
}

void ResetTerminalState(TerminalCore& engine);
void Bell(TerminalCore& engine, std::uint8_t);                 // BEL
void Backspace(TerminalCore& engine, std::uint8_t);            // BS
void HorizontalTab(TerminalCore& engine, std::uint8_t);        // HT
// LF of the session's type, for the roads that run a line feed themselves.
void LineFeed(TerminalCore& engine, std::uint8_t);
void AnsiStyleLineFeed(TerminalCore& engine, std::uint8_t);    // LF, VT, FF (all types but tvi925)
void Tvi925LineFeed(TerminalCore& engine, std::uint8_t);       // LF (tvi925)
void Tvi925CursorUp(TerminalCore& engine, std::uint8_t);       // VT (tvi925)
void Tvi925CursorRight(TerminalCore& engine, std::uint8_t);    // FF (tvi925)
void Tvi925CursorDown(TerminalCore& engine, std::uint8_t);     // 0x16 and CSI @ (tvi925)
void CarriageReturn(TerminalCore& engine, std::uint8_t);       // CR
// CR then LF, leaving what the two actions one after the other leave, for
// a feed that finds them together while no line feed prints.
void CarriageReturnLineFeed(TerminalCore& engine);
// Auto print: a line feed prints the cursor row first.
inline bool LineFeedPrintsCursorRow(const TerminalCore& engine) { return engine.status.PrintMode == 1; }
void Tvi925Home(TerminalCore& engine, std::uint8_t);           // RS (tvi925)
void Tvi925NewLine(TerminalCore& engine, std::uint8_t);        // US (tvi925)
void Index(TerminalCore& engine, std::uint8_t);                // IND, ESC D
void NextLine(TerminalCore& engine, std::uint8_t);             // NEL, ESC E
void ReverseIndex(TerminalCore& engine, std::uint8_t);         // RI, ESC M
void HorizontalTabSet(TerminalCore& engine, std::uint8_t);     // HTS, ESC H
void CursorUp(TerminalCore& engine, std::uint8_t);             // CUU
void CursorDown(TerminalCore& engine, std::uint8_t);           // CUD
void CursorForward(TerminalCore& engine, std::uint8_t);        // CUF
void CursorBackward(TerminalCore& engine, std::uint8_t);       // CUB
void CursorHorizontalAbsolute(TerminalCore& engine, std::uint8_t);  // CHA
void CursorPosition(TerminalCore& engine, std::uint8_t);       // CUP, HVP
void CursorBackwardTab(TerminalCore& engine, std::uint8_t);    // CBT
void TabClear(TerminalCore& engine, std::uint8_t);             // TBC
void SaveCursor(TerminalCore& engine, std::uint8_t);           // DECSC
void RestoreCursor(TerminalCore& engine, std::uint8_t);        // DECRC
void XenixSaveCursor(TerminalCore& engine, std::uint8_t);      // CSI s (xenix)
void XenixRestoreCursor(TerminalCore& engine, std::uint8_t);   // CSI u (xenix)

// --- editing, erasing and scrolling ---------------------------------------
void InsertCharacters(TerminalCore& engine, std::uint8_t);     // ICH, 0x16 (all types but tvi925)
void DeleteCharacters(TerminalCore& engine, std::uint8_t);     // DCH
void EraseCharacters(TerminalCore& engine, std::uint8_t);      // ECH
void DestructiveDelete(TerminalCore& engine, std::uint8_t);    // DEL
void Substitute(TerminalCore& engine, std::uint8_t);           // SUB (all types but tvi925)
void Tvi925ClearPage(TerminalCore& engine, std::uint8_t);      // SUB (tvi925)
void InsertLines(TerminalCore& engine, std::uint8_t);          // IL
void DeleteLines(TerminalCore& engine, std::uint8_t);          // DL
void InsertColumns(TerminalCore& engine, std::uint8_t);        // DECIC
void DeleteColumns(TerminalCore& engine, std::uint8_t);        // DECDC
void ScrollUpLines(TerminalCore& engine, std::uint8_t);        // SU, ESC z c
void ScrollDownLines(TerminalCore& engine, std::uint8_t);      // SD, ESC z d
void EraseInDisplay(TerminalCore& engine, std::uint8_t);       // ED
void EraseInLine(TerminalCore& engine, std::uint8_t);          // EL
void SelectiveEraseInDisplay(TerminalCore& engine, std::uint8_t);  // DECSED
void SelectiveEraseInLine(TerminalCore& engine, std::uint8_t);     // DECSEL
void FillRectangularArea(TerminalCore& engine, std::uint8_t);      // DECFRA
void EraseRectangularArea(TerminalCore& engine, std::uint8_t);     // DECERA
void SelectiveEraseRectangularArea(TerminalCore& engine, std::uint8_t);  // DECSERA
void CopyRectangularArea(TerminalCore& engine, std::uint8_t);      // DECCRA
void ChangeAttributesInArea(TerminalCore& engine, std::uint8_t);   // DECCARA
void ReverseAttributesInArea(TerminalCore& engine, std::uint8_t);  // DECRARA
void SetTopBottomMargins(TerminalCore& engine, std::uint8_t);      // DECSTBM
void SetColumnsPerPage(TerminalCore& engine, std::uint8_t);        // DECSCPP
void SetLinesPerScreen(TerminalCore& engine, std::uint8_t);        // DECSNLS
void SelectActiveStatusDisplay(TerminalCore& engine, std::uint8_t);  // DECSASD
// Line attributes of the cursor row. A row that turns double width puts
// the cursor on the wide cell that covers its old column; on a row that was
// wide already the column stays (it counts wide cells). ESC # 1..6 and the
// tvi925 ESC G @..E all set them through here.
void SetCursorRowLineAttributes(TerminalCore& engine, std::uint32_t attributes);
void DoubleHeightTop(TerminalCore& engine, std::uint8_t);          // ESC # 3
void DoubleHeightBottom(TerminalCore& engine, std::uint8_t);       // ESC # 4
void SingleWidthLine(TerminalCore& engine, std::uint8_t);          // ESC # 5
void DoubleWidthLine(TerminalCore& engine, std::uint8_t);          // ESC # 6
void LineAttributeTopOnly(TerminalCore& engine, std::uint8_t);     // ESC # 1
void LineAttributeBottomOnly(TerminalCore& engine, std::uint8_t);  // ESC # 2
void ScreenAlignmentPattern(TerminalCore& engine, std::uint8_t);   // DECALN
void RequestPresentationState(TerminalCore& engine, std::uint8_t); // DECRQPSR

// --- reply buffer (Reply.cpp) ---------------------------------------------
// Writes a reply through the reply port: the plugged one, else the host
// road's way out (FloorHooks::sendToHost). Returns what the link's send
// returned.
int WriteReply(TerminalCore& engine, const std::uint8_t* data, int length);
void ReplyByte(TerminalCore& engine, std::uint8_t byte);
void ReplyBytes(TerminalCore& engine, const char* text);
void SendReply(TerminalCore& engine);
// Sends a byte preloaded by CSI Pn | (if any) and `data` as one piece, past
// the reply buffer's 38 bytes: for answers that must arrive whole.
void SendReplyWhole(TerminalCore& engine, const std::uint8_t* data, int length);

// --- attributes, modes, character sets and reports ------------------------
void SendAnswerback(TerminalCore& engine, std::uint8_t);           // ENQ
void ShiftOut(TerminalCore& engine, std::uint8_t);                 // SO (all types but tvi925)
void ShiftIn(TerminalCore& engine, std::uint8_t);                  // SI (all types but tvi925)
void Tvi925FlowControlDsrDtr(TerminalCore& engine, std::uint8_t);  // SO (tvi925)
void Tvi925FlowControlXonXoff(TerminalCore& engine, std::uint8_t); // SI (tvi925)
void SingleShift2(TerminalCore& engine, std::uint8_t);             // SS2, ESC N
void SingleShift3(TerminalCore& engine, std::uint8_t);             // SS3, ESC O
void LockingShift2(TerminalCore& engine, std::uint8_t);            // LS2, ESC n
void LockingShift3(TerminalCore& engine, std::uint8_t);            // LS3, ESC o
void LockingShift3Right(TerminalCore& engine, std::uint8_t);       // LS3R, ESC |
void LockingShift2Right(TerminalCore& engine, std::uint8_t);       // LS2R, ESC }
void LockingShift1Right(TerminalCore& engine, std::uint8_t);       // LS1R, ESC ~ (types 2, 5)
void PrimaryDeviceAttributes(TerminalCore& engine, std::uint8_t);  // DA: ESC Z, 0x9A, CSI c
void KeypadApplicationMode(TerminalCore& engine, std::uint8_t);    // DECKPAM, ESC =
void KeypadNumericMode(TerminalCore& engine, std::uint8_t);        // DECKPNM, ESC >
void SendLocalAddress(TerminalCore& engine, std::uint8_t);         // ESC S
void PrinterFontStyle(TerminalCore& engine, std::uint8_t);         // ESC a .. ESC h but e (ct100)
void SetPrintOption(TerminalCore& engine, std::uint8_t);           // ESC e
void AuxDeviceEscape(TerminalCore& engine, std::uint8_t);          // ESC l (profile 15)
void PrinterControllerOn(TerminalCore& engine, std::uint8_t);      // ESC {, ESC ! b, ESC ~ O/b, CSI 5 i
void AutoPrintOn(TerminalCore& engine, std::uint8_t);              // ct100 ESC (, tvi925 ESC @
void AutoPrintOff(TerminalCore& engine, std::uint8_t);             // ct100 ESC ), tvi925 ESC A
void SelectC1Replies7Bit(TerminalCore& engine, std::uint8_t);      // S7C1T, ESC SP F
void SelectC1Replies8Bit(TerminalCore& engine, std::uint8_t);      // S8C1T, ESC SP G
void AnnounceConformance(TerminalCore& engine, std::uint8_t);      // ESC SP L / M / N
void HostSettings(TerminalCore& engine, std::uint8_t);             // ESC z ... e
void SendScreenCharacters(TerminalCore& engine, std::uint8_t);     // ESC z ... g
void SoftReset(TerminalCore& engine, std::uint8_t);                // DECSTR (vt400)
void SetConformanceLevel(TerminalCore& engine, std::uint8_t);      // DECSCL
void SelectCharacterProtection(TerminalCore& engine, std::uint8_t);  // DECSCA
void RequestMode(TerminalCore& engine, std::uint8_t);              // DECRQM
void RequestPrivateMode(TerminalCore& engine, std::uint8_t);       // DECRQM private
void HostCharacterCode(TerminalCore& engine, std::uint8_t);        // CSI Ps E
void PrinterStyle(TerminalCore& engine, std::uint8_t);             // CSI p1;p2;p3;p4 R
void SetMode(TerminalCore& engine, std::uint8_t);                  // SM
void ResetMode(TerminalCore& engine, std::uint8_t);                // RM
void SetPrivateMode(TerminalCore& engine, std::uint8_t);           // DECSET
void ResetPrivateMode(TerminalCore& engine, std::uint8_t);         // DECRST
void MediaCopy(TerminalCore& engine, std::uint8_t);                // MC
void PrivateMediaCopy(TerminalCore& engine, std::uint8_t);         // MC private
void SelectGraphicRendition(TerminalCore& engine, std::uint8_t);   // SGR
void DeviceStatusReport(TerminalCore& engine, std::uint8_t);       // DSR
void PrivateStatusReport(TerminalCore& engine, std::uint8_t);      // DSR private
void PreloadReplyByte(TerminalCore& engine, std::uint8_t);         // CSI Pn |
void AnsiCursorShape(TerminalCore& engine, std::uint8_t);          // ansi CSI = 14;12 C / 10;12 C

// --- tvi925 escape set (ESC + one byte) -----------------------------------
void Tvi925KeyboardUnlock(TerminalCore& engine, std::uint8_t);     // ESC "
void Tvi925KeyboardLock(TerminalCore& engine, std::uint8_t);       // ESC #
void Tvi925ProtectOn(TerminalCore& engine, std::uint8_t);          // ESC &
void Tvi925ProtectOff(TerminalCore& engine, std::uint8_t);         // ESC '
void Tvi925DimOff(TerminalCore& engine, std::uint8_t);             // ESC (
void Tvi925DimOn(TerminalCore& engine, std::uint8_t);              // ESC )
void Tvi925ClearToNulls(TerminalCore& engine, std::uint8_t);       // ESC *
void Tvi925ClearHome(TerminalCore& engine, std::uint8_t);          // ESC + and ESC ;
void Tvi925ClearUnprotected(TerminalCore& engine, std::uint8_t);   // ESC ,
void Tvi925ClearToNullsProtected(TerminalCore& engine, std::uint8_t);  // ESC :
void Tvi925ReportPageCursor(TerminalCore& engine, std::uint8_t);   // ESC /
void Tvi925ReportCursor(TerminalCore& engine, std::uint8_t);       // ESC ?
void Tvi925SetDefaultTabs(TerminalCore& engine, std::uint8_t);     // ESC 1
void Tvi925ClearTab(TerminalCore& engine, std::uint8_t);           // ESC 2
void Tvi925ClearAllTabs(TerminalCore& engine, std::uint8_t);       // ESC 3
void Tvi925LocalMode(TerminalCore& engine, std::uint8_t);          // ESC B, ESC k
void Tvi925OnlineMode(TerminalCore& engine, std::uint8_t);         // ESC C, ESC l
void Tvi925InsertLine(TerminalCore& engine, std::uint8_t);         // ESC E
void Tvi925DeleteLine(TerminalCore& engine, std::uint8_t);         // ESC R
void Tvi925BackTab(TerminalCore& engine, std::uint8_t);            // ESC I
void Tvi925Tab(TerminalCore& engine, std::uint8_t);                // ESC i
void Tvi925ReverseLineFeed(TerminalCore& engine, std::uint8_t);    // ESC j
void Tvi925PrintScreen(TerminalCore& engine, std::uint8_t);        // ESC P
void Tvi925InsertChar(TerminalCore& engine, std::uint8_t);         // ESC Q
void Tvi925DeleteChar(TerminalCore& engine, std::uint8_t);         // ESC W
void Tvi925EraseToEndOfRow(TerminalCore& engine, std::uint8_t);    // ESC T, ESC t
void Tvi925EraseToEndOfPage(TerminalCore& engine, std::uint8_t);   // ESC Y, ESC y
void Tvi925MonitorOn(TerminalCore& engine, std::uint8_t);          // ESC U
void Tvi925MonitorOff(TerminalCore& engine, std::uint8_t);         // ESC X, ESC u
void Tvi925ShowStatusMessage(TerminalCore& engine, std::uint8_t);  // ESC g
void Tvi925HideStatusMessage(TerminalCore& engine, std::uint8_t);  // ESC h
void Tvi925ScrollOn(TerminalCore& engine, std::uint8_t);           // ESC v
void Tvi925ScrollOff(TerminalCore& engine, std::uint8_t);          // ESC w

// --- multi-byte states (each is an EscapeState that takes the bytes after
// the one that selects it) ------------------------------------------------------
void Tvi925CursorAddressState(TerminalCore& engine, std::uint8_t);   // ESC = r c
void Tvi925AttributeState(TerminalCore& engine, std::uint8_t);       // ESC G x
void Tvi925MessageState(TerminalCore& engine, std::uint8_t);         // ESC f text CR
void Tvi925CursorShapeState(TerminalCore& engine, std::uint8_t);     // ESC . x
void Tvi925EmulationSwitchState(TerminalCore& engine, std::uint8_t); // ESC [ / d F
// The states that keep counters: set them up, then take the next bytes.
void Tvi925StartCursorAddress(TerminalCore& engine, std::uint8_t);   // ESC =
void Tvi925StartMessage(TerminalCore& engine, std::uint8_t);         // ESC f
void Tvi925StartEmulationSwitch(TerminalCore& engine, std::uint8_t); // ESC [
// CSI Ps / final (t F h l z T M |), all types but tvi925.
void ExtendedControlSequence(TerminalCore& engine, std::uint8_t final);

// --- user-defined keys (DCS ... |, DeviceControlStrings.cpp) ---------------
// Forgets every binding of the user key table.
void ClearUserKeys(TerminalCore& engine);
// Binds `keyWord` to the bytes (cut to a binding record's 41); a key word of
// 0 or no bytes binds nothing.
void SetUserKey(TerminalCore& engine, std::uint16_t keyWord, int length, const std::uint8_t* bytes);

}  // namespace kelvara::engine
