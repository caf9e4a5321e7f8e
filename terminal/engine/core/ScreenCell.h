// One cell of a screen page, and the unit of the draw calls between the
// engine and the view.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct ScreenCell {
    std::uint16_t code;       // low byte the character; high byte the character-set word
                              // (a double-byte character: lead << 8 | trail in both halves)
    std::uint16_t attribute;  // attribute word plus the cell bits below
    std::uint8_t selected;    // 1 inside the selection
    std::uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(ScreenCell) == 6, "ScreenCell is 6 bytes");

// Cell bits of ScreenCell::attribute beside the attribute word's own bits.
enum ScreenCellBits : std::uint16_t {
    kCellColourMask = 0x0007,
    kCellBlink = 0x0008,
    kCellReverse = 0x0080,
    kCellUnderline = 0x0100,
    kCellDoubleHeightTop = 0x0200,
    kCellDoubleHeightBottom = 0x0400,
    kCellDoubleWidth = 0x0800,
    kCellLeadHalf = 0x1000,
    kCellTrailHalf = 0x2000,
    kCellDoubleByte = 0x4000,
    kCellProtected = 0x8000,
};

constexpr std::uint16_t kBlankCode = 0x0020;
constexpr std::uint16_t kBlankAttribute = 5;
constexpr ScreenCell kBlankCell{kBlankCode, kBlankAttribute, 0, 0};
