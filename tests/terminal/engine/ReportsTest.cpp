// Answers to the host, byte for byte: (type, setup, sequence) -> reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "terminal/engine/core/ModesAndReports.h"
#include "tests/terminal/engine/ReplyHarness.h"

namespace kelvara::engine {
namespace {

using harness::Terminal;

// E and CSI are the 7-bit escape prefixes. The 8-bit CSI 0x9B appears inline where a case needs
// it.
const std::string E = "\x1b";
const std::string CSI = "\x1b[";

// An empty `reply` means the host must be sent nothing.
struct ReplyCase {
    const char* what;
    int type;
    std::string bytes;
    std::string reply;
};

// Each case runs in a fresh Terminal. For example, CPR pads row and column to two digits, so 3;7
// gives 03;07R, while column 132 (after CSI ?3h) takes three digits. A preload of CSI 65 | puts
// the byte 65, 'A', in front of the next report only.
const ReplyCase kReplyCases[] = {
    // Device attributes
    {"vt100 answers ESC Z with the short form", kEmuVt100, E + "Z", CSI + "?1;2c"},
    {"CSI c", kEmuVt220, CSI + "c", CSI + "?1;2c"},
    {"CSI 0 c", kEmuXenix, CSI + "0c", CSI + "?1;2c"},
    {"CSI 1 c gives nothing", kEmuVt100, CSI + "1c", ""},
    {"vt400 7-bit", kEmuVt400Bit7, E + "Z", CSI + "?62;1;2;6;7;8c"},
    {"vt400 8-bit uses the single-byte CSI", kEmuVt400Bit8, E + "Z", "\x9b?62;1;2;6;7;8c"},
    // Device status
    {"CSI 5 n", kEmuVt100, CSI + "5n", CSI + "0n"},
    {"CPR pads row and column to two digits", kEmuVt100, CSI + "3;7H" + CSI + "6n", CSI + "03;07R"},
    {"CPR at the bottom right of 80 columns", kEmuVt100, CSI + "24;80H" + CSI + "6n", CSI + "24;80R"},
    {"CPR columns above 99 take three digits", kEmuVt100, CSI + "?3h" + CSI + "5;132H" + CSI + "6n",
     CSI + "05;132R"},
    {"CSI 6 n wants exactly one parameter", kEmuVt100, CSI + "6;1n", ""},
    {"CSI 7 n on a single cell", kEmuVt100, CSI + "2;3H" + CSI + "7n", CSI + "02;03;0S"},
    {"CSI 9 n gives nothing", kEmuVt100, CSI + "9n", ""},
    // Private status
    {"CSI ? 6 n adds the page", kEmuVt100, CSI + "3;7H" + CSI + "?6n", CSI + "03;07;1R"},
    {"CSI ? 6 n on page 3", kEmuVt100, E + "%2" + CSI + "?6n", CSI + "01;01;3R"},
    {"CSI ? 6 n column 132", kEmuVt100, CSI + "?3h" + CSI + "1;132H" + CSI + "?6n", CSI + "01;132;1R"},
    {"CSI ? 15 n: printer ready", kEmuVt100, CSI + "?15n", CSI + "?10n"},
    {"CSI ? 25 n: user keys unlocked", kEmuVt100, CSI + "?25n", CSI + "?20n"},
    {"CSI ? 62 n: empty macro store", kEmuVt400Bit7, CSI + "?62n", CSI + "64*{"},
    {"CSI ? 63 n", kEmuVt400Bit7, CSI + "?63n", E + "P?64!~"},
    {"CSI ? 75 n", kEmuVt100, CSI + "?75n", CSI + "?73n"},
    {"CSI ? 6 ; 1 n gives nothing", kEmuVt100, CSI + "?6;1n", ""},
    // ANSI mode requests
    {"DECRQM insert mode set", kEmuVt220, CSI + "4h" + CSI + "4$p", CSI + "4;1$y"},
    {"DECRQM insert mode reset", kEmuVt220, CSI + "4$p", CSI + "4;2$y"},
    {"DECRQM new-line mode", kEmuVt220, CSI + "20h" + CSI + "20$p", CSI + "20;1$y"},
    {"DECRQM 12 online", kEmuVt220, CSI + "12$p", CSI + "12;1$y"},
    {"DECRQM 3 monitor off", kEmuVt220, CSI + "3$p", CSI + "3;2$y"},
    {"DECRQM permanently reset modes", kEmuVt220, CSI + "19$p", CSI + "19;4$y"},
    {"DECRQM 1", kEmuVt220, CSI + "1$p", CSI + "1;4$y"},
    {"DECRQM unknown mode gives nothing", kEmuVt220, CSI + "6$p", ""},
    // DEC private mode requests
    {"private DECRQM auto wrap set", kEmuVt220, CSI + "?7h" + CSI + "?7$p", CSI + "?7;1$y"},
    {"private DECRQM auto wrap reset", kEmuVt220, CSI + "?7l" + CSI + "?7$p", CSI + "?7;2$y"},
    {"private DECRQM cursor hidden", kEmuVt220, CSI + "?25l" + CSI + "?25$p", CSI + "?25;2$y"},
    {"private DECRQM 132 columns", kEmuVt220, CSI + "?3h" + CSI + "?3$p", CSI + "?3;1$y"},
    {"private DECRQM origin mode", kEmuVt220, CSI + "?6h" + CSI + "?6$p", CSI + "?6;1$y"},
    {"private DECRQM 73", kEmuVt220, CSI + "?73$p", CSI + "?73;4$y"},
    {"private DECRQM 66 is not answered", kEmuVt220, CSI + "?66$p", ""},
    // Preloaded reply byte
    {"CSI Pn | starts the next report", kEmuVt100, CSI + "65|" + CSI + "5n", "A" + CSI + "0n"},
    {"the preload is used once", kEmuVt100, CSI + "66|" + CSI + "5n" + CSI + "5n", "B" + CSI + "0n" + CSI + "0n"},
    {"CSI 0 | takes the preload back", kEmuVt100, CSI + "66|" + CSI + "0|" + CSI + "5n", CSI + "0n"},
};

// The replies recorded for a case must match its expected reply exactly.
TEST(Reports, RepliesByteForByte) {
    for (const ReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(c.type);
        terminal.Feed(c.bytes);
        EXPECT_EQ(terminal.replies.All(), c.reply);
    }
}

TEST(Reports, EightBitIdentifyRequestWithoutGbk) {
    Terminal terminal;
    // The record is changed before Restart, so the screen and parser start again with GBK off.
    // 0x9A, the 8-bit form of ESC Z, is then answered like ESC Z.
    terminal.Record().SupportGbk = 0;
    terminal.Restart();
    terminal.Feed("\x9a");
    EXPECT_EQ(terminal.replies.All(), CSI + "?1;2c");
}

// This test is compiled only for a GBK execution charset. Otherwise its body is empty and it
// passes.
TEST(Reports, CursorCellKindOfADoubleBytePair) {
#if KELVARA_EXEC_CHARSET_GBK
    Terminal terminal;
    terminal.Record().SupportGbk = 1;
    terminal.Restart();
    // CSI 7 n reports the cell kind: 1 on the first byte of the pair and 2 on the second, where a
    // single cell reports 0.
    terminal.Feed("\xb0\xa1" + CSI + "1;1H" + CSI + "7n" + CSI + "1;2H" + CSI + "7n");
    EXPECT_EQ(terminal.replies.All(), CSI + "01;01;1S" + CSI + "01;02;2S");
#endif
}

TEST(Reports, PrinterStatusWithoutAPrinter) {
    Terminal terminal;
    // A device status of 0x80 gives ?11n. With the devices unwired, the same request gives ?13n.
    terminal.devices.lptHandleStatus = 0x80;
    terminal.Feed(CSI + "?15n");
    terminal.engine().host.devices = nullptr;
    terminal.Feed(CSI + "?15n");
    EXPECT_EQ(terminal.replies.All(), CSI + "?11n" + CSI + "?13n");
}

TEST(Reports, UserKeyLockReport) {
    Terminal terminal;
    // With defined keys locked, the report changes from ?20n to ?21n.
    terminal.Record().PinpadLockDefinedKey = 1;
    terminal.Feed(CSI + "?25n");
    EXPECT_EQ(terminal.replies.All(), CSI + "?21n");
}

// ENQ: the answerback field (39 characters and a NUL) is sent whole, in one
// piece, whatever the 38-byte reply buffer holds.
struct AnswerbackCase {
    // The case's name appears in failure traces.
    const char* what;
    // `autoAnswer` is copied into AutoAnswer; 0 turns the answerback off.
    int autoAnswer;
    std::string field;  // at most 40 bytes, copied without a NUL when 40
    // `preload` holds bytes fed before ENQ, such as a CSI Pn | preload.
    std::string preload;
    std::string reply;
};

// k39 is exactly 39 characters, the longest message the field sends.
const std::string k39 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc";
// A 40-byte field with no NUL still sends only its first 39 characters. The preload 33 adds '!' in
// front of them, in the same send.
const AnswerbackCase kAnswerbackCases[] = {
    {"short message", 1, "hello", "", "hello"},
    {"answerback off", 0, "hello", "", ""},
    {"empty message sends nothing", 1, "", "", ""},
    {"39 characters are sent whole", 1, k39, "", k39},
    {"a field without NUL gives 39 characters", 1, k39 + "d", "", k39},
    {"preloaded byte and 39 characters in one piece", 1, k39, CSI + "33|", "!" + k39},
};

TEST(Reports, Answerback) {
    for (const AnswerbackCase& c : kAnswerbackCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        SessionParams& params = terminal.Record();
        // The field is zeroed first, so a field shorter than 40 bytes ends in a NUL.
        params.AutoAnswer = static_cast<std::uint8_t>(c.autoAnswer);
        std::memset(params.AcknowledgeMessage, 0, sizeof params.AcknowledgeMessage);
        std::memcpy(params.AcknowledgeMessage, c.field.data(), c.field.size());
        terminal.Feed(c.preload + "\x05");
        EXPECT_EQ(terminal.replies.All(), c.reply);
        // At most one send means the message and any preload go out as one piece.
        EXPECT_LE(terminal.replies.sends.size(), 1u);
    }
}

TEST(Reports, LocalAddressAsText) {
    Terminal terminal;
    terminal.devices.localAddress = "10.1.2.3";
    // ESC S sends the local address as plain text.
    terminal.Feed(E + "S");
    EXPECT_EQ(terminal.replies.All(), "10.1.2.3");

    // A terminal whose devices have no address set sends nothing.
    Terminal unknown;
    unknown.Feed(E + "S");
    EXPECT_EQ(unknown.replies.All(), "");
}

// ESC z Pn g: one send per character, then CR; never past the row's end.
struct ScreenReadCase {
    // `sends` lists each recorded send in order, one character per send and then CR.
    const char* what;
    std::string bytes;
    std::vector<std::string> sends;
};

// A count of 0 or none reads one character. In the third case, "xy" fills columns 79 and 80, so a
// count of 300 still stops after "y".
const ScreenReadCase kScreenReadCases[] = {
    {"default one character", "ABCDEF" + CSI + "1;2H" + E + "zg", {"B", "\r"}},
    {"three characters", "ABCDEF" + CSI + "1;1H" + E + "z3g", {"A", "B", "C", "\r"}},
    {"stops at the end of the row", CSI + "1;79Hxy" + CSI + "1;79H" + E + "z300g", {"x", "y", "\r"}},
    {"blank cells are spaces", CSI + "2;80H" + E + "z5g", {" ", "\r"}},
};

TEST(Reports, ScreenCharacters) {
    for (const ScreenReadCase& c : kScreenReadCases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        terminal.Feed(c.bytes);
        EXPECT_EQ(terminal.replies.sends, c.sends);
    }
}

// ESC #6 makes the row double width, so it has 40 cells. A count of 9 from its last cell still
// gives only "Q" and CR.
TEST(Reports, ScreenCharactersOnADoubleWidthRowStopAtItsHalf) {
    Terminal terminal;
    // CUP 1;79 on a double-width row is its column 40, the last one.
    terminal.Feed(E + "#6" + CSI + "1;79H" + "Q" + CSI + "1;79H" + E + "z9g");
    EXPECT_EQ(terminal.replies.sends, (std::vector<std::string>{"Q", "\r"}));
}

}  // namespace
}  // namespace kelvara::engine

namespace kelvara::engine {
namespace {

// In local mode a reply is looped back onto the screen as if the host had
// echoed it; an answerback that asks for itself must still end.
TEST(Reports, LoopedBackRepliesEnd) {
    Terminal terminal;
    // In local mode nothing goes to the network, and each reply is fed back through the parser.
    terminal.Record().LocalMode = kLinkLocal;
    terminal.Record().AutoAnswer = 1;
    // The message begins with ENQ, so its loop-back asks for the answerback again. The literal is
    // split so that "A" is not read into the \x05 escape.
    std::strcpy(terminal.Record().AcknowledgeMessage, "\x05" "A");
    terminal.Feed("\x05");
    EXPECT_EQ(terminal.replies.sends.size(), 0u);
    // "AAAA" on row 1 shows that the repeated answerback ran more than once and that Feed still
    // returned.
    EXPECT_NE(terminal.Row(1).find("AAAA"), std::string::npos);
}

TEST(Reports, CursorReportLoopedBackInLocalMode) {
    Terminal terminal;
    terminal.Record().LocalMode = kLinkLocal;
    // The looped-back CSI 03;07 R has no effect, so X is drawn at column 7 of row 3.
    terminal.Feed(CSI + "3;7H" + CSI + "6nX");
    // The report runs through the parser (CSI 03;07 R does nothing), then X.
    EXPECT_EQ(terminal.Row(3), std::string(6, ' ') + "X");
}

}  // namespace
}  // namespace kelvara::engine
