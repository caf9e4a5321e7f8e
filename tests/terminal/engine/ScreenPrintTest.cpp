// Screen printing: every row of the page through the printer path, byte
// for byte, reached by the host's print-screen sequences (F13 reaches the
// same code through the frame), and the cursor row of auto print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/TerminalHarness.h"

namespace kelvara::engine {
namespace {

using testing::RecordingPrinter;
using testing::Terminal;
using testing::TerminalSetup;

std::string Handed(const RecordingPrinter& printer) {
    std::string all;
    for (const std::string& run : printer.handed) all += run;
    return all;
}

std::string Row(const std::string& text) { return text + std::string(80 - text.size(), ' ') + "\r\n"; }

// "AB 啊 C" on row 1, "x 丂" on row 3, the rest blank.
const std::string kPage = "AB\xb0\xa1" "C\r\n\r\nx\x81\x40";

std::string ExpectedPage(int rows, const std::string& row3) {
    std::string page = Row("AB\xb0\xa1" "C") + Row("") + row3;
    for (int row = 4; row <= rows; ++row) page += Row("");
    return page;
}

TEST(ScreenPrint, HostSequencesPrintThePageByteForByte) {
    const struct {
        const char* what;
        int type;
        std::string sequence;
    } cases[] = {
        {"CSI i", kEmuVt100, "\x1b[i"},
        {"CSI 0 i", kEmuVt220, "\x1b[0i"},
        {"tvi925 ESC P", kEmuTvi925, "\x1bP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalSetup setup;
        setup.type = c.type;
        Terminal terminal(setup);
        RecordingPrinter printer;
        terminal.engine().host.printer = &printer;
        terminal.Feed(kPage + c.sequence);
        EXPECT_EQ(Handed(printer), ExpectedPage(24, Row("x\x81\x40")));
    }
}

TEST(ScreenPrint, OptionsOf25RowsFormFeedAndGbkGraphics) {
    TerminalSetup setup;
    setup.rows = 25;
    Terminal terminal(setup);
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    SessionParams& record = Params(terminal.engine());
    record.PrintScreenWithFf = 1;
    record.PrinterGbkDirect = 1;
    terminal.Feed(kPage);
    PrintScreen(terminal.engine(), 0);
    // With GBK graphics the pair that is no GB2312 character is drawn: the
    // graphics command and 28 columns of 3 bytes (blank: no glyph files
    // are open here) in place of its two bytes.
    const std::string drawn = std::string("\x1b*\x27\x1c\x00", 5) + std::string(28 * 3, '\0');
    const std::string row3 = "x" + drawn + std::string(77, ' ') + "\r\n";
    EXPECT_EQ(Handed(printer), ExpectedPage(25, row3) + "\f");
}

TEST(ScreenPrint, GlyphModeFramesCellsByTheirAttributes) {
    Terminal terminal;
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    Params(terminal.engine()).PrinterUseTerminalFonts = 1;
    Params(terminal.engine()).PrinterFontSize = 1;
    terminal.Feed("\x1b[7mA\x1b[0mB");
    PrintScreen(terminal.engine(), 0);
    const std::string printed = Handed(printer);
    // No glyph files are open here, so the glyphs are blank: the reversed
    // cell is all ink (its blank columns too), the plain one all paper.
    const std::string header("\x1b*\x27\x0a\x00", 5);
    std::string inverted, plain;
    for (int column = 0; column < 10; ++column) {
        inverted += std::string("\xff\xff\x00", 3);
        plain += std::string(3, '\0');
    }
    ASSERT_GE(printed.size(), 2 * (header.size() + 30));
    EXPECT_EQ(printed.substr(0, 35), header + inverted);
    EXPECT_EQ(printed.substr(35, 35), header + plain);
    EXPECT_FALSE(terminal.engine().printer.framing) << "framing ends with the screen print";
}

TEST(ScreenPrint, AutoPrintPrintsEachRowAtItsLineFeed) {
    Terminal terminal;
    RecordingPrinter printer;
    terminal.engine().host.printer = &printer;
    terminal.Feed("\x1bz22;2eAB\r\nC");
    EXPECT_EQ(Handed(printer), Row("AB"));
    EXPECT_EQ(terminal.Row(1), "AB");
}

}  // namespace
}  // namespace kelvara::engine
