// Glyph bitmaps of the build's two fonts, as square dot matrices: the hex
// glyph file of the 16x16 bitmap font, and an outline font drawn in
// monochrome through FreeType at 20 and 24 dots. The glyph file generator
// draws the printer glyph files with them; the tests compare printed bit
// images with them.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kelvara::glyphgen {

// dots[row][column], true for ink.
using DotMatrix = std::vector<std::vector<bool>>;

// The hex glyph file: "XXXX:" then 32 hex digits (8x16) or 64 (16x16).
class HexFont {
public:
    bool Load(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const unsigned long codePoint = std::stoul(line.substr(0, colon), nullptr, 16);
            if (codePoint > 0xFFFF) continue;
            glyphs_[static_cast<std::uint32_t>(codePoint)] = line.substr(colon + 1);
        }
        return !glyphs_.empty();
    }
    // 16 rows; 8 or 16 columns; empty when the font has no such glyph.
    DotMatrix Glyph(std::uint32_t codePoint) const {
        const auto found = glyphs_.find(codePoint);
        if (found == glyphs_.end()) return {};
        const std::string& hex = found->second;
        const int width = hex.size() == 64 ? 16 : 8;
        if (hex.size() != 32 && hex.size() != 64) return {};
        DotMatrix dots(16, std::vector<bool>(width));
        const int digitsPerRow = width / 4;
        for (int row = 0; row < 16; ++row) {
            const unsigned long bits = std::stoul(hex.substr(row * digitsPerRow, digitsPerRow), nullptr, 16);
            for (int column = 0; column < width; ++column) dots[row][column] = (bits >> (width - 1 - column)) & 1;
        }
        return dots;
    }

private:
    std::map<std::uint32_t, std::string> glyphs_;
};

// An outline font drawn in monochrome into a size x size box, the baseline
// where the face's ascender puts it.
class OutlineFont {
public:
    ~OutlineFont() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool Load(const std::string& path) {
        return FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) == 0;
    }
    bool Has(std::uint32_t codePoint) const { return face_ && FT_Get_Char_Index(face_, codePoint) != 0; }
    DotMatrix Glyph(std::uint32_t codePoint, int size) {
        DotMatrix dots(size, std::vector<bool>(size));
        if (!Has(codePoint) || FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size)) != 0)
            return dots;
        if (FT_Load_Char(face_, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return dots;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int baseline = static_cast<int>(face_->size->metrics.ascender >> 6);
        const int top = baseline - slot->bitmap_top;
        const int left = slot->bitmap_left;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int y = top + static_cast<int>(row), x = left + static_cast<int>(column);
                if (y < 0 || y >= size || x < 0 || x >= size) continue;
                const unsigned char byte = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8];
                dots[y][x] = (byte >> (7 - column % 8)) & 1;
            }
        }
        return dots;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Column `column` of a matrix as bits, the top dot in bit (bits - 1).
inline std::uint32_t ColumnBits(const DotMatrix& dots, int column, int bits) {
    std::uint32_t value = 0;
    for (int row = 0; row < bits; ++row) {
        const bool ink = row < static_cast<int>(dots.size()) && column < static_cast<int>(dots[row].size()) &&
                         dots[row][column];
        value = value << 1 | (ink ? 1u : 0u);
    }
    return value;
}

}  // namespace kelvara::glyphgen
