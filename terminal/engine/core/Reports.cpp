// Answers to the host: answerback, device attributes, status and cursor
// reports, mode requests, screen read-back and the local address. Numbers
// are decimal ASCII; row and column always have at least two digits.
#include <algorithm>
#include <cstring>

#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/ModesAndReports.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::engine {
namespace {

constexpr int kCoordinateDigits = 2;

// Mode request answers.
constexpr int kModeSet = 1;
constexpr int kModeReset = 2;
constexpr int kModePermanentlySet = 3;
constexpr int kModePermanentlyReset = 4;

bool SingleParameter(const TerminalCore& engine) { return ParamCount(engine) == 1; }

void ReplyCsi(TerminalCore& engine) {
    ReplyByte(engine, ESC);
    ReplyByte(engine, '[');
}

// Appends `value` in decimal with at least `minimumDigits` digits.
void ReplyDecimal(TerminalCore& engine, int value, int minimumDigits) {
    char digits[12];
    int count = 0;
    unsigned magnitude = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < static_cast<int>(sizeof digits));
    while (count < minimumDigits && count < static_cast<int>(sizeof digits)) digits[count++] = '0';
    while (count > 0) ReplyByte(engine, static_cast<std::uint8_t>(digits[--count]));
}

void ReplyCursorRowColumn(TerminalCore& engine) {
    ReplyCsi(engine);
    ReplyDecimal(engine, engine.screen.cursor.row, kCoordinateDigits);
    ReplyByte(engine, ';');
    ReplyDecimal(engine, engine.screen.cursor.column, kCoordinateDigits);
}

// The character of a cell as the host sent it: a lead half gives the lead
// byte, every other cell the low byte of its code.
std::uint8_t HostByteOfCell(const ScreenCell& cell) {
    const bool leadHalf = (cell.attribute & kCellDoubleByte) && !(cell.attribute & kCellTrailHalf);
    return static_cast<std::uint8_t>(leadHalf ? cell.code >> 8 : cell.code & 0xFF);
}

int ModeStateAnswer(bool set) { return set ? kModeSet : kModeReset; }

// ANSI modes: -1 for numbers the terminal does not answer.
int AnsiModeAnswer(const TerminalCore& engine, int mode) {
    const SessionParams& params = Params(engine);
    switch (mode) {
        case 1: case 5: case 7: case 10: case 11: case 13:
        case 14: case 15: case 16: case 17: case 18: case 19:
            return kModePermanentlyReset;
        case 2: return ModeStateAnswer(params.PinpadLockDefinedKey == 1);
        case 3: return ModeStateAnswer(params.MonitorControl == 1);
        case 4: return ModeStateAnswer(params.InsertState == 1);
        case 12: return ModeStateAnswer(params.LocalMode == kLinkOnLine);
        case 20: return ModeStateAnswer(params.PinpadNewline == 1);
        default: return -1;
    }
}

// DEC private modes: the states the terminal keeps are reported as set or
// reset; the features it does not have as permanently set (ANSI mode) or
// permanently reset.
int PrivateModeAnswer(const TerminalCore& engine, int mode) {
    const SessionParams& params = Params(engine);
    switch (mode) {
        case 1: return ModeStateAnswer(params.PinpadCursorKey != 0);
        case 2: return kModePermanentlySet;
        case 3: return ModeStateAnswer(engine.screen.columnCount == kMaxColumns);
        case 6: return ModeStateAnswer(engine.motion.originMode != 0);
        case 7: return ModeStateAnswer(params.LineFeed != 0);
        case 25: return ModeStateAnswer(!(engine.screen.cursor.caretFlags & kCaretHidden));
        case 67: return ModeStateAnswer(params.PinpadDelKey == 0);
        case 4: case 5: case 8: case 9: case 18: case 19: case 64: case 73:
            return kModePermanentlyReset;
        default: return -1;
    }
}

// The answerback field holds at most 39 characters and a NUL; a field
// without a NUL still gives no more than 39.
constexpr int kAnswerbackMaxLength = static_cast<int>(sizeof(SessionParams::AcknowledgeMessage)) - 1;

int AnswerbackLength(const TerminalCore& engine) {
    const char* text = Params(engine).AcknowledgeMessage;
    const void* end = std::memchr(text, '\0', kAnswerbackMaxLength);
    return end != nullptr ? static_cast<int>(static_cast<const char*>(end) - text) : kAnswerbackMaxLength;
}

}  // namespace

void SendAnswerbackText(TerminalCore& engine) {
    SendReplyWhole(engine, reinterpret_cast<const std::uint8_t*>(Params(engine).AcknowledgeMessage),
                   AnswerbackLength(engine));
}

void SendAnswerback(TerminalCore& engine, std::uint8_t) {
    if (Params(engine).AutoAnswer) SendAnswerbackText(engine);
}

// DA: ESC Z, 0x9A, CSI c and CSI 0 c.
void PrimaryDeviceAttributes(TerminalCore& engine, std::uint8_t) {
    if (Param(engine, 0) != 0) return;
    switch (Params(engine).EmulationType) {
        case kEmuVt400Bit7:
            ReplyCsi(engine);
            ReplyBytes(engine, "?62;1;2;6;7;8c");
            break;
        case kEmuVt400Bit8:
            ReplyByte(engine, CSI);
            ReplyBytes(engine, "?62;1;2;6;7;8c");
            break;
        default:
            ReplyCsi(engine);
            ReplyBytes(engine, "?1;2c");
            break;
    }
    SendReply(engine);
}

// DSR: CSI 5 n, CSI 6 n (cursor position), CSI 7 n (cursor cell kind).
void DeviceStatusReport(TerminalCore& engine, std::uint8_t) {
    if (!SingleParameter(engine)) return;
    switch (Param(engine, 0)) {
        case 5:
            ReplyCsi(engine);
            ReplyBytes(engine, "0n");
            break;
        case 6:
            ReplyCursorRowColumn(engine);
            ReplyByte(engine, 'R');
            break;
        case 7: {
            static const char kKindDigit[] = {'0', '0', '1', '2'};
            const int kind = std::clamp(GetCursorCellKind(engine.screen, 0), 0, 3);
            ReplyCursorRowColumn(engine);
            ReplyByte(engine, ';');
            ReplyByte(engine, static_cast<std::uint8_t>(kKindDigit[kind]));
            ReplyByte(engine, 'S');
            break;
        }
        default:
            return;
    }
    SendReply(engine);
}

// DSR, private: CSI ? 6 / 15 / 25 / 62 / 63 / 75 n.
void PrivateStatusReport(TerminalCore& engine, std::uint8_t) {
    if (!SingleParameter(engine)) return;
    switch (Param(engine, 0)) {
        case 6:
            ReplyCursorRowColumn(engine);
            ReplyByte(engine, ';');
            ReplyDecimal(engine, engine.screen.page, 1);
            ReplyByte(engine, 'R');
            break;
        case 15: {
            const int status = CallUp(engine, &FloorHooks::lptStatusWord);
            const char state = (status & 0x88) == 0x88 ? '0' : (status & 0x80) ? '1' : '3';
            ReplyCsi(engine);
            ReplyBytes(engine, "?1");
            ReplyByte(engine, static_cast<std::uint8_t>(state));
            ReplyByte(engine, 'n');
            break;
        }
        case 25:
            ReplyCsi(engine);
            ReplyBytes(engine, Params(engine).PinpadLockDefinedKey ? "?21n" : "?20n");
            break;
        case 62:
            ReplyCsi(engine);
            ReplyDecimal(engine, FreeMacroSpace(engine), 1);
            ReplyBytes(engine, "*{");
            break;
        case 63:
            ReplyByte(engine, ESC);
            ReplyBytes(engine, "P?");
            ReplyDecimal(engine, FreeMacroSpace(engine), 1);
            ReplyBytes(engine, "!~");
            break;
        case 75:
            ReplyCsi(engine);
            ReplyBytes(engine, "?73n");
            break;
        default:
            return;
    }
    SendReply(engine);
}

// DECRQM: CSI Ps $ p.
void RequestMode(TerminalCore& engine, std::uint8_t) {
    const int mode = Param(engine, 0);
    const int answer = AnsiModeAnswer(engine, mode);
    if (answer < 0) return;
    ReplyCsi(engine);
    ReplyDecimal(engine, mode, 1);
    ReplyByte(engine, ';');
    ReplyDecimal(engine, answer, 1);
    ReplyBytes(engine, "$y");
    SendReply(engine);
}

// DECRQM, private: CSI ? Ps $ p.
void RequestPrivateMode(TerminalCore& engine, std::uint8_t) {
    const int mode = Param(engine, 0);
    const int answer = PrivateModeAnswer(engine, mode);
    if (answer < 0) return;
    ReplyCsi(engine);
    ReplyByte(engine, '?');
    ReplyDecimal(engine, mode, 1);
    ReplyByte(engine, ';');
    ReplyDecimal(engine, answer, 1);
    ReplyBytes(engine, "$y");
    SendReply(engine);
}

// CSI Pn |: the next report starts with the byte Pn (0 takes a preload back).
void PreloadReplyByte(TerminalCore& engine, std::uint8_t) {
    engine.reply.length = 0;
    const int byte = Param(engine, 0) & 0xFF;
    if (byte != 0) ReplyByte(engine, static_cast<std::uint8_t>(byte));
}

// ESC S: the local address as dotted text, no terminator.
void SendLocalAddress(TerminalCore& engine, std::uint8_t) {
    char address[16] = {};
    CallUp(engine, &FloorHooks::localAddress, address, static_cast<int>(sizeof address));
    address[sizeof address - 1] = '\0';
    if (address[0] == '\0') return;
    ReplyBytes(engine, address);
    SendReply(engine);
}

// ESC z Pn g: Pn characters of the cursor row from the cursor column, one
// send each, then CR. Never past the end of the row.
void SendScreenCharacters(TerminalCore& engine, std::uint8_t) {
    const int column = engine.screen.cursor.column;
    const int rest = std::max(engine.screen.usableWidth - column + 1, 0);
    const int count = std::min(ParamOr(engine, 0, 1), rest);
    // Read before sending: a looped-back byte may change the row.
    std::uint8_t bytes[kMaxColumns];
    const ScreenCell* cells = CellAt(engine.screen, engine.screen.cursor.row, column);
    for (int index = 0; index < count; ++index) bytes[index] = HostByteOfCell(cells[index]);
    for (int index = 0; index < count; ++index) WriteReply(engine, &bytes[index], 1);
    const std::uint8_t terminator = CR;
    WriteReply(engine, &terminator, 1);
}

}  // namespace kelvara::engine
