// Writes the printer glyph files "font.dat" and "font20.dat" (layout in
// terminal/engine/GlyphFiles.h) from the 16x16 hex bitmap font and an
// outline font:
//   GlyphGen <hex font> <outline font> <output folder>
// The half-width pages are written first and the GBK ideographs after
// them, so where a page overlaps an assigned ideograph the ideograph wins.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "terminal/engine/road/GlyphFiles.h"
#include "tools/glyphgen/FontRaster.h"

using kelvara::engine::Font20FileSize;
using kelvara::engine::Font20Offset;
using kelvara::engine::FontFileSize;
using kelvara::engine::Glyph16IsBlank;
using kelvara::engine::Glyph16Offset;
using kelvara::engine::Glyph20Offset;
using kelvara::engine::Glyph24Offset;
using kelvara::engine::HalfWidthOffset;
using kelvara::engine::InHanziArea;
using namespace kelvara::glyphgen;

namespace {

// The Unicode character of a GBK code; 0 when it has none (unassigned or
// user-defined).
std::uint32_t UnicodeOf(int hi, int lo) {
    // The bytes go to GbkToUtf16 as one byte when hi is below 0x80 and as a pair otherwise; every
    // caller here passes a lead byte of at least 0x81, so each lookup converts a pair.
    const char bytes[2] = {static_cast<char>(hi), static_cast<char>(lo)};
    const std::u16string text = kelvara::platform::GbkToUtf16(std::string_view(bytes, hi < 0x80 ? 1 : 2));
    // The result must be exactly one UTF-16 unit, so a failed conversion, a surrogate pair or a
    // longer result gives 0. U+FFFD and the private-use range U+E000 to U+F8FF also give 0, and
    // this is how unassigned and user-defined codes are recognised.
    if (text.size() != 1 || text[0] == 0xFFFD || (text[0] >= 0xE000 && text[0] <= 0xF8FF)) return 0;
    return text[0];
}

// Each column becomes a big-endian 16-bit word of ColumnBits at height 16, two bytes per column
// from offset. Columns before shift are written as zero, so with shift 4 columns 0 to 3 are blank
// and glyph column 0 lands in column 4.
void PutColumns16(std::vector<std::uint8_t>& file, long offset, const DotMatrix& dots, int columns, int shift) {
    for (int column = 0; column < columns; ++column) {
        const std::uint32_t bits = column - shift >= 0 ? ColumnBits(dots, column - shift, 16) : 0;
        file[offset + column * 2] = static_cast<std::uint8_t>(bits >> 8);
        file[offset + column * 2 + 1] = static_cast<std::uint8_t>(bits);
    }
}

// Like PutColumns16, but 24 dots high, three bytes per column with the high byte first, and no
// shift; 20 columns take 60 bytes and 24 columns take 72.
void PutColumns24(std::vector<std::uint8_t>& file, long offset, const DotMatrix& dots, int columns) {
    for (int column = 0; column < columns; ++column) {
        const std::uint32_t bits = ColumnBits(dots, column, 24);
        file[offset + column * 3] = static_cast<std::uint8_t>(bits >> 16);
        file[offset + column * 3 + 1] = static_cast<std::uint8_t>(bits >> 8);
        file[offset + column * 3 + 2] = static_cast<std::uint8_t>(bits);
    }
}

void WriteHalfWidthPage(std::vector<std::uint8_t>& file, const HexFont& hex) {
    // Only single-byte codes 0x20 to 0xFF are written. Codes 0x7F to 0x9F are skipped, and so is
    // any glyph whose rows are not 8 dots wide, which leaves its 16 bytes at zero.
    for (int code = 0x20; code < 0x100; ++code) {
        if (code >= 0x7F && code < 0xA0) continue;
        const DotMatrix dots = hex.Glyph(static_cast<std::uint32_t>(code));
        if (dots.empty() || dots[0].size() != 8) continue;
        PutColumns16(file, HalfWidthOffset(static_cast<std::uint16_t>(code)), dots, 8, 0);
    }
}

void WriteIdeographs16(std::vector<std::uint8_t>& file, const HexFont& hex) {
    // Every GBK lead byte and trail byte is visited, except trail 0x7F, which GBK does not use. A
    // code with no Unicode character or no glyph in the hex font keeps its zero bytes.
    for (int hi = 0x81; hi <= 0xFE; ++hi) {
        for (int lo = 0x40; lo <= 0xFE; ++lo) {
            const auto code = static_cast<std::uint16_t>(hi << 8 | lo);
            if (lo == 0x7F || Glyph16IsBlank(code)) continue;
            const std::uint32_t unicode = UnicodeOf(hi, lo);
            if (unicode == 0) continue;
            const DotMatrix dots = hex.Glyph(unicode);
            if (dots.empty()) continue;
            // A narrow glyph of a double-byte code sits in the middle.
            PutColumns16(file, Glyph16Offset(code), dots, 16, dots[0].size() == 8 ? 4 : 0);
        }
    }
}

void WriteHanzi(std::vector<std::uint8_t>& file, OutlineFont& outline) {
    // Lead bytes B0 to F7 with trail bytes A1 to FE are the GB2312 ideograph rows. Each character
    // the outline font has is drawn twice, at 20 and at 24 dots, into two separate slots.
    for (int hi = 0xB0; hi <= 0xF7; ++hi) {
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            const std::uint32_t unicode = UnicodeOf(hi, lo);
            if (unicode == 0 || !outline.Has(unicode)) continue;
            const auto h = static_cast<std::uint8_t>(hi), l = static_cast<std::uint8_t>(lo);
            PutColumns24(file, Glyph20Offset(h, l), outline.Glyph(unicode, 20), 20);
            PutColumns24(file, Glyph24Offset(h, l), outline.Glyph(unicode, 24), 24);
        }
    }
}

void WriteFont20(std::vector<std::uint8_t>& file, OutlineFont& outline) {
    for (int hi = 0x81; hi <= 0xFE; ++hi) {
        for (int lo = 0x40; lo <= 0xFE; ++lo) {
            if (lo == 0x7F) continue;
            const std::uint32_t unicode = UnicodeOf(hi, lo);
            if (unicode == 0 || !outline.Has(unicode)) continue;
            const DotMatrix dots = outline.Glyph(unicode, 20);
            const long offset = Font20Offset(static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(lo));
            // Each 20-dot column is split into its top 8 bits, the next 8 bits and the last 4
            // bits. The first two parts fill bytes 2c and 2c+1 of the glyph. The 4-bit remainders
            // of columns 2k and 2k+1 share byte 40+k, with the even column in the high nibble, so
            // column 5 goes to the low nibble of byte 42. A glyph takes 40 + 10 = 50 bytes.
            for (int column = 0; column < 20; ++column) {
                const std::uint32_t bits = ColumnBits(dots, column, 20);
                file[offset + column * 2] = static_cast<std::uint8_t>(bits >> 12);
                file[offset + column * 2 + 1] = static_cast<std::uint8_t>(bits >> 4);
                const std::uint8_t low = bits & 0xF;
                // The two nibbles of a byte are set in different passes of the loop, so the OR
                // depends on main having zero-filled the buffer.
                file[offset + 40 + column / 2] |= static_cast<std::uint8_t>(column % 2 == 0 ? low << 4 : low);
            }
        }
    }
}

bool Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    // The write is checked before the close, so the file is closed even after a short write. A
    // failure of either step, including a failed flush at close, gives false.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: GlyphGen <hex font> <outline font> <output folder>\n");
        // Exit 2 means wrong usage; exit 1 means an unreadable font or an unwritable output.
        return 2;
    }
    HexFont hex;
    OutlineFont outline;
    if (!hex.Load(argv[1])) {
        std::fprintf(stderr, "GlyphGen: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!outline.Load(argv[2])) {
        std::fprintf(stderr, "GlyphGen: cannot read %s\n", argv[2]);
        return 1;
    }
    // Both buffers start as zeros. Every code that is not drawn keeps them, and WriteFont20's
    // nibble merging needs them.
    std::vector<std::uint8_t> font(static_cast<std::size_t>(FontFileSize()), 0);
    WriteHalfWidthPage(font, hex);
    WriteIdeographs16(font, hex);
    WriteHanzi(font, outline);
    std::vector<std::uint8_t> font20(static_cast<std::size_t>(Font20FileSize()), 0);
    WriteFont20(font20, outline);
    const std::string folder = argv[3];
    // font20.dat is tried only after font.dat has been saved, so if the second save fails,
    // font.dat is already on disk.
    if (!Save(folder + "/font.dat", font) || !Save(folder + "/font20.dat", font20)) {
        std::fprintf(stderr, "GlyphGen: cannot write the glyph files in %s\n", argv[3]);
        return 1;
    }
    return 0;
}
