/*
 * Tests how a ProtocolLayer starts and runs a telnet session over the fixture's fake tcp and
 * engine. Session start validates the record's host, port, protocol and bind protocol version,
 * then opens a connection tagged with the engine's generation. Sends add telnet escaping, and
 * receives decode commands and answer them through tcp. OnConnectionEnded resets the session only
 * when its tag matches the current one, so a late end from an older connection cannot wipe a newer
 * session.
 */
#include <gtest/gtest.h>

#include "tests/terminal/protocols/TelnetFixture.h"

namespace kelvara::protocols {
namespace {

// Standard telnet command codes: IAC starts a command, and DO and WILL are option requests.
constexpr int IAC = 255, DO = 253, WILL = 251;

// When the mode is 0 or the protocol is 2, every entry point returns 0 and nothing is opened or
// sent, even though the data holds a telnet command that a working layer would answer.
TEST_F(TelnetFixture, NothingHappensOffANetworkTelnetOrSshRecord) {
    struct Case {
        const char* what;
        int mode;
        int protocol;
    };
    const Case cases[] = {{"serial record", 0, 0}, {"serial record, SSH", 0, 1}, {"protocol 2", 1, 2}};
    for (const Case& c : cases) {
        engine.record.CommunicationMode = static_cast<std::uint8_t>(c.mode);
        engine.record.ConnectionProtocol = static_cast<std::uint8_t>(c.protocol);
        ProtocolLayer layer(engine, tcp);
        std::uint8_t data[] = {'a', IAC, DO, 24};
        EXPECT_EQ(layer.NetworkSessionStart(), 0) << c.what;
        EXPECT_EQ(layer.NetworkSendToHost(data, sizeof data), 0) << c.what;
        std::vector<std::uint8_t> plain;
        EXPECT_EQ(layer.NetworkReceive(data, sizeof data, plain), 0) << c.what;
        EXPECT_TRUE(tcp.opens.empty()) << c.what;
        EXPECT_EQ(tcp.sent, "") << c.what;
        EXPECT_FALSE(engine.connecting) << c.what;
    }
}

TEST_F(TelnetFixture, StartConnectsUnitZeroWithTheWholeHostName) {
    const char* kLongest = "a-forty-character-host-name.example.test";  // 40 characters
    ASSERT_EQ(std::strlen(kLongest), 40u);
    // The 41 bytes copy the 40 characters and their NUL, so the name fits the field and must reach
    // the open whole.
    std::memcpy(engine.record.HostName, kLongest, 41);
    engine.record.HostPort = 40000;  // above 32767: stored sign-extended, used by its low 16 bits
    engine.generation = 77;
    ProtocolLayer layer(engine, tcp);
    EXPECT_EQ(layer.NetworkSessionStart(), 0);
    ASSERT_EQ(tcp.opens.size(), 1u);
    EXPECT_STREQ(tcp.opens[0].host, kLongest);
    // 40000 does not fit a signed 16-bit value, so it is stored as 40000 - 65536 = -25536; its low
    // 16 bits still give 40000.
    EXPECT_EQ(tcp.opens[0].port, -25536);
    EXPECT_EQ(tcp.opens[0].port & 0xFFFF, 40000);
    // The low 32 bits of the session tag carry the engine generation. The same tag is returned by
    // SessionTag, so a later OnConnectionEnded can be matched against it.
    EXPECT_EQ(tcp.opens[0].sessionTag & 0xFFFFFFFFu, 77u);
    EXPECT_EQ(tcp.opens[0].sessionTag, layer.SessionTag());
    EXPECT_TRUE(engine.connecting);
    EXPECT_GE(engine.statusRefreshes, 1);
    ASSERT_NE(layer.Telnet(), nullptr);
    EXPECT_EQ(layer.Telnet()->host, kLongest);
}

// A name that fills the field with no NUL is refused rather than truncated: nothing is opened and
// the link stays disconnected.
TEST_F(TelnetFixture, HostNameFillingTheWholeFieldIsRefusedNotCut) {
    std::memset(engine.record.HostName, 'h', sizeof engine.record.HostName);  // no NUL
    ProtocolLayer layer(engine, tcp);
    layer.NetworkSessionStart();
    EXPECT_TRUE(tcp.opens.empty());
    EXPECT_FALSE(engine.connecting);
    EXPECT_EQ(engine.record.LocalMode, kLinkDisconnected);
}

// The telnet start returns 0 and keeps its Telnet record even when tcp refuses the open; only the
// link state shows the failure.
TEST_F(TelnetFixture, RefusedConnectLeavesTheLinkDisconnectedButTheSessionReady) {
    tcp.openAnswer = 0;
    ProtocolLayer layer(engine, tcp);
    EXPECT_EQ(layer.NetworkSessionStart(), 0);
    EXPECT_FALSE(engine.connecting);
    EXPECT_EQ(engine.record.LocalMode, kLinkDisconnected);
    EXPECT_NE(layer.Telnet(), nullptr);
}

struct VersionCase {
    const char* what;
    int kind;
    // An AdditionalData string that may hold a "bpv:" pair giving the version.
    const char* additional;
    int major;
    int minor;
    // The ServerType that the start leaves in the record, which can differ from kind.
    int serverTypeAfter;
    const char* box;  // null: no box
};

// The version is read from a "bpv:" pair among ';'-separated pairs, and a space after the colon is
// allowed. Kind 1 accepts 1.2 and 1.3 and otherwise falls back to 1.1. Kind 5 defaults to 1.3 and
// is rewritten to 1. Kind 0 ignores the pair. A value without a point is dropped silently, while a
// rejected value with a point raises one warning box.
TEST_F(TelnetFixture, BindProtocolVersionComesFromTheRecord) {
    const VersionCase cases[] = {
        {"1.2 on the own kind", 1, "bpv:1.2", 1, 2, 1, nullptr},
        {"1.3 among other pairs", 1, "x:2;bpv: 1.3;y:1", 1, 3, 1, nullptr},
        {"2.0 is not supported", 1, "bpv:2.0", 1, 1, 1,
         "不支持的绑定协议版本号(2.0).\n使用默认版本(1.1)."},
        {"1.4 is not supported", 1, "bpv:1.4", 1, 1, 1,
         "不支持的绑定协议版本号(1.4).\n使用默认版本(1.1)."},
        {"a huge major does not wrap round to 1", 1, "bpv:4294967297.1", 1, 1, 1,
         "不支持的绑定协议版本号(100000000.1).\n使用默认版本(1.1)."},
        {"no point: nothing", 1, "bpv:12", 1, 1, 1, nullptr},
        {"absent", 1, "", 1, 1, 1, nullptr},
        {"kind 5 without bpv is 1.3 and reads 1 after", 5, "", 1, 3, 1, nullptr},
        {"kind 5 keeps 1.3 over a bad value", 5, "bpv:9.9", 1, 3, 1,
         "不支持的绑定协议版本号(9.9).\n使用默认版本(1.3)."},
        {"general host ignores bpv", 0, "bpv:1.2", 1, 1, 0, nullptr},
    };
    for (const VersionCase& c : cases) {
        // The field is zeroed first so that a shorter string leaves no tail from the previous
        // case.
        std::memset(engine.record.AdditionalData, 0, sizeof engine.record.AdditionalData);
        std::strcpy(engine.record.AdditionalData, c.additional);
        engine.record.ServerType = static_cast<std::uint8_t>(c.kind);
        boxes.Clear();
        ProtocolLayer layer(engine, tcp);
        layer.NetworkSessionStart();
        EXPECT_EQ(layer.Version().major, c.major) << c.what;
        EXPECT_EQ(layer.Version().minor, c.minor) << c.what;
        EXPECT_EQ(engine.record.ServerType, c.serverTypeAfter) << c.what;
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), c.box != nullptr ? 1u : 0u) << c.what;
        if (c.box != nullptr) {
            EXPECT_EQ(shown[0].caption, "Kelvara") << c.what;
            EXPECT_EQ(shown[0].style & platform::kMbIconMask, platform::kMbIconWarning) << c.what;
#if KELVARA_EXEC_CHARSET_GBK
            // The box text is compared only when the build's execution charset is GBK, because the
            // literal's bytes depend on that charset.
            EXPECT_EQ(shown[0].text, c.box) << c.what;
#endif
        }
    }
}

struct SendCase {
    const char* what;
    int nullChar;
    std::string typed;
    std::string wire;
};

// A CR is followed by a NUL unless NullChar is set, each IAC is doubled and LF passes unchanged.
// The return is the wire count, so 'A','\r',0xFF becomes 5 bytes.
TEST_F(TelnetFixture, TypedBytesGoOutWithCrNulAndDoubledIac) {
    const SendCase cases[] = {
        {"CR NUL and doubled IAC", 0, Bytes({'A', '\r', 0xFF}), Bytes({'A', '\r', 0, 0xFF, 0xFF})},
        {"bare CR with NullChar", 1, Bytes({'A', '\r', 0xFF}), Bytes({'A', '\r', 0xFF, 0xFF})},
        {"LF as it is", 0, "a\nb", "a\nb"},
        {"only IACs", 0, Bytes({0xFF, 0xFF}), Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const SendCase& c : cases) {
        engine.record.NullChar = static_cast<std::uint8_t>(c.nullChar);
        Start(0);
        std::vector<std::uint8_t> data(c.typed.begin(), c.typed.end());
        EXPECT_EQ(layer->NetworkSendToHost(data.data(), static_cast<int>(data.size())),
                  static_cast<int>(c.wire.size()))
            << c.what;
        EXPECT_EQ(tcp.Take(), c.wire) << c.what;
    }
    std::uint8_t none = 0;
    // A zero-length send returns 0 and puts nothing on the wire.
    EXPECT_EQ(layer->NetworkSendToHost(&none, 0), 0);
    EXPECT_EQ(tcp.Take(), "");
}

// Before any start there is no telnet session, so received bytes yield 0.
TEST_F(TelnetFixture, ReceiveBeforeAnyTelnetStartGivesNothing) {
    ProtocolLayer layer(engine, tcp);
    std::uint8_t data[] = {'a', 'b'};
    std::vector<std::uint8_t> plain;
    EXPECT_EQ(layer.NetworkReceive(data, sizeof data, plain), 0);
}

// The reconnect under generation 2 leaves the parser in the middle of a command and records a DO
// answer for option 1. Ending the old tag only reports generation 1 to the engine and leaves that
// state untouched. Ending the current tag resets both, so the next WILL 1 is answered again.
TEST_F(TelnetFixture, EndOfAnOldConnectionNeverResetsANewSession) {
    Start(0);
    const std::uint64_t oldTag = layer->SessionTag();
    engine.generation = 2;
    layer->NetworkSessionStart();  // the reconnect, before the old worker's end
    Feed(Bytes({IAC, WILL, 1, IAC}));  // a half command and a recorded answer
    // This discards the DO 1 answer sent for the WILL, leaving tcp empty for the later check.
    tcp.Take();
    layer->OnConnectionEnded(oldTag);
    EXPECT_EQ(layer->Codec().State(), kStateAfterIac);
    EXPECT_EQ(layer->Telnet()->answerForHim[1], DO);
    EXPECT_EQ(engine.endedGenerations, std::vector<std::uint32_t>{1});

    layer->OnConnectionEnded(layer->SessionTag());
    EXPECT_EQ(layer->Codec().State(), kStateData);
    EXPECT_EQ(layer->Telnet()->answerForHim[1], 0);
    EXPECT_EQ(engine.endedGenerations, (std::vector<std::uint32_t>{1, 2}));
    // The record stays: the next start builds it afresh.
    EXPECT_EQ(Feed(Bytes({IAC, WILL, 1})), "");
    EXPECT_EQ(tcp.Take(), Bytes({IAC, DO, 1}));
}

// Ending a kind-3 session calls the cipher's end exactly once.
TEST_F(TelnetFixture, EndOfSessionWipesTheCipherOfTheAesKind) {
    Start(3, true);
    layer->OnConnectionEnded(layer->SessionTag());
    EXPECT_EQ(aesStub.ends, 1);
}

TEST_F(TelnetFixture, LocalAddressComesFromUnitZero) {
    Start(0);
    // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, plus its NUL.
    char buffer[16] = {};
    EXPECT_EQ(layer->GetLocalHostAddress(buffer), 1);
    EXPECT_STREQ(buffer, "192.168.7.9");
}

// A WILL for an option the layer does not know consumes only the three command bytes, so both 'x'
// and 'y' still reach the terminal.
TEST_F(TelnetFixture, WillAnswerOfAnUnknownOptionKeepsParsing) {
    Start(0);
    EXPECT_EQ(Feed(Bytes({'x', IAC, WILL, 200, 'y'})), "xy");
}

}  // namespace
}  // namespace kelvara::protocols
