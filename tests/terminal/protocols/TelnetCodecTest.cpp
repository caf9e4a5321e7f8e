// The telnet codec on its own: bytes in, plain bytes and recorded commands
// out, with no session, socket or engine behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/protocols/TelnetCodec.h"

namespace kelvara::protocols {
namespace {

// Command byte values. The identity-check byte 0xCF and the high byte 0x90 are written as literals
// in the cases.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, NOP = 241, SE = 240, EOR = 239;

// Turns each int into one char. Values above 127 keep their low 8 bits, so 0xFF stays the byte
// 0xFF.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// Every command as one readable line, in stream order.
class RecordingSink : public ITelnetCodecSink {
public:
    // Any command that is not WILL, WONT or DO is logged as DONT.
    void OnNegotiation(std::uint8_t command, std::uint8_t option) override {
        const char* name = command == kWill ? "WILL" : command == kWont ? "WONT" : command == kDo ? "DO" : "DONT";
        events.push_back(std::string(name) + " " + std::to_string(option));
    }
    // Logs the payload bytes as they are. Stop or Pause is then called from inside the callback,
    // which is how the tests drive the codec's control calls mid-decode.
    void OnSubnegotiation(std::uint8_t option, const std::uint8_t* data, std::size_t length) override {
        events.push_back("SB " + std::to_string(option) + " [" + std::string(data, data + length) + "]");
        if (stopOnSubnegotiation) {
            codec->Stop();
        }
        if (pauseOnSubnegotiation) {
            codec->Pause();
        }
    }
    void OnIdentityQuery() override { events.push_back("QUERY"); }
    void OnIdentityCheck() override { events.push_back("CHECK"); }

    std::vector<std::string> events;
    // Must be set before decoding whenever either flag is on, since the callback calls through it.
    TelnetCodec* codec = nullptr;
    bool stopOnSubnegotiation = false;
    bool pauseOnSubnegotiation = false;
};

struct Decoded {
    std::string plain;
    std::vector<std::string> events;
};

// Decodes `stream` cut into pieces at the given offsets.
Decoded DecodeInPieces(const TelnetCodecSettings& settings, const std::string& stream,
                       const std::vector<std::size_t>& cuts) {
    // A fresh codec per call, so no state carries between calls. Every piece appends to the same
    // `plain` and `sink`, so the result is the concatenation over all pieces. `cuts` must ascend
    // and not exceed the stream size, because `end - from` is unsigned.
    TelnetCodec codec;
    codec.Start(settings);
    RecordingSink sink;
    sink.codec = &codec;
    std::vector<std::uint8_t> plain;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(stream.size());
    for (std::size_t end : ends) {
        codec.Decode(reinterpret_cast<const std::uint8_t*>(stream.data()) + from, end - from, plain, sink);
        from = end;
    }
    return {std::string(plain.begin(), plain.end()), sink.events};
}

Decoded DecodeWhole(const TelnetCodecSettings& settings, const std::string& stream) {
    return DecodeInPieces(settings, stream, {});
}

// The three flags are dropping a NUL after CR, treating the byte after NOP as a query byte, and
// the AES host kind.
TelnetCodecSettings Settings(bool dropNul, bool nopQuery = false, bool aes = false) {
    TelnetCodecSettings settings;
    settings.dropNulAfterCr = dropNul;
    settings.nopTakesQueryByte = nopQuery;
    settings.aesKind = aes;
    return settings;
}

struct CodecCase {
    const char* what;
    TelnetCodecSettings settings;
    std::string received;
    std::string plain;
    std::vector<std::string> events;
};

// IAC followed by 'A' yields 'A', but IAC followed by 0x90 yields nothing. Without
// nopTakesQueryByte, NOP is consumed alone and 24 passes through. With it, NOP 24 raises QUERY and
// NOP followed by any other byte swallows that byte. On the AES kind, a bare IAC inside option 220
// keeps both bytes, and for option 24 the stray byte is skipped while SE still ends the
// subnegotiation. Elsewhere a stray byte ends the subnegotiation unsent.
const CodecCase kCodecCases[] = {
    {"text passes whole", Settings(false), "login: ", "login: ", {}},
    {"GBK text passes", Settings(false), "\xd6\xd0\xce\xc4", "\xd6\xd0\xce\xc4", {}},
    {"IAC IAC is one 0xFF", Settings(false), Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', 0xFF, 'b'}), {}},
    {"IAC and a low byte give the byte", Settings(false), Bytes({IAC, 'A'}), "A", {}},
    {"IAC and a high byte give nothing", Settings(false), Bytes({IAC, 0x90, 'z'}), "z", {}},
    {"IAC EOR is ignored", Settings(false), Bytes({'a', IAC, EOR, 'b'}), "ab", {}},
    {"negotiations in order", Settings(false), Bytes({IAC, WILL, 1, 'x', IAC, DO, 24, IAC, WONT, 5, IAC, DONT, 31}),
     "x", {"WILL 1", "DO 24", "WONT 5", "DONT 31"}},
    {"CR NUL kept without the drop", Settings(false), Bytes({'\r', 0, 'x'}), Bytes({'\r', 0, 'x'}), {}},
    {"CR NUL loses the NUL", Settings(true), Bytes({'\r', 0, 'x'}), Bytes({'\r', 'x'}), {}},
    {"CR LF stays", Settings(true), "\r\nx", "\r\nx", {}},
    {"NUL not after CR stays", Settings(true), Bytes({'a', 0, 'b'}), Bytes({'a', 0, 'b'}), {}},
    {"the byte after CR never starts a pair", Settings(true), Bytes({'\r', '\r', 0}), Bytes({'\r', '\r', 0}), {}},
    {"CR then IAC IAC", Settings(true), Bytes({'\r', IAC, IAC}), Bytes({'\r', 0xFF}), {}},
    {"CR before a command, NUL after it stays", Settings(true), Bytes({'\r', IAC, NOP, 0}), Bytes({'\r', 0}), {}},
    {"subnegotiation with a doubled IAC", Settings(false), Bytes({IAC, SB, 31, 1, IAC, IAC, 2, IAC, SE, 'z'}), "z",
     {"SB 31 [" + Bytes({1, 0xFF, 2}) + "]"}},
    {"subnegotiation ended by the next SB", Settings(false), Bytes({IAC, SB, 24, 1, IAC, SB, 24, 1, IAC, SE}), "",
     {"SB 24 [" + Bytes({1}) + "]", "SB 24 [" + Bytes({1}) + "]"}},
    {"subnegotiation of option 255", Settings(false), Bytes({IAC, SB, IAC, IAC, 7, IAC, SE}), "",
     {"SB 255 [" + Bytes({7}) + "]"}},
    {"IAC SB IAC and another byte is nothing", Settings(false), Bytes({IAC, SB, IAC, 'q', 'r'}), "r", {}},
    {"a stray command inside a subnegotiation ends it unsent", Settings(false),
     Bytes({IAC, SB, 24, 1, IAC, 'q', 'r'}), "r", {}},
    {"NOP alone on a general host", Settings(false), Bytes({IAC, NOP, 24, 'a'}), Bytes({24, 'a'}), {}},
    {"NOP 24 is the identity query", Settings(false, true), Bytes({IAC, NOP, 24, 'a'}), "a", {"QUERY"}},
    {"NOP and another byte swallow it", Settings(false, true), Bytes({IAC, NOP, 'x', 'a'}), "a", {}},
    {"IAC 0xCF", Settings(false), Bytes({IAC, 0xCF, 'a'}), "a", {"CHECK"}},
    {"AES kind: the public key keeps bare IACs", Settings(false, false, true),
     Bytes({IAC, SB, 220, 1, 'k', IAC, 'x', 'y', IAC, SE}), "", {"SB 220 [" + Bytes({1, 'k', 0xFF, 'x', 'y'}) + "]"}},
    {"AES kind: a stray byte after IAC is skipped and SE still ends it", Settings(false, false, true),
     Bytes({IAC, SB, 24, 1, IAC, 'q', SE, 'z'}), "z", {"SB 24 [" + Bytes({1}) + "]"}},
};

// Each case is decoded in a single chunk.
TEST(TelnetCodecTest, DecodesEachCaseToItsPlainBytesAndCommands) {
    for (const CodecCase& c : kCodecCases) {
        const Decoded decoded = DecodeWhole(c.settings, c.received);
        EXPECT_EQ(decoded.plain, c.plain) << c.what;
        EXPECT_EQ(decoded.events, c.events) << c.what;
    }
}

// A stream with every kind of element; cutting it anywhere changes nothing.
std::string MixedStream() {
    std::string s = "login: ";
    s += Bytes({IAC, DO, 24, IAC, WILL, 1, IAC, DO, 31});
    // CR NUL pairs and a trailing CR let cuts fall between a CR and the byte after it.
    s += Bytes({'\r', 0, 'o', 'k', IAC, IAC, 'z', '\r'});
    s += Bytes({IAC, SB, 24, 1, IAC, SE});
    s += Bytes({IAC, SB, 31, IAC, IAC, 7, IAC, SE, '\r', '\r', 0});
    s += Bytes({IAC, NOP, 24, '\r', '\n', IAC, WONT, 5, IAC, 0xCF, 'e', 'n', 'd', '\r'});
    // This holds option 220 with a bare IAC, then IAC followed by a high byte. It ends on CR, so
    // the codec finishes in the after-CR state.
    s += Bytes({0, IAC, SB, 220, 1, IAC, 'k', IAC, SE, 0x90, IAC, 0x90, '\r'});
    return s;
}

TEST(TelnetCodecTest, CuttingTheStreamAtEveryByteBoundaryChangesNothing) {
    const std::string stream = MixedStream();
    // The four settings cover no flags, NUL dropping, the NOP query and the AES kind on top.
    for (const TelnetCodecSettings& settings :
         {Settings(false), Settings(true), Settings(true, true), Settings(true, true, true)}) {
        const Decoded whole = DecodeWhole(settings, stream);
        // Guards against a stream that raises no events, which would make the comparisons empty.
        ASSERT_FALSE(whole.events.empty());
        // Every two-piece split, and then a byte-at-a-time decode, must give exactly the plain
        // bytes and events of the whole-stream decode.
        for (std::size_t cut = 1; cut < stream.size(); ++cut) {
            const Decoded halves = DecodeInPieces(settings, stream, {cut});
            EXPECT_EQ(halves.plain, whole.plain) << "cut at " << cut;
            EXPECT_EQ(halves.events, whole.events) << "cut at " << cut;
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < stream.size(); ++cut) {
            everyByte.push_back(cut);
        }
        const Decoded bytewise = DecodeInPieces(settings, stream, everyByte);
        EXPECT_EQ(bytewise.plain, whole.plain);
        EXPECT_EQ(bytewise.events, whole.events);
    }
}

TEST(TelnetCodecTest, OverlongSubnegotiationIsDroppedWholeAndTheNextOneComesThrough) {
    std::string stream = Bytes({IAC, SB, 24});
    // The payload is one byte over kSubnegotiationCapacity. It must vanish with no event, and the
    // next subnegotiation and the 'x' come through untouched.
    stream += std::string(kSubnegotiationCapacity + 1, 'a');
    stream += Bytes({IAC, SE, IAC, SB, 24, 1, IAC, SE, 'x'});
    const Decoded decoded = DecodeWhole(Settings(false), stream);
    EXPECT_EQ(decoded.plain, "x");
    EXPECT_EQ(decoded.events, std::vector<std::string>{"SB 24 [" + Bytes({1}) + "]"});
}

// Stop called inside the sink makes Decode return false and leaves the rest of the chunk
// undecoded: only "ab" is plain, and the WILL raises no event. Later Decode calls keep returning
// false and add nothing (plain stays at 2 bytes) until Start is called again.
TEST(TelnetCodecTest, StopFromTheSinkLeavesTheRestUndecodedUntilTheNextStart) {
    TelnetCodec codec;
    codec.Start(Settings(false));
    RecordingSink sink;
    sink.codec = &codec;
    sink.stopOnSubnegotiation = true;
    const std::string stream = "ab" + Bytes({IAC, SB, 96, 0, 1, IAC, SE}) + "cd" + Bytes({IAC, WILL, 1});
    std::vector<std::uint8_t> plain;
    EXPECT_FALSE(codec.Decode(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), plain, sink));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "ab");
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_FALSE(codec.Decode(reinterpret_cast<const std::uint8_t*>("ef"), 2, plain, sink));
    EXPECT_EQ(plain.size(), 2u);

    codec.Start(Settings(false));
    EXPECT_TRUE(codec.Decode(reinterpret_cast<const std::uint8_t*>("ef"), 2, plain, sink));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "abef");
}

// A pause hands back the bytes behind the subnegotiation that asked for it
// (also one whose SB starts the next); handed in again, they decode as
// they would have in one go.
TEST(TelnetCodecTest, PauseFromTheSinkHandsBackTheRestAfterTheSubnegotiation) {
    const std::string stream = "ab" + Bytes({IAC, SB, 96, 0, 1, IAC, SE}) + "cd" + Bytes({IAC, SB, 24, 1, IAC, SB}) +
                               Bytes({31, 2, IAC, SE, IAC, WILL, 1}) + "\r";
    // 9 is "ab" plus the 7-byte SB 96. 8 is "cd", IAC SB 24 1, and the IAC SB that ends it and
    // opens option 31. 4 is 31 2 IAC SE, which completes that subnegotiation in the carried-over
    // state. 4 is IAC WILL 1 and CR. Together they make up all 25 bytes.
    const std::vector<std::size_t> expectedTaken = {9, 8, 4, 4};
    TelnetCodec codec;
    codec.Start(Settings(true));
    RecordingSink sink;
    sink.codec = &codec;
    sink.pauseOnSubnegotiation = true;
    std::vector<std::uint8_t> plain;
    std::vector<std::size_t> taken;
    // Each round resumes at the offset Consumed() reports. The greater-than-zero assertion stops
    // an endless loop if a round takes nothing.
    for (std::size_t at = 0; at < stream.size(); at += taken.back()) {
        EXPECT_TRUE(codec.Decode(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, stream.size() - at, plain,
                                 sink));
        taken.push_back(codec.Consumed());
        ASSERT_GT(taken.back(), 0u);
    }
    EXPECT_EQ(taken, expectedTaken);
    const Decoded whole = DecodeWhole(Settings(true), stream);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), whole.plain);
    EXPECT_EQ(sink.events, whole.events);
    // The final CR under dropNulAfterCr leaves the codec in kStateAfterCr across the pauses.
    EXPECT_EQ(codec.State(), kStateAfterCr) << "a pause keeps the codec's state";
}

// Reset returns a half-read CR to the data state, but the settings given to Start stay.
TEST(TelnetCodecTest, ResetKeepsTheSettingsAndClearsAHalfCommand) {
    TelnetCodec codec;
    codec.Start(Settings(true));
    RecordingSink sink;
    std::vector<std::uint8_t> plain;
    const std::string half = Bytes({'\r'});
    codec.Decode(reinterpret_cast<const std::uint8_t*>(half.data()), half.size(), plain, sink);
    EXPECT_EQ(codec.State(), kStateAfterCr);
    codec.Reset();
    EXPECT_EQ(codec.State(), kStateData);
    EXPECT_TRUE(codec.Settings().dropNulAfterCr);
}

struct EncodeCase {
    const char* what;
    bool bareCr;
    std::string data;
    std::string wire;
};

// Without bareCr, a CR gets a NUL after it; 0xFF is doubled either way. LF passes unchanged, and
// empty input writes nothing.
TEST(TelnetCodecTest, EncodesDataForTheWire) {
    const EncodeCase cases[] = {
        {"CR gets a NUL", false, Bytes({'A', '\r', 0xFF}), Bytes({'A', '\r', 0, 0xFF, 0xFF})},
        {"bare CR", true, Bytes({'A', '\r', 0xFF}), Bytes({'A', '\r', 0xFF, 0xFF})},
        {"LF unchanged", false, "\n", "\n"},
        {"empty", false, "", ""},
    };
    for (const EncodeCase& c : cases) {
        std::vector<std::uint8_t> wire;
        TelnetCodec::EncodeData(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size(), c.bareCr, wire);
        EXPECT_EQ(std::string(wire.begin(), wire.end()), c.wire) << c.what;
    }
}

// EncodeSubnegotiation frames the payload in IAC SB option and IAC SE, doubling each 0xFF. A bare
// SE byte inside the payload is left single because only IAC SE ends the frame. Decoding the wire
// gives back the payload byte for byte.
TEST(TelnetCodecTest, EncodedSubnegotiationDecodesBackToItsPayload) {
    const std::string payload = Bytes({0, 0xFF, 'a', 0xFF, 0xFF, SE});
    std::vector<std::uint8_t> wire;
    TelnetCodec::EncodeSubnegotiation(101, reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                                      wire);
    EXPECT_EQ(std::string(wire.begin(), wire.end()),
              Bytes({IAC, SB, 101, 0, 0xFF, 0xFF, 'a', 0xFF, 0xFF, 0xFF, 0xFF, SE, IAC, SE}));
    const Decoded decoded = DecodeWhole(Settings(false), std::string(wire.begin(), wire.end()));
    EXPECT_EQ(decoded.events, std::vector<std::string>{"SB 101 [" + payload + "]"});
}

}  // namespace
}  // namespace kelvara::protocols
