// The byte parser: decoding, aborted sequences, parameter limits, the
// secondary escape states, character-set designation, device-control
// strings, looped-back replies and the printable fast path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "terminal/engine/road/DeviceActions.h"
#include "terminal/engine/session/HostParameters.h"
#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine::testing {
namespace {

// Shared setups for the case tables. The second field turns GBK off in kVt100NoGbk, so 0x80–0x9F
// bytes act as C1 controls there. The fourth field is the profile number, as the profile 5, 9 and
// 4 cases use it.
const TerminalSetup kVt100{};
const TerminalSetup kVt100NoGbk{kEmuVt100, false};
const TerminalSetup kTvi925{kEmuTvi925};
const TerminalSetup kVt400{kEmuVt400Bit7};
const TerminalSetup kProfile5{kEmuVt100, true, true, 5};

// Builds `times` copies of `text` back to back; zero or a negative count gives an empty string.
// The separator cases use it: Repeat(";1", 20) adds exactly 20 separators after the first
// parameter.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The reply port is the core's one way out: with nothing else wired (no
// protocol layer, no device units, a serial record that is not even on
// line) a DA reply still arrives there whole, and nothing is looped back.
TEST(ReplyPort, DeviceAttributesReplyLeavesThroughThePortWithNoLink) {
    // The engine is built bare, without the harness, so the recording port is the only place a
    // reply can go.
    auto engine = std::make_unique<Engine>();
    Params(*engine).EmulationType = kEmuVt100;
    Params(*engine).CommunicationMode = 0;
    Params(*engine).LocalMode = kLinkLocal;
    ::kelvara::testing::RecordingReplyPort port;
    // The port keeps each send as one string. The one-element vector expected below shows the
    // whole DA reply leaves in a single send rather than byte by byte.
    engine->host.replies = &port;
    // The parser and screen must be set up by hand here, since no harness does it for a bare
    // engine.
    ResetParser(*engine);
    InitScreen(*engine);
    const std::string query = "\x1b[c";
    FeedHostBytes(*engine, reinterpret_cast<const std::uint8_t*>(query.data()), static_cast<int>(query.size()));
    EXPECT_EQ(port.sends, std::vector<std::string>{"\x1b[?1;2c"});
    // An empty first row shows the reply was not parsed back as host text, unlike the local-mode
    // cases under Loopback.
    EXPECT_EQ(RowText(*engine, 1), "");
}

TEST(Decoder, ControlsAbortSequencesAndBytesReachTheirRoad) {
    // Each case gives a name, a setup, the bytes fed, the expected row texts from row 1, and the
    // cursor as {row, column}. For example, "\x1b[1\n2A" runs the LF inside the sequence and drops
    // the sequence. It then prints "2A" on row 2, leaving the cursor at {2, 3}. With 20 separators
    // the sequence is abandoned at the 20th and "1G" is printed; with 19 the G completes, so the
    // cursor goes to column 5.
    RunCases({
        {"a control byte inside a sequence runs and drops the sequence", kVt100, "\x1b[1\n2A", {"", "2A"}, {2, 3}, ""},
        {"CAN inside a sequence drops it", kVt100, "\x1b[5\x18" "5G", {"5G"}, {1, 3}, ""},
        {"0xFF never reaches a state", kVt100, "a\xff" "b", {"ab"}, {1, 3}, ""},
        {"without GBK 0x9B is CSI", kVt100NoGbk, "\x9b" "5G", {""}, {1, 5}, ""},
        {"without GBK 0x8D is reverse index", kVt100NoGbk, "\x1b[3;1H\x8d", {}, {2, 1}, ""},
        {"without GBK 0x85 is next line", kVt100NoGbk, "ab\x85" "c", {"ab", "c"}, {2, 2}, ""},
        {"with GBK 0x9B is a character", kVt100, "\x9b\x41" "5G", {"\x9b" "A5G"}, {1, 5}, ""},
        {"the 20th separator abandons the sequence", kVt100, "\x1b[5" + Repeat(";1", 20) + "G", {"1G"}, {1, 3}, ""},
        {"19 separators still make a sequence", kVt100, "\x1b[5" + Repeat(";1", 19) + "G", {""}, {1, 5}, ""},
        {"CSI SP digit goes on collecting", kVt100, "\x1b[ 5G", {""}, {1, 5}, ""},
        {"CSI SP final ends with no effect", kVt100, "\x1b[5 Gx", {"x"}, {1, 2}, ""},
        {"CSI & swallows one byte", kVt100, "\x1b[&xy", {"y"}, {1, 2}, ""},
        {"CSI + keeps the sequence open", kVt100, "\x1b[+5G", {""}, {1, 5}, ""},
        {"ESC SP [ is CSI", kVt100, "\x1b [5G", {""}, {1, 5}, ""},
        {"ESC ] swallows digits and one more byte", kVt100, "\x1b]0123;title", {"title"}, {1, 6}, ""},
        {"ESC z z swallows one more byte", kVt100, "\x1bzzab", {"b"}, {1, 2}, ""},
        {"an unassigned ESC final does nothing", kVt100, "\x1bVab", {"ab"}, {1, 3}, ""},
        {"ESC ? collects and ends", kVt100, "\x1b?1;2Xab", {"ab"}, {1, 3}, ""},
        {"tvi925: an unassigned ESC swallows text until a control", kTvi925, "\x1bKabc\rxyz", {"xyz"}, {1, 4}, ""},
        {"tvi925: ESC ! is unassigned too", kTvi925, "\x1b!abc", {""}, {1, 1}, ""},
        {"profile 5: ESC after a pending lead 0xBC backs up twice", kProfile5, "ab\xbc\x1b", {}, {1, 2}, ""},
        {"ansi: CSI = with another final shows the final", TerminalSetup{kEmuAnsi}, "\x1b[=5X", {"X"}, {1, 2}, ""},
        {"ansi: CSI = 14;12 C sets the cursor shape", TerminalSetup{kEmuAnsi}, "\x1b[=14;12C", {""}, {1, 1}, ""},
        {"vt100: CSI = ends the sequence", kVt100, "\x1b[=5X", {"5X"}, {1, 3}, ""},
        {"without GBK 0x90 opens a string and 0x9C ends it", kVt100NoGbk, "\x90" "1;1|17/41\x9c" "z", {"z"}, {1, 2}, ""},
    });
}

// Every state that collects numbers keeps at most 20: the 20th separator
// abandons the sequence (a string too), and what follows is plain text.
TEST(Decoder, EveryStateThatCollectsNumbersStopsAtTwenty) {
    // Worked example: 25 separators follow the introducer. The 20th abandons the sequence, so the
    // remaining 5 separators and "ok" print as 7 characters of text. That leaves the cursor at
    // column 8 in every case.
    const std::string separators = Repeat(";", 25);
    const std::string after = Repeat(";", 5) + "ok";
    RunCases({
        {"ESC !", kVt100, "\x1b!" + separators + "ok", {after}, {1, 8}, ""},
        {"ESC ?", kVt100, "\x1b?" + separators + "ok", {after}, {1, 8}, ""},
        {"ESC z", kVt100, "\x1bz" + separators + "ok", {after}, {1, 8}, ""},
        {"CSI", kVt100, "\x1b[" + separators + "ok", {after}, {1, 8}, ""},
        {"CSI ?", kVt100, "\x1b[?" + separators + "ok", {after}, {1, 8}, ""},
        {"CSI %", kVt100, "\x1b[%" + separators + "ok", {after}, {1, 8}, ""},
        {"CSI /", kVt100, "\x1b[/" + separators + "ok", {after}, {1, 8}, ""},
        {"ansi CSI =", TerminalSetup{kEmuAnsi}, "\x1b[=" + separators + "ok", {after}, {1, 8}, ""},
        {"DCS", kVt100, "\x1bP" + separators + "ok", {after}, {1, 8}, ""},
    });
}

TEST(CharacterSets, DesignationsStoreTheSetCodes) {
    struct Case {
        const char* what;
        TerminalSetup setup;
        std::string bytes;
        // The four character-set codes expected in G0 to G3 after the bytes are fed.
        std::uint16_t g[4];
    };
    const Case cases[] = {
        {"ESC ( 0 puts line drawing in G0", kVt100, "\x1b(0", {kCharsetLineDrawing, 0x400, 0x600, 0x600}},
        {"ESC ) A puts the UK set in G1", kVt100, "\x1b)A", {0, kCharsetUk, 0x600, 0x600}},
        {"ESC * A is refused for G2", kVt100, "\x1b*A", {0, 0x400, 0x600, 0x600}},
        {"ESC + < puts 0x300 in G3", kVt100, "\x1b+<", {0, 0x400, 0x600, kCharsetQuestion}},
        {"ESC - B puts ASCII in G1", kVt100, "\x1b-B", {0, 0, 0x600, 0x600}},
        {"ESC ( % 5 stores 0 in G0", kVt100, "\x1b)0\x1b(%5", {0, 0x400, 0x600, 0x600}},
        {"ESC ) % 5 stores 0x100 in G1", kVt100, "\x1b)%5", {0, kCharset96, 0x600, 0x600}},
        {"ESC ) % x is refused", kVt100, "\x1b)%x", {0, 0x400, 0x600, 0x600}},
        {"an unknown final is refused", kVt100, "\x1b(Q", {0, 0x400, 0x600, 0x600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(c.setup);
        // G2 and G3 are preset before feeding. The entries for them read 0x600 in every case that
        // does not designate them, so this stored value stays when a designation is refused.
        terminal.engine().charsets.g[2] = terminal.engine().charsets.g[3] = kCharsetGr;
        terminal.Feed(c.bytes);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(terminal.engine().charsets.g[i], c.g[i]) << "G" << i;
        // Every designation, refused ones included, must leave the escape machine back in the
        // ground state.
        EXPECT_EQ(terminal.engine().parser.escapeState, &GroundState);
    }
}

TEST(CharacterSets, LineDrawingCellsCarryTheSetCode) {
    Terminal terminal;
    terminal.Feed("\x1b(0q\x1b(Bq");
    // A cell stores the designated set's code ORed with the character. After ESC ( B the same 'q'
    // is stored as the bare character.
    EXPECT_EQ(terminal.Cell(1, 1).code, kCharsetLineDrawing | 'q');
    EXPECT_EQ(terminal.Cell(1, 2).code, 'q');
}

TEST(CharacterSets, SoftSetIsDesignatedByItsNameOnly) {
    Terminal terminal(kVt400);
    // The soft-set load string carries the name " @" (space intermediate, '@' final) right after
    // '{'. The parser remembers it so a later designation can match it.
    terminal.Feed("\x1bP1;1;0;0{ @??~~/NN\x1b\\");
    EXPECT_EQ(terminal.engine().parser.softNameIntermediate, ' ');
    EXPECT_EQ(terminal.engine().parser.softNameFinal, '@');
    terminal.Feed("\x1b( @");
    EXPECT_EQ(terminal.engine().charsets.g[0], kCharsetSoft);
    // With two spaces the name does not match, so the sequence ends at the second space. "@x" then
    // prints as text, as the row check shows.
    terminal.Feed("\x1b(B\x1b(  @x");  // two intermediates: a mismatch ends the sequence
    EXPECT_EQ(terminal.engine().charsets.g[0], kCharsetAscii);
    EXPECT_EQ(terminal.Row(1), "@x");
    terminal.Feed("\x1b(@");  // intermediate missing: a mismatch
    EXPECT_EQ(terminal.engine().charsets.g[0], kCharsetAscii);
}

TEST(SoftCharacters, SixelsFillTheGlyphWithinItsBounds) {
    Terminal terminal(kVt400);
    terminal.Feed("\x1bP1;5;0;0{@~~~/??@;~\x1b\\");
    const std::uint8_t* glyph = terminal.engine().screen.softChars[5];
    EXPECT_EQ(glyph[0], 0x3F);
    EXPECT_EQ(glyph[2], 0x3F);
    EXPECT_EQ(glyph[24 + 2], 0x01);  // the lower band
    EXPECT_EQ(terminal.engine().screen.softChars[6][0], 0x3F);  // ';' moved to the next code

    // A glyph far wider than 13 columns stops at its buffer.
    Terminal wide(kVt400);
    // Three bands of 400 columns each: only the first 13 columns of the top band are filled.
    // Neither the lower bands nor the overflow reach entry 2.
    wide.Feed("\x1bP1;1;0;0{@" + std::string(400, '~') + "/" + std::string(400, '~') + "/" +
              std::string(400, '~') + "\x1b\\");
    EXPECT_EQ(wide.engine().screen.softChars[1][12], 0x3F);
    EXPECT_EQ(wide.engine().screen.softChars[1][13], 0);
    EXPECT_EQ(wide.engine().screen.softChars[2][0], 0);  // nothing spilled into the next entry
}

TEST(SoftCharacters, BadParametersAndCodesAbortTheString) {
    Terminal terminal(kVt400);
    // Code 95 is out of range, so the string aborts. The byte decoder goes back to plain host
    // decoding, leaving the following 'x' as ordinary text.
    terminal.Feed("\x1bP1;95;0;0{@~\x1b\\x");
    EXPECT_EQ(terminal.engine().parser.byteDecoder, &DecodeHostByte);
    // Code 94 still loads, and only the ';' that would move past it aborts. The glyph already
    // loaded for 94 is kept.
    terminal.Feed("\x1bP1;94;0;0{@~;~\x1b\\");  // the code after 94 does not exist
    EXPECT_EQ(terminal.engine().screen.softChars[94][0], 0x3F);
    EXPECT_EQ(terminal.engine().parser.byteDecoder, &DecodeHostByte);
    // Erase mode 2 clears glyph 94 from the previous load before code 3 is loaded.
    terminal.Feed("\x1bP1;3;2;0{@~\x1b\\");  // erase 2 clears every loaded glyph first
    EXPECT_EQ(terminal.engine().screen.softChars[94][0], 0);
    EXPECT_EQ(terminal.engine().screen.softChars[3][0], 0x3F);
}

const FuncKeyRecord* Key(Terminal& terminal, std::uint16_t word) {
    return FindKeyBinding(*terminal.engine().keyBindings, word);
}

std::string KeyText(Terminal& terminal, std::uint16_t word) {
    const FuncKeyRecord* record = Key(terminal, word);
    return record ? std::string(reinterpret_cast<const char*>(record->bytes), record->length) : "<none>";
}

TEST(UserKeys, AreStoredAtEachSeparatorAndAtEitherTerminator) {
    Terminal terminal;
    // Keys 17 and 18 map to words 0x81 and 0x82 in the default profile. Each hex pair becomes one
    // byte, so "4142" stores "AB". Each key is stored when the following ';' or the string
    // terminator is reached.
    terminal.Feed("\x1bP1;1|17/4142;18/43\x1b\\");
    EXPECT_EQ(KeyText(terminal, 0x81), "AB");
    EXPECT_EQ(KeyText(terminal, 0x82), "C");

    terminal.Feed("\x1bP1;1|19/44\x9c");  // ended by 0x9C right after the hex digits
    EXPECT_EQ(KeyText(terminal, 0x83), "D");

    // The first parameter 0 clears the earlier 0x81 binding before key 20 is stored.
    terminal.Feed("\x1bP0;1|20/45\x1b\\");  // Pc 0 clears every definition first
    EXPECT_EQ(KeyText(terminal, 0x81), "<none>");
    EXPECT_EQ(KeyText(terminal, 0x84), "E");
}

TEST(UserKeys, UnknownKeysAreSkippedAndBadStringsAbort) {
    Terminal terminal;
    // Unknown key 99 is skipped with its text, and the string goes on to store key 17.
    terminal.Feed("\x1bP1;1|99/4142;17/46\x1b\\");
    EXPECT_EQ(KeyText(terminal, 0x81), "F");

    Terminal overlong;
    // 41 bytes is too long for one key, so nothing at all is stored for it.
    overlong.Feed("\x1bP1;1|17/" + Repeat("41", 41) + "\x1b\\");
    EXPECT_EQ(KeyText(overlong, 0x81), "<none>");

    Terminal badHex;
    // A non-hex digit aborts the whole string and returns to host decoding. The later 'z' is
    // therefore printed, not taken as key data.
    badHex.Feed("\x1bP1;1|17/4G\x1b\\");
    EXPECT_EQ(KeyText(badHex, 0x81), "<none>");
    EXPECT_EQ(badHex.engine().parser.byteDecoder, &DecodeHostByte);
    badHex.Feed("z");
    EXPECT_EQ(badHex.Row(1), "z");

    Terminal locked;
    // With PinpadLockDefinedKey set, the definition string is parsed but nothing is stored.
    locked.params().PinpadLockDefinedKey = 1;
    locked.Feed("\x1bP1;1|17/41\x1b\\");
    EXPECT_EQ(KeyText(locked, 0x81), "<none>");
}

TEST(UserKeys, ProfilesChooseTheirKeyWords) {
    Terminal profile9(TerminalSetup{kEmuVt100, true, true, 9});
    profile9.Feed("\x1bP1;1|37/41\x1b\\");
    // Profiles remap key numbers: profile 9 puts key 37 on 0xEA00, and profile 4 puts key 25 on
    // 0x87.
    EXPECT_EQ(KeyText(profile9, 0xEA00), "A");
    Terminal profile4(TerminalSetup{kEmuVt100, true, true, 4});
    profile4.Feed("\x1bP1;1|25/41\x1b\\");
    EXPECT_EQ(KeyText(profile4, 0x87), "A");
}

TEST(UserKeys, MacroAndSoftStringsNeverStoreAStaleKey) {
    Terminal terminal(kVt400);
    terminal.Feed("\x1bP1;1|17/41;\x1b\\");
    // The binding stored by the first string is removed by hand. The key number last parsed stays
    // behind in the parser, though, and must not be written again by the macro and soft-font
    // terminators below.
    ClearKeyBinding(*terminal.engine().keyBindings, 0x81);
    terminal.Feed("\x1bP1;0;0!zab\x1b\\");
    terminal.Feed("\x1bP1;1;0;0{@~\x9c");
    EXPECT_EQ(KeyText(terminal, 0x81), "<none>");
}

TEST(Macros, AreStoredAndPlayedBackToTheHost) {
    Terminal terminal;
    // Encoding 0 stores the text as it is. Invoking the macro with CSI 1 * z plays it back as a
    // reply to the host.
    terminal.Feed("\x1bP1;0;0!zHELLO\x1b\\\x1b[1*z");
    EXPECT_EQ(terminal.TakeReplies(), "HELLO");
    // Encoding 1 is hex, and "!3;" repeats the following pair 3 times up to the ';'. So
    // "41!3;42;43" plays A, then B three times, then C.
    terminal.Feed("\x1bP2;0;1!z41!3;42;43\x1b\\\x1b[2*z");
    EXPECT_EQ(terminal.TakeReplies(), "ABBBC");
    terminal.Feed("\x1bP3;0;1!z!0;44;\x1b\\\x1b[3*z");  // a count of 0 counts as 1
    EXPECT_EQ(terminal.TakeReplies(), "D");
    // The three stored macros take 5, 7 and 4 of the 1024 units of space. That leaves 1008,
    // reported in blocks of 16: 63.
    EXPECT_EQ(FreeMacroSpace(terminal.engine()), (1024 - 5 - 7 - 4) / 16);

    // Macro 1 shrinks from 5 to 1 stored unit. Macro 2 must still play whole after the rest of the
    // store moves down.
    terminal.Feed("\x1bP1;0;0!zX\x1b\\\x1b[1*z\x1b[2*z");  // redefining moves the rest down
    EXPECT_EQ(terminal.TakeReplies(), "XABBBC");
    // The second parameter 1 empties the store before macro 4 is stored, so macro 1 now plays
    // nothing.
    terminal.Feed("\x1bP4;1;0!zY\x1b\\\x1b[1*z\x1b[4*z");  // Pdt 1 clears every macro
    EXPECT_EQ(terminal.TakeReplies(), "Y");
}

TEST(Macros, NumbersOf64AndAboveAreIgnored) {
    Terminal terminal;
    // Macro number 64 is out of range, so no space is used.
    terminal.Feed("\x1bP64;0;0!zXY\x1b\\");
    EXPECT_EQ(terminal.engine().parser.macros.used, 0);
    terminal.Feed("\x1b[64*z\x1b[65535*z");
    EXPECT_EQ(terminal.TakeReplies(), "");
}

TEST(Macros, TheStoreKeepsWhatFitsWhenFull) {
    Terminal terminal;
    // 1100 bytes are offered but the store holds 1024. The macro keeps the first 1024 and leaves
    // no free space.
    terminal.Feed("\x1bP1;1;0!z" + std::string(1100, 'a') + "\x1b\\");
    EXPECT_EQ(terminal.engine().parser.macros.used, 1024);
    EXPECT_EQ(FreeMacroSpace(terminal.engine()), 0);
    terminal.Feed("\x1b[1*z");
    EXPECT_EQ(terminal.TakeReplies(), std::string(1024, 'a'));
}

TEST(Macros, AnOpenRepeatRunStaysInsideItsOwnMacro) {
    Terminal terminal;
    // The repeat run opened by "!2;" is never closed by a ';'. It must end with macro 1's own data
    // and not run on into macro 2's "ZZ".
    terminal.Feed("\x1bP1;0;1!z41!2;42\x1b\\");  // the run never closes
    terminal.Feed("\x1bP2;0;0!zZZ\x1b\\");
    terminal.Feed("\x1b[1*z");
    EXPECT_EQ(terminal.TakeReplies(), "ABB");
}

TEST(Routing, TheInputRouterFollowsModesAndRouteBits) {
    struct Case {
        const char* what;
        std::uint32_t routingFlags;
        std::uint8_t monitor;
        std::uint8_t printMode;
        ByteHandler router;
        AuxInputHook hook;
    };
    const Case cases[] = {
        {"screen only", 0x0001, 0, 0, RouteToDecoder, nullptr},
        {"monitor mode shows everything", 0x0001, 1, 0, PrintThroughRouter, nullptr},
        {"monitor mode before printer-controller mode", 0x0001, 1, 2, PrintThroughRouter, nullptr},
        {"printer-controller mode", 0x0001, 0, 2, PrinterCommandRouter, nullptr},
        {"auto print keeps the screen road", 0x0001, 0, 1, RouteToDecoder, nullptr},
        {"aux 1 pass-through", 0x0004, 0, 0, AuxPassThroughRouter, nullptr},
        {"aux 4 pass-through", 0x0100, 0, 0, AuxPassThroughRouter, nullptr},
        {"aux 5 pass-through selects no router", 0x0400, 0, 0, RouteToDecoder, nullptr},
        {"host parameter protocol", 0x1000, 0, 0, HostParameterByte, nullptr},
        {"PIN pad input hook", 0x0002, 0, 0, RouteToDecoder, PinpadInputHook},
        {"aux 3 input hook", 0x0080, 0, 0, RouteToDecoder, AuxInputHookRoutine},
        {"the PIN pad hook comes first", 0x0082, 0, 0, RouteToDecoder, PinpadInputHook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        terminal.engine().routing.RoutingFlags = c.routingFlags;
        terminal.params().MonitorControl = c.monitor;
        terminal.engine().status.PrintMode = c.printMode;
        SelectInputRouter(terminal.engine());
        EXPECT_EQ(terminal.engine().parser.inputRouter, c.router);
        EXPECT_EQ(terminal.engine().routing.auxHook, c.hook);
    }
}

TEST(Routing, ResetParserReturnsToTheScreenRoad) {
    Terminal terminal;
    terminal.engine().routing.RoutingFlags = 0x1004;
    terminal.engine().routing.auxHook = PinpadInputHook;
    // The parser is left in the middle of an open sequence with non-screen routes selected. The
    // reset below has to undo all of it.
    terminal.Feed("\x1b[5");
    SelectInputRouter(terminal.engine());
    ResetParser(terminal.engine());
    EXPECT_EQ(terminal.engine().parser.inputRouter, &RouteToDecoder);
    EXPECT_EQ(terminal.engine().parser.escapeState, &GroundState);
    EXPECT_EQ(terminal.engine().parser.byteDecoder, &DecodeHostByte);
    // The reset leaves only route bit 1, the screen route.
    EXPECT_EQ(terminal.engine().routing.RoutingFlags, 1u);
    EXPECT_EQ(terminal.engine().routing.auxHook, nullptr);
}

TEST(Loopback, RepliesInLocalModeAreShownAfterTheAction) {
    Terminal terminal;
    // Replies are sent into the host road so that, in local mode, they come back as input.
    terminal.UseHostRoadForReplies();
    terminal.params().LocalMode = kLinkLocal;
    terminal.Feed("\x1b[2$wX");
    // The looped-back report is parsed like host bytes: its DCS introducer
    // is abandoned at '$' and the rest is text; X follows it.
    EXPECT_EQ(terminal.Row(1), "u1/9/17/25/33/41/49/57/65/73/X");
    // The report was consumed by the screen, so nothing is left for the host.
    EXPECT_EQ(terminal.TakeReplies(), "");
}

TEST(Loopback, AMacroThatPlaysItselfEndsWithoutRecursion) {
    Terminal terminal;
    terminal.UseHostRoadForReplies();
    terminal.params().LocalMode = kLinkLocal;
    // The macro's own playback invokes macro 1 again each time, so playing it feeds its invocation
    // back through the loopback.
    terminal.Feed("\x1bP1;0;1!z1B5B312A7A61\x1b\\");  // ESC [ 1 * z a
    terminal.Feed("\x1b[1*z");
    // Playback ends on its own with row 1 full of 'a', across all 80 columns, and the call
    // returns.
    EXPECT_EQ(terminal.Row(1), std::string(80, 'a'));
    terminal.Feed("\r\nok");  // the engine still takes bytes
    // The CR LF and "ok" land on row 24, so the played-back text reached the foot of the screen
    // and the engine kept working.
    EXPECT_EQ(terminal.Row(24), "ok");
}

// Pieces and runs of printable ASCII drawn until the stream is `length`
// long: `pickPiece` gives a piece, or null for a run of 1 to `longestRun`.
template <class PickPiece>
std::string DrawStream(std::mt19937& random, int length, int longestRun, PickPiece pickPiece) {
    std::string stream;
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::uniform_int_distribution<int> runLength(1, longestRun);
    // Pieces and runs are appended whole, so the stream can end up longer than `length`. The loop
    // stops at the first point where it is at least that long.
    while (static_cast<int>(stream.size()) < length) {
        if (const char* piece = pickPiece()) {
            stream += piece;
            continue;
        }
        const int run = runLength(random);
        for (int i = 0; i < run; ++i) stream += static_cast<char>(printable(random));
    }
    return stream;
}

// Bytes of every kind: printable runs, controls, sequences, GBK pairs.
std::string RandomStream(std::mt19937& random, int length) {
    static const char* const kPieces[] = {
        "\r\n", "\x1b[5;10H", "\x1b[2J", "\x1b[K", "\x1b[3@", "\x1b[2P", "\x1b[2L", "\x1b[M", "\x1b[5;15r",
        "\x1b[r", "\t", "\b", "\x1bM", "\x1b" "D", "\x1b#6", "\x1b#5", "\x1b(0", "\x1b(B", "\xb0\xa1", "\xd6\xd0",
        "\x1b[1;2;3", "\x1b[?7l", "\x1b" "7", "\x1b" "8", "\x1b[4h", "\x1b[4l", "\x1b[3g", "\x1bH", "\x0e", "\x0f",
        "\x1b%1", "\x1b%0", "\x1b[65535C", "\x1b[99;99H", "\x1bP1;1|17/41\x1b\\", "\x85", "\x9b" "3A", "\x7f",
    };
    // A value of 0 out of 0–3 picks a fixed piece, a 1-in-4 chance. Otherwise a run of 1 to 120
    // printable bytes is added.
    std::uniform_int_distribution<int> choose(0, 3);
    std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(kPieces)) - 1);
    return DrawStream(random, length, 120, [&]() -> const char* {
        return choose(random) == 0 ? kPieces[piece(random)] : nullptr;
    });
}

void ExpectSameScreens(Engine& a, Engine& b) {
    // A page mismatch stops the compare, since rows would then be compared for different visible
    // pages.
    ASSERT_EQ(a.screen.page, b.screen.page);
    EXPECT_EQ(a.screen.cursor.row, b.screen.cursor.row);
    EXPECT_EQ(a.screen.cursor.column, b.screen.cursor.column);
    EXPECT_EQ(a.screen.cursor.pendingWrap, b.screen.cursor.pendingWrap);
    for (int page = 1; page <= kPageCount; ++page) {
        for (int row = 1; row <= kMaxRows; ++row) {
            // Rows are stored per page at page * kMaxRows + row, with pages and rows counted from
            // 1. Cells are compared bytewise across all kMaxColumns of a row.
            const ScreenRow& ra = a.screen.rows[page * kMaxRows + row];
            const ScreenRow& rb = b.screen.rows[page * kMaxRows + row];
            ASSERT_EQ(ra.lineAttributes, rb.lineAttributes) << page << "/" << row;
            ASSERT_EQ(std::memcmp(ra.cells, rb.cells, sizeof(ScreenCell) * kMaxColumns), 0) << page << "/" << row;
        }
    }
}

TEST(FastPath, PrintableRunsGiveTheSameScreenAsTheByteRoad) {
    // The fixed seed makes every stream, and so every failure, repeat exactly.
    std::mt19937 random(20261212);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (bool gbk : {true, false}) {
            const std::string stream = RandomStream(random, 6000);
            // Odd rounds use the Xenix type and even rounds VT100. Each round draws a fresh stream
            // for each GBK setting.
            Terminal whole(TerminalSetup{round % 2 ? kEmuXenix : kEmuVt100, gbk});
            Terminal perByte(TerminalSetup{round % 2 ? kEmuXenix : kEmuVt100, gbk});
            whole.Feed(stream);
            // Calling the input router byte by byte bypasses Feed's printable-run path. The two
            // screens must still match.
            for (char c : stream) perByte.engine().parser.inputRouter(perByte.engine(), static_cast<std::uint8_t>(c));
            ExpectSameScreens(whole.engine(), perByte.engine());
        }
    }
}

// Sequences of every kind the rows know, for every type (tvi925's own set
// included), with controls, text and sequences cut short in between; some
// switch the emulation type or the input router on the way.
std::string SequenceStream(std::mt19937& random, int length) {
    static const char* const kPieces[] = {
        "\r\n", "\x1b[5;10H", "\x1b[2J", "\x1b[K", "\x1b[3@", "\x1b[?7l", "\x1b[?25h", "\x1b[1;31;42m",
        "\x1b[0m", "\x1b[4h", "\x1b[4l", "\x1b[2;20r", "\x1b[r", "\x1b[s", "\x1b[u", "\x1b[=14;12C",
        "\x1b[=5X", "\x1b[!p", "\x1b[65;2;3;9$x", "\x1b[ 5G", "\x1b[&x", "\x1b[5", "\x1b[1;2", "\x1b[+4C",
        "\x1b[2\"q", "\x1b[?2J", "\x1b[6n", "\x1b[?6n", "\x1b[c", "\x1b[1/t", "\x1b[5*|", "\x1b[2'}",
        "\x1b#6", "\x1b#5", "\x1b(0", "\x1b)B", "\x1b(%5", "\x1b~", "\x1b" "D", "\x1bM", "\x1b" "E", "\x1b" "7",
        "\x1b" "8", "\x1b=", "\x1b>", "\x1bN", "\x1b%1", "\x1b%0", "\x1b!1;2Q", "\x1bz5c", "\x1bzz!",
        "\x1b]0;x", "\x1b G", "\x1b F", "\x1b L", "\x1b?1;2X", "\x1bZ", "\x1b" "a", "\x1b" "e", "\x1bV",
        "\x1b=%(", "\x1bG4", "\x1b" "fHello\r", "\x1b.2", "\x1b[/5F", "\x1b*", "\x1b,", "\x1b" "1", "\x1bi",
        "\x1bI", "\x1bj", "\x1bQ", "\x1bW", "\x1bT", "\x1bY", "\x1bK", "\x1bU", "\x1bu", "\x1b?",
        "\x0e", "\x0f", "\x0b", "\x0c", "\x16", "\x1a", "\x1e", "\x1f", "\x07", "\x05", "\x08", "\t",
        "\x9b" "5C", "\x85", "\x8d", "\x1bP1;1|17/41\x1b\\", "\x1b\x1b[", "\xb0\xa1", "\xd6\xd0",
    };
    // Rarely: a switch to another emulation type.
    static const char* const kTypeSwitches[] = {"\x1b[2/F", "\x1b[3/F", "\x1b[61;5\"p", "\x1b[/0F", "\x1bz24;10e"};
    // Out of 0–40, a 0 picks a type switch (1 in 41), and 1–24 pick a piece. 25–40 give a
    // printable run of at most 12 bytes.
    std::uniform_int_distribution<int> choose(0, 40);
    std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(kPieces)) - 1);
    std::uniform_int_distribution<int> typeSwitch(0, static_cast<int>(std::size(kTypeSwitches)) - 1);
    return DrawStream(random, length, 12, [&]() -> const char* {
        const int kind = choose(random);
        if (kind == 0) return kTypeSwitches[typeSwitch(random)];
        return kind < 25 ? kPieces[piece(random)] : nullptr;
    });
}

void ExpectSameParsers(Terminal& fed, Terminal& perByte) {
    const Engine& a = fed.engine();
    const Engine& b = perByte.engine();
    // The routing and decoding handlers are compared as function pointers, so both parsers must be
    // in the same state function.
    ASSERT_EQ(a.parser.inputRouter, b.parser.inputRouter);
    ASSERT_EQ(a.parser.byteDecoder, b.parser.byteDecoder);
    ASSERT_EQ(a.parser.escapeState, b.parser.escapeState);
    ASSERT_EQ(a.parser.sequenceDone, b.parser.sequenceDone);
    // In the ground state the parameters are dead: every sequence clears
    // them first (a printable run clears them too, where a lone high byte
    // on the per-byte road leaves them).
    if (a.parser.escapeState == GroundState) return;
    ASSERT_EQ(a.parser.paramIndex, b.parser.paramIndex);
    ASSERT_EQ(std::memcmp(a.parser.params, b.parser.params, sizeof(a.parser.params)), 0);
}

// The plain road (printable runs, plain controls, whole control sequences,
// open sequences) against the per-byte road, for every emulation type and a
// type number no emulation has, with the bytes arriving in chunks of any
// size: the same parser state after every chunk, and the same screen,
// attribute, character sets, record and replies at the end.
TEST(FastPath, EveryTypeAndEveryChunkingLeaveWhatTheByteRoadLeaves) {
    std::mt19937 random(20260307);
    std::uniform_int_distribution<int> chunkLength(1, 40);
    // Types 0–7 plus 9 are fed, and GBK is tried on and off for each.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        for (bool gbk : {true, false}) {
            SCOPED_TRACE("type " + std::to_string(type) + (gbk ? " with GBK" : ""));
            const std::string stream = SequenceStream(random, 4000);
            Terminal fed(TerminalSetup{type, gbk});
            Terminal perByte(TerminalSetup{type, gbk});
            std::size_t at = 0;
            while (at < stream.size()) {
                // Chunks are 1 to 40 bytes, cut to what remains of the stream. Open sequences
                // therefore often straddle a chunk boundary.
                const std::size_t length = std::min<std::size_t>(chunkLength(random), stream.size() - at);
                fed.Feed(std::string_view(stream).substr(at, length));
                for (std::size_t i = at; i < at + length; ++i) {
                    perByte.engine().parser.inputRouter(perByte.engine(), static_cast<std::uint8_t>(stream[i]));
                }
                at += length;
                // The parsers are checked after every chunk, so a difference shows up at the chunk
                // that caused it.
                ExpectSameParsers(fed, perByte);
            }
            ExpectSameScreens(fed.engine(), perByte.engine());
            EXPECT_EQ(fed.engine().screen.attribute, perByte.engine().screen.attribute);
            const CharsetState& setsFed = fed.engine().charsets;
            const CharsetState& setsPerByte = perByte.engine().charsets;
            EXPECT_EQ(std::memcmp(setsFed.g, setsPerByte.g, sizeof(setsFed.g)), 0);
            EXPECT_EQ(setsFed.glIndex, setsPerByte.glIndex);
            EXPECT_EQ(setsFed.grIndex, setsPerByte.grIndex);
            EXPECT_EQ(setsFed.fields.glInUse, setsPerByte.fields.glInUse);
            EXPECT_EQ(setsFed.fields.grInUse, setsPerByte.fields.grInUse);
            // The whole session record is compared bytewise, because sequences in the stream can
            // change settings in it.
            EXPECT_EQ(std::memcmp(&fed.params(), &perByte.params(), sizeof(SessionParams)), 0);
            EXPECT_EQ(fed.TakeReplies(), perByte.TakeReplies());
        }
    }
}

// Any bytes, any emulation type: the cursor stays on the page and inside
// the usable width, the margins stay ordered inside the page, and no more
// than 20 parameters are ever collected.
TEST(Robustness, AnyBytesKeepTheScreenInvariants) {
    std::mt19937 random(1212);
    std::uniform_int_distribution<int> byte(0, 255);
    // Only types 0–7 are fed random bytes here.
    for (int type = 0; type < 8; ++type) {
        for (bool gbk : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(type) + (gbk ? " with GBK" : ""));
            Terminal terminal(TerminalSetup{type, gbk});
            for (int chunk = 0; chunk < 40; ++chunk) {
                std::string bytes(512, '\0');
                for (char& b : bytes) b = static_cast<char>(byte(random));
                // Keep the escape machine busy: many ESC, CSI and DCS starts.
                for (int i = 0; i < 40; ++i) bytes[random() % bytes.size()] = "\x1b[P;?$\x9b\x90"[random() % 8];
                terminal.Feed(bytes);
                const Engine& engine = terminal.engine();
                const Screen& screen = engine.screen;
                ASSERT_GE(screen.cursor.row, 1);
                ASSERT_LE(screen.cursor.row, screen.rowCount);
                ASSERT_GE(screen.cursor.column, 1);
                ASSERT_LE(screen.cursor.column, screen.usableWidth);
                ASSERT_TRUE(screen.columnCount == 80 || screen.columnCount == 132);
                ASSERT_LE(screen.usableWidth, screen.columnCount);
                ASSERT_GE(screen.topMargin, 1);
                ASSERT_LT(screen.topMargin, screen.bottomMargin);
                ASSERT_LE(screen.bottomMargin, screen.rowCount);
                // paramIndex must stay below kParameterCount after any chunk, however many
                // separators arrived.
                ASSERT_LT(engine.parser.paramIndex, kParameterCount);
                ASSERT_GE(screen.page, 1);
                ASSERT_LE(screen.page, kPageCount);
            }
        }
    }
}

}  // namespace
}  // namespace kelvara::engine::testing
