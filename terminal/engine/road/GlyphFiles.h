// The glyph files the terminal draws printer characters from, beside the
// program:
//   "font.dat"   16x16 glyphs (32 bytes: 16 columns of 2 bytes, top dot in
//                the high bit), the half-width pages (16 bytes: 8 columns),
//                then 20-column and 24-column glyphs of the GB2312 hanzi
//                (3 bytes a column);
//   "font20.dat" 20x20 glyphs of 50 bytes: 20 columns of 2 bytes (rows
//                1-16), then 10 bytes whose nibbles give rows 17-20.
// The offsets here are the files' layout: the generator writes by them and
// LoadGlyph reads by them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace kelvara::engine {

// Glyph kinds of LoadGlyph.
enum GlyphKind : int { kGlyph16 = 0, kGlyph20 = 1, kGlyph24 = 2 };

constexpr int kGlyph16Bytes = 32;
constexpr int kHalfGlyphBytes = 16;
constexpr int kGlyph20Bytes = 60;
constexpr int kGlyph24Bytes = 72;
constexpr int kFont20RecordBytes = 50;
constexpr int kGlyphBufferBytes = 144;  // 48 columns of 3 bytes

// -1 when the code has no place in the file.
long Glyph16Offset(std::uint16_t code);
long HalfWidthOffset(std::uint16_t code);
long Glyph20Offset(std::uint8_t hi, std::uint8_t lo);  // hi 0xB0-0xF7, lo 0xA1-0xFE
long Glyph24Offset(std::uint8_t hi, std::uint8_t lo);
long Font20Offset(std::uint8_t hi, std::uint8_t lo);    // hi 0x81-0xFE, lo 0x40-0xFE
// True for a code outside 0xF7FF whose 16x16 slot is blank by rule.
bool Glyph16IsBlank(std::uint16_t code);
bool InHanziArea(std::uint8_t hi, std::uint8_t lo);

// Size of "font.dat" (end of the 24-column area) and of "font20.dat".
long FontFileSize();
long Font20FileSize();

// A loaded glyph: columns of `bytesPerColumn` bytes, top dot first.
struct Glyph {
    std::uint8_t bytes[kGlyphBufferBytes] = {};
    int columns = 0;
    int bytesPerColumn = 0;
};

class GlyphFonts {
public:
    ~GlyphFonts();
    // Opens "font.dat" and "font20.dat" in `folder`; a missing file is
    // tolerated (blank or enlarged glyphs).
    void Open(const std::string& folder);
    void Close();
    bool HasFont() const { return font_ != nullptr; }
    bool HasFont20() const { return font20_ != nullptr; }
    // kGlyph16: 16 columns of 2 bytes (8 for a single-byte code);
    // kGlyph20, kGlyph24: 20 or 24 columns of 3 bytes (10 or 12 for a
    // single-byte code).
    Glyph Load(std::uint16_t code, int kind);

private:
    bool Read(std::FILE* file, long offset, std::uint8_t* out, int count);
    Glyph Load16(std::uint16_t code);
    Glyph Load20(std::uint16_t code);
    Glyph Load24(std::uint16_t code);

    std::mutex lock_;
    std::FILE* font_ = nullptr;
    std::FILE* font20_ = nullptr;
};

// The process-wide glyph files (the screen unit's command 0 opens them).
GlyphFonts& ProcessGlyphFonts();
void OpenGlyphFontFiles(const std::string& folder);

// Enlargements: 16 dots to 24 (kind 2) and to 20 (kind 1), 2-byte columns
// to 3-byte columns.
Glyph EnlargeTo24(const Glyph& glyph16);
Glyph EnlargeTo20(const Glyph& glyph16);

}  // namespace kelvara::engine
