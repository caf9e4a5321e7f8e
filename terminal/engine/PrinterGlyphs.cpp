// Characters for printers without Chinese fonts and for passbook printers.
// Until the glyph files are read here, the characters go out as their bytes.
#include "terminal/engine/PrinterCommands.h"

namespace kelvara::engine {

void PrintGlyph(Engine& engine, std::uint16_t code, std::uint8_t) {
    if (code & 0x8000) PutPrinterByte(engine, static_cast<std::uint8_t>(code >> 8));
    PutPrinterByte(engine, static_cast<std::uint8_t>(code));
}

void PrintGlyphLine(Engine& engine, std::uint8_t byte) { PutPrinterByte(engine, byte); }

void PassbookPutChar(Engine& engine, std::uint8_t byte) { PutPrinterByte(engine, byte); }

}  // namespace kelvara::engine
