// Escape states that take a fixed number of further bytes: the tvi925
// sequences ESC = r c, ESC G x, ESC f text CR, ESC . x and ESC [ / d F, and
// the extended control sequences CSI Ps / x of the other types. Each state
// hands the parser back to the ground state when its sequence ends or a
// byte does not fit.
#include <cstring>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr int kAddressOffset = 31;          // address bytes are the 1-based number + 31
constexpr std::uint8_t kLastRowByte = 0x38;  // row 25
constexpr std::uint8_t kLastColumnByte = 0x6F;  // column 80
constexpr int kStatusMessageSize = static_cast<int>(sizeof(EmulationModeState::statusMessage));

void EndSequence(TerminalCore& engine) { SetEscapeState(engine, GroundState); }

// --- ESC G x: attribute word and line attributes --------------------------

constexpr std::uint16_t kVideoBits = 0x01F8;  // blink, 0x10, 0x20, 0x40, reverse, underline

std::uint16_t& Word(TerminalCore& engine) { return engine.screen.attribute; }

void ClearVideo(TerminalCore& engine) {
    Word(engine) = static_cast<std::uint16_t>(Word(engine) & ~kVideoBits);
    if (Word(engine) == 0) Word(engine) = kDefaultAttribute;
}

void ClearVideoThenBlink(TerminalCore& engine) {
    Word(engine) = static_cast<std::uint16_t>(Word(engine) & ~kVideoBits);
    Word(engine) = Word(engine) == 0 ? static_cast<std::uint16_t>(kDefaultAttribute | kCellBlink)
                                     : static_cast<std::uint16_t>(Word(engine) | kCellBlink);
}

void ChangeWord(TerminalCore& engine, std::uint16_t clear, std::uint16_t set) {
    Word(engine) = static_cast<std::uint16_t>((Word(engine) & ~clear) | set);
}

// Line attributes of the cursor row are added with OR and removed with
// AND-NOT; the cursor column is halved only when the row turns double width.
void ChangeLineAttributes(TerminalCore& engine, std::uint32_t add, std::uint32_t remove) {
    const std::uint32_t before = GetRowLineAttributes(engine.screen, engine.screen.cursor.row);
    SetCursorRowLineAttributes(engine, (before | add) & ~remove);
}

void ApplyTvi925Attribute(TerminalCore& engine, int index) {
    switch (index) {
        case 0: ClearVideo(engine); break;                                   // '0'
        case 1: break;                                                       // '1'
        case 2: ClearVideoThenBlink(engine); break;                          // '2'
        case 3: ChangeWord(engine, 0, kCellBlink); break;                        // '3'
        case 4: ChangeWord(engine, kCellBlink, 0x85); break;                     // '4'
        case 5: ChangeWord(engine, 0, 0x85); break;                          // '5'
        case 6: case 7: ChangeWord(engine, 0, 0x8D); break;                  // '6' '7'
        case 8: ChangeWord(engine, kCellReverse | kCellBlink, 0x100); break;         // '8'
        case 9: ChangeWord(engine, kCellBlink, 0x100); break;                    // '9'
        case 10: ChangeWord(engine, kCellReverse, 0x108); break;                 // ':'
        case 11: ChangeWord(engine, 0, 0x108); break;                        // ';'
        case 12: case 13: ChangeWord(engine, 0, 0x185); break;               // '<' '='
        case 14: case 15: ChangeWord(engine, 0, 0x18D); break;               // '>' '?'
        case 16: ChangeLineAttributes(engine, kLineDoubleHeightBottom, 0); break;  // '@'
        case 17: ChangeLineAttributes(engine, kLineDoubleHeightTop, 0); break;     // 'A'
        case 18: ChangeLineAttributes(engine, kLineDoubleWidth, 0); break;         // 'B'
        case 19: ChangeLineAttributes(engine, 0, kLineDoubleWidth); break;         // 'C'
        case 20: ChangeLineAttributes(engine, 0, kLineDoubleHeightBottom); break;  // 'D'
        case 21: ChangeLineAttributes(engine, 0, kLineDoubleHeightTop); break;     // 'E'
        default: break;
    }
}

constexpr int kTvi925AttributeCount = 22;  // '0' .. 'E'

// --- ESC . x: caret shape ---------------------------------------------------

struct CaretShape {
    int steady, visible, block;
};
constexpr CaretShape kCaretShapes[] = {
    {0, 0, 1},  // '0'
    {0, 1, 1},  // '1'
    {1, 1, 1},  // '2'
    {0, 1, 0},  // '3'
    {1, 1, 0},  // '4'
};

// --- ESC [ / d F: emulation switch -----------------------------------------

constexpr std::uint8_t kEmulationByDigit[] = {kEmuVt100, kEmuVt400Bit7, kEmuCt100,
                                              kEmuXenix, kEmuVt400Bit8, kEmuTvi925};

// --- CSI Ps / x ---------------------------------------------------------------

constexpr std::uint8_t kNoPrinterChange = 0xFF;
constexpr std::uint8_t kPrinterTypeByParameter[8] = {
    kPrinterLq1600, kPrinterOki5330, kNoPrinterChange, kPrinterPr40,
    kNoPrinterChange, kPrinterPr50, kPrinterTh3070, kPrinterM2024,
};
constexpr std::uint8_t kEmulationByParameter[] = {kEmuVt400Bit8, kEmuVt400Bit7, kEmuVt100, kEmuAnsi, kEmuXenix};

bool IsAuxSetMode(int parameter) {
    return parameter == 10 || parameter == 50 || parameter == 51 || parameter == 53 || parameter == 54;
}

bool IsAuxResetMode(int parameter) {
    return parameter == 10 || parameter == 50 || parameter == 53 || parameter == 54;
}

}  // namespace

void Tvi925StartCursorAddress(TerminalCore& engine, std::uint8_t) {
    engine.modes.cursorAddressStep = 0;
    engine.modes.cursorAddressRow = 0;
    SetEscapeState(engine, Tvi925CursorAddressState);
}

void Tvi925StartMessage(TerminalCore& engine, std::uint8_t) {
    EmulationModeState& modes = engine.modes;
    std::memset(modes.statusMessage, 0, sizeof modes.statusMessage);
    modes.statusMessageLength = 0;
    SetEscapeState(engine, Tvi925MessageState);
}

void Tvi925StartEmulationSwitch(TerminalCore& engine, std::uint8_t) {
    engine.modes.emulationSwitchStep = 0;
    engine.modes.emulationSwitchDigit = 0;
    SetEscapeState(engine, Tvi925EmulationSwitchState);
}

// ESC = r c: row byte 0x20..0x38 (rows 1-25), column byte 0x20..0x6F
// (columns 1-80).
void Tvi925CursorAddressState(TerminalCore& engine, std::uint8_t byte) {
    EmulationModeState& modes = engine.modes;
    if (modes.cursorAddressStep == 0) {
        if (byte < 0x20 || byte > kLastRowByte) {
            EndSequence(engine);
            return;
        }
        modes.cursorAddressRow = static_cast<std::uint8_t>(byte - kAddressOffset);
        modes.cursorAddressStep = 1;
        return;
    }
    EndSequence(engine);
    modes.cursorAddressStep = 0;
    if (byte < 0x20 || byte > kLastColumnByte) return;
    MoveCursorTo(engine, modes.cursorAddressRow, byte - kAddressOffset);
    RefreshStatusLine(engine);
}

// ESC G x
void Tvi925AttributeState(TerminalCore& engine, std::uint8_t byte) {
    EndSequence(engine);
    const int index = byte - '0';
    if (index >= 0 && index < kTvi925AttributeCount) ApplyTvi925Attribute(engine, index);
}

// ESC f text CR: at most 80 characters; CR shows the message, anything else
// (or an 81st character) drops it.
void Tvi925MessageState(TerminalCore& engine, std::uint8_t byte) {
    EmulationModeState& modes = engine.modes;
    if (byte == CR) {
        EndSequence(engine);
        modes.statusMessageFlag = 1;
        RefreshStatusLine(engine);
        return;
    }
    if (byte >= 0x20 && byte <= 0x7E && modes.statusMessageLength < kStatusMessageSize) {
        modes.statusMessage[modes.statusMessageLength++] = static_cast<char>(byte);
        return;
    }
    EndSequence(engine);
}

// ESC . x
void Tvi925CursorShapeState(TerminalCore& engine, std::uint8_t byte) {
    EndSequence(engine);
    const int index = byte - '0';
    if (index < 0 || index >= static_cast<int>(sizeof kCaretShapes / sizeof kCaretShapes[0])) return;
    const CaretShape& shape = kCaretShapes[index];
    Params(engine).CursorHide = shape.visible ? 0 : 1;
    SetCaretFlags(engine, shape.steady, shape.visible, shape.block);
}

// ESC [ / d F
void Tvi925EmulationSwitchState(TerminalCore& engine, std::uint8_t byte) {
    EmulationModeState& modes = engine.modes;
    switch (modes.emulationSwitchStep) {
        case 0:
            if (byte == '/') {
                modes.emulationSwitchStep = 1;
                return;
            }
            break;
        case 1:
            if (byte >= '0' && byte <= '5') {
                modes.emulationSwitchDigit = static_cast<std::uint8_t>(byte - '0');
                modes.emulationSwitchStep = 2;
                return;
            }
            break;
        default:
            if (byte == 'F') Params(engine).EmulationType = kEmulationByDigit[modes.emulationSwitchDigit % 6];
            break;
    }
    modes.emulationSwitchStep = 0;
    EndSequence(engine);
}

// CSI Ps / t F h l z T M |
void ExtendedControlSequence(TerminalCore& engine, std::uint8_t final) {
    const int parameter = Param(engine, 0);
    SessionParams& params = Params(engine);
    switch (final) {
        case 't':
            if (parameter < 8 && kPrinterTypeByParameter[parameter] != kNoPrinterChange) {
                params.PrinterType = kPrinterTypeByParameter[parameter];
            }
            break;
        case 'F':
            if (parameter < static_cast<int>(sizeof kEmulationByParameter)) {
                params.EmulationType = kEmulationByParameter[parameter];
            }
            break;
        case 'h':
            if (IsAuxSetMode(parameter)) CallUp(engine, &FloorHooks::auxExtendedControl, final);
            break;
        case 'l':
            if (IsAuxResetMode(parameter)) CallUp(engine, &FloorHooks::auxExtendedControl, final);
            break;
        case 'z': case 'T': case 'M': case '|':
            CallUp(engine, &FloorHooks::auxExtendedControl, final);
            break;
        default:
            break;
    }
}

}  // namespace kelvara::engine
