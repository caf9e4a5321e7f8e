/*
 * Drives the telnet layer through TelnetFixture. Each test picks a server kind and whether the AES
 * stub is in place, calls Start, feeds received bytes through Feed, and compares the plain bytes
 * that come back with the answers the recording link took. A table of command cases pins the exact
 * answer for each host kind and AES state, including that a repeated request is not answered a
 * second time. Further tests cover data escaping, CR NUL handling under Crlf, a chunk that holds
 * only negotiation, and a check that splitting a mixed stream at any byte boundary gives the same
 * plain bytes and answers as feeding it whole.
 */
#include <gtest/gtest.h>

#include "tests/terminal/protocols/TelnetFixture.h"

namespace kelvara::protocols {
namespace {

// Telnet command codes used to build both the received and the expected byte strings; the option
// numbers in the cases stay as bare integers.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, NOP = 241, SE = 240;

// One table row: the name shown on failure, the server kind passed to Start, whether the AES stub
// is installed, the bytes fed, the exact bytes expected on the link afterwards, and the plain
// bytes expected back. An empty answer means nothing may be sent.
struct AnswerCase {
    const char* what;
    int kind;
    bool aes;
    std::string received;
    std::string answer;
    std::string plain;
};

// (host kind, AES negotiated, command, option) -> the exact answer.
const AnswerCase kAnswerCases[] = {
    {"WILL ECHO", 0, false, Bytes({IAC, WILL, 1}), Bytes({IAC, DO, 1}), ""},
    {"WILL EOR", 0, false, Bytes({IAC, WILL, 25}), Bytes({IAC, DO, 25}), ""},
    {"WILL SGA", 0, false, Bytes({IAC, WILL, 3}), Bytes({IAC, DO, 3}), ""},
    {"WILL SGA, AES negotiated: silent", 3, true, Bytes({IAC, WILL, 3}), "", ""},
    {"WILL STATUS", 0, false, Bytes({IAC, WILL, 5}), Bytes({IAC, DONT, 5}), ""},
    {"WILL STATUS, AES negotiated: silent", 3, true, Bytes({IAC, WILL, 5}), "", ""},
    {"WILL 38 from a general host is refused properly", 0, false, Bytes({IAC, WILL, 38}), Bytes({IAC, DONT, 38}), ""},
    {"WILL 38 from the own stream-cipher kind", 1, false, Bytes({IAC, WILL, 38}), Bytes({IAC, DONT, 38}), ""},
    {"WILL 38, AES kind before negotiation", 3, false, Bytes({IAC, WILL, 38}), Bytes({IAC, WONT, 38}), ""},
    {"WILL 38, AES negotiated", 3, true, Bytes({IAC, WILL, 38}), Bytes({IAC, WILL, 38}), ""},
    {"WILL 96, own kind", 1, false, Bytes({IAC, WILL, 96}), Bytes({IAC, DO, 96}), ""},
    {"WILL 96, general host", 0, false, Bytes({IAC, WILL, 96}), Bytes({IAC, DONT, 96}), ""},
    {"WILL 102, own kind", 1, false, Bytes({IAC, WILL, 102}), Bytes({IAC, DO, 102}), ""},
    {"WILL 102, stelnetd", 2, false, Bytes({IAC, WILL, 102}), Bytes({IAC, DONT, 102}), ""},
    {"WILL 0", 0, false, Bytes({IAC, WILL, 0}), Bytes({IAC, DONT, 0}), ""},
    {"WILL 200", 0, false, Bytes({IAC, WILL, 200}), Bytes({IAC, DONT, 200}), ""},
    {"DO ECHO", 0, false, Bytes({IAC, DO, 1}), Bytes({IAC, WILL, 1}), ""},
    {"DO ECHO, AES negotiated: silent", 3, true, Bytes({IAC, DO, 1}), "", ""},
    {"DO TERMINAL-TYPE", 0, false, Bytes({IAC, DO, 24}), Bytes({IAC, WILL, 24}), ""},
    {"DO 100", 1, false, Bytes({IAC, DO, 100}), Bytes({IAC, WILL, 100}), ""},
    {"DO 101", 1, false, Bytes({IAC, DO, 101}), Bytes({IAC, WILL, 101}), ""},
    {"DO 104", 1, false, Bytes({IAC, DO, 104}), Bytes({IAC, WILL, 104}), ""},
    {"DO SGA, AES negotiated too", 3, true, Bytes({IAC, DO, 3}), Bytes({IAC, WILL, 3}), ""},
    {"DO NAWS, 24 rows", 0, false, Bytes({IAC, DO, 31}),
     Bytes({IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 24, IAC, SE}), ""},
    {"DO NAWS, AES negotiated: silent", 3, true, Bytes({IAC, DO, 31}), "", ""},
    {"DO TSPEED", 0, false, Bytes({IAC, DO, 32}), Bytes({IAC, WONT, 32}), ""},
    {"DO LFLOW", 0, false, Bytes({IAC, DO, 33}), Bytes({IAC, WONT, 33}), ""},
    {"DO XDISPLOC", 0, false, Bytes({IAC, DO, 35}), Bytes({IAC, WONT, 35}), ""},
    {"DO NEW-ENVIRON", 0, false, Bytes({IAC, DO, 39}), Bytes({IAC, WONT, 39}), ""},
    {"DO NEW-ENVIRON, AES negotiated: silent", 3, true, Bytes({IAC, DO, 39}), "", ""},
    {"DO AUTHENTICATION", 0, false, Bytes({IAC, DO, 37}), Bytes({IAC, WONT, 37}), ""},
    {"DO AUTHENTICATION, AES negotiated too", 3, true, Bytes({IAC, DO, 37}), Bytes({IAC, WONT, 37}), ""},
    {"DO 38 from a general host is refused properly", 0, false, Bytes({IAC, DO, 38}), Bytes({IAC, WONT, 38}), ""},
    {"DO 38, AES kind before negotiation", 3, false, Bytes({IAC, DO, 38}), Bytes({IAC, DONT, 38}), ""},
    {"DO 38, AES negotiated", 3, true, Bytes({IAC, DO, 38}), Bytes({IAC, DO, 38, IAC, SB, 38, 5, IAC, SE}), ""},
    {"DO 96, version 1.1", 1, false, Bytes({IAC, DO, 96}), Bytes({IAC, WILL, 96}), ""},
    {"DO 36 (ENVIRON)", 0, false, Bytes({IAC, DO, 36}), Bytes({IAC, WONT, 36}), ""},
    {"DO 200", 0, false, Bytes({IAC, DO, 200}), Bytes({IAC, WONT, 200}), ""},
    {"WONT", 0, false, Bytes({IAC, WONT, 5}), Bytes({IAC, DONT, 5}), ""},
    {"DONT", 0, false, Bytes({IAC, DONT, 5}), Bytes({IAC, WONT, 5}), ""},
    // Not answered twice.
    {"second WILL ECHO", 0, false, Bytes({IAC, WILL, 1, IAC, WILL, 1}), Bytes({IAC, DO, 1}), ""},
    {"second WILL 38", 0, false, Bytes({IAC, WILL, 38, IAC, WILL, 38}), Bytes({IAC, DONT, 38}), ""},
    {"second DO TERMINAL-TYPE", 0, false, Bytes({IAC, DO, 24, IAC, DO, 24}), Bytes({IAC, WILL, 24}), ""},
    {"second WONT", 0, false, Bytes({IAC, WONT, 5, IAC, WONT, 5}), Bytes({IAC, DONT, 5}), ""},
    {"second DONT", 0, false, Bytes({IAC, DONT, 7, IAC, DONT, 7}), Bytes({IAC, WONT, 7}), ""},
    {"DO after DONT is answered again", 0, false, Bytes({IAC, DO, 24, IAC, DONT, 24, IAC, DO, 24}),
     Bytes({IAC, WILL, 24, IAC, WONT, 24, IAC, WILL, 24}), ""},
    {"second DO NAWS: the size again, no second WILL", 0, false, Bytes({IAC, DO, 31, IAC, DO, 31}),
     Bytes({IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 24, IAC, SE, IAC, SB, 31, 0, 80, 0, 24, IAC, SE}), ""},
    {"second DO 38, AES negotiated", 3, true, Bytes({IAC, DO, 38, IAC, DO, 38}),
     Bytes({IAC, DO, 38, IAC, SB, 38, 5, IAC, SE}), ""},
    // Identity queries.
    {"IAC NOP 24, AES kind: window digit and MAC", 3, false, Bytes({IAC, NOP, 24}),
     Bytes({IAC, NOP, '3', '.'}) + "001122AABBCC", ""},
    {"IAC NOP 24, stelnetd", 2, false, Bytes({IAC, NOP, 24}), Bytes({IAC, NOP, '3', 0}), ""},
    {"IAC NOP on a general host swallows nothing", 0, false, Bytes({IAC, NOP, 24, 'a'}), "", Bytes({24, 'a'})},
    {"IAC NOP then another byte, stelnetd", 2, false, Bytes({IAC, NOP, 'x', 'a'}), "", "a"},
    {"IAC 0xCF, own kind", 1, false, Bytes({IAC, 0xCF, 'a'}), Bytes({IAC, 0xCF}), "a"},
    {"IAC 0xCF elsewhere returns to data", 0, false, Bytes({IAC, 0xCF, 'a'}), "", "a"},
    {"IAC 0xCF on the AES kind returns to data", 3, false, Bytes({IAC, 0xCF, 'a'}), "", "a"},
};

// A named subclass only so the table tests get their own suite name; it adds nothing to
// TelnetFixture.
class AnswerTable : public TelnetFixture {};

// Start runs again for each row and drains the link after the session start, so tcp.Take here
// holds only what this row's bytes caused. Because the layer is replaced each time, no negotiation
// state carries from one row to the next. Example: the NAWS row expects WILL 31 followed by a
// subnegotiation of 0, 80, 0, 24, which is width 80 and height 24 as two-byte big-endian values.
TEST_F(AnswerTable, EveryCommandGetsItsExactAnswer) {
    for (const AnswerCase& c : kAnswerCases) {
        Start(c.kind, c.aes);
        const std::string plain = Feed(c.received);
        EXPECT_EQ(tcp.Take(), c.answer) << c.what;
        EXPECT_EQ(plain, c.plain) << c.what;
    }
}

// EditLines25 is set on the record before Start builds the layer. The only change from the table's
// NAWS row is the last height byte, which goes from 24 to 25 while the width stays 80.
TEST_F(AnswerTable, WindowSizeFollowsTheTwentyFiveLineSetting) {
    engine.record.EditLines25 = 1;
    Start(0);
    Feed(Bytes({IAC, DO, 31}));
    EXPECT_EQ(tcp.Take(), Bytes({IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 25, IAC, SE}));
}

// One data row: the Crlf value written into the record before Start, the bytes fed, and the plain
// bytes expected. No row may cause an answer.
struct DataCase {
    const char* what;
    int crlf;
    std::string received;
    std::string plain;
};

TEST_F(TelnetFixture, DataBytesComeOutPlain) {
    const DataCase cases[] = {
        {"IAC IAC is one 0xFF", 0, Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', 0xFF, 'b'})},
        {"IAC and a low byte give the byte", 0, Bytes({IAC, 0x41}), "A"},
        {"IAC and a high byte give nothing", 0, Bytes({IAC, 0x90, 'z'}), "z"},
        {"IAC EOR is ignored", 0, Bytes({'a', IAC, 239, 'b'}), "ab"},
        {"CR NUL kept without Crlf", 0, Bytes({'\r', 0, 'x'}), Bytes({'\r', 0, 'x'})},
        {"CR NUL loses the NUL with Crlf", 1, Bytes({'\r', 0, 'x'}), Bytes({'\r', 'x'})},
        {"CR LF stays", 1, "\r\nx", "\r\nx"},
        {"NUL not after CR stays", 1, Bytes({'a', 0}), Bytes({'a', 0})},
        {"CR then IAC IAC", 1, Bytes({'\r', IAC, IAC}), Bytes({'\r', 0xFF})},
        {"GBK text passes", 0, "\xd6\xd0\xce\xc4", "\xd6\xd0\xce\xc4"},
    };
    // Crlf is written before Start, so each row's layer is built with that row's setting.
    for (const DataCase& c : cases) {
        engine.record.Crlf = static_cast<std::uint8_t>(c.crlf);
        Start(0);
        EXPECT_EQ(Feed(c.received), c.plain) << c.what;
        // Plain data, escaped bytes and a dropped IAC pair must all produce no traffic back to the
        // host.
        EXPECT_EQ(tcp.Take(), "") << c.what;
    }
}

// NetworkReceive is called directly rather than through Feed so its return value itself is
// checked. It must be 0 when every byte is negotiation: two requests and a terminal-type
// subnegotiation, with no data among them.
TEST_F(TelnetFixture, ChunkOfNegotiationOnlyYieldsNothing) {
    Start(0);
    std::string chunk = Bytes({IAC, DO, 24, IAC, WILL, 1, IAC, SB, 24, 1, IAC, SE});
    std::vector<std::uint8_t> buffer(chunk.begin(), chunk.end());
    std::vector<std::uint8_t> plain;
    EXPECT_EQ(layer->NetworkReceive(buffer.data(), static_cast<int>(buffer.size()), plain), 0);
}

// A stream with every kind of element; splitting it anywhere must change nothing.
std::string MixedStream() {
    // The stream opens with seven bytes of text, so cuts can land inside data before the first
    // command.
    std::string s = "login: ";
    s += Bytes({IAC, DO, 24, IAC, WILL, 1, IAC, DO, 31});
    // With the test's Crlf of 1, the CR NUL yields CR alone, and the doubled IAC yields a single
    // 0xFF.
    s += Bytes({'\r', 0, 'o', 'k', IAC, IAC, 'z'});
    // A terminal-type subnegotiation; the expected answers show it is answered with a 0 byte
    // followed by the name vt220.
    s += Bytes({IAC, SB, 24, 1, IAC, SE});
    s += Bytes({IAC, SB, 31, IAC, IAC, 7, IAC, SE});  // an unknown payload with a doubled IAC
    // On kind 2, IAC NOP 24 draws NOP, the window digit and a zero byte. The WONT draws DONT, and
    // IAC 0xCF is dropped with no answer, leaving "end" as data.
    s += Bytes({IAC, NOP, 24, '\r', '\n', IAC, WONT, 5, IAC, 0xCF, 'e', 'n', 'd'});
    return s;
}

// Crlf is 1 so the CR NUL in the stream loses its NUL; the whole-stream expectation below checks
// that.
TEST_F(TelnetFixture, SplittingAtEveryByteBoundaryChangesNothing) {
    engine.record.Crlf = 1;
    const std::string stream = MixedStream();
    Start(2);
    const std::string wholePlain = Feed(stream);
    const std::string wholeAnswers = tcp.Take();
    // The whole-stream result is pinned to fixed bytes first, so each split below is compared
    // against it and not merely against itself.
    ASSERT_EQ(wholePlain, Bytes({'l', 'o', 'g', 'i', 'n', ':', ' ', '\r', 'o', 'k', 0xFF, 'z', '\r', '\n', 'e', 'n', 'd'}));
    // The answers in order: WILL for terminal type, DO for ECHO, WILL and the size for NAWS, the
    // terminal-type reply, the identity reply, and DONT for the WONT. The unknown payload on
    // option 31 draws nothing.
    ASSERT_EQ(wholeAnswers, Bytes({IAC, WILL, 24, IAC, DO, 1, IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 24, IAC, SE,
                                   IAC, SB, 24, 0, 'v', 't', '2', '2', '0', IAC, SE, IAC, NOP, '3', 0,
                                   IAC, DONT, 5}));
    // The cut runs from 1 to size-1, so both halves are non-empty. Start resets the layer for each
    // cut, so a partial element must stay pending across the two Feed calls. Example: a cut of 8
    // splits IAC DO 24 right after the IAC, because "login: " is 7 bytes.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        Start(2);
        std::string plain = Feed(stream.substr(0, cut));
        plain += Feed(stream.substr(cut));
        EXPECT_EQ(plain, wholePlain) << "cut at " << cut;
        EXPECT_EQ(tcp.Take(), wholeAnswers) << "cut at " << cut;
    }
    // The extreme case is one byte per Feed, so every multi-byte element spans several calls.
    Start(2);
    std::string plain;
    for (char byte : stream) {
        plain += Feed(std::string(1, byte));
    }
    EXPECT_EQ(plain, wholePlain);
    EXPECT_EQ(tcp.Take(), wholeAnswers);
}

}  // namespace
}  // namespace kelvara::protocols
