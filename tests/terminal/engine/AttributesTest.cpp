// SGR and DECSCA: (type, colour mode, profile, sequence) -> attribute word.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "terminal/engine/core/ModesAndReports.h"
#include "tests/terminal/engine/ReplyHarness.h"

namespace kelvara::engine {
namespace {

using harness::Terminal;

// The CSI introducer in its 7-bit ESC [ form, kept as a std::string so each case can build its
// bytes with "+" from literals.
const std::string CSI = "\x1b[";

// One row of the SGR table: the emulation type, and the ColorMode and UserVersion values written
// to the record, the bytes fed after Restart, and the whole 16-bit attribute word expected
// afterwards, the 0x8000 bit included.
struct RenditionCase {
    const char* what;
    int type;
    int colour;   // ColorMode
    int profile;  // UserVersion
    std::string bytes;
    std::uint16_t word;
};

// Start: the word is 5 after a reset of the screen.
const RenditionCase kRenditionCases[] = {
    {"CSI m resets with the protection bit", kEmuVt100, 0, 0, CSI + "7m" + CSI + "m", 0x8005},
    {"CSI 0 m", kEmuVt100, 0, 0, CSI + "7m" + CSI + "0m", 0x8005},
    {"bold without colour is colour 7", kEmuVt100, 0, 0, CSI + "0;1m", 0x8007},
    {"bold in colour mode is colour 2", kEmuVt100, 1, 0, CSI + "0;1m", 0x8002},
    {"faint without colour", kEmuVt100, 0, 0, CSI + "2m", 0x0002},
    {"faint in colour mode", kEmuVt100, 1, 0, CSI + "2m", 0x0006},
    {"faint, colour, profile 11 unchanged", kEmuVt100, 1, 11, CSI + "2m", 0x0005},
    {"general 3 sets 0x40", kEmuVt220, 0, 0, CSI + "3m", 0x0045},
    {"a type number no emulation has: general 3", 9, 0, 0, CSI + "3m", 0x0045},
    {"a type number no emulation has: general 8", 9, 0, 0, CSI + "8m", 0x0015},
    {"ansi 3 sets 0x20", kEmuAnsi, 0, 0, CSI + "3m", 0x0025},
    {"ct100 3 sets 0x20", kEmuCt100, 0, 0, CSI + "3m", 0x0025},
    {"underline", kEmuVt100, 0, 0, CSI + "4m", 0x0105},
    {"blink without colour", kEmuVt100, 0, 0, CSI + "5m", 0x000D},
    {"blink in colour mode is also colour 1", kEmuVt100, 1, 0, CSI + "5m", 0x0009},
    {"general 6 is colour 0", kEmuVt100, 0, 0, CSI + "6m", 0x0000},
    {"ansi 6 sets 0x40", kEmuAnsi, 0, 0, CSI + "6m", 0x0045},
    {"reverse", kEmuVt100, 0, 0, CSI + "7m", 0x0085},
    {"general 8 sets 0x10", kEmuVt100, 0, 0, CSI + "8m", 0x0015},
    {"ansi 8 is colour 0", kEmuAnsi, 0, 0, CSI + "8m", 0x0000},
    {"ct100 8 does nothing", kEmuCt100, 0, 0, CSI + "8m", 0x0005},
    {"general 9 sets 0x20", kEmuVt100, 0, 0, CSI + "9m", 0x0025},
    {"ansi 9 sets 0x10", kEmuAnsi, 0, 0, CSI + "9m", 0x0015},
    {"22 back to colour 5", kEmuVt100, 0, 0, CSI + "1;22m", 0x0005},
    {"ct100 22 does nothing", kEmuCt100, 0, 0, CSI + "0;1;22m", 0x8007},
    {"23 clears 0x40", kEmuVt100, 0, 0, CSI + "3;23m", 0x0005},
    {"24, 25, 27 clear", kEmuVt100, 0, 0, CSI + "4;5;7;24;25;27m", 0x0005},
    {"ansi 26 clears 0x40", kEmuAnsi, 0, 0, CSI + "6;26m", 0x0005},
    {"general 26 is colour 5", kEmuVt100, 0, 0, CSI + "6;26m", 0x0005},
    {"ansi 28 is colour 5", kEmuAnsi, 0, 0, CSI + "8;28m", 0x0005},
    {"general 28 and 29 clear", kEmuVt100, 0, 0, CSI + "8;9;28;29m", 0x0005},
    // Each reset takes back only its own bit (0x10, 0x20 and 0x40 all set first).
    {"general 23 clears only 0x40", kEmuVt100, 0, 0, CSI + "3;8;9;23m", 0x0035},
    {"general 28 clears only 0x10", kEmuVt100, 0, 0, CSI + "3;8;9;28m", 0x0065},
    {"general 29 clears only 0x20", kEmuVt100, 0, 0, CSI + "3;8;9;29m", 0x0055},
    {"general 26 keeps the bits", kEmuVt100, 0, 0, CSI + "3;8;9;6;26m", 0x0075},
    {"ansi 23 clears only 0x20", kEmuAnsi, 0, 0, CSI + "3;6;9;23m", 0x0055},
    {"ansi 26 clears only 0x40", kEmuAnsi, 0, 0, CSI + "3;6;9;26m", 0x0035},
    {"ansi 29 clears only 0x10", kEmuAnsi, 0, 0, CSI + "3;6;9;29m", 0x0065},
    {"ansi 28 keeps the bits", kEmuAnsi, 0, 0, CSI + "3;6;9;8;28m", 0x0075},
    {"ct100 82 is colour 5", kEmuCt100, 0, 0, CSI + "0;2;82m", 0x8005},
    {"82 elsewhere does nothing", kEmuVt100, 0, 0, CSI + "0;2;82m", 0x8002},
    {"foreground needs colour mode", kEmuVt100, 0, 0, CSI + "31m", 0x0005},
    {"SGR 31 is red (code 7)", kEmuVt100, 1, 0, CSI + "31m", 0x0007},
    {"SGR 34 is blue (code 1)", kEmuVt100, 1, 0, CSI + "34m", 0x0001},
    {"SGR 44 is a blue background", kEmuVt100, 1, 0, CSI + "44m", 0x0015},
    {"SGR 47 white background", kEmuVt100, 1, 0, CSI + "47m", 0x0055},
    {"background needs colour mode", kEmuVt100, 0, 0, CSI + "47m", 0x0005},
    {"profile 11: 33 after bold gives 5", kEmuVt100, 1, 11, CSI + "1;33m", 0x0005},
    {"profile 12: bold colour flag off again after 0", kEmuVt100, 1, 12, CSI + "1;0;33m", 0x8006},
    {"profile 11 colour: 3 leaves the background", kEmuVt100, 1, 11, CSI + "44;3m", 0x0015},
    {"profile 11 colour: 28 leaves the background", kEmuVt100, 1, 11, CSI + "44;28m", 0x0015},
    {"profile 11 colour: 6 clears the background too", kEmuVt100, 1, 11, CSI + "44;6m", 0x0000},
    {"profile 11 without colour: 3 sets 0x40", kEmuVt100, 0, 11, CSI + "3m", 0x0045},
    {"ansi 2;f;b sets both colours", kEmuAnsi, 0, 0, CSI + "2;3;4m", 0x0016},
    {"ansi 2;f;b takes f and b modulo 8", kEmuAnsi, 1, 0, CSI + "2;9;15m", 0x0057},
    {"ansi 2;f is faint", kEmuAnsi, 0, 0, CSI + "2;4m", 0x0102},
    {"unknown values are ignored", kEmuVt100, 0, 0, CSI + "99;1000;65535m", 0x0005},
    {"DECSCA 1 protects", kEmuVt220, 0, 0, CSI + "1\"q", 0x8005},
    {"DECSCA 2 unprotects", kEmuVt220, 0, 0, CSI + "m" + CSI + "2\"q", 0x0005},
    {"DECSCA 0 unprotects", kEmuVt220, 0, 0, CSI + "m" + CSI + "0\"q", 0x0005},
    {"DECSCA 3 is ignored", kEmuVt220, 0, 0, CSI + "m" + CSI + "3\"q", 0x8005},
};

// Each row gets its own Terminal so no word or bold state carries over from the row before. The
// record is changed first and Restart follows, so each case starts from the reset word under its
// own settings. For example, "bold in colour mode" feeds CSI 0;1m and expects 0x8002, where the
// same bytes without colour mode give 0x8007.
TEST(SelectGraphicRendition, WordAfterSequence) {
    for (const RenditionCase& c : kRenditionCases) {
        // A single TEST walks the whole table, so the trace names the failing row.
        SCOPED_TRACE(c.what);
        Terminal terminal(c.type);
        terminal.Record().ColorMode = static_cast<std::uint8_t>(c.colour);
        terminal.Record().UserVersion = static_cast<std::uint8_t>(c.profile);
        terminal.Restart();
        terminal.Feed(c.bytes);
        // The actual word is streamed in hex on failure, matching how the table writes its
        // expected values.
        EXPECT_EQ(terminal.Attribute(), c.word) << std::hex << terminal.Attribute();
    }
}

// A written character takes the word in force when it is written. A gets underline plus reverse
// (0x0100 | 0x0080 over the reset 5, giving 0x0185). B, written after CSI m, gets 0x8005 with the
// protection bit, as in the first table row. The 0x81FF mask drops the other cell bits from the
// comparison.
TEST(SelectGraphicRendition, CharactersTakeTheWord) {
    Terminal terminal;
    terminal.Feed(CSI + "4;7mA" + CSI + "mB");
    EXPECT_EQ(terminal.Cell(1, 1).attribute & 0x81FF, 0x0185);
    EXPECT_EQ(terminal.Cell(1, 2).attribute & 0x81FF, 0x8005);
}

// Expected charset fields are aggregate-initialised in the order glInUse, glLocked, grInUse,
// grLocked.
struct CharsetFieldCase {
    const char* what;
    int type;
    std::string bytes;
    CharsetFields fields;
};

// The rows show that SGR 12 sets all four fields to 0x600 only on vt100. SGR 10 on vt100, and 11
// on xenix, take the GL pair back to 0. Other types keep the fields they start with, which is {0,
// 0, 0x600, 0x600}.
const CharsetFieldCase kCharsetFieldCases[] = {
    {"vt100 SGR 12: all four 0x600", kEmuVt100, CSI + "12m", {0x600, 0x600, 0x600, 0x600}},
    {"vt100 SGR 12 then 10", kEmuVt100, CSI + "12;10m", {0, 0, 0x600, 0x600}},
    {"xenix SGR 11", kEmuXenix, CSI + "12;11m", {0, 0, 0x600, 0x600}},
    {"vt220 ignores SGR 12", kEmuVt220, CSI + "12m", {0, 0, 0x600, 0x600}},
    {"a type number no emulation has ignores SGR 12", 9, CSI + "12m", {0, 0, 0x600, 0x600}},
    {"ansi 2;f;b resets the fields", kEmuAnsi, CSI + "12m" + CSI + "2;1;1m", {0, 0, 0x600, 0x600}},
};

// No record change and no Restart here, so each type runs with the record it is built with.
TEST(SelectGraphicRendition, CharacterSetFields) {
    for (const CharsetFieldCase& c : kCharsetFieldCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(c.type);
        terminal.Feed(c.bytes);
        const CharsetFields& fields = terminal.engine().charsets.fields;
        EXPECT_EQ(fields.glInUse, c.fields.glInUse);
        EXPECT_EQ(fields.glLocked, c.fields.glLocked);
        EXPECT_EQ(fields.grInUse, c.fields.grInUse);
        EXPECT_EQ(fields.grLocked, c.fields.grLocked);
    }
}

// The area attribute change must mean what SGR means: for every word, the
// mask and bits give SGR's result on the colour and rendition bits and
// leave every other bit (protection, cell bits) alone.
TEST(SelectGraphicRendition, AreaChangeMatchesSgrOnEveryWord) {
    // Only parameters that RenditionMaskAndBits accepts, since the loop asserts it returns true; 3
    // and 31 are refused, as shown further down.
    const int kParameters[] = {0, 1, 4, 5, 7, 22, 24, 25, 27};
    const int kTypes[] = {kEmuVt100, kEmuAnsi, kEmuCt100};
    for (int type : kTypes) {
        for (int colour = 0; colour <= 1; ++colour) {
            Terminal terminal(type);
            terminal.Record().ColorMode = static_cast<std::uint8_t>(colour);
            for (int parameter : kParameters) {
                SCOPED_TRACE("type " + std::to_string(type) + " colour " + std::to_string(colour) + " SGR " +
                             std::to_string(parameter));
                // The area result is (word & keep) | set, so keep names the bits that survive and
                // set names the bits forced on.
                std::uint16_t keep = 0, set = 0;
                ASSERT_TRUE(RenditionMaskAndBits(terminal.engine(), parameter, &keep, &set));
                // A step of 0x0101 visits 256 words, from 0x0000 to 0xFFFF, with equal high and
                // low bytes. This covers every value of each byte without looping over all 65536
                // words.
                for (std::uint32_t word = 0; word <= 0xFFFF; word += 0x0101) {
                    // The current word is written directly, bypassing Restart, so SGR runs against
                    // exactly this word.
                    terminal.engine().screen.attribute = static_cast<std::uint16_t>(word);
                    // The bold colour flag is cleared on every pass so the SGR result depends only
                    // on the word and not on what an earlier parameter left behind.
                    terminal.engine().modes.boldColour = 0;
                    terminal.Feed(CSI + std::to_string(parameter) + "m");
                    const std::uint16_t bySgr = terminal.Attribute();
                    const std::uint16_t byArea = static_cast<std::uint16_t>((word & keep) | set);
                    // Only the low nine bits are compared with SGR, because SGR may change bits
                    // outside them. For example, CSI 0 m turns on 0x8000, which an area change
                    // must leave alone.
                    ASSERT_EQ(byArea & 0x01FF, bySgr & 0x01FF) << std::hex << word;
                    // Every bit above 0x01FF must equal the original word: keep has to hold them
                    // and set must add none.
                    ASSERT_EQ(byArea & ~0x01FF, word & ~0x01FFu) << std::hex << word;
                }
            }
        }
    }
}

// DECCARA on a written cell gives the cell what SGR before writing gives.
TEST(SelectGraphicRendition, ChangeAttributesInAreaFollowsTheTypesTable) {
    const int kTypes[] = {kEmuVt220, kEmuAnsi, kEmuCt100};
    // Pairs such as "5;25" check that a set followed by its reset in one sequence gives the same
    // cell under both paths.
    const char* kRenditions[] = {"1", "4", "5", "7", "22", "5;25", "7;27", "4;24", "1;0"};
    for (int type : kTypes) {
        for (int colour = 0; colour <= 1; ++colour) {
            for (const char* rendition : kRenditions) {
                SCOPED_TRACE("type " + std::to_string(type) + " colour " + std::to_string(colour) + " " + rendition);
                Terminal area(type);
                area.Record().ColorMode = static_cast<std::uint8_t>(colour);
                // One character is written at the home cell, and then DECCARA is applied with top,
                // left, bottom and right all 1, so the area is that single cell.
                area.Feed("x" + CSI + "1;1;1;1;" + rendition + "$r");
                Terminal sgr(type);
                sgr.Record().ColorMode = static_cast<std::uint8_t>(colour);
                // For the reference, the rendition is set first and the same character is written
                // under it.
                sgr.Feed(CSI + rendition + "mx");
                // The 0x8000 bit is left out because SGR 0 turns it on, as in the "1;0" case,
                // while the area change keeps it as it was.
                EXPECT_EQ(area.Cell(1, 1).attribute & 0x01FF, sgr.Cell(1, 1).attribute & 0x01FF);
            }
        }
    }
}

// RenditionMaskAndBits only computes. After it runs, the word is still reverse over the reset 5
// (0x0085) and the bold flag is still 0, even for parameter 1 in colour mode, where SGR 1 would
// give colour 2. Parameters 3 and 31 make it return false.
TEST(SelectGraphicRendition, AreaChangeLeavesTheWordAndBoldFlag) {
    Terminal terminal;
    terminal.Record().ColorMode = 1;
    terminal.Feed(CSI + "7m");
    std::uint16_t keep = 0, set = 0;
    EXPECT_TRUE(RenditionMaskAndBits(terminal.engine(), 1, &keep, &set));
    EXPECT_EQ(terminal.Attribute(), 0x0085);
    EXPECT_EQ(terminal.engine().modes.boldColour, 0);
    EXPECT_FALSE(RenditionMaskAndBits(terminal.engine(), 3, &keep, &set));
    EXPECT_FALSE(RenditionMaskAndBits(terminal.engine(), 31, &keep, &set));
}

}  // namespace
}  // namespace kelvara::engine
