// Screen printing (F13, CSI 0 i, CSI i, tvi925 ESC P) and the cursor row
// of auto print: each screen row through the printer path, GBK pairs as
// their two bytes or, with the GBK-graphics option, drawn as glyphs.
// A printer on an aux port gets the passbook screen print.
#include "terminal/engine/road/AuxPorts.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/Passbook.h"
#include "terminal/engine/road/PrinterCommands.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

// Eighty printed columns a row; a row marked double-width prints half of them, 40.
constexpr int kPrintedColumns = 80;

// A pair counts as GB2312 when its lead is 0xA0..0xF7 and its trail is above 0x9F: 0xB0A1 is one,
// 0x8140 is not.
bool IsGb2312Pair(std::uint16_t code) {
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xA0 && lead <= 0xF7 && trail > 0x9F;
}

bool IsDoubleByteCell(const CellReading& cell) { return (cell.attribute & kCellDoubleByte) != 0; }

// In glyph mode every code is drawn with the low byte of its attribute. Otherwise a single byte
// prints as itself, with codes below 0x20 printed as a space. A pair prints as lead then trail
// byte, except that with PrinterGbkDirect a non-GB2312 pair whose trail is at least 0x28 is drawn
// as a glyph.
void PrintCharacter(RoadEngine& engine, std::uint16_t code, std::uint16_t attribute, bool glyphMode) {
    const SessionParams& record = Params(engine);
    if (glyphMode) return PrintGlyph(engine, code, static_cast<std::uint8_t>(attribute));
    if (code < 0x100) return PutPrinterByte(engine, code < 0x20 ? ' ' : static_cast<std::uint8_t>(code));
    if (record.PrinterGbkDirect && (code & 0xFF) >= 0x28 && !IsGb2312Pair(code)) return PrintGlyph(engine, code, 0);
    PutPrinterByte(engine, static_cast<std::uint8_t>(code >> 8));
    PutPrinterByte(engine, static_cast<std::uint8_t>(code));
}

// EditLines25 decides how many rows are printed: 25, else 24.
int PrintedRows(const RoadEngine& engine) { return Params(engine).EditLines25 ? 25 : 24; }

}  // namespace

void PrintScreenRow(RoadEngine& engine, int row) {
    // Only the line attributes are kept from ReadScreenRow; the cells are read one at a time
    // below.
    std::uint32_t lineAttributes = 0;
    {
        std::uint16_t characters[kMaxColumns], attributes[kMaxColumns];
        ReadScreenRow(engine.screen, row, characters, attributes, &lineAttributes);
    }
    const bool glyphMode = Params(engine).PrinterUseTerminalFonts != 0;
    const int columns = (lineAttributes & kLineDoubleWidth) ? kPrintedColumns / 2 : kPrintedColumns;
    // Glyph mode sends the record's line-spacing command before each row.
    if (glyphMode) EmitLineSpacing(engine);
    for (int column = 1; column <= columns; ++column) {
        const CellReading cell = ReadCell(engine.screen, row, column);
        if (!IsDoubleByteCell(cell)) {
            PrintCharacter(engine, cell.code & 0xFF, cell.attribute, glyphMode);
            continue;
        }
        // A double-byte cell prints as a pair only when it is the lead half and the next printed
        // cell is its trail half with the same code. The code must also have a lead above 0x80 and
        // a trail above 0x3F. The loop then skips the trail's column.
        const bool lead = !(cell.attribute & kCellTrailHalf);
        const CellReading next = column < columns ? ReadCell(engine.screen, row, column + 1) : CellReading{0, 0};
        const bool pair = lead && (next.attribute & kCellTrailHalf) && next.code == cell.code &&
                          (cell.code >> 8) > 0x80 && (cell.code & 0xFF) > 0x3F;
        if (!pair) {
            PrintCharacter(engine, ' ', cell.attribute, glyphMode);  // a half without its other half
            continue;
        }
        PrintCharacter(engine, cell.code, cell.attribute, glyphMode);
        ++column;
    }
    PutPrinterByte(engine, CR);
    PutPrinterByte(engine, LF);
}

// framing stays set for the whole print, so glyphs carry their cell's lines and inverse; both
// paths clear it before returning. A printer on an aux port (PrinterPort nonzero) takes the
// passbook print, and the aux port is closed afterwards.
void PrintScreen(TerminalCore& core, std::uint8_t) {
    RoadEngine& engine = RoadOf(core);
    FlushAuxOutput(engine);  // what waited goes first, where it belongs
    ShowStatusText(engine, kPanePrint, 0, " 拷贝屏幕");
    engine.printer.framing = true;
    if (Params(engine).PrinterPort != 0) {
        PrintScreenPassbook(engine);
        if (engine.hostRoad.currentAuxPort != kNoAuxPort) CloseAuxPort(engine);
        engine.printer.passbook.glyphMode = false;
        engine.printer.framing = false;
        RefreshStatusLine(engine);
        ShowStatusText(engine, kPanePrint, 0, "正常打印");
        return;
    }
    for (int row = 1; row <= PrintedRows(engine); ++row) PrintScreenRow(engine, row);
    // PrintScreenWithFf ends the printed page with a form feed.
    if (Params(engine).PrintScreenWithFf) PutPrinterByte(engine, FF);
    engine.printer.framing = false;
    // The aux output is flushed again after the rows. glyphFlags is cleared so later glyphs print
    // at normal size.
    FlushAuxOutput(engine);
    engine.printer.glyphFlags = 0;
    RefreshStatusLine(engine);
    ShowStatusText(engine, kPanePrint, 0, "正常打印");
}

// The cursor's row is printed and flushed at once.
void PrintCursorRow(RoadEngine& engine) {
    PrintScreenRow(engine, engine.screen.cursor.row);
    FlushAuxOutput(engine);
}

}  // namespace kelvara::engine
