// Printer command recognition in transparent print: every host byte steps a
// constant byte trie (the form of DeviceCommandMatcher.h, the matcher state
// shared with the aux pass-through); recognised sequences end the print job
// or switch the printer's fonts, everything else is printer data
// (PrintHostChar). A sequence that breaks off is printed as it came, and a
// run longer than the hold buffer goes out as data, so nothing is lost.
#pragma once

#include <cstdint>

#include "terminal/engine/road/DeviceCommandMatcher.h"

namespace kelvara::engine {

const DeviceMatchNode& PrinterTrieRoot();

// Ends transparent print: the host bytes go to the screen again.
void EndPrintJob(RoadEngine& engine);

// One host character for the printer (nothing while output is discarded).
void PrintHostChar(RoadEngine& engine, std::uint8_t byte);

// Appends bytes to the printer output unless output is discarded.
void PutPrinterByte(RoadEngine& engine, std::uint8_t byte);
void PutPrinterBytes(RoadEngine& engine, const std::uint8_t* bytes, std::uint32_t count);

// A character drawn as a bit image (bit 15 set: a double-byte code).
void PrintGlyph(RoadEngine& engine, std::uint16_t code, std::uint8_t attribute);
// Terminal fonts: one character into the glyph line, printed at LF.
void PrintGlyphLine(RoadEngine& engine, std::uint8_t byte);
// Prints the glyph line collected so far (a job that ends without LF).
void FlushGlyphLine(RoadEngine& engine);
// The line-spacing command of SessionParams::PrinterLineSpace.
void EmitLineSpacing(RoadEngine& engine);
// The passbook channel of printers on an aux port.
void PassbookPutChar(RoadEngine& engine, std::uint8_t byte);

}  // namespace kelvara::engine
