// Passbook and receipt printers (PR40, PR50) on an aux port: in glyph mode
// host print data and the screen print pass through a line buffer and a
// command filter that lets the printer's own commands through; each
// collected line is printed as glyph graphics in two passes (upper and lower half of the 16x16
// glyphs). The screen print sets the printer up, polls its status (a bounded
// number of times, each request sent before the reply is read) and prints
// the rows.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/GlyphFiles.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/Passbook.h"
#include "terminal/engine/road/PrinterCommands.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/Profiles.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

constexpr int kStatusPollMs = 20;

PassbookState& Passbook(RoadEngine& engine) { return engine.printer.passbook; }
bool IsPr50(const RoadEngine& engine) { return Params(engine).PrinterType == kPrinterPr50; }

void Put(RoadEngine& engine, const char* text) {
    PutPrinterBytes(engine, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(std::strlen(text)));
}

using Kind = PassbookParameterKind;

// A command letter with the parameter bytes that pass through behind it.
struct CommandLetter {
    std::uint8_t letter;
    int parameters;
    Kind kind;
    bool written;  // the letter reaches the printer
};

constexpr CommandLetter kSpecialLetters[] = {
    {'1', 1, Kind::kFlagByte, true},       // ESC 1 f
    {'&', 2, Kind::kKeptPair, true},       // ESC & n n
    {'t', 1, Kind::kUntilGroupEnd, true},  // ESC t ... GS
    {'|', 4, Kind::kCountsAllButB, true},  // ESC | n n n n
    {'N', 2, Kind::kDistance, false},      // ESC N d d, sent as ESC l
};
// ESC k d, sent as ESC l: a command on the PR50 only.
constexpr CommandLetter kPr50ScaleLetter = {'k', 1, Kind::kScaleDigit, false};
// The plain letters, grouped by the count of parameter bytes behind them.
constexpr struct {
    const char* letters;
    int parameters;
} kPlainLetters[] = {
    {"34<>=7Ol02Z_dzeno.ij]\\?()+{", 0},
    {"ILhHJQTMR:Y[", 3},
    {"m", 2},
    {"SUV#'*`^", 1},
    {"v", 6},
    {"/", 5},
};

// The command of `letter`, or nothing when the letter is no command (ESC
// and the letter are then characters). A plain letter's row is made here
// from its group, so it is handed back by value.
std::optional<CommandLetter> FindCommand(const RoadEngine& engine, std::uint8_t letter) {
    for (const CommandLetter& command : kSpecialLetters) {
        if (command.letter == letter) return command;
    }
    if (letter == kPr50ScaleLetter.letter) {
        return IsPr50(engine) ? std::optional<CommandLetter>(kPr50ScaleLetter) : std::nullopt;
    }
    for (const auto& group : kPlainLetters) {
        if (letter != 0 && std::strchr(group.letters, letter)) {
            return CommandLetter{letter, group.parameters, Kind::kPlain, true};
        }
    }
    return std::nullopt;
}

void EndCommand(PassbookState& passbook) {
    passbook.commandPending = false;
    passbook.parameterKind = Kind::kNone;
    passbook.parametersExpected = 0;
}

void CollectCharacter(RoadEngine& engine, std::uint8_t byte);

void FilterCommandLetter(RoadEngine& engine, std::uint8_t letter) {
    PassbookState& passbook = Passbook(engine);
    const std::optional<CommandLetter> command = FindCommand(engine, letter);
    if (!command) {
        // No command: ESC and the letter are characters.
        EndCommand(passbook);
        PutPrinterByte(engine, ESC);
        CollectCharacter(engine, letter);
        return;
    }
    if (command->written) {
        PutPrinterByte(engine, ESC);
        PutPrinterByte(engine, letter);
    }
    passbook.parameterKind = command->kind;
    passbook.parametersExpected = command->parameters;
    passbook.keptCount = 0;
    if (command->parameters == 0) EndCommand(passbook);
}

// The padding of an ESC N distance: n * 265 / 25400 beyond 7 dots.
int PaddingOf(int n) {
    const int quotient = n * 265 / 25400, remainder = n * 265 % 25400;
    return quotient > 7 ? quotient - 8 + (remainder > n / 2 ? 1 : 0) : 0;
}

void PassCommandParameter(RoadEngine& engine, std::uint8_t byte) {
    PassbookState& passbook = Passbook(engine);
    switch (passbook.parameterKind) {
    case Kind::kFlagByte:
        PutPrinterByte(engine, byte);
        passbook.parameterKind = Kind::kPlain;
        passbook.parametersExpected = ((byte & 2) ? 4 : 0) + ((byte & 1) ? 3 : 0);
        if (passbook.parametersExpected == 0) EndCommand(passbook);
        return;
    case Kind::kScaleDigit:
        if (byte >= '0' && byte <= '9') passbook.scale = byte - '0';
        PutPrinterByte(engine, ESC);
        PutPrinterByte(engine, 'l');
        return EndCommand(passbook);
    case Kind::kKeptPair:
        PutPrinterByte(engine, byte);
        if (passbook.keptCount < 2) passbook.kept[passbook.keptCount++] = byte;
        break;
    case Kind::kUntilGroupEnd:
        PutPrinterByte(engine, byte);
        if (byte == GS) EndCommand(passbook);
        return;
    case Kind::kCountsAllButB:
        PutPrinterByte(engine, byte);
        if (byte == 'B') return;
        break;
    case Kind::kDistance:
        if (passbook.keptCount < 2) passbook.kept[passbook.keptCount++] = byte;
        if (passbook.keptCount == 2) {
            const auto digit = [](std::uint8_t b) { return b >= '0' && b <= '9' ? b - '0' : 0; };
            passbook.padding = PaddingOf(digit(passbook.kept[0]) * 10 + digit(passbook.kept[1]));
            PutPrinterByte(engine, ESC);
            PutPrinterByte(engine, 'l');
            return EndCommand(passbook);
        }
        break;
    case Kind::kPlain:
    case Kind::kNone:  // not met here: a pending command without a kind reads its letter
        PutPrinterByte(engine, byte);
        break;
    }
    if (--passbook.parametersExpected <= 0) EndCommand(passbook);
}

// Every byte with its bits in reverse order: the passbook printer's dot
// columns run the other way round from the glyph files' bytes.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit) reversed = reversed << 1 | ((byte >> bit) & 1);
        table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}();

// The dot columns of one pass over the line (0 the upper, 1 the lower half
// of the glyphs) and the padding behind them, gathered so that the pass goes
// to the printer output in one piece. Each column is repeated by the scale
// state, and a column that reads as ESC is sent twice (the printer takes
// ESC ESC as one dot byte).
std::vector<std::uint8_t> GlyphColumnsOfPass(RoadEngine& engine, int pass) {
    const PassbookState& passbook = Passbook(engine);
    const int repeat = passbook.scale >= 2 ? 2 : 1;
    const bool doublePadding = IsPr50(engine) && (passbook.scale == 1 || passbook.scale == 3);
    const int padding = std::max(0, passbook.padding) * (doublePadding ? 2 : 1);
    // At most 8 columns a byte of the line, each repeated and doubled.
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(passbook.lineCount) * 8 * repeat * 2 + padding);
    std::uint8_t* out = columns.data();
    for (int i = 0; i < passbook.lineCount; ++i) {
        const std::uint8_t byte = passbook.line[i];
        const bool pair = byte >= 0x81 && i + 1 < passbook.lineCount && passbook.line[i + 1] >= 0x40;
        const std::uint16_t code = pair ? static_cast<std::uint16_t>(byte << 8 | passbook.line[i + 1]) : byte;
        if (pair) ++i;
        const int count = pair ? 16 : 8;
        if (code == ' ' || code == 0xA1A1) {  // blanks, most of a passbook line: empty columns
            out = std::fill_n(out, count * repeat, std::uint8_t{0});
            continue;
        }
        const Glyph glyph = ProcessGlyphFonts().Load(code, kGlyph16);
        for (int column = 0; column < count; ++column) {
            const std::uint8_t half = column < glyph.columns ? glyph.bytes[column * 2 + pass] : 0;
            const std::uint8_t dots = kReversedBits[half];
            for (int copy = 0; copy < repeat; ++copy) {
                *out++ = dots;
                if (dots == ESC) *out++ = ESC;
            }
        }
    }
    out = std::fill_n(out, padding, std::uint8_t{0});
    columns.resize(static_cast<std::size_t>(out - columns.data()));
    return columns;
}

void PrintGlyphRow(RoadEngine& engine, int pass) {
    PassbookState& passbook = Passbook(engine);
    const bool pr50 = IsPr50(engine);
    Put(engine, "\x1bI00");
    Put(engine, pr50 ? "\x1b" "1A002" : "\x1b" "1@");
    const std::vector<std::uint8_t> columns = GlyphColumnsOfPass(engine, pass);
    PutPrinterBytes(engine, columns.data(), static_cast<std::uint32_t>(columns.size()));
    Put(engine, "\x1b" "2\x1b&20");
    if (pr50) {
        Put(engine, "\x1b&26");
        if (passbook.scale < 2) Put(engine, "\x1b&02");
    }
}

void PrintPassbookLine(RoadEngine& engine, std::uint8_t ending) {
    PassbookState& passbook = Passbook(engine);
    PrintGlyphRow(engine, 0);
    PutPrinterByte(engine, LF);
    PrintGlyphRow(engine, 1);
    PutPrinterByte(engine, CR);
    if (IsPr50(engine)) {
        PutPrinterByte(engine, LF);
        if (passbook.scale >= 2) PutPrinterByte(engine, LF);
    } else if (ending == LF) {
        PutPrinterByte(engine, LF);
    }
    if (IsPr50(engine)) Put(engine, "\x1b" "7");
    Put(engine, "\x1b&40");
    if (passbook.trailing[0]) {
        Put(engine, "\x1b&");
        Put(engine, passbook.trailing);
    }
    passbook.lineCount = 0;
}

void CollectCharacter(RoadEngine& engine, std::uint8_t byte) {
    PassbookState& passbook = Passbook(engine);
    passbook.line[passbook.lineCount++] = byte;
    if (passbook.lineCount >= kPassbookLineSize) PrintPassbookLine(engine, CR);
}

void PutThroughChannel(RoadEngine& engine, const char* text) {
    for (const char* p = text; *p; ++p) PassbookPutChar(engine, static_cast<std::uint8_t>(*p));
}

// One row of the screen as the line buffer: pairs as their two bytes, a
// half without its other half as a blank.
void RowToLine(RoadEngine& engine, int row) {
    PassbookState& passbook = Passbook(engine);
    passbook.lineCount = 0;
    for (int column = 1; column <= 80; ++column) {
        const CellReading cell = ReadCell(engine.screen, row, column);
        if (!(cell.attribute & kCellDoubleByte)) {
            passbook.line[passbook.lineCount++] = static_cast<std::uint8_t>(cell.code & 0xFF);
            continue;
        }
        const CellReading next = column < 80 ? ReadCell(engine.screen, row, column + 1) : CellReading{0, 0};
        const bool pair = !(cell.attribute & kCellTrailHalf) && (next.attribute & kCellTrailHalf) && next.code == cell.code;
        if (!pair) {
            passbook.line[passbook.lineCount++] = ' ';
            continue;
        }
        passbook.line[passbook.lineCount++] = static_cast<std::uint8_t>(cell.code >> 8);
        passbook.line[passbook.lineCount++] = static_cast<std::uint8_t>(cell.code);
        ++column;
    }
}

void PrintRowPlain(RoadEngine& engine) {
    PassbookState& passbook = Passbook(engine);
    int end = passbook.lineCount;
    while (end > 0 && passbook.line[end - 1] <= 0x20) --end;
    for (int i = 0; i < end; ++i) PutPrinterByte(engine, passbook.line[i] <= 0x20 ? ' ' : passbook.line[i]);
    PutPrinterByte(engine, CR);
    PutPrinterByte(engine, LF);
    passbook.lineCount = 0;
}

}  // namespace

void PassbookPutChar(RoadEngine& engine, std::uint8_t byte) {
    PassbookState& passbook = Passbook(engine);
    // Outside glyph mode the printer prints the bytes with its own fonts.
    if (!passbook.glyphMode) return PutPrinterByte(engine, byte);
    if (passbook.commandPending) {
        if (passbook.parameterKind == Kind::kNone) return FilterCommandLetter(engine, byte);
        return PassCommandParameter(engine, byte);
    }
    if (byte == LF || byte == CR) {
        if (passbook.lineCount > 0) return PrintPassbookLine(engine, byte);
        PutPrinterByte(engine, byte);
        if (IsPr50(engine) && passbook.scale >= 2) PutPrinterByte(engine, byte);
        return;
    }
    if (byte == ESC) {
        passbook.commandPending = true;
        passbook.parameterKind = Kind::kNone;
        return;
    }
    if ((byte >= 0x20 && byte < DEL) || byte >= 0x80) return CollectCharacter(engine, byte);
    PutPrinterByte(engine, byte);
}

int PollPassbookStatus(RoadEngine& engine) {
    IDeviceUnits* units = engine.host.devices;
    if (!units) return 1;
    static const std::uint8_t kReply[] = {ESC, 'r', 'P'};
    std::size_t matched = 0;
    std::uint8_t byte = 0;
    // One byte a read; a read that gives nothing ends this poll.
    for (int reads = 0; reads < 256 && units->ComUnitRead(Params(engine).PrinterPort, &byte, 1) == 1; ++reads) {
        matched = byte == kReply[matched] ? matched + 1 : (byte == ESC ? 1 : 0);
        if (matched == std::size(kReply)) return 0;
    }
    return 1;
}

void PrintScreenPassbook(RoadEngine& engine) {
    const SessionParams& record = Params(engine);
    PassbookState& passbook = Passbook(engine);
    FlushAuxOutput(engine);
    // From here every byte of the print is routed to the printer's port.
    if (!SelectPrinterPort(engine)) return;  // a port that would not open has said why
    if (ProfileSwitchesPassbookToGlyphs(record)) {
        passbook.glyphMode = true;
        Put(engine, "\x1b|1");
        FlushAuxOutput(engine);
        platform::Clock().SleepMilliseconds(kPassbookGlyphModePauseMs);
    }
    const bool setUp = record.PrinterType != kPrinterOki5330;
    if (setUp) {
        PutThroughChannel(engine, "\x1bl\x7f\x1b" "2\x1bl\x1bn\x1bS5\x1bJ000\x1bT070\x1bQ250\x1bZ\x1b=\x1b&00\x1bl\x1b."
                                  "\x1bl\x1bL002\x1bk2\x1bl\x1b&28");
        for (int poll = 0; poll < kPassbookStatusPolls; ++poll) {
            PutThroughChannel(engine, "\x1bj");
            FlushAuxOutput(engine);  // the request goes out before the answer is read
            if (PollPassbookStatus(engine) == 0) break;
            platform::Clock().SleepMilliseconds(kStatusPollMs);
        }
        PutThroughChannel(engine, "\x1bl\x1bk2\x1bl\x1b&28");
    }
    const int rows = record.EditLines25 ? 25 : 24;
    for (int row = 1; row <= rows; ++row) {
        std::uint32_t lineAttributes = 0;
        std::uint16_t characters[kMaxColumns], attributes[kMaxColumns];
        ReadScreenRow(engine.screen, row, characters, attributes, &lineAttributes);
        if (lineAttributes & kLineDoubleHeightBottom) continue;
        RowToLine(engine, row);
        if (passbook.glyphMode) {
            PassbookPutChar(engine, LF);
        } else {
            PrintRowPlain(engine);
        }
        FlushAuxOutput(engine);
    }
    ShowStatusText(engine, kPanePrint, 0, "    ");
    if (setUp) Put(engine, "\x1bl\x1bO");
    if (record.PrintScreenWithFf) PutPrinterByte(engine, FF);
    FlushAuxOutput(engine);
}

}  // namespace kelvara::engine
