// Terminal modes set by the host. Modes the user can also set in the
// session's settings live in the session record itself, so a host command
// and the settings dialog change the same byte. Also the printer modes and
// the printer's font and style bytes, the conformance level and the host
// settings of ESC z ... e.
#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/ModesAndReports.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {
namespace {

constexpr std::uint8_t kPrintModeOff = 0;
constexpr std::uint8_t kPrintModeAuto = 1;
constexpr std::uint8_t kPrintModeController = 2;

std::uint8_t Flag(bool on) { return on ? 1 : 0; }

void SetApplicationKeypad(TerminalCore& engine, bool on) {
    SessionParams& params = Params(engine);
    if (!on) {
        params.PinpadAuxDigital = 0;
    } else if (!params.PinpadLockAuxDigital) {
        params.PinpadAuxDigital = 1;
    }
}

void SetApplicationCursorKeys(TerminalCore& engine, bool on) {
    SessionParams& params = Params(engine);
    if (!on) {
        params.PinpadCursorKey = 0;
    } else if (!params.PinpadLockCursorKey) {
        params.PinpadCursorKey = 1;
    }
}

void ApplyAnsiMode(TerminalCore& engine, int mode, bool on) {
    SessionParams& params = Params(engine);
    switch (mode) {
        case 2:  // KAM
            engine.status.KeyboardLocked = Flag(on);
            if (!on) engine.routing.RoutingFlags |= kRouteScreen;
            RefreshStatusLine(engine);
            break;
        case 4:  // IRM
            params.InsertState = Flag(on);
            RefreshStatusLine(engine);
            break;
        case 20:  // LNM
            params.PinpadNewline = Flag(on);
            break;
        default:
            break;
    }
}

// DECCOLM: the page is cleared in its new width, so no cell of an earlier
// 132-column page shows up again.
void SetColumnMode(TerminalCore& engine, int columns) {
    Screen& screen = engine.screen;
    const bool changed = screen.columnCount != columns;
    if (changed) SetColumnCount(engine.screen, columns);
    FillOptions blank;
    blank.setCharacter = 1;
    blank.setAttribute = 1;
    for (int row = 1; row <= screen.rowCount; ++row) SetLineAttributes(engine.screen, row, 0);
    FillArea(engine.screen, Area{1, 1, screen.rowCount, screen.columnCount, false}, ' ', kDefaultAttribute, blank);
    MoveCursorTo(engine, 1, 1);
    if (changed) RedrawRows(engine, 1, screen.rowCount);
}

void SetOriginMode(TerminalCore& engine, bool on) {
    engine.motion.originMode = Flag(on);
    MoveCursorTo(engine, on ? engine.screen.topMargin : 1, 1);
}

void ApplyPrivateMode(TerminalCore& engine, int mode, bool on) {
    SessionParams& params = Params(engine);
    switch (mode) {
        case 1: SetApplicationCursorKeys(engine, on); break;               // DECCKM
        case 3: SetColumnMode(engine, on ? kMaxColumns : kNarrowColumns); break;  // DECCOLM
        case 6: SetOriginMode(engine, on); break;                          // DECOM
        case 7: params.LineFeed = Flag(on); break;                         // DECAWM
        case 8: break;  // DECARM: the keyboard unit repeats keys by itself
        case 9: CallUp(engine, &FloorHooks::auxTransparentMode, on); break;
        case 12: params.ChineseAutoAdjust = Flag(on); break;
        case 14: params.PrinterUseTerminalFonts = Flag(!on); break;
        case 25: SetCursorVisible(engine, on); break;                      // DECTCEM
        case 66: SetApplicationKeypad(engine, on); break;                  // DECNKM
        case 67: params.PinpadDelKey = Flag(!on); break;                   // DECBKM
        case 101: params.AutoAnswer = Flag(on); break;
        default: break;
    }
}

template <void (*Apply)(TerminalCore&, int, bool), bool On>
void ApplyEveryParameter(TerminalCore& engine) {
    const int count = ParamCount(engine);
    for (int index = 0; index < count; ++index) Apply(engine, Param(engine, index), On);
}

void StartAutoPrint(TerminalCore& engine) {
    engine.status.PrintMode = kPrintModeAuto;
    RefreshStatusLine(engine);
}

void EndPrinting(TerminalCore& engine) {
    engine.status.PrintMode = kPrintModeOff;
    SelectInputRouter(engine);
}

// ESC z 22 ; 1 e: printer-controller mode without the status bookkeeping of
// ESC {.
void StartControllerMode(TerminalCore& engine) {
    CallUp(engine, &FloorHooks::keepLptOpen, true);  // a host print job begins
    engine.status.PrintMode = kPrintModeController;
    const int port = Params(engine).PrinterPort;
    if (port != 0) CallUp(engine, &FloorHooks::openPrinterPort, port);
    CallUp(engine, &FloorHooks::clearParseBuffer);
    SelectInputRouter(engine);
}

void HostSettingPrinter(TerminalCore& engine, int value) {
    switch (value) {
        case 0: EndPrinting(engine); break;
        case 1: StartControllerMode(engine); break;
        case 2:
            engine.status.PrintMode = kPrintModeAuto;
            SetCursorVisible(engine, false);
            break;
        default: break;
    }
}

void SetCommunicationCode(TerminalCore& engine, int code) {
    Params(engine).ChineseCommunicationCode = static_cast<std::uint8_t>(code);
    SelectOutputMode(engine.screen, code);
}

}  // namespace

void SetCursorVisible(TerminalCore& engine, bool visible) {
    Params(engine).CursorHide = Flag(!visible);
    const int flags = GetCaretFlags(engine.screen);
    SetCaretFlags(engine, flags & kCaretSteady, visible, !(flags & kCaretUnderline));
}

void SetMode(TerminalCore& engine, std::uint8_t) { ApplyEveryParameter<ApplyAnsiMode, true>(engine); }
void ResetMode(TerminalCore& engine, std::uint8_t) { ApplyEveryParameter<ApplyAnsiMode, false>(engine); }
void SetPrivateMode(TerminalCore& engine, std::uint8_t) { ApplyEveryParameter<ApplyPrivateMode, true>(engine); }
void ResetPrivateMode(TerminalCore& engine, std::uint8_t) { ApplyEveryParameter<ApplyPrivateMode, false>(engine); }

void KeypadApplicationMode(TerminalCore& engine, std::uint8_t) { SetApplicationKeypad(engine, true); }
void KeypadNumericMode(TerminalCore& engine, std::uint8_t) { SetApplicationKeypad(engine, false); }

// DECSTR (vt400; the rows leave the other types out).
void SoftReset(TerminalCore& engine, std::uint8_t) {
    SessionParams& params = Params(engine);
    SetCursorVisible(engine, true);
    params.InsertState = 0;
    engine.motion.originMode = 0;
    MoveCursorTo(engine, 1, 1);
    params.LineFeed = 0;
    params.PinpadLockDefinedKey = 0;
    params.PinpadCursorKey = 0;
    params.PinpadAuxDigital = 0;
    engine.screen.attribute = kDefaultAttribute;
    RedrawRows(engine, 1, engine.screen.rowCount);
    RefreshStatusLine(engine);
}

// DECSCL: CSI 61 ; n " p picks a non-vt400 type by n; CSI 62..64 ; n " p
// picks the vt400 form by its C1 replies.
void SetConformanceLevel(TerminalCore& engine, std::uint8_t) {
    SessionParams& params = Params(engine);
    const int level = Param(engine, 0);
    if (level == 61) {
        switch (Param(engine, 1)) {
            case 2: params.EmulationType = ProfileTakesCt100AsAnsi(params) ? kEmuAnsi : kEmuCt100; break;
            case 3: params.EmulationType = kEmuXenix; break;
            case 4: params.EmulationType = kEmuAnsi; break;
            case 5: params.EmulationType = kEmuTvi925; break;
            default: params.EmulationType = kEmuVt100; break;
        }
    } else if (level >= 62 && level <= 64) {
        if (ParamCount(engine) == 1) {
            params.EmulationType = kEmuVt400Bit8;
        } else if (Param(engine, 1) == 1) {
            params.EmulationType = kEmuVt400Bit7;
        } else if (Param(engine, 1) == 0 || Param(engine, 1) == 2) {
            params.EmulationType = kEmuVt400Bit8;
        }
    }
}

// ESC z Ps ; Pv e
void HostSettings(TerminalCore& engine, std::uint8_t) {
    static const std::uint8_t kLeadingCodes[] = {0x5C, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
    static const int kCommunicationCodeBySetting[] = {1, 0, 2};  // none, GB, idcode
    SessionParams& params = Params(engine);
    const int value = Param(engine, 1);
    switch (Param(engine, 0)) {
        case 21:
            if (value == 1 || value == 2) SetApplicationKeypad(engine, value == 2);
            break;
        case 22:
            HostSettingPrinter(engine, value);
            break;
        case 23:
            if (value <= 2) SetCommunicationCode(engine, kCommunicationCodeBySetting[value]);
            break;
        case 24:
            if (value == 10) params.EmulationType = kEmuCt100;
            if (value == 12) params.EmulationType = kEmuVt100;
            break;
        case 26:
            if (value == 1) params.LocalMode = kLinkLocal;
            if (value == 2) params.LocalMode = kLinkOnLine;
            break;
        case 27:
            if (value < 8) params.ChineseLeadingCode = kLeadingCodes[value];
            break;
        default:
            break;
    }
    RefreshStatusLine(engine);
}

// CSI Ps E: 1 GB, 4 idcode, 5 cnc.
void HostCharacterCode(TerminalCore& engine, std::uint8_t) {
    switch (Param(engine, 0)) {
        case 1: SetCommunicationCode(engine, 0); break;
        case 4: SetCommunicationCode(engine, 2); break;
        case 5: SetCommunicationCode(engine, 3); break;
        default: break;
    }
}

// ESC {, ESC ! b, ESC ~ O, ESC ~ b, CSI 5 i, tvi925 ESC `.
void PrinterControllerOn(TerminalCore& engine, std::uint8_t) {
    CallUp(engine, &FloorHooks::keepLptOpen, true);  // a host print job begins
    engine.status.PrintMode = kPrintModeController;
    const int port = Params(engine).PrinterPort;
    if (port != 0) {
        CallUp(engine, &FloorHooks::openPrinterPort, port);
        RefreshStatusLine(engine);
        return;
    }
    CallUp(engine, &FloorHooks::clearParseBuffer);
    SelectInputRouter(engine);
    RefreshStatusLine(engine);
    // Printer output goes to the printer, not to an aux port forced earlier.
    CallUp(engine, &FloorHooks::endForcedAuxOutput);
}

// ct100 ESC ( and tvi925 ESC @: auto print with the cursor hidden.
void AutoPrintOn(TerminalCore& engine, std::uint8_t) {
    StartAutoPrint(engine);
    SetCursorVisible(engine, false);
}

// ct100 ESC ) and tvi925 ESC A.
void AutoPrintOff(TerminalCore& engine, std::uint8_t) {
    engine.status.PrintMode = kPrintModeOff;
    RefreshStatusLine(engine);
    SetCursorVisible(engine, true);
}

// MC: CSI 0 i / 8 i print the screen, 3 i / 4 i end printing, 5 i starts
// printer-controller mode.
void MediaCopy(TerminalCore& engine, std::uint8_t final) {
    if (ParamCount(engine) != 1) return;
    switch (Param(engine, 0)) {
        case 0: case 8: CallUp(engine, &FloorHooks::printScreen, final); break;
        case 3: case 4: EndPrinting(engine); break;
        case 5: PrinterControllerOn(engine, final); break;
        default: break;
    }
}

// MC, private: CSI ? 0 i / 11 i print the screen, ? 1 i the cursor row,
// ? 4 i / ? 5 i auto print off / on.
void PrivateMediaCopy(TerminalCore& engine, std::uint8_t final) {
    if (ParamCount(engine) != 1) return;
    switch (Param(engine, 0)) {
        case 0: case 11: CallUp(engine, &FloorHooks::printScreen, final); break;
        case 1: CallUp(engine, &FloorHooks::printCursorRow); break;
        case 4:
            engine.status.PrintMode = kPrintModeOff;
            RefreshStatusLine(engine);
            break;
        case 5: StartAutoPrint(engine); break;
        default: break;
    }
}

// ESC a .. ESC h but e (ct100): the printer's font size and style.
void PrinterFontStyle(TerminalCore& engine, std::uint8_t final) {
    SessionParams& params = Params(engine);
    EmulationModeState& modes = engine.modes;
    switch (final) {
        case 'a': case 'f': params.PrinterFontSize = 1; modes.printStyle = 0; break;
        case 'b': case 'h': params.PrinterFontSize = 1; modes.printStyle = 3; break;
        case 'c': params.PrinterFontSize = 1; break;
        case 'd': params.PrinterUseTerminalFonts = 1; params.PrinterFontSize = 1; modes.printStyle = 0; break;
        case 'g': params.PrinterFontSize = 1; modes.printStyle = 1; break;
        default: break;
    }
}

// ESC e: bit 0 of the print options.
void SetPrintOption(TerminalCore& engine, std::uint8_t) { engine.modes.printOption |= 1; }

// CSI p1 ; p2 ; p3 ; p4 R: print options, style bits and word spacing.
void PrinterStyle(TerminalCore& engine, std::uint8_t) {
    if (ParamCount(engine) != 4) return;
    EmulationModeState& modes = engine.modes;
    modes.printOption = Param(engine, 0) == 0 ? 1 : 0;
    std::uint8_t style = static_cast<std::uint8_t>(modes.printStyle | 1);
    if (Param(engine, 1) != 1) style = static_cast<std::uint8_t>(style - 2);
    style = static_cast<std::uint8_t>(style | 2);
    if (Param(engine, 2) != 1) style = static_cast<std::uint8_t>(style - 2);
    modes.printStyle = style;
    if (Param(engine, 3) <= 6) Params(engine).PrinterWordSpace = static_cast<std::uint8_t>(Param(engine, 3));
}

// ESC l: host profile 15 hands ESC l to its aux device.
void AuxDeviceEscape(TerminalCore& engine, std::uint8_t) {
    if (ProfileHandsEscLToAux(Params(engine))) CallUp(engine, &FloorHooks::auxEscapeL);
}

// ansi CSI = 14 ; 12 C hides the cursor (its first scan line is below its
// last); CSI = 10 ; 12 C shows it as an underline.
void AnsiCursorShape(TerminalCore& engine, std::uint8_t) {
    const int steady = GetCaretFlags(engine.screen) & kCaretSteady;
    if (Param(engine, 0) == 14 && Param(engine, 1) == 12) {
        Params(engine).CursorHide = 1;
        SetCaretFlags(engine, steady, 0, 0);
    } else if (Param(engine, 0) == 10 && Param(engine, 1) == 12) {
        Params(engine).CursorHide = 0;
        SetCaretFlags(engine, steady, 1, 0);
    }
}

}  // namespace kelvara::engine
