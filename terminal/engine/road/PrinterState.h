// The printer side's state inside the engine: the byte the character path
// holds back, the glyph flags the printer commands set.
#pragma once

#include <cstdint>

namespace kelvara::engine {

// Glyph emitter flags.
enum GlyphFlags : std::uint8_t {
    kGlyphDoubleHeightUpper = 1,
    kGlyphDoubleHeightLower = 2,
    kGlyphDoubleWidth = 4,
};

constexpr int kGlyphLineSize = 255;
constexpr int kGlyphLineFull = 254;

constexpr int kPassbookLineSize = 254;
constexpr int kPassbookTrailingSize = 16;

// What the passbook command filter does with the parameter bytes behind a
// command letter. The numbers are the printer driver's own kinds (there is
// no kind 6).
enum class PassbookParameterKind : std::uint8_t {
    kNone = 0,            // no letter yet: the next byte is the command letter
    kPlain = 1,           // written and counted down
    kFlagByte = 2,        // ESC 1: one flag byte, written; bit 1 asks 4 more, bit 0 3 more
    kScaleDigit = 3,      // PR50 ESC k: a digit sets the scale state; ESC l goes out instead
    kKeptPair = 4,        // ESC &: two bytes, written and kept
    kUntilGroupEnd = 5,   // ESC t: written up to and with GS
    kCountsAllButB = 7,   // ESC |: written; a "B" does not count
    kDistance = 8,        // ESC N: two decimal digits give the padding; ESC l goes out instead
};

// The passbook channel of PR40 / PR50 printers (and glyph mode).
struct PassbookState {
    bool glyphMode = false;
    // The command filter: the kind of parameter expected, the bytes still
    // expected, the kept values.
    bool commandPending = false;
    PassbookParameterKind parameterKind = PassbookParameterKind::kNone;
    int parametersExpected = 0;
    std::uint8_t kept[2] = {};
    int keptCount = 0;
    int scale = 1;
    int padding = 0;
    std::uint8_t line[kPassbookLineSize] = {};
    int lineCount = 0;
    char trailing[kPassbookTrailingSize] = {};  // ESC & text after a line
};

struct PrinterState {
    // The character path: a CR or a GBK lead waiting for its next byte.
    std::uint8_t pendingByte = 0;
    bool pending = false;
    std::uint8_t glyphFlags = 0;
    // The screen print's framing: glyphs carry their cell's lines and
    // inverse, and control codes are drawn too.
    bool framing = false;
    std::uint8_t sizeNumber = 0;  // d4 of ESC ~ ... R with terminal fonts
    // Terminal fonts: the characters of the line being collected.
    std::uint8_t line[kGlyphLineSize] = {};
    int lineCount = 0;
    PassbookState passbook;
};

}  // namespace kelvara::engine
