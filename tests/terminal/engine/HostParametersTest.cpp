// The host parameter protocol against a fresh engine: challenge, query and
// set as a host runs them, the framing faults that end the protocol, and the
// keywords applied and dumped. OpenSSL's DES computes what the host sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/session/HostParameters.h"
#include "terminal/engine/road/HostRoad.h"
#include "tests/support/EngineStandIns.h"
#include "tests/support/ParameterHost.h"
#include "tests/terminal/engine/EngineFakes.h"
#include "tests/terminal/engine/TerminalHarness.h"

namespace kelvara::engine {
namespace {

using testing::EngineFixture;
using kelvara::testing::FromNibbleHex;
using kelvara::testing::NibbleHex;
using kelvara::testing::WithSum;

// Thin wrappers over the shared helpers: Des enciphers or deciphers one 8-byte block, and Records
// builds a body from (type, value) pairs.
std::string Des(const std::string& block8, bool encrypt) { return kelvara::testing::ParameterDes(block8, encrypt); }
std::string Records(const std::vector<std::pair<int, std::string>>& records) {
    return kelvara::testing::ParameterRecords(records);
}

// The zero-padded eight-digit decimal form of the length field; for example 52 becomes "00000052".
std::string Digits8(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", value);
    return text;
}

class HostParameters : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is pointed at the engine and swapped into the host before StartEngine, so the
        // start loads from this store.
        store.engine = f.engine.get();
        f.engine->host.session = &store;
        SetSessionRecordDefaults(&store.stored);
        store.stored.CommunicationMode = 1;
        std::strcpy(store.stored.HostName, "127.0.0.1");
        store.stored.HostPort = 23;
        f.devices.tcpState = 1;  // the connection is up: a restart leaves it
        StartEngine(*f.engine);
        // Whatever the start sent is dropped, so each test sees only what the protocol sends.
        f.network.sends.clear();
    }

    void Feed(const std::string& bytes) {
        // Feed hands bytes straight to ProcessHostBytes, bypassing the network receive path.
        ProcessHostBytes(*f.engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    std::string TakeSent() {
        // Returns everything sent since the last take and clears it.
        std::string sent = f.network.All();
        f.network.sends.clear();
        return sent;
    }
    // Runs the challenge; returns the answer R the terminal keeps.
    std::string Challenge(int number = 7) {
        // ESC [ 1 ; n % S starts a challenge with n as its second parameter.
        Feed("\x1b[1;" + std::to_string(number) + "%S");
        const std::string answer = TakeSent();
        EXPECT_EQ(answer.substr(0, 4), "!@#$");
        // After the "!@#$" prefix the reply is nibble hex; its first 8 decoded bytes are the
        // enciphered digits, and the rest is a fixed suffix, as
        // ChallengeEnciphersTheEightDigitsOfTheSecondParameter shows.
        return FromNibbleHex(answer.substr(4)).substr(0, 8);
    }
    // The header a host that knows R sends.
    static std::string Header(const std::string& answer, int length) {
        // The header is R enciphered again, in nibble hex, followed by the body length as eight
        // digits.
        return NibbleHex(Des(answer, true)) + Digits8(length);
    }
    std::string Set(const std::string& body, int adjustSum = 0, int mode = 1) {
        // Every Set runs a fresh challenge, then sends ESC [ 2 ; mode % S, the header, and the
        // body with its sum in nibble hex; adjustSum lets a case spoil the sum.
        const std::string answer = Challenge();
        Feed("\x1b[2;" + std::to_string(mode) + "%S" + Header(answer, static_cast<int>(body.size())) +
             NibbleHex(WithSum(body, adjustSum)));
        return TakeSent();
    }
    std::string Query(const std::string& lengthField = Digits8(0)) {
        const std::string answer = Challenge();
        // A query is ESC [ 3 % S, the enciphered R, and a length field, which defaults to
        // "00000000".
        Feed("\x1b[3%S" + NibbleHex(Des(answer, true)) + lengthField);
        const std::string sent = TakeSent();
        // A reply shorter than the prefix, the length, and four more characters counts as no
        // answer and gives empty text.
        if (sent.size() < 4 + 16 + 4) return {};
        EXPECT_EQ(sent.substr(0, 4), "!@#$");
        // The 16 hex characters after the prefix decode to 8 bytes holding the text length in
        // decimal; the text and then its sum follow.
        const int length = std::stoi(FromNibbleHex(sent.substr(4, 16)));
        const std::string text = FromNibbleHex(sent.substr(20, static_cast<std::size_t>(2 * length)));
        const std::string sum = FromNibbleHex(sent.substr(20 + 2 * static_cast<std::size_t>(length)));
        // The sum the terminal sends must equal the one WithSum appends to the decoded text.
        EXPECT_EQ(WithSum(text).substr(text.size()), sum);
        return text;
    }
    // The text of row 1 shows whether bytes that follow the protocol reached the screen.
    std::string Row1() { return testing::RowText(*f.engine, 1); }

    EngineFixture f;
    testing::FakeSessionStore store;
};

TEST_F(HostParameters, ChallengeEnciphersTheEightDigitsOfTheSecondParameter) {
    Feed("\x1b[1;7%S");
    // The second parameter 7 is padded to "00000007" before it is enciphered, and the reply ends
    // with a fixed eight-byte suffix.
    EXPECT_EQ(TakeSent(), "!@#$" + NibbleHex(Des("00000007", true) + "  TC8930"));
    Feed("\x1b[1%S");
    // Without a second parameter nothing is sent.
    EXPECT_EQ(TakeSent(), "") << "no second parameter: nothing happens";
}

TEST_F(HostParameters, QueryDumpsTheStoredRecordNotTheLiveOne) {
    // The file and the live record hold different ports, so the dump shows which one it reads.
    store.stored.HostPort = 2323;
    f.Live().HostPort = 9999;  // a change the file does not hold
    const std::string text = Query();
    EXPECT_NE(text.find("port=2323\n"), std::string::npos) << text;
    EXPECT_EQ(f.Live().HostPort, 9999) << "the live record is restored";
    Feed("after");
    // Bytes that follow the query are drawn as text, which shows the query ended the protocol.
    EXPECT_EQ(Row1(), "after") << "the protocol has ended";
}

TEST_F(HostParameters, QueryAnswersWhateverItsLengthFieldHolds) {
    // Length fields of zeros, nines, letters, digits ending in a letter, and spaces all get a full
    // dump.
    for (const char* lengthField : {"00000000", "99999999", "abcdefgh", "0000052x", "        "}) {
        EXPECT_NE(Query(lengthField).find("port=23\n"), std::string::npos) << lengthField;
        // The carriage return puts "after" at the start of row 1, over the text the last round
        // left there.
        Feed("\rafter");
        EXPECT_EQ(Row1().substr(0, 5), "after") << lengthField << ": the protocol has ended";
    }
}

TEST_F(HostParameters, QueryOrSetBeforeAChallengeIsIgnored) {
    // Without a challenge the terminal holds no answer, so neither a query nor a set header is
    // taken, and the trailing "x" falls through to the screen.
    Feed("\x1b[3%S" + Header(std::string(8, '\0'), 0) + "x");
    EXPECT_EQ(TakeSent(), "");
    Feed("\x1b[2;1%S" + Header(std::string(8, '\0'), 52));
    EXPECT_EQ(TakeSent(), "");
    EXPECT_NE(Row1().find("x"), std::string::npos) << "the bytes went to the screen";
    // A new connection forgets the challenge of the last one.
    Challenge();
    // Resetting the session state after a challenge drops it, so the query that follows gets no
    // answer.
    ResetSessionState(*f.engine);
    Feed("\x1b[3%S" + Header(std::string(8, '\0'), 0));
    EXPECT_EQ(TakeSent(), "");
}

TEST_F(HostParameters, SetAppliesStoresAndRestartsWithoutReinitialisingUnits) {
    // Unit inits are counted beforehand, to show that the restart which follows the set adds none.
    const int initsBefore = f.devices.Count('T', UNIT_INIT) + f.devices.Count('C', UNIT_INIT);
    // The records set COM 2's line, turn insert mode on and line feed off, and define F5; all four
    // are applied.
    const std::string answer =
        Set(Records({{35, "com2 e 7 2 19200"}, {16, "enable"}, {15, "disable"}, {54, "F5=hello"}}));
    // "Y" answers a set that was applied and stored.
    EXPECT_EQ(answer, "Y");
    // "com2" lands in ComPorts[1]; "e 7 2 19200" is coded as CheckMode 2, DataBit 1, StopBit 1 and
    // ComSpeed 4.
    const ComPortBlock& aux1 = store.stored.ComPorts[1];
    EXPECT_EQ(aux1.CheckMode, 2);
    EXPECT_EQ(aux1.DataBit, 1);
    EXPECT_EQ(aux1.StopBit, 1);
    EXPECT_EQ(aux1.ComSpeed, 4);
    EXPECT_EQ(store.stored.InsertState, 1);
    EXPECT_EQ(store.stored.LineFeed, 0);
    EXPECT_EQ(store.saves, (std::vector<int>{1, 2})) << "parameters, then the keys the host defined";
    EXPECT_EQ(f.devices.Count('T', UNIT_INIT) + f.devices.Count('C', UNIT_INIT), initsBefore);
    // The user key survived the restart and is in the stored keys.
    ASSERT_NE(FindKeyBinding(*f.engine->keyBindings, 0x85), nullptr);
    ASSERT_NE(FindKeyBinding(store.storedKeys, 0x85), nullptr);
    // The dump prints the port back as it was set.
    EXPECT_NE(Query().find("commode=com2 e 7 2 19200\n"), std::string::npos);
}

TEST_F(HostParameters, AnswersAndWhatTheyLeaveBehind) {
    struct Case {
        const char* what;
        std::string body;
        int adjustSum;
        int mode;
        std::string answer;
        bool stored;
    };
    const std::string insert = Records({{16, "enable"}});
    // A bad sum gives "N" and stores nothing; mode 2 sends no answer and stores nothing; a refused
    // value or a record of type 5 gives "N", yet the set is still stored.
    const Case cases[] = {
        {"good set", insert, 0, 1, "Y", true},
        {"bad sum: nothing applied", insert, 1, 1, "N", false},
        {"set without apply", insert, 0, 2, "", false},
        {"refused value still stores the rest", Records({{16, "enable"}, {4, "9"}}), 0, 1, "N", true},
        {"ipnumber ends the list", Records({{5, "1"}, {16, "enable"}}), 0, 1, "N", true},
    };
    for (const Case& c : cases) {
        // SetUp runs again on the same members: it resets the stored record to defaults and starts
        // the engine again, this time as a later start.
        SetUp();
        store.saves.clear();
        // Saves and InsertState are cleared so only this set's effects count.
        store.stored.InsertState = 0;
        EXPECT_EQ(Set(c.body, c.adjustSum, c.mode), c.answer) << c.what;
        EXPECT_EQ(!store.saves.empty(), c.stored) << c.what;
    }
}

// Bytes of a macro definition (DCS Pid ; 0 ; 1 ! z, hex pairs, ST) and of
// its playing back (CSI Pid * z).
std::string HexMacro(int id, const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "\x1bP" + std::to_string(id) + ";0;1!z";
    for (unsigned char b : bytes) {
        // Each byte becomes two upper-case hex digits; ESC, 0x1B, becomes "1B".
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text + "\x1b\\";
}
// CSI id * z plays back the macro that HexMacro defined under the same id.
std::string PlayMacro(int id) { return "\x1b[" + std::to_string(id) + "*z"; }

// The answer to a set goes back on the link the set came in on, even when
// the set moves the terminal to another link or takes it off line, and
// even when earlier bytes of the same receive made the terminal local
// (ESC z 26;1 e): the host that sent them still waits for the answer. A set
// that reaches the engine as local echo (typed while local, or a macro
// played back while local) is answered on the screen. The bytes enter
// where the program hands them over: a network receive, a read of the
// serial host line, or a key sent while local.
TEST_F(HostParameters, TheAnswerLeavesOnTheLinkTheSetCameIn) {
    enum class Arrives { kReceived, kTyped, kPlayedBack };
    struct Case {
        const char* what;
        std::uint8_t communicationMode;  // of the session the set arrives on
        bool localFirst;                 // the receive makes the terminal local before the set
        Arrives arrives;
        std::vector<std::pair<int, std::string>> records;
        const char* answeredOn;  // "network", "serial" or "screen"
        std::uint8_t linkStateAfter;
    };
    const Case cases[] = {
        {"network, to local", 1, false, Arrives::kReceived, {{30, "local"}}, "network", kLinkLocal},
        {"network, to offline", 1, false, Arrives::kReceived, {{30, "offline"}}, "network", kLinkOnLine},
        {"network, to the serial line", 1, false, Arrives::kReceived, {{1, "com"}}, "network", kLinkOnLine},
        {"serial, to local", 0, false, Arrives::kReceived, {{30, "local"}}, "serial", kLinkLocal},
        {"serial, to the network", 0, false, Arrives::kReceived, {{1, "net"}}, "serial", kLinkOnLine},
        {"network, went local earlier in the receive, to online", 1, true, Arrives::kReceived, {{30, "online"}},
         "network", kLinkOnLine},
        {"network, went local earlier in the receive, to offline", 1, true, Arrives::kReceived, {{30, "offline"}},
         "network", kLinkOnLine},
        {"serial, went local earlier in the receive, to online", 0, true, Arrives::kReceived, {{30, "online"}},
         "serial", kLinkOnLine},
        {"serial, went local earlier in the receive, to offline", 0, true, Arrives::kReceived, {{30, "offline"}},
         "serial", kLinkOnLine},
        {"typed while local, to online", 1, true, Arrives::kTyped, {{30, "online"}}, "screen", kLinkOnLine},
        {"a macro played back while local, to online", 1, true, Arrives::kPlayedBack, {{30, "online"}}, "screen",
         kLinkOnLine},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, using its own store rather than the class's.
        EngineFixture session;
        SetSessionRecordDefaults(&session.store.stored);
        session.store.stored.CommunicationMode = c.communicationMode;
        std::strcpy(session.store.stored.HostName, "127.0.0.1");
        session.store.stored.HostPort = 23;
        session.devices.tcpState = 1;
        StartEngine(*session.engine);
        // receive delivers bytes the way the session's mode takes them: a network receive for mode
        // 1, a read of COM 0 for mode 0.
        const auto receive = [&session, &c](const std::string& text) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            const int length = static_cast<int>(text.size());
            if (c.communicationMode == 1) {
                kelvara::testing::DeliverPlainNetworkBytes(*session.engine, bytes, length);
            } else {
                OnSerialData(*session.engine, 0, bytes, length);
            }
        };
        // The challenge goes in on the same link, and its reply is cleared from both the network
        // sends and the COM writes.
        receive("\x1b[1;7%S");
        session.network.sends.clear();
        session.devices.comWrites.clear();

        const std::string body = Records(c.records);
        // The header uses DES of "00000007", the R that a challenge with number 7 yields.
        const std::string set =
            "\x1b[2;1%S" + Header(Des("00000007", true), static_cast<int>(body.size())) + NibbleHex(WithSum(body));
        // ESC z 26;1 e is the sequence that makes the terminal local, put before the set when a
        // case asks for it.
        const std::string goLocal = c.localFirst ? "\x1bz26;1e" : "";
        switch (c.arrives) {
        case Arrives::kReceived:
            receive(goLocal + set);
            break;
        case Arrives::kTyped:
            receive(goLocal);
            // When typed, the set goes through SendToHost while local, so it reaches the engine as
            // local echo.
            SendToHost(*session.engine, reinterpret_cast<const std::uint8_t*>(set.data()), static_cast<int>(set.size()));
            break;
        case Arrives::kPlayedBack:
            // Macro 1, which holds the set, is defined while online; the terminal then goes local
            // and plays it back, all in one receive.
            receive(HexMacro(1, set) + goLocal + PlayMacro(1));
            break;
        }
        const std::string answeredOn = c.answeredOn;
        const std::string row1 = testing::RowText(*session.engine, 1);
        // Exactly one of the network, COM 0 and row 1 holds "Y", and the other two stay empty.
        EXPECT_EQ(session.network.All(), answeredOn == "network" ? "Y" : "") << c.what;
        EXPECT_EQ(session.devices.comWrites[0], answeredOn == "serial" ? "Y" : "") << c.what;
        EXPECT_EQ(row1, answeredOn == "screen" ? "Y" : "") << c.what << ": what row 1 shows";
        EXPECT_EQ(session.Live().LocalMode, c.linkStateAfter) << c.what << ": the link state the set left";
    }
}

TEST_F(HostParameters, AFailedSaveIsNotReportedAsSuccess) {
    // When the save fails the answer is "N", even though the records were applied.
    store.saveSucceeds = false;
    EXPECT_EQ(Set(Records({{16, "enable"}})), "N");
}

TEST_F(HostParameters, FramingFaultsEndTheProtocolSilently) {
    struct Case {
        const char* what;
        std::string afterStart;  // given the challenge answer R
        std::function<std::string(const std::string&)> bytes;
    };
    const Case cases[] = {
        {"wrong challenge answer", "", [](const std::string&) { return Header(std::string(8, 'x'), 52); }},
        {"length of seven digits", "", [](const std::string& r) { return NibbleHex(Des(r, true)) + "0000052x"; }},
        {"zero length", "", [](const std::string& r) { return Header(r, 0); }},
        {"length beyond the cap", "", [](const std::string& r) { return Header(r, kHostParamBodyLimit + 1); }},
        {"body character outside the nibble range", "",
         [](const std::string& r) { return Header(r, 52) + "00A"; }},
    };
    // Each case must leave nothing sent and nothing saved, and "\rvisible" must show on row 1,
    // because the fault ended the protocol and later bytes are plain text.
    for (const Case& c : cases) {
        SetUp();
        const std::string r = Challenge();
        Feed("\x1b[2;1%S" + c.bytes(r));
        Feed("\rvisible");
        EXPECT_EQ(TakeSent(), "") << c.what;
        EXPECT_EQ(Row1().substr(0, 7), "visible") << c.what;
        EXPECT_TRUE(store.saves.empty()) << c.what;
    }
}

// Records applied to the live record directly.
HostApplyResult Apply(EngineFixture& f, const std::vector<std::pair<int, std::string>>& records) {
    // Apply bypasses the protocol and hands the body straight to ApplyHostParams, which acts on
    // the live record.
    const std::string body = Records(records);
    return ApplyHostParams(*f.engine, reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<int>(body.size()));
}

TEST_F(HostParameters, TextsAndValuesThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        int type;
        std::string value;
        bool ok;
    };
    // Limits at their edges: host 39 characters, login hint 15, answerback 39, and a user key
    // value of 44 bytes with "F1=" are taken, one more is refused; a line feed in a text, window
    // number 9, an unknown code and a non-numeric port are refused.
    const Case cases[] = {
        {"host of 39 characters", 2, std::string(39, 'h'), true},
        {"host of 40: the session file keeps 39", 2, std::string(40, 'h'), false},
        {"login hint of 15", 7, std::string(15, 'l'), true},
        {"login hint of 16", 7, std::string(16, 'l'), false},
        {"answerback of 39", 34, std::string(39, 'a'), true},
        {"answerback of 40", 34, std::string(40, 'a'), false},
        {"text with a line feed", 9, "user\nname", false},
        {"user key of 41 bytes", 54, "F1=" + std::string(41, 'k'), true},
        {"user key of 42 bytes", 54, "F1=" + std::string(42, 'k'), false},
        {"window number 0", 4, "0", true},
        {"window number 9", 4, "9", false},
        {"unknown communication code", 28, "big5", false},
        {"port not a number", 3, "23a", false},
    };
    for (const Case& c : cases) {
        // Accepted values carry over into later cases; a refused one must leave the whole live
        // record unchanged, byte for byte.
        const SessionParams before = f.Live();
        EXPECT_EQ(Apply(f, {{c.type, c.value}}).ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(0, std::memcmp(&before, &f.Live(), sizeof before)) << c.what << ": field left";
        }
    }
    // A value that fills its record without a NUL is refused too.
    HostRecord unterminated{};
    // A raw type 9 record whose value is all 'u', with no NUL, must be refused.
    unterminated.type = 9;
    std::memset(unterminated.value, 'u', sizeof unterminated.value);
    EXPECT_FALSE(ApplyHostParams(*f.engine, reinterpret_cast<const std::uint8_t*>(&unterminated), sizeof unterminated).ok);
}

TEST_F(HostParameters, RecordsAreNeverReadBeyondTheBody) {
    const std::string body = Records({{16, "enable"}, {15, "disable"}});
    f.Live().InsertState = 0;
    f.Live().LineFeed = 1;
    // Only the first record lies inside the length given.
    ApplyHostParams(*f.engine, reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<int>(sizeof(HostRecord) + 10));
    EXPECT_EQ(f.Live().InsertState, 1);
    EXPECT_EQ(f.Live().LineFeed, 1);
}

// Each dump line as a record of its keyword.
std::vector<std::pair<int, std::string>> RecordsOfDump(const std::string& text) {
    // Splits a dump at each '\n' into keyword and value; HostKeywordId returning 0 means an
    // unknown keyword and fails the test.
    std::vector<std::pair<int, std::string>> records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        const int id = HostKeywordId(line.substr(0, equals).c_str());
        EXPECT_NE(id, 0) << line;
        records.emplace_back(id, line.substr(equals + 1));
    }
    return records;
}

TEST_F(HostParameters, ADumpAppliedAgainChangesNothing) {
    SessionParams& record = f.Live();
    struct Variant {
        const char* what;
        std::function<void(SessionParams&)> edit;
    };
    const Variant variants[] = {
        {"defaults", [](SessionParams&) {}},
        {"no window, control leader code, black pin pad",
         [](SessionParams& p) { p.WindowNumber = 0; p.ChineseLeadingCode = 0x05; p.PinpadInterface = 4; }},
        {"vt400 forms", [](SessionParams& p) { p.EmulationType = kEmuVt400Bit7; p.DisableStatusLine = 1; }},
        {"8-bit and inverted-looking fields",
         [](SessionParams& p) {
             p.EmulationType = kEmuVt400Bit8; p.PinpadLockAuxDigital = 1; p.PrinterUseTerminalFonts = 0;
             p.CursorHide = 1; p.LocalMode = 1; p.ChineseCommunicationCode = 3; p.ComPorts[3].ComSpeed = 7;
         }},
        {"printer type without a keyword", [](SessionParams& p) { p.PrinterType = 3; }},
    };
    for (const Variant& v : variants) {
        // Edits build up on the same live record, since nothing resets it between variants.
        v.edit(record);
        SetKeyBinding(*f.engine->keyBindings, 0x181, 3, "\x1b[A");
        const SessionParams before = record;
        const std::string dump = DumpHostParams(record, f.engine->keyBindings);
        // Applying the dump must succeed and leave the record unchanged, and a second dump must
        // match the first exactly, so dump and apply are inverse for every field they cover.
        EXPECT_TRUE(Apply(f, RecordsOfDump(dump)).ok) << v.what << "\n" << dump;
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof before)) << v.what << "\n" << dump;
        EXPECT_EQ(DumpHostParams(record, f.engine->keyBindings), dump) << v.what;
    }
}

TEST_F(HostParameters, KeywordValuesAsTheHostWritesThem) {
    struct Case {
        const char* what;
        int type;
        const char* value;
        std::function<int(const SessionParams&)> field;
        int expected;
    };
    // "Any word but disable" gives 1; an unknown localmode gives 0; "vt4008" gives 5 and an
    // unknown emulation gives 0; "\x1b" reads as hex 0x1B; the decimal 16711680 equals 0xFF0000.
    const Case cases[] = {
        {"insertmode enable", 16, "enable", [](const SessionParams& p) { return p.InsertState; }, 1},
        {"linefeed disable", 15, "disable", [](const SessionParams& p) { return p.LineFeed; }, 0},
        {"monitor: any word but disable", 14, "yes", [](const SessionParams& p) { return p.MonitorControl; }, 1},
        {"dispcursor disable hides", 24, "disable", [](const SessionParams& p) { return p.CursorHide; }, 1},
        {"localmode unknown is online", 30, "elsewhere", [](const SessionParams& p) { return p.LocalMode; }, 0},
        {"emulate by the catalogue spelling", 13, "vt4008", [](const SessionParams& p) { return p.EmulationType; }, 5},
        {"emulate unknown is vt100", 13, "vt52", [](const SessionParams& p) { return p.EmulationType; }, 0},
        {"leadercode as \\x", 29, "\\x1b", [](const SessionParams& p) { return p.ChineseLeadingCode; }, 0x1B},
        {"pininterface black", 41, "black", [](const SessionParams& p) { return p.PinpadInterface; }, 4},
        {"statedisable enable disables", 17, "enable", [](const SessionParams& p) { return p.DisableStatusLine; }, 1},
        {"termfont terminal", 42, "terminal", [](const SessionParams& p) { return p.PrinterUseTerminalFonts; }, 1},
        {"printtype pr50", 39, "pr50", [](const SessionParams& p) { return p.PrinterType; }, 5},
        {"backcolor", 19, "16711680", [](const SessionParams& p) { return static_cast<int>(p.BackgroundColor); }, 0xFF0000},
    };
    for (const Case& c : cases) {
        // The cases run in order on the same live record, each checking only its own field.
        EXPECT_TRUE(Apply(f, {{c.type, c.value}}).ok) << c.what;
        EXPECT_EQ(c.field(f.Live()), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kelvara::engine
