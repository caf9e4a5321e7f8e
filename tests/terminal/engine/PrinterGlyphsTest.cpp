// The printer glyph files and the bit images drawn from them: the file
// layout's offsets, the generated files against the fonts they came from,
// and glyphs printed as ESC/P bit images decoded back and compared with the
// fonts' own rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/road/GlyphFiles.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/road/PrinterCommands.h"
#include "terminal/engine/TerminalHarness.h"
#include "tools/glyphgen/FontRaster.h"

namespace kelvara::engine {
namespace {

using glyphgen::ColumnBits;
using glyphgen::DotMatrix;
using testing::RecordingPrinter;
using testing::Terminal;

// The glyph files are opened from the "bin" directory under the build's binary directory, so these
// tests need that build output in place.
const std::string kBin = std::string(KELVARA_BINARY_DIR) + "/bin";

// Expected offsets give the 16x16 layout: each glyph takes 32 bytes and each lead has 191 trail
// slots, so the offset is (lead*191 + trail - 24703)*32. For 0x8140 that is 0x81*191 + 0x40 =
// 24703, which gives 0. Leads above 0xF7 share the slots of the leads from 0xA1 on, and a trail
// below 0x40 has no slot (-1).
TEST(GlyphFileLayout, Offsets) {
    // Each row pairs the offset the code computed with the one worked out by hand; `what` names
    // the row in a failure message.
    const struct {
        const char* what;
        long got, expected;
    } cases[] = {
        {"first 16x16 glyph", Glyph16Offset(0x8140), 0},
        {"next trail", Glyph16Offset(0x8141), 32},
        {"next lead", Glyph16Offset(0x8240), 191 * 32},
        {"0xB0A1", Glyph16Offset(0xB0A1), ((0xB0 * 191 + 0xA1) - 24703) * 32},
        {"leads above 0xF7 fold onto 0xA1..", Glyph16Offset(0xF840), Glyph16Offset(0xA140)},
        {"no trail below 0x40", Glyph16Offset(0x8130), -1},
        {"ASCII page", HalfWidthOffset('A'), 0x3DF00 + 'A' * 16},
        {"page 2", HalfWidthOffset(0x0241), 0x43E80 + 0x41 * 16},
        {"page 5 from 32 on", HalfWidthOffset(0x0541), 0x416C0 + (0x41 - 32) * 16},
        {"page 8 high half", HalfWidthOffset(0x08C1), 0x3FEE0 + 0x41 * 16},
        {"page 8 controls", HalfWidthOffset(0x0805), 0x3E700 + 5 * 16},
        {"page 8 middle", HalfWidthOffset(0x0841), 0x3DF00 + 0x41 * 16},
        // 0xF7FF is no character: its slot is where the 20-column glyphs begin.
        {"20 columns follow the 16x16 area", Glyph20Offset(0xB0, 0xA1), Glyph16Offset(0xF7FF)},
        {"24 columns follow the 20-column area", Glyph24Offset(0xB0, 0xA1), Glyph20Offset(0xF7, 0xFE) + 60},
        {"20 columns outside the hanzi", Glyph20Offset(0xA1, 0xA1), -1},
        {"font20 first record", Font20Offset(0x81, 0x40), (0x81 * 190 + 0x40 + 1 - 173) * 50L},
        {"font20 around DEL", Font20Offset(0x81, 0x80), Font20Offset(0x81, 0x7E) + 50},
        {"font20 across leads", Font20Offset(0x82, 0x40), Font20Offset(0x81, 0xFE) + 50},
    };
    // Half-width glyphs take 16 bytes each, from a different base per page. Font20 records take 50
    // bytes each, and the trail slot between 0x7E and 0x80 is left out.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // 0xF8A1 counts as blank but 0xF8A0 does not, although both have a lead above 0xF7.
    EXPECT_TRUE(Glyph16IsBlank(0xF8A1));
    EXPECT_FALSE(Glyph16IsBlank(0xF8A0));
    // The file ends right after the last 24-column glyph. That glyph is 72 bytes, 24 columns of
    // three bytes each, just as a 20-column glyph is 60.
    EXPECT_EQ(FontFileSize(), Glyph24Offset(0xF7, 0xFE) + 72);
}

// `loaded` is declared after both fonts, so it is initialised once they are constructed. The &&
// skips loading the outline font when the hex font fails.
struct Fonts {
    glyphgen::HexFont hex;
    glyphgen::OutlineFont outline;
    bool loaded = hex.Load("/usr/share/unifont/unifont.hex") &&
                  outline.Load("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
};

// The fonts are a function-local static: they load once, on first use, and every test after that
// shares them.
Fonts& SharedFonts() {
    static Fonts fonts;
    return fonts;
}

// SetUp opens the glyph files for each test and TearDown closes them again. A fatal assertion in
// SetUp keeps the test body from running.
class GeneratedGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedFonts().loaded) << "unifont and fonts-wqy-zenhei are part of the set-up";
        OpenGlyphFontFiles(kBin);
        ASSERT_TRUE(ProcessGlyphFonts().HasFont() && ProcessGlyphFonts().HasFont20()) << kBin;
    }
    void TearDown() override { ProcessGlyphFonts().Close(); }

    // The bit-image columns after the graphics command and its counts.
    static std::vector<std::uint32_t> DecodeColumns(const std::string& printed, std::size_t header, int height) {
        // Each column is three bytes, with the top eight dots first. A tail shorter than three
        // bytes is dropped.
        std::vector<std::uint32_t> columns;
        // The loop starts after the `header` bytes of the graphics command and its counts.
        for (std::size_t at = header; at + 3 <= printed.size(); at += 3) {
            const std::uint32_t dots = static_cast<std::uint8_t>(printed[at]) << 16 |
                                       static_cast<std::uint8_t>(printed[at + 1]) << 8 |
                                       static_cast<std::uint8_t>(printed[at + 2]);
            // Only the top `height` bits are kept. For example, bytes 0x12 0x34 0x56 at height 16
            // give 0x1234, and the third byte is discarded.
            columns.push_back(dots >> (24 - height));
        }
        return columns;
    }

    // Output collected on the aux path is flushed to the printer first. The printer can receive
    // several runs, so they are joined.
    static std::string Printed(Terminal& terminal, RecordingPrinter& printer) {
        FlushAuxOutput(terminal.engine());
        std::string all;
        for (const std::string& run : printer.handed) all += run;
        return all;
    }
};

TEST_F(GeneratedGlyphs, FileHoldsTheBitmapFontsGlyphs) {
    // A 16-dot half-width glyph is 8 columns of two bytes each, high byte first, and it is
    // compared column by column with the hex font's rendering.
    Glyph a = ProcessGlyphFonts().Load('A', kGlyph16);
    const DotMatrix fontA = SharedFonts().hex.Glyph('A');
    ASSERT_EQ(a.columns, 8);
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(a.bytes[column * 2] << 8 | a.bytes[column * 2 + 1], static_cast<int>(ColumnBits(fontA, column, 16)));
    }
    // 0x8140 is U+4E02; 0xAB40, inside the ASCII page's overlap, is U+7372:
    // the ideograph wins.
    for (const auto& [code, unicode] : std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0x8140, 0x4E02},
                                                                                              {0xAB40, 0x7372}}) {
        // 0xAB40 lies in the span that overlaps the ASCII page, but the expected data is the
        // ideograph's 16 columns.
        const Glyph glyph = ProcessGlyphFonts().Load(code, kGlyph16);
        const DotMatrix font = SharedFonts().hex.Glyph(unicode);
        ASSERT_EQ(glyph.columns, 16);
        for (int column = 0; column < 16; ++column) {
            EXPECT_EQ(glyph.bytes[column * 2] << 8 | glyph.bytes[column * 2 + 1],
                      static_cast<int>(ColumnBits(font, column, 16)))
                << std::hex << code << " column " << column;
        }
    }
}

TEST_F(GeneratedGlyphs, A24DotHanziPrintedAsBitImageIsTheOutlineFontsRendering) {
    Terminal terminal;
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    PrintGlyph(terminal.engine(), 0xB0A1, 0);  // U+554A
    const std::string printed = Printed(terminal, printer);
    // ESC * with mode 0x27 is a 24-dot bit image. Its count is two bytes, low byte first, so 0x1C
    // 0x00 means 28 columns.
    ASSERT_EQ(printed.substr(0, 5), std::string("\x1b*\x27\x1c\x00", 5)) << "28 columns of 24 dots";
    const std::vector<std::uint32_t> columns = DecodeColumns(printed, 5, 24);
    ASSERT_EQ(columns.size(), 28u);
    const DotMatrix rendering = SharedFonts().outline.Glyph(0x554A, 24);
    for (int column = 0; column < 28; ++column) {
        // 28 columns = 2 blank, the 24 glyph columns, then 2 blank. Columns 2..25 are compared
        // with the outline rendering's columns 0..23.
        const bool inGlyph = column >= 2 && column < 26;
        EXPECT_EQ(columns[column], inGlyph ? ColumnBits(rendering, column - 2, 24) : 0u) << "column " << column;
    }
}

TEST_F(GeneratedGlyphs, A16DotGlyphThroughTheGbkPathIsTheBitmapFontsGlyph) {
    Terminal terminal;
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    SessionParams& record = Params(terminal.engine());
    // With direct GBK printing on, a pair that is not GB2312 goes out as a bit image drawn at font
    // size 1.
    record.PrinterGbkDirect = 1;
    record.PrinterFontSize = 1;
    // 0x81 0x40 has a lead below 0xA1, so it is drawn. 0xB0 0xA1 is GB2312, so its two bytes are
    // sent unchanged.
    terminal.Feed("\x1b[5i\x81\x40\xb0\xa1\x1b[4i");
    const std::string printed = Printed(terminal, printer);
    // The non-GB2312 pair is drawn (20 columns at 16 dots), the GB2312 one
    // goes out as its two bytes.
    ASSERT_EQ(printed.substr(0, 5), std::string("\x1b*\x27\x14\x00", 5));
    // 5 header bytes + 20 columns * 3 bytes + the 2 raw bytes = 67.
    ASSERT_EQ(printed.size(), 5u + 20 * 3 + 2);
    EXPECT_EQ(printed.substr(printed.size() - 2), "\xb0\xa1");
    // The two raw bytes are cut off so that only the bit image is decoded.
    const std::vector<std::uint32_t> columns = DecodeColumns(printed.substr(0, printed.size() - 2), 5, 16);
    const DotMatrix font = SharedFonts().hex.Glyph(0x4E02);
    for (int column = 0; column < 20; ++column) {
        // The 16 glyph columns are framed by 2 blank columns on each side, 2+16+2 = 20.
        const bool inGlyph = column >= 2 && column < 18;
        EXPECT_EQ(columns[column], inGlyph ? ColumnBits(font, column - 2, 16) : 0u) << "column " << column;
    }
}

TEST_F(GeneratedGlyphs, DoubleWidthDoublesColumnsAndCounts) {
    Terminal terminal;
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    // With the double-width flag set, the glyph of 0x8140 comes out as a 28-column, 24-dot image
    // with every column sent twice.
    terminal.engine().printer.glyphFlags = kGlyphDoubleWidth;
    PrintGlyph(terminal.engine(), 0x8140, 0);
    const std::string printed = Printed(terminal, printer);
    // The count is 0x38 = 56 = 2 * 28, and the length follows as 5 + 56*3 bytes.
    EXPECT_EQ(printed.substr(0, 5), std::string("\x1b*\x27\x38\x00", 5));
    EXPECT_EQ(printed.size(), 5u + 56 * 3);
    // Every column twice: the enlarged 16x16 glyph's 24 columns, doubled.
    const std::vector<std::uint32_t> columns = DecodeColumns(printed, 5, 24);
    // Every even column must equal the odd column after it.
    for (std::size_t i = 0; i + 1 < columns.size(); i += 2) EXPECT_EQ(columns[i], columns[i + 1]);
}

TEST_F(GeneratedGlyphs, TerminalFontsPrintTheLineAtLf) {
    Terminal terminal;
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    // With the terminal fonts in use, each character of the line is sent as its own bit image, and
    // this happens when LF arrives.
    Params(terminal.engine()).PrinterUseTerminalFonts = 1;
    Params(terminal.engine()).PrinterFontSize = 1;
    terminal.Feed("\x1b[5iA\xb0\xa1\n\x1b[4i");
    const std::string printed = Printed(terminal, printer);
    // 'A' as 10 columns, the hanzi as 20, then LF.
    EXPECT_EQ(printed.size(), (5u + 10 * 3) + (5u + 20 * 3) + 1);
    EXPECT_EQ(printed.back(), '\n');
}

// The escape strings are split, as in "\x1b" "A", so that a following hex digit is not read into
// the \x escape. Settings with no command for a printer kind emit nothing.
TEST(LineSpacing, CommandsOfEachSettingAndPrinterKind) {
    const struct {
        int kind, setting;
        std::string bytes;
    } cases[] = {
        {0, 0, ""}, {0, 1, "\x1b" "2"}, {0, 2, "\x1b" "0"}, {0, 3, "\x1b" "A\x06"}, {0, 7, "\x1b" "A\x02"},
        {0, 8, std::string("\x1c" "2\xf8\xa1", 4) + std::string(72, '\0') + "\r"}, {0, 9, ""},
        {1, 1, "\x1bU06"}, {1, 2, "\x1bU08"}, {1, 5, ""}, {2, 2, "\x1b" "8"}, {3, 1, "\x1bU\x06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.setting));
        Terminal terminal;
        // The printer kind and line spacing are stored as single bytes in the record.
        Params(terminal.engine()).PrinterType = static_cast<std::uint8_t>(c.kind);
        Params(terminal.engine()).PrinterLineSpace = static_cast<std::uint8_t>(c.setting);
        EmitLineSpacing(terminal.engine());
        HostRoadState& road = terminal.engine().hostRoad;
        // EmitLineSpacing leaves its bytes in the host road's aux buffer, and only auxOutputCount
        // of them are read. The 4-byte length keeps the NUL and the 72 zero bytes of the longest
        // command.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(road.auxOutput.data()),
                              static_cast<std::size_t>(road.auxOutputCount)),
                  c.bytes);
    }
}

}  // namespace
}  // namespace kelvara::engine
