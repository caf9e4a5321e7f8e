// Modes set by the host, character-set shifts, printer modes, conformance
// level, host settings and the extended CSI / sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/terminal/engine/ReplyHarness.h"

namespace kelvara::engine {
namespace {

using harness::Terminal;

// E + "=" and CSI + "4h" only compile because these prefixes are std::string; two string literals
// cannot be joined with +.
const std::string E = "\x1b";
const std::string CSI = "\x1b[";
// An emulation type number that no emulation has (a damaged record): it
// acts as none of the types that have rows of their own.
constexpr int kOtherType = 9;

// One observable byte of the engine or its record after the sequence.
struct ModeCase {
    // Label that SCOPED_TRACE prints, so a failing row of the table can be told apart from the
    // others.
    const char* what;
    // Emulation type handed to the Terminal constructor; the record's EmulationType starts from
    // it, which the Type reader later compares against.
    int type;
    // Runs on the session record before the restart, so lock flags and profile values are in place
    // when the bytes arrive.
    std::function<void(SessionParams&)> setup;
    // Whole input for the case; many rows set a mode and then reset it, so the reset is checked
    // from a non-default value.
    std::string bytes;
    // Picks one integer out of the record or the live engine state; the value that result is
    // compared with follows.
    std::function<int(Terminal&)> read;
    int expected;
};

// Readers ending in Record() see the stored session settings, those going through engine() see the
// emulator's live state; each mode is checked where its row expects it to land.
int InsertState(Terminal& t) { return t.Record().InsertState; }
int NewLineMode(Terminal& t) { return t.Record().PinpadNewline; }
int KeyboardLocked(Terminal& t) { return t.engine().status.KeyboardLocked; }
int CursorKeys(Terminal& t) { return t.Record().PinpadCursorKey; }
// DECAWM is read from the record's LineFeed field: the rows expect 0 after CSI ? 7 l and 1 once
// CSI ? 7 h follows.
int AutoWrap(Terminal& t) { return t.Record().LineFeed; }
int Keypad(Terminal& t) { return t.Record().PinpadAuxDigital; }
// Inverted with respect to the mode: DECBKM reset (CSI ? 67 l) gives 1 and set gives 0.
int DelKey(Terminal& t) { return t.Record().PinpadDelKey; }
int AutoAnswer(Terminal& t) { return t.Record().AutoAnswer; }
int AutoAdjust(Terminal& t) { return t.Record().ChineseAutoAdjust; }
// Also inverted: CSI ? 14 l leaves 1 here and CSI ? 14 h gives 0, while ct100 ESC d sets it to 1
// and vt100 ESC d leaves it at 0.
int TerminalFonts(Terminal& t) { return t.Record().PrinterUseTerminalFonts; }
int CursorHidden(Terminal& t) { return t.Record().CursorHide; }
// The flag test is folded to 0 or 1 so EXPECT_EQ can compare it with the expected 1 or 0.
int CaretHidden(Terminal& t) { return (t.engine().screen.cursor.caretFlags & kCaretHidden) ? 1 : 0; }
int Type(Terminal& t) { return t.Record().EmulationType; }
int PrintMode(Terminal& t) { return t.engine().status.PrintMode; }
int CommunicationCode(Terminal& t) { return t.Record().ChineseCommunicationCode; }
int LinkState(Terminal& t) { return t.Record().LocalMode; }
int LeadingCode(Terminal& t) { return t.Record().ChineseLeadingCode; }
int PrinterType(Terminal& t) { return t.Record().PrinterType; }
int PrintOption(Terminal& t) { return t.engine().modes.printOption; }
int PrintStyle(Terminal& t) { return t.engine().modes.printStyle; }
int FontSize(Terminal& t) { return t.Record().PrinterFontSize; }
int WordSpace(Terminal& t) { return t.Record().PrinterWordSpace; }
// Only the first COM port is read; on tvi925, SO yields 2 and a following SI yields 1 here, while
// GL stays on G0.
int FlowControl(Terminal& t) { return t.Record().ComPorts[0].ComProtocol; }
int GlIndex(Terminal& t) { return t.engine().charsets.glIndex; }
int GrIndex(Terminal& t) { return t.engine().charsets.grIndex; }
int OriginMode(Terminal& t) { return t.engine().motion.originMode; }
int Columns(Terminal& t) { return t.engine().screen.columnCount; }
int CursorRow(Terminal& t) { return t.CursorRow(); }

// Setup that leaves the record as the harness built it.
void Nothing(SessionParams&) {}
// With the lock set, CSI ? 1 h leaves PinpadCursorKey at 0, as the "while locked" row expects.
void CursorKeysLocked(SessionParams& p) { p.PinpadLockCursorKey = 1; }
// The keypad lock holds against CSI ? 66 h, ESC = and ESC z 21;2 e alike; each of those rows
// expects 0 with it and 1 with the unlocked setup.
void KeypadLocked(SessionParams& p) { p.PinpadLockAuxDigital = 1; }
void KeypadUnlocked(SessionParams& p) { p.PinpadLockAuxDigital = 0; }
// UserVersion 6 changes what DECSCL 61;2 selects: ansi instead of ct100.
void Profile6(SessionParams& p) { p.UserVersion = 6; }
// Starting from a word space of 3 lets the "keeps the word space" row show that CSI 1;0;0;9 R
// leaves it at 3; with the default setup the same sequence sets style to 0xFD.
void WordSpace3(SessionParams& p) { p.PrinterWordSpace = 3; }

// Each row runs on a fresh terminal; rows marked "unchanged" first set a known value, then send a
// parameter that must leave it, e.g. ESC z 27;0 e gives 0x5C and a following 27;8 keeps 0x5C.
const ModeCase kModeCases[] = {
    // ANSI modes
    {"IRM set", kEmuVt100, Nothing, CSI + "4h", InsertState, 1},
    {"IRM reset", kEmuVt100, Nothing, CSI + "4h" + CSI + "4l", InsertState, 0},
    {"LNM set", kEmuVt100, Nothing, CSI + "20h", NewLineMode, 1},
    {"every parameter is applied", kEmuVt100, Nothing, CSI + "4;20h", NewLineMode, 1},
    {"KAM set", kEmuVt100, Nothing, CSI + "2h", KeyboardLocked, 1},
    {"KAM reset", kEmuVt100, Nothing, CSI + "2h" + CSI + "2l", KeyboardLocked, 0},
    // DEC private modes
    {"DECCKM set", kEmuVt100, Nothing, CSI + "?1h", CursorKeys, 1},
    {"DECCKM set while locked", kEmuVt100, CursorKeysLocked, CSI + "?1h", CursorKeys, 0},
    {"DECCKM reset", kEmuVt100, Nothing, CSI + "?1h" + CSI + "?1l", CursorKeys, 0},
    {"DECAWM reset", kEmuVt100, Nothing, CSI + "?7l", AutoWrap, 0},
    {"DECAWM set", kEmuVt100, Nothing, CSI + "?7l" + CSI + "?7h", AutoWrap, 1},
    {"DECNKM set", kEmuVt100, KeypadUnlocked, CSI + "?66h", Keypad, 1},
    {"DECNKM set while locked", kEmuVt100, KeypadLocked, CSI + "?66h", Keypad, 0},
    {"DECBKM set: backspace sends BS", kEmuVt100, Nothing, CSI + "?67l" + CSI + "?67h", DelKey, 0},
    {"DECBKM reset: backspace sends DEL", kEmuVt100, Nothing, CSI + "?67l", DelKey, 1},
    {"answerback on", kEmuVt100, Nothing, CSI + "?101h", AutoAnswer, 1},
    {"answerback off", kEmuVt100, Nothing, CSI + "?101h" + CSI + "?101l", AutoAnswer, 0},
    {"?12 Chinese auto adjust", kEmuVt100, Nothing, CSI + "?12h", AutoAdjust, 1},
    {"?14 set: printer fonts", kEmuVt100, Nothing, CSI + "?14l" + CSI + "?14h", TerminalFonts, 0},
    {"?14 reset: terminal fonts", kEmuVt100, Nothing, CSI + "?14l", TerminalFonts, 1},
    {"DECTCEM reset hides", kEmuVt100, Nothing, CSI + "?25l", CursorHidden, 1},
    {"DECTCEM reset hides the caret", kEmuVt100, Nothing, CSI + "?25l", CaretHidden, 1},
    {"DECTCEM set shows", kEmuVt100, Nothing, CSI + "?25l" + CSI + "?25h", CaretHidden, 0},
    {"DECOM set", kEmuVt100, Nothing, CSI + "5;20r" + CSI + "?6h", OriginMode, 1},
    {"DECOM set homes to the top margin", kEmuVt100, Nothing, CSI + "5;20r" + CSI + "10;10H" + CSI + "?6h",
     CursorRow, 5},
    {"DECOM reset homes to row 1", kEmuVt100, Nothing, CSI + "5;20r" + CSI + "?6h" + CSI + "?6l", CursorRow, 1},
    {"DECCOLM set", kEmuVt100, Nothing, CSI + "?3h", Columns, 132},
    {"DECCOLM reset", kEmuVt100, Nothing, CSI + "?3h" + CSI + "?3l", Columns, 80},
    {"unlisted private mode", kEmuVt100, Nothing, CSI + "?5h", InsertState, 0},
    // keypad
    {"DECKPAM", kEmuVt100, KeypadUnlocked, E + "=", Keypad, 1},
    {"DECKPAM while locked", kEmuVt100, KeypadLocked, E + "=", Keypad, 0},
    {"DECKPNM", kEmuVt100, Nothing, E + "=" + E + ">", Keypad, 0},
    // character sets
    {"SO locks G1", kEmuVt100, Nothing, "\x0e", GlIndex, 1},
    {"SI locks G0", kEmuVt100, Nothing, "\x0e\x0f", GlIndex, 0},
    {"LS2", kEmuVt220, Nothing, E + "n", GlIndex, 2},
    {"LS3", kEmuVt220, Nothing, E + "o", GlIndex, 3},
    {"LS3R", kEmuVt220, Nothing, E + "|", GrIndex, 3},
    {"LS2R", kEmuVt220, Nothing, E + "}", GrIndex, 2},
    {"LS1R on vt400", kEmuVt400Bit7, Nothing, E + "~", GrIndex, 1},
    {"vt400 ESC ~ b: LS1R, then b is text", kEmuVt400Bit7, Nothing, E + "~b", PrintMode, 0},
    {"vt220 ESC ~ waits: ESC ~ b is printer-controller mode", kEmuVt220, Nothing, E + "~b", PrintMode, 2},
    {"vt220 ESC ~ shifts no set", kEmuVt220, Nothing, E + "~", GrIndex, 0},
    {"a type number no emulation has: ESC ~ waits too", kOtherType, Nothing, E + "~b", PrintMode, 2},
    {"ESC SP L: G1 into GR", kEmuVt220, Nothing, E + "n" + E + " L", GrIndex, 1},
    {"ESC SP L: G0 into GL", kEmuVt220, Nothing, E + "n" + E + " L", GlIndex, 0},
    {"ESC SP M leaves GR", kEmuVt220, Nothing, E + "}" + E + " M", GrIndex, 2},
    {"tvi925 SO sets DSR/DTR flow control", kEmuTvi925, Nothing, "\x0e", FlowControl, 2},
    {"tvi925 SI sets XON/XOFF", kEmuTvi925, Nothing, "\x0e\x0f", FlowControl, 1},
    {"tvi925 SO shifts no set", kEmuTvi925, Nothing, "\x0e", GlIndex, 0},
    // C1 reply form
    {"S8C1T: vt400 7-bit becomes 8-bit", kEmuVt400Bit7, Nothing, E + " G", Type, kEmuVt400Bit8},
    {"S7C1T: vt400 8-bit becomes 7-bit", kEmuVt400Bit8, Nothing, E + " F", Type, kEmuVt400Bit7},
    {"S8C1T leaves vt220", kEmuVt220, Nothing, E + " G", Type, kEmuVt220},
    // conformance level
    {"DECSCL 61;2 ct100", kEmuVt220, Nothing, CSI + "61;2\"p", Type, kEmuCt100},
    {"DECSCL 61;2 profile 6 ansi", kEmuVt220, Profile6, CSI + "61;2\"p", Type, kEmuAnsi},
    {"DECSCL 61;3 xenix", kEmuVt220, Nothing, CSI + "61;3\"p", Type, kEmuXenix},
    {"DECSCL 61;4 ansi", kEmuVt220, Nothing, CSI + "61;4\"p", Type, kEmuAnsi},
    {"DECSCL 61;5 tvi925", kEmuVt220, Nothing, CSI + "61;5\"p", Type, kEmuTvi925},
    {"DECSCL 61 vt100", kEmuVt220, Nothing, CSI + "61\"p", Type, kEmuVt100},
    {"DECSCL 62 vt400 8-bit", kEmuVt100, Nothing, CSI + "62\"p", Type, kEmuVt400Bit8},
    {"DECSCL 63;1 vt400 7-bit", kEmuVt100, Nothing, CSI + "63;1\"p", Type, kEmuVt400Bit7},
    {"DECSCL 64;2 vt400 8-bit", kEmuVt100, Nothing, CSI + "64;2\"p", Type, kEmuVt400Bit8},
    {"DECSCL 62;7 unchanged", kEmuVt100, Nothing, CSI + "62;7\"p", Type, kEmuVt100},
    {"DECSCL 65 unchanged", kEmuVt100, Nothing, CSI + "65\"p", Type, kEmuVt100},
    // host settings ESC z Ps ; Pv e
    {"ESC z 21;2 e keypad", kEmuVt100, KeypadUnlocked, E + "z21;2e", Keypad, 1},
    {"ESC z 21;2 e keypad locked", kEmuVt100, KeypadLocked, E + "z21;2e", Keypad, 0},
    {"ESC z 22;2 e auto print", kEmuVt100, Nothing, E + "z22;2e", PrintMode, 1},
    {"ESC z 22;2 e hides the cursor", kEmuVt100, Nothing, E + "z22;2e", CursorHidden, 1},
    {"ESC z 22;1 e controller mode", kEmuVt100, Nothing, E + "z22;1e", PrintMode, 2},
    {"ESC z 23;0 e no Chinese", kEmuVt100, Nothing, E + "z23;0e", CommunicationCode, 1},
    {"ESC z 23;2 e idcode", kEmuVt100, Nothing, E + "z23;2e", CommunicationCode, 2},
    {"ESC z 23;3 e unchanged", kEmuVt100, Nothing, E + "z23;2e" + E + "z23;3e", CommunicationCode, 2},
    {"ESC z 24;10 e ct100", kEmuVt100, Nothing, E + "z24;10e", Type, kEmuCt100},
    {"ESC z 24;12 e vt100", kEmuCt100, Nothing, E + "z24;12e", Type, kEmuVt100},
    {"ESC z 26;1 e local", kEmuVt100, Nothing, E + "z26;1e", LinkState, kLinkLocal},
    {"ESC z 27;3 e leading code", kEmuVt100, Nothing, E + "z27;3e", LeadingCode, 0x60},
    {"ESC z 27;8 e unchanged", kEmuVt100, Nothing, E + "z27;0e" + E + "z27;8e", LeadingCode, 0x5C},
    // host character code
    {"CSI 4 E idcode", kEmuVt100, Nothing, CSI + "4E", CommunicationCode, 2},
    {"CSI 5 E cnc", kEmuVt100, Nothing, CSI + "5E", CommunicationCode, 3},
    {"CSI 2 E unchanged", kEmuVt100, Nothing, CSI + "5E" + CSI + "2E", CommunicationCode, 3},
    // printer modes
    {"ESC { controller mode", kEmuVt100, Nothing, E + "{", PrintMode, 2},
    {"CSI 4 i ends printing", kEmuVt100, Nothing, CSI + "?5i" + CSI + "4i", PrintMode, 0},
    {"CSI 5 i controller mode", kEmuVt100, Nothing, CSI + "5i", PrintMode, 2},
    {"CSI ? 5 i auto print", kEmuVt100, Nothing, CSI + "?5i", PrintMode, 1},
    {"CSI ? 4 i ends auto print", kEmuVt100, Nothing, CSI + "?5i" + CSI + "?4i", PrintMode, 0},
    {"CSI 5;1 i takes one parameter only", kEmuVt100, Nothing, CSI + "5;1i", PrintMode, 0},
    {"ct100 ESC ( auto print", kEmuCt100, Nothing, E + "(", PrintMode, 1},
    {"ct100 ESC ( hides the cursor", kEmuCt100, Nothing, E + "(", CursorHidden, 1},
    {"ct100 ESC ) ends it", kEmuCt100, Nothing, E + "(" + E + ")", PrintMode, 0},
    {"ct100 ESC ) shows the cursor", kEmuCt100, Nothing, E + "(" + E + ")", CursorHidden, 0},
    // printer font and style
    {"ESC e option bit", kEmuVt100, Nothing, E + "e", PrintOption, 1},
    {"ct100 ESC b style 3", kEmuCt100, Nothing, E + "b", PrintStyle, 3},
    {"ct100 ESC b font size", kEmuCt100, Nothing, E + "b", FontSize, 1},
    {"ct100 ESC g style 1", kEmuCt100, Nothing, E + "g", PrintStyle, 1},
    {"ct100 ESC d terminal fonts", kEmuCt100, Nothing, E + "d", TerminalFonts, 1},
    {"vt100 ESC b does nothing", kEmuVt100, Nothing, E + "b", PrintStyle, 0},
    {"vt100 ESC d leaves the fonts", kEmuVt100, Nothing, E + "d", TerminalFonts, 0},
    {"ct100 ESC e option bit", kEmuCt100, Nothing, E + "e", PrintOption, 1},
    {"a type number no emulation has: ESC b does nothing", kOtherType, Nothing, E + "b", PrintStyle, 0},
    {"a type number no emulation has: ESC e option bit", kOtherType, Nothing, E + "e", PrintOption, 1},
    {"CSI 0;1;1;4 R option", kEmuVt100, Nothing, CSI + "0;1;1;4R", PrintOption, 1},
    {"CSI 0;1;1;4 R style", kEmuVt100, Nothing, CSI + "0;1;1;4R", PrintStyle, 3},
    {"CSI 0;1;1;4 R word space", kEmuVt100, Nothing, CSI + "0;1;1;4R", WordSpace, 4},
    {"CSI 1;0;0;9 R style wraps in 8 bits", kEmuVt100, Nothing, CSI + "1;0;0;9R", PrintStyle, 0xFD},
    {"CSI 1;0;0;9 R keeps the word space", kEmuVt100, WordSpace3, CSI + "1;0;0;9R", WordSpace, 3},
    {"CSI 1;0;0 R needs four parameters", kEmuVt100, Nothing, CSI + "1;0;0R", PrintStyle, 0},
    // extended CSI Ps / x
    {"CSI 3 / F ansi", kEmuVt100, Nothing, CSI + "3/F", Type, kEmuAnsi},
    {"CSI 0 / F vt400 8-bit", kEmuVt100, Nothing, CSI + "0/F", Type, kEmuVt400Bit8},
    {"CSI 4 / F xenix", kEmuVt100, Nothing, CSI + "4/F", Type, kEmuXenix},
    {"CSI 5 / F unchanged", kEmuVt100, Nothing, CSI + "5/F", Type, kEmuVt100},
    {"CSI 1 / t printer type 2", kEmuVt100, Nothing, CSI + "1/t", PrinterType, 2},
    {"CSI 7 / t printer type 3", kEmuVt100, Nothing, CSI + "7/t", PrinterType, 3},
    {"CSI 2 / t unchanged", kEmuVt100, Nothing, CSI + "7/t" + CSI + "2/t", PrinterType, 3},
};

// Table-driven: one terminal per row, so no mode leaks from one case into the next.
TEST(Modes, HostSetsTheMode) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(c.type);
        // Setup edits the record of a terminal that is already built, and Restart follows it so
        // the bytes are fed to a terminal started with those settings.
        c.setup(terminal.Record());
        terminal.Restart();
        terminal.Feed(c.bytes);
        // The reader runs only after all bytes are fed, so a set-then-reset row sees the final
        // state.
        EXPECT_EQ(c.read(terminal), c.expected);
    }
}

// CR puts the cursor back on column 1 over "ABC"; with IRM set, X and Y are inserted and push ABC
// right, giving "XYABC" rather than "XYC".
TEST(Modes, InsertModeShiftsText) {
    Terminal terminal;
    terminal.Feed("ABC\r" + CSI + "4hXY");
    EXPECT_EQ(terminal.Row(1), "XYABC");
}

// Column 130 exists only on the 132-column page; "wide" there and "narrow" on the 80-column page
// both vanish, because each DECCOLM switch clears the page and homes the cursor to row 1, column
// 1.
TEST(Modes, ColumnModeClearsThePageInItsNewWidth) {
    Terminal terminal;
    terminal.Feed(CSI + "?3h" + CSI + "1;130Hwide" + CSI + "?3l" + "narrow" + CSI + "?3h");
    EXPECT_EQ(terminal.Row(1), "");
    EXPECT_EQ(terminal.CursorRow(), 1);
    EXPECT_EQ(terminal.CursorColumn(), 1);
}

// SO makes G1 the locked set for 'a', SI returns to G0; ESC N shifts only the next 'a' into G2, so
// 'b' is plain, and ESC O does the same with G3 for 'c'.
TEST(Modes, SingleShiftsLastOneCharacter) {
    Terminal terminal(kEmuVt220);
    terminal.Feed(std::string("\x0e" "a" "\x0f") + E + "N" + "ab" + E + "O" + "c");
    // The code's high byte names the set; G2 and G3 both give 0x0600 here, so cells 2 and 4 cannot
    // tell those two sets apart.
    EXPECT_EQ(terminal.Cell(1, 1).code, 0x0400 | 'a');  // G1: line drawing
    EXPECT_EQ(terminal.Cell(1, 2).code, 0x0600 | 'a');  // G2 once
    EXPECT_EQ(terminal.Cell(1, 3).code, 'b');
    EXPECT_EQ(terminal.Cell(1, 4).code, 0x0600 | 'c');  // G3
}

// Every mode in the stream is moved off its default first, so CSI ! p can be seen undoing it: on
// vt400 7-bit it does, on vt220 everything stays as set.
TEST(Modes, SoftResetOnVt400Only) {
    for (int type : {kEmuVt400Bit7, kEmuVt220}) {
        SCOPED_TRACE(type);
        Terminal terminal(type);
        terminal.Feed(CSI + "4h" + CSI + "?25l" + CSI + "?1h" + CSI + "7m" + CSI + "5;5H" + CSI + "!p");
        // Only the vt400 7-bit terminal is expected to act on the soft reset.
        const bool reset = type == kEmuVt400Bit7;
        EXPECT_EQ(terminal.Record().InsertState, reset ? 0 : 1);
        EXPECT_EQ(terminal.Record().CursorHide, reset ? 0 : 1);
        EXPECT_EQ(terminal.Record().PinpadCursorKey, reset ? 0 : 1);
        // The stream never touches CSI ? 7; LineFeed starts at 1 and drops to 0 only through the
        // reset.
        EXPECT_EQ(terminal.Record().LineFeed, reset ? 0 : 1);
        // CSI 7 m leaves the current attribute at 0x0085; only the reset brings it back to 0x0005.
        EXPECT_EQ(terminal.Attribute(), reset ? 0x0005 : 0x0085);
        // The cursor placed by CSI 5;5 H stays on row 5 unless the reset moves it back to row 1.
        EXPECT_EQ(terminal.CursorRow(), reset ? 1 : 5);
    }
}

// With kEmuAnsi, CSI = 14;12 C sets the hidden caret flag, and CSI = 10;12 C clears it again while
// setting the underline caret flag.
TEST(Modes, AnsiCursorShape) {
    Terminal terminal(kEmuAnsi);
    terminal.Feed(CSI + "=14;12C");
    EXPECT_TRUE(terminal.engine().screen.cursor.caretFlags & kCaretHidden);
    terminal.Feed(CSI + "=10;12C");
    EXPECT_FALSE(terminal.engine().screen.cursor.caretFlags & kCaretHidden);
    EXPECT_TRUE(terminal.engine().screen.cursor.caretFlags & kCaretUnderline);
}

}  // namespace
}  // namespace kelvara::engine
