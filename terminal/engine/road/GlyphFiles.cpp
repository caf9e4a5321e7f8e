/*
 * Reads printer glyphs from the two font files and reshapes them into column-major dot patterns.
 * Offset functions turn a character code into a byte position, with -1 for a code that has no
 * place. GlyphFonts keeps both file handles behind one mutex, so each seek and its read happen
 * under the same lock. Load picks the 16, 20 or 24 dot size. When a 20 or 24 dot glyph cannot be
 * read, the 16-dot glyph is stretched by Enlarge instead.
 */
#include "terminal/engine/road/GlyphFiles.h"

#include <cstring>

namespace kelvara::engine {
namespace {

// Bases of the half-width pages. HalfWidthOffset picks one by the code's high byte, and each slot
// in a page is 16 bytes.
constexpr long kHalfBase = 0x3DF00;
constexpr long kHalfControls = 0x3E700;
constexpr long kHalfHigh = 0x3FEE0;

// 4 dots to 6 and to 5.
constexpr std::uint8_t kNibbleTo6[16] = {0, 3, 6, 7, 24, 27, 30, 31, 48, 51, 54, 55, 56, 59, 62, 63};
constexpr std::uint8_t kNibbleTo5[16] = {0, 1, 6, 7, 12, 13, 14, 15, 16, 17, 22, 23, 28, 29, 30, 31};

// The two bytes of a 16-dot column, read high byte first so the top dot is bit 15.
std::uint32_t Column16(const Glyph& glyph, int column) {
    return static_cast<std::uint32_t>(glyph.bytes[column * 2] << 8 | glyph.bytes[column * 2 + 1]);
}

// Writes the low 24 bits of `dots` as three bytes, high byte first.
void PutColumn24(Glyph& glyph, int column, std::uint32_t dots) {
    glyph.bytes[column * 3] = static_cast<std::uint8_t>(dots >> 16);
    glyph.bytes[column * 3 + 1] = static_cast<std::uint8_t>(dots >> 8);
    glyph.bytes[column * 3 + 2] = static_cast<std::uint8_t>(dots);
}

// 16 dots of a column as `bits`-bit groups per nibble, top aligned in 24.
std::uint32_t StretchColumn(std::uint32_t dots16, const std::uint8_t (&table)[16], int bits) {
    std::uint32_t out = 0;
    // Goes from nibble 3 down to nibble 0, so the top four dots come out first. Each nibble
    // becomes `bits` bits through the table.
    for (int nibble = 3; nibble >= 0; --nibble) out = out << bits | table[(dots16 >> (nibble * 4)) & 0xF];
    // With 6 bits the 24 bits are already full and the shift is 0. With 5 bits only 20 bits are
    // used, so they move up 4.
    return out << (24 - 4 * bits);
}

// Columns stretched, and after every `every`-th column one OR-ed from it
// and its neighbour.
Glyph Enlarge(const Glyph& glyph16, const std::uint8_t (&table)[16], int bits, int every) {
    Glyph out;
    out.bytesPerColumn = 3;
    for (int column = 0; column < glyph16.columns && out.columns < kGlyphBufferBytes / 3; ++column) {
        const std::uint32_t dots = StretchColumn(Column16(glyph16, column), table, bits);
        PutColumn24(out, out.columns++, dots);
        // Enlargement by kind. Kind 24 (every 2) turns 16 columns into 16+8=24, and kind 20 (every
        // 4) turns them into 16+4=20. A half-width glyph of 8 columns becomes 12 or 10. The output
        // stops at 48 columns, which is what the buffer holds.
        if ((column + 1) % every != 0 || out.columns >= kGlyphBufferBytes / 3) continue;
        const std::uint32_t next =
            column + 1 < glyph16.columns ? StretchColumn(Column16(glyph16, column + 1), table, bits) : 0;
        PutColumn24(out, out.columns++, dots | next);
    }
    return out;
}

}  // namespace

bool InHanziArea(std::uint8_t hi, std::uint8_t lo) { return hi >= 0xB0 && hi <= 0xF7 && lo >= 0xA1 && lo <= 0xFE; }

bool Glyph16IsBlank(std::uint16_t code) { return code > 0xF7FF && (code & 0xFF) > 0xA0; }

long Glyph16Offset(std::uint16_t code) {
    int hi = code >> 8;
    const int lo = code & 0xFF;
    if (hi < 0x81 || lo < 0x40) return -1;
    // Codes above 0xF7FF have their high byte lowered by 87, which moves them down onto the rows
    // that follow 0xF7.
    if (code > 0xF7FF) hi -= 87;
    // For example, 0x8140 gives 129*191 + 64 - 24703 = 0, so the first double-byte glyph is at
    // offset 0.
    return (static_cast<long>(hi) * 191 + lo - 24703) * 32;
}

long HalfWidthOffset(std::uint16_t code) {
    const int hi = code >> 8;
    int lo = code & 0xFF;
    long base = kHalfBase;
    switch (hi) {
    case 2: base = 0x43E80; break;
    case 3: base = 0x426A0; break;
    case 4: base = 0x40EC0; break;
    case 5:
        base = 0x416C0;
        // If the low byte of a page-5 code is below 32, lo becomes negative here and the function
        // returns -1.
        lo -= 32;
        break;
    case 6: base = 0x3F6E0; break;
    case 8:
        if (lo >= 0x80) {
            base = kHalfHigh;
            lo &= 0x7F;
        } else if (lo < 0x20) {
            base = kHalfControls;
        }
        break;
    default: break;
    }
    if (lo < 0) return -1;
    return base + static_cast<long>(lo) * 16;
}

long Glyph20Offset(std::uint8_t hi, std::uint8_t lo) {
    if (!InHanziArea(hi, lo)) return -1;
    return 60L * (hi * 94 + lo) - 274972;
}

long Glyph24Offset(std::uint8_t hi, std::uint8_t lo) {
    if (!InHanziArea(hi, lo)) return -1;
    return 72L * (hi * 94 + lo) - 69352;
}

// The index table of "font20.dat" is the identity: record n is entry n.
long Font20Offset(std::uint8_t hi, std::uint8_t lo) {
    if (hi < 0x81 || hi > 0xFE || lo < 0x40 || lo > 0xFE) return -1;
    const long entry = static_cast<long>(hi) * 190 + lo + (lo < 127 ? 1 : 0) - 173;
    return entry * kFont20RecordBytes;
}

long FontFileSize() { return Glyph24Offset(0xF7, 0xFE) + kGlyph24Bytes; }
long Font20FileSize() { return Font20Offset(0xFE, 0xFE) + kFont20RecordBytes; }

GlyphFonts::~GlyphFonts() { Close(); }

void GlyphFonts::Open(const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    if (font_) std::fclose(font_);
    if (font20_) std::fclose(font20_);
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    font_ = std::fopen((prefix + "font.dat").c_str(), "rbe");
    font20_ = std::fopen((prefix + "font20.dat").c_str(), "rbe");
}

void GlyphFonts::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (font_) std::fclose(font_);
    if (font20_) std::fclose(font20_);
    font_ = font20_ = nullptr;
}

bool GlyphFonts::Read(std::FILE* file, long offset, std::uint8_t* out, int count) {
    // Fails on a missing file, on a negative offset (which is how -1 from the offset functions
    // arrives) and on a failed seek. A short read also fails.
    if (!file || offset < 0 || std::fseek(file, offset, SEEK_SET) != 0) return false;
    return std::fread(out, 1, static_cast<std::size_t>(count), file) == static_cast<std::size_t>(count);
}

Glyph GlyphFonts::Load16(std::uint16_t code) {
    Glyph glyph;
    glyph.bytesPerColumn = 2;
    // A code is double-byte only when its high byte is 0x81 or more and its low byte is 0x40 or
    // more. Any other code reads an 8-column half-width glyph.
    const bool doubleByte = code >= 0x8100 && (code & 0xFF) >= 0x40;
    if (!doubleByte) {
        glyph.columns = 8;
        // When the read fails the glyph keeps its column count but all its dots are cleared, so it
        // prints as a blank.
        if (!Read(font_, HalfWidthOffset(code), glyph.bytes, kHalfGlyphBytes)) std::memset(glyph.bytes, 0, 16);
        return glyph;
    }
    glyph.columns = 16;
    if (Glyph16IsBlank(code) || !Read(font_, Glyph16Offset(code), glyph.bytes, kGlyph16Bytes)) {
        std::memset(glyph.bytes, 0, kGlyph16Bytes);
    }
    return glyph;
}

Glyph GlyphFonts::Load20(std::uint16_t code) {
    const std::uint8_t hi = code >> 8, lo = code & 0xFF;
    std::uint8_t record[kFont20RecordBytes];
    // A single-byte code, a code outside font20's range, or a failed read all fall back to a
    // stretched 16-dot glyph.
    if (code < 0x8100 || !Read(font20_, Font20Offset(hi, lo), record, kFont20RecordBytes)) {
        return EnlargeTo20(Load16(code));
    }
    Glyph glyph;
    glyph.bytesPerColumn = 3;
    glyph.columns = 20;
    for (int column = 0; column < 20; ++column) {
        const std::uint8_t low = record[40 + column / 2];
        // Even columns take the high nibble of their shared byte and odd columns take the low
        // nibble. Bits 23..8 of the column come from the two main bytes and bits 7..4 from this
        // nibble.
        const std::uint8_t extra = column % 2 == 0 ? low >> 4 : low & 0xF;
        const std::uint32_t dots = static_cast<std::uint32_t>(record[column * 2]) << 16 |
                                   static_cast<std::uint32_t>(record[column * 2 + 1]) << 8 |
                                   static_cast<std::uint32_t>(extra) << 4;
        PutColumn24(glyph, column, dots);
    }
    return glyph;
}

Glyph GlyphFonts::Load24(std::uint16_t code) {
    const std::uint8_t hi = code >> 8, lo = code & 0xFF;
    Glyph glyph;
    // Codes outside the hanzi area skip the file and are enlarged from the 16-dot glyph.
    if (InHanziArea(hi, lo) && Read(font_, Glyph24Offset(hi, lo), glyph.bytes, kGlyph24Bytes)) {
        glyph.bytesPerColumn = 3;
        glyph.columns = 24;
        return glyph;
    }
    return EnlargeTo24(Load16(code));
}

Glyph GlyphFonts::Load(std::uint16_t code, int kind) {
    // Load16, Load20 and Load24 have no lock of their own, and they move the shared file position.
    // They are only reached through this call, which holds the lock.
    std::lock_guard<std::mutex> guard(lock_);
    switch (kind) {
    case kGlyph20: return Load20(code);
    case kGlyph24: return Load24(code);
    default: return Load16(code);
    }
}

Glyph EnlargeTo24(const Glyph& glyph16) { return Enlarge(glyph16, kNibbleTo6, 6, 2); }

Glyph EnlargeTo20(const Glyph& glyph16) { return Enlarge(glyph16, kNibbleTo5, 5, 4); }

GlyphFonts& ProcessGlyphFonts() {
    // Created on first use. Its destructor closes both files when the program exits.
    static GlyphFonts fonts;
    return fonts;
}

void OpenGlyphFontFiles(const std::string& folder) { ProcessGlyphFonts().Open(folder); }

}  // namespace kelvara::engine
