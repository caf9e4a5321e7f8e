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

struct PrinterState {
    // The character path: a CR or a GBK lead waiting for its next byte.
    std::uint8_t pendingByte = 0;
    bool pending = false;
    std::uint8_t glyphFlags = 0;
    std::uint8_t sizeNumber = 0;  // d4 of ESC ~ ... R with terminal fonts
    // Terminal fonts: the characters of the line being collected.
    std::uint8_t line[kGlyphLineSize] = {};
    int lineCount = 0;
};

}  // namespace kelvara::engine
