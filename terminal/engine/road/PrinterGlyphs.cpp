// Characters drawn as bit images for printers without Chinese fonts: the
// glyph from the glyph files, padded with blank columns, stretched for the
// double-height and double-width flags, and sent after the graphics command
// of the printer kind.
#include <vector>

#include "terminal/engine/road/GlyphFiles.h"
#include "terminal/engine/road/PrinterCommands.h"
#include "terminal/engine/core/ControlBytes.h"

namespace kelvara::engine {
namespace {


// One printer kind's graphics and line-spacing commands.
struct PrinterGraphics {
    std::uint8_t command[4];  // length, then the bytes
    std::uint8_t counts24[2];
    std::uint8_t counts16[2];
    std::uint8_t spacing1[5];  // length, then the bytes
    std::uint8_t spacing2[5];
};

constexpr PrinterGraphics kGraphics[] = {
    {{3, ESC, '*', 0x27}, {14, 0}, {10, 0}, {2, ESC, '0'}, {2, ESC, '2'}},            // LQ1600
    {{2, ESC, 'I'}, {0, 14}, {0, 10}, {4, ESC, 'U', '0', '8'}, {4, ESC, 'U', '0', '6'}},  // TH3070
    {{3, ESC, '%', '1'}, {0, 14}, {0, 10}, {2, ESC, '8'}, {2, ESC, '6'}},             // OKI5330
    {{2, ESC, '4'}, {0, 14}, {0, 10}, {3, ESC, 'U', 0x08}, {3, ESC, 'U', 0x06}},        // M2024
};

const PrinterGraphics& GraphicsOf(const SessionParams& record) {
    if (record.PrinterType >= std::size(kGraphics)) return kGraphics[kPrinterLq1600];
    return kGraphics[record.PrinterType];
}

void PutCommand(RoadEngine& engine, const std::uint8_t* lengthThenBytes) {
    for (int i = 1; i <= lengthThenBytes[0]; ++i) PutPrinterByte(engine, lengthThenBytes[i]);
}

// The dots of `dots` (bits of `height` dots, top first) with every dot of
// the upper or lower half twice.
std::uint32_t StretchHalf(std::uint32_t dots, int height, bool lower) {
    const int half = height / 2;
    const std::uint32_t part = lower ? dots & ((1u << half) - 1) : dots >> half;
    std::uint32_t out = 0;
    for (int bit = half - 1; bit >= 0; --bit) out = out << 2 | (((part >> bit) & 1) ? 3u : 0u);
    return out;
}

std::vector<std::uint32_t> GlyphColumns(const Glyph& glyph, int height) {
    std::vector<std::uint32_t> columns;
    for (int column = 0; column < glyph.columns; ++column) {
        std::uint32_t dots = 0;
        for (int b = 0; b < glyph.bytesPerColumn; ++b) dots = dots << 8 | glyph.bytes[column * glyph.bytesPerColumn + b];
        columns.push_back(dots >> (glyph.bytesPerColumn * 8 - height));
    }
    return columns;
}

// The framing of one column: a line over the top dot (attribute 0x10 or
// 0x20), under the bottom dot (0x40), all dots inverted (0x80).
std::uint32_t Framed(std::uint32_t dots, int height, std::uint8_t attribute) {
    const std::uint32_t all = (1u << height) - 1;
    if (attribute & 0x80) dots = ~dots & all;
    if (attribute & 0x30) dots |= 1u << (height - 1);
    if (attribute & 0x40) dots |= 1u;
    return dots;
}

}  // namespace

void PrintGlyph(RoadEngine& engine, std::uint16_t code, std::uint8_t attribute) {
    const bool framing = engine.printer.framing;
    if (code < 0x20 && !framing) return PutPrinterByte(engine, static_cast<std::uint8_t>(code));
    const SessionParams& record = Params(engine);
    const bool dots16 = record.PrinterFontSize == 1;
    const int height = dots16 ? 16 : 24;
    const Glyph glyph = ProcessGlyphFonts().Load(code, dots16 ? kGlyph16 : kGlyph24);
    const bool doubleByte = glyph.columns == (dots16 ? 16 : 24);
    const int blanks = doubleByte ? 2 : 1;
    const std::uint8_t flags = engine.printer.glyphFlags;

    std::vector<std::uint32_t> columns(static_cast<std::size_t>(blanks), 0);
    for (std::uint32_t dots : GlyphColumns(glyph, height)) {
        if (flags & (kGlyphDoubleHeightUpper | kGlyphDoubleHeightLower)) {
            dots = StretchHalf(dots, height, (flags & kGlyphDoubleHeightLower) != 0);
        }
        columns.push_back(dots);
    }
    columns.insert(columns.end(), static_cast<std::size_t>(blanks), 0);
    if (framing) {
        for (std::uint32_t& dots : columns) dots = Framed(dots, height, attribute);
    }
    const bool doubleWidth = (flags & kGlyphDoubleWidth) != 0;

    const PrinterGraphics& graphics = GraphicsOf(record);
    PutCommand(engine, graphics.command);
    const std::uint8_t* counts = dots16 ? graphics.counts16 : graphics.counts24;
    const int scale = (doubleByte ? 2 : 1) * (doubleWidth ? 2 : 1);
    for (int i = 0; i < 2; ++i) PutPrinterByte(engine, static_cast<std::uint8_t>(counts[i] * scale));
    for (std::uint32_t dots : columns) {
        for (int repeat = 0; repeat < (doubleWidth ? 2 : 1); ++repeat) {
            // Three bytes a column; a 16-dot column leaves the last one blank.
            const std::uint32_t aligned = dots << (24 - height);
            PutPrinterByte(engine, static_cast<std::uint8_t>(aligned >> 16));
            PutPrinterByte(engine, static_cast<std::uint8_t>(aligned >> 8));
            PutPrinterByte(engine, static_cast<std::uint8_t>(aligned));
        }
    }
}

void EmitLineSpacing(RoadEngine& engine) {
    const SessionParams& record = Params(engine);
    const PrinterGraphics& graphics = GraphicsOf(record);
    switch (record.PrinterLineSpace) {
    case 1: PutCommand(engine, graphics.spacing2); break;
    case 2: PutCommand(engine, graphics.spacing1); break;
    case 3: case 4: case 5: case 6: case 7:
        if (record.PrinterType == kPrinterLq1600) {
            PutPrinterByte(engine, ESC);
            PutPrinterByte(engine, 'A');
            PutPrinterByte(engine, static_cast<std::uint8_t>(9 - record.PrinterLineSpace));
        }
        break;
    case 8:
        // A blank user glyph: FS 2, its code, 72 empty bytes.
        if (record.PrinterType == kPrinterLq1600) {
            for (std::uint8_t b : {FS, static_cast<std::uint8_t>('2'), static_cast<std::uint8_t>(0xF8), static_cast<std::uint8_t>(0xA1)}) {
                PutPrinterByte(engine, b);
            }
            for (int i = 0; i < kGlyph24Bytes; ++i) PutPrinterByte(engine, 0);
            PutPrinterByte(engine, CR);
        }
        break;
    default: break;
    }
}

namespace {

void PrintLineGlyphs(RoadEngine& engine) {
    const PrinterState& printer = engine.printer;
    for (int i = 0; i < printer.lineCount; ++i) {
        const std::uint8_t byte = printer.line[i];
        const bool pair = byte >= 0x81 && i + 1 < printer.lineCount && printer.line[i + 1] >= 0x40;
        if (pair) {
            PrintGlyph(engine, static_cast<std::uint16_t>(byte << 8 | printer.line[i + 1]), 0);
            ++i;
        } else {
            PrintGlyph(engine, byte, 0);
        }
    }
}

// The collected line; `ending` follows it (LF, or CR for a full line).
void PrintCollectedLine(RoadEngine& engine, std::uint8_t ending) {
    PrinterState& printer = engine.printer;
    if (printer.glyphFlags & kGlyphDoubleHeightUpper) {
        PrintLineGlyphs(engine);
        EmitLineSpacing(engine);
        PutPrinterByte(engine, LF);
        PutPrinterByte(engine, CR);
        printer.glyphFlags = static_cast<std::uint8_t>((printer.glyphFlags & ~kGlyphDoubleHeightUpper) | kGlyphDoubleHeightLower);
        PrintLineGlyphs(engine);
        printer.glyphFlags = static_cast<std::uint8_t>((printer.glyphFlags & ~kGlyphDoubleHeightLower) | kGlyphDoubleHeightUpper);
        if (ending == CR) PutPrinterByte(engine, LF);
    } else {
        PrintLineGlyphs(engine);
    }
    PutPrinterByte(engine, ending);
    printer.lineCount = 0;
}

}  // namespace

void PrintGlyphLine(RoadEngine& engine, std::uint8_t byte) {
    PrinterState& printer = engine.printer;
    if (byte == LF) return PrintCollectedLine(engine, LF);
    printer.line[printer.lineCount++] = byte;
    if (printer.lineCount >= kGlyphLineFull) PrintCollectedLine(engine, CR);
}

void FlushGlyphLine(RoadEngine& engine) {
    if (engine.printer.lineCount > 0) PrintCollectedLine(engine, CR);
}


}  // namespace kelvara::engine
