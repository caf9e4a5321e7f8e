/*
 * Drives the telnet layer through TelnetFixture with subnegotiation byte streams and checks the
 * exact bytes written back to the TCP stub, the plain text passed through, the engine's drop
 * counter and any message boxes. The host kind given to Start and a "bpv:" string copied into the
 * record's AdditionalData together decide which options (96, 100, 101, 102) get answered and how.
 * Each test sets AdditionalData before calling Start and then feeds chunks; the drop tests also
 * check that once the link is given up, nothing more is shown or answered.
 */
#include <gtest/gtest.h>

#include "tests/terminal/protocols/TelnetFixture.h"

namespace kelvara::protocols {
namespace {

// Telnet command byte values used to build the test streams.
constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253;

// Frames one subnegotiation as IAC SB option, payload, IAC SE. The payload goes in as is, with no
// doubling of 0xFF, so payloads here avoid that byte.
std::string Sub(int option, const std::string& payload) {
    return Bytes({IAC, SB, option}) + payload + Bytes({IAC, SE});
}

// One case: `kind` goes to Start, `bpv` is copied into AdditionalData when not null, `received` is
// fed in one chunk, and `answer` is the exact reply expected on the wire ("" means none).
struct SubCase {
    const char* what;
    int kind;
    const char* bpv;  // AdditionalData, or null
    std::string received;
    std::string answer;
};

// Terminal type 24 asked with 1 is answered with 0 then "vt220". Options 96, 100 and 101 are
// answered only on kind 1. With no bpv the version reply is 0,1,1, and "bpv:1.3" gives 0,3,1.
// Identity under the default version gives 0,3, while "bpv:1.2" gives a dotted text string. Cipher
// modes 0 and 1 under 1.2 get no reply. In the last case an SB with no SE is closed by the next
// SB, and both are answered.
const SubCase kSubCases[] = {
    {"terminal type asked", 0, nullptr, Sub(24, Bytes({1})), Sub(24, std::string(1, '\0') + "vt220")},
    {"terminal type told, not asked", 0, nullptr, Sub(24, Bytes({0})), ""},
    {"terminal type without data", 0, nullptr, Sub(24, ""), ""},
    {"status asked, own kind", 1, nullptr, Sub(96, Bytes({1})), Sub(96, Bytes({0, 0}))},
    {"status asked, general host", 0, nullptr, Sub(96, Bytes({1})), ""},
    {"status without data", 1, nullptr, Sub(96, ""), ""},
    {"status told with no value", 1, nullptr, Sub(96, Bytes({0})), ""},
    {"version asked", 1, "bpv:1.3", Sub(100, Bytes({1})), Sub(100, Bytes({0, 3, 1}))},
    {"version asked, default", 1, nullptr, Sub(100, Bytes({1})), Sub(100, Bytes({0, 1, 1}))},
    {"version without data", 1, nullptr, Sub(100, ""), ""},
    {"identity, version 1.1: the window number", 1, nullptr, Sub(101, Bytes({1})), Sub(101, Bytes({0, 3}))},
    {"identity, version 1.2: address, window, MAC", 1, "bpv:1.2", Sub(101, Bytes({1})),
     Sub(101, std::string(1, '\0') + "10.1.2.3.3.001122AABBCC")},
    {"identity on a general host", 0, nullptr, Sub(101, Bytes({1})), ""},
    {"stream cipher off", 1, "bpv:1.2", Sub(102, Bytes({0, 0})), ""},
    {"stream cipher on, version 1.2", 1, "bpv:1.2", Sub(102, Bytes({0, 1})), ""},
    {"stream cipher mode without value", 1, nullptr, Sub(102, Bytes({0})), ""},
    {"unknown option", 0, nullptr, Sub(77, Bytes({1, 2, 3})), ""},
    {"two in a row, the first ended by SB", 0, nullptr,
     Bytes({IAC, SB, 24, 1, IAC, SB, 24, 1, IAC, SE}),
     Sub(24, std::string(1, '\0') + "vt220") + Sub(24, std::string(1, '\0') + "vt220")},
};

TEST_F(TelnetFixture, SubnegotiationsGetTheirExactAnswers) {
    for (const SubCase& c : kSubCases) {
        // Clearing is needed because a bpv copied by an earlier case would otherwise carry into
        // this one.
        std::memset(engine.record.AdditionalData, 0, sizeof engine.record.AdditionalData);
        if (c.bpv != nullptr) {
            std::strcpy(engine.record.AdditionalData, c.bpv);
        }
        Start(c.kind);
        // None of these streams carries plain text, so nothing may be shown.
        EXPECT_EQ(Feed(c.received), "") << c.what;
        EXPECT_EQ(tcp.Take(), c.answer) << c.what;
        EXPECT_EQ(engine.drops, 0) << c.what;
        EXPECT_TRUE(boxes.Boxes().empty()) << c.what;
    }
}

// Mode byte 1 for option 102 under version 1.2 is stored in the telnet state's streamCipherOn.
TEST_F(TelnetFixture, StreamCipherModeIsTakenFromTheHost) {
    std::strcpy(engine.record.AdditionalData, "bpv:1.2");
    Start(1);
    Feed(Sub(102, Bytes({0, 1})));
    EXPECT_EQ(layer->Telnet()->streamCipherOn, 1);
}

// `box` says whether exactly one message box is expected after the drop.
struct DropCase {
    const char* what;
    const char* bpv;
    std::string received;
    std::string answer;
    bool box;
};

// After the link is given up the rest of the chunk is neither shown nor answered.
TEST_F(TelnetFixture, GivingTheLinkUpEndsTheChunk) {
    // The link is dropped on three inputs: status told with a non-zero value (no reply, no box),
    // cipher mode 2 under 1.2, and cipher mode 1 under the default version. For the two cipher
    // cases the expected wire bytes are a status reply of 0,0, followed by one box.
    const DropCase cases[] = {
        {"status told non-zero", nullptr, "ab" + Sub(96, Bytes({0, 9})) + "cd" + Bytes({IAC, DO, 24}), "", false},
        {"cipher mode 2", "bpv:1.2", "ab" + Sub(102, Bytes({0, 2})) + "cd" + Bytes({IAC, DO, 24}),
         Sub(96, Bytes({0, 0})), true},
        {"cipher mode 1 under version 1.1", nullptr, "ab" + Sub(102, Bytes({0, 1})) + "cd",
         Sub(96, Bytes({0, 0})), true},
    };
    for (const DropCase& c : cases) {
        std::memset(engine.record.AdditionalData, 0, sizeof engine.record.AdditionalData);
        if (c.bpv != nullptr) {
            std::strcpy(engine.record.AdditionalData, c.bpv);
        }
        // The drop counter and the boxes are reset per case so that each case checks exactly one
        // drop.
        engine.drops = 0;
        boxes.Clear();
        Start(1);
        // Only the "ab" ahead of the subnegotiation is shown. The "cd" and the DO 24 behind it are
        // neither shown nor answered.
        EXPECT_EQ(Feed(c.received), "ab") << c.what;
        EXPECT_EQ(tcp.Take(), c.answer) << c.what;
        EXPECT_EQ(engine.drops, 1) << c.what;
        EXPECT_EQ(tcp.closes > 0, true) << c.what;
        // After the drop, a later chunk is also swallowed: no text, and no reply to its WILL.
        EXPECT_EQ(Feed("more" + Bytes({IAC, WILL, 1})), "") << c.what;
        EXPECT_EQ(tcp.Take(), "") << c.what;
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), c.box ? 1u : 0u) << c.what;
        if (c.box) {
            EXPECT_EQ(shown[0].caption, "kelv-telnet");
#if KELVARA_EXEC_CHARSET_GBK
            EXPECT_EQ(shown[0].text, "无效的加密方式, 将断开网络连接!");
#endif
        }
    }
}

// A status of 0,0 told by the host raises no drop and is read back from SessionStatus. After a
// restart under 1.3, a DO 96 gets a status reply of 0,0.
TEST_F(TelnetFixture, StatusByteToldIsReportedWhenAsked) {
    Start(1);
    Feed(Sub(96, Bytes({0, 0})));
    EXPECT_EQ(layer->SessionStatus(), 0);
    EXPECT_EQ(engine.drops, 0);
    std::strcpy(engine.record.AdditionalData, "bpv:1.3");
    Start(1);
    Feed(Bytes({IAC, DO, 96}));
    EXPECT_EQ(tcp.Take(), Sub(96, Bytes({0, 0})));
}

// On kind 3 with the second Start argument true, subnegotiations of options 220, 38 and 104 go to
// the cipher stub. Each arrives as the option byte followed by the payload, with the framing
// removed. The first is split over three Feed calls and still arrives as one exchange, with IAC
// IAC reduced to 0xFF.
TEST_F(TelnetFixture, KeyExchangeOptionsGoToTheCipherWhole) {
    Start(3, true);
    Feed(Bytes({IAC, SB, 220, 1, 'a'}));
    Feed(Bytes({IAC, IAC, 'b', IAC}));
    Feed(Bytes({SE}));
    Feed(Sub(38, Bytes({1, 1})) + Sub(104, Bytes({1})));
    ASSERT_EQ(aesStub.exchanges.size(), 3u);
    EXPECT_EQ(aesStub.exchanges[0], Bytes({220, 1, 'a', 0xFF, 'b'}));
    EXPECT_EQ(aesStub.exchanges[1], Bytes({38, 1, 1}));
    EXPECT_EQ(aesStub.exchanges[2], Bytes({104, 1}));
}

// Inside option 220, a bare IAC followed by a byte that is not a command keeps both bytes in the
// payload.
TEST_F(TelnetFixture, PublicKeyKeepsBareIacsOnTheAesKind) {
    Start(3, true);
    Feed(Bytes({IAC, SB, 220, 1, 'k', IAC, 0x41, 'm', IAC, SE}));
    ASSERT_EQ(aesStub.exchanges.size(), 1u);
    EXPECT_EQ(aesStub.exchanges[0], Bytes({220, 1, 'k', 0xFF, 0x41, 'm'}));
}

// ---------------------------------------------------------------------------
// Hostile input

TEST_F(TelnetFixture, OverLongSubnegotiationIsDroppedAndParsingGoesOn) {
    // A 10 KiB payload is dropped without a reply, and the "ok" after it is still shown. The
    // second pass feeds the same bytes in 1000-byte chunks and expects the same result.
    Start(0);
    const std::string huge = Bytes({IAC, SB, 24}) + std::string(10 * 1024, '\x01') + Bytes({IAC, SE});
    EXPECT_EQ(Feed(huge + "ok"), "ok");
    EXPECT_EQ(tcp.Take(), "");
    // Split across many chunks, the same.
    Start(0);
    std::string plain;
    for (std::size_t at = 0; at < huge.size(); at += 1000) {
        plain += Feed(huge.substr(at, 1000));
    }
    plain += Feed("ok");
    EXPECT_EQ(plain, "ok");
    EXPECT_EQ(tcp.Take(), "");
    // A subnegotiation that just fits is still answered.
    Start(0);
    // A payload of 1 + 4095 = 4096 bytes is still answered, so the limit admits at least that
    // much.
    Feed(Bytes({IAC, SB, 24, 1}) + std::string(4095, 'x') + Bytes({IAC, SE}));
    EXPECT_EQ(tcp.Take(), Sub(24, std::string(1, '\0') + "vt220"));
}

// Each fragment shows nothing and sends nothing. The answer goes out only when the SE arrives, and
// the 'x' after it passes through.
TEST_F(TelnetFixture, SubnegotiationSplitAcrossChunksIsDispatchedWhole) {
    Start(0);
    EXPECT_EQ(Feed(Bytes({IAC, SB})), "");
    EXPECT_EQ(Feed(Bytes({24})), "");
    EXPECT_EQ(Feed(Bytes({1, IAC})), "");
    EXPECT_EQ(tcp.Take(), "");
    EXPECT_EQ(Feed(Bytes({SE, 'x'})), "x");
    EXPECT_EQ(tcp.Take(), Sub(24, std::string(1, '\0') + "vt220"));
}

// Every ending is cut off at the end of a chunk. After "a" it must not trigger a reply. Fed alone
// after a fresh Start, it may yield at most one plain byte.
TEST_F(TelnetFixture, TruncatedCommandsWaitForTheirNextByte) {
    const std::string endings[] = {Bytes({IAC}), Bytes({IAC, WILL}), Bytes({IAC, DO}), Bytes({IAC, SB}),
                                   Bytes({IAC, SB, IAC}), Bytes({IAC, SB, 24, 1, IAC}), Bytes({'\r'}),
                                   Bytes({IAC, 241})};
    for (const std::string& ending : endings) {
        Start(2);
        Feed("a" + ending);
        EXPECT_EQ(tcp.Take(), "");
        Start(2);
        EXPECT_EQ(Feed(ending).size() <= 1, true);
    }
}

// IAC SB IAC IAC opens a subnegotiation of option 255, which produces no reply. IAC SB IAC
// followed by any other byte opens nothing, and 'b' passes through. On kind 0, a stray byte after
// IAC inside a subnegotiation ends it without a reply.
TEST_F(TelnetFixture, SubnegotiationOfOption255AndStrayBytesAfterIac) {
    Start(0);
    EXPECT_EQ(Feed(Bytes({IAC, SB, IAC, IAC, 1, 2, IAC, SE, 'a'})), "a");
    EXPECT_EQ(Feed(Bytes({IAC, SB, IAC, 'x', 'b'})), "b");
    // A general host's stray byte after IAC inside a subnegotiation ends it.
    EXPECT_EQ(Feed(Bytes({IAC, SB, 24, 1, IAC, 'q', 'c'})), "c");
    EXPECT_EQ(tcp.Take(), "");
}

}  // namespace
}  // namespace kelvara::protocols
