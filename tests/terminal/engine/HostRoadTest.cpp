// The host data road: send routes, received data, auto-login, aux and
// printer output, and the parallel-port flush.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/KeyWords.h"
#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

using testing::EngineFixture;
using testing::NetworkRecord;
using testing::SerialRecord;

// Wraps SendToHost for string literals and returns its result unchanged. The route tests compare
// that result with the byte count on the serial and loop-back routes, and with 1 when an Enter
// reconnects.
int Send(Engine& engine, const std::string& bytes) {
    return SendToHost(engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Builds a row's text from the low byte of each cell's code, from column 1 through `columns`.
// Cells no byte has reached read as spaces in these tests, so an untouched two-cell row compares
// equal to "  ".
std::string ScreenText(Engine& engine, int row, int columns) {
    std::string text;
    for (int column = 1; column <= columns; ++column) text += static_cast<char>(ReadCell(engine.screen, row, column).code & 0xFF);
    return text;
}

// ---------------------------------------------------------------------------
// Send routes

enum class Route { kNetwork, kSerial, kLoopBack, kReconnect };

// One send scenario. Its fields seed the live session record, and `route` names the single place
// the bytes are expected to end up.
struct RouteCase {
    const char* what;
    std::uint8_t mode;       // CommunicationMode
    std::uint8_t link;       // LocalMode
    std::int32_t flags;      // FlagSpecial
    std::uint8_t protocol;   // ConnectionProtocol
    std::string bytes;
    Route route;
};

// Each row runs on a freshly started engine. The Enter row differs from "any other key" only in
// its bytes: a lone "\r" on a disconnected network link reconnects, while "\rb" on a disconnected
// serial link is echoed locally.
const RouteCase kRouteCases[] = {
    {"online network", 1, kLinkOnLine, 0, 0, "ab", Route::kNetwork},
    {"online network, empty send is looped back", 1, kLinkOnLine, 0, 0, "", Route::kLoopBack},
    {"online serial", 0, kLinkOnLine, 0, 0, "ab", Route::kSerial},
    {"local network", 1, kLinkLocal, 0, 0, "ab", Route::kLoopBack},
    {"local serial", 0, kLinkLocal, 0, 0, "ab", Route::kLoopBack},
    {"disconnected serial, even Enter", 0, kLinkDisconnected, 0, 0, "\rb", Route::kLoopBack},
    {"disconnected network, any other key", 1, kLinkDisconnected, 0, 0, "ab", Route::kLoopBack},
    {"disconnected network, Enter reconnects", 1, kLinkDisconnected, 0, 0, "\r", Route::kReconnect},
    {"SSH local login prompt while disconnected", 1, kLinkDisconnected, 0x100, 1, "ab", Route::kNetwork},
    {"local login prompt flag on telnet has no effect", 1, kLinkLocal, 0x100, 0, "ab", Route::kLoopBack},
};

TEST(SendToHostTest, PicksTheRouteByTheLink) {
    for (const RouteCase& c : kRouteCases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        // A mode of 1 picks the network record and any other value picks the serial one.
        SessionParams record = c.mode == 1 ? NetworkRecord() : SerialRecord();
        // Starting local keeps StartEngine from connecting, so the only start that network.starts
        // can count is one the send itself makes.
        record.LocalMode = kLinkLocal;  // start without a connection
        f.store.stored = record;
        StartEngine(*f.engine);
        // Drops whatever start-up wrote to the serial units, so the expectations see only the
        // send's own output.
        f.devices.comWrites.clear();
        // The case's link, flags and protocol go onto the live record after the start, so start-up
        // never reacts to them and the send reads them as set.
        f.Live().LocalMode = c.link;
        f.Live().FlagSpecial = c.flags;
        f.Live().ConnectionProtocol = c.protocol;

        const int result = Send(*f.engine, c.bytes);
        // On loop-back the echoed "ab" lands in these two cells. When bytes leave on the network
        // they stay blank.
        const std::string shown = ScreenText(*f.engine, 1, 2);
        switch (c.route) {
        case Route::kNetwork:
            EXPECT_EQ(f.network.All(), c.bytes);
            EXPECT_EQ(shown, "  ");
            break;
        case Route::kSerial:
            // Unit 0 is the host line of a serial session.
            EXPECT_EQ(f.devices.comWrites[0], c.bytes);
            EXPECT_EQ(result, static_cast<int>(c.bytes.size()));
            break;
        case Route::kLoopBack:
            EXPECT_TRUE(f.network.All().empty());
            EXPECT_TRUE(f.devices.comWrites[0].empty());
            EXPECT_EQ(result, static_cast<int>(c.bytes.size()));
            // Only the "ab" rows have a known echo in the first two cells; the empty send and the
            // "\rb" send are checked just for routing and result.
            if (c.bytes == "ab") {
                EXPECT_EQ(shown, "ab");
            }
            break;
        case Route::kReconnect:
            // The Enter is used up by the reconnect: nothing reaches the network, exactly one
            // connection start is counted, the link is online, and the result still counts the one
            // byte.
            EXPECT_TRUE(f.network.All().empty()) << "the CR is not sent";
            EXPECT_EQ(f.network.starts, 1);
            EXPECT_EQ(f.Live().LocalMode, kLinkOnLine);
            EXPECT_EQ(result, 1);
            break;
        }
        // Only bytes that actually leave the engine are traced, under the tag TOHOST and with
        // exactly the bytes sent.
        if (c.route == Route::kNetwork || c.route == Route::kSerial) {
            ASSERT_FALSE(f.trace.runs.empty());
            EXPECT_EQ(f.trace.runs.back().first, "TOHOST");
            EXPECT_EQ(f.trace.runs.back().second, c.bytes);
        }
    }
}

TEST(SendToHostTest, LoopedBackEscapeSequencesRunThroughTheParser) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    f.store.stored.LocalMode = kLinkLocal;
    StartEngine(*f.engine);
    // ESC [ 3 ; 5 H moves the cursor to row 3, column 5. The X landing there shows that
    // looped-back bytes pass through the same escape parser as host data.
    Send(*f.engine, "\x1b[3;5HX");
    EXPECT_EQ(ReadCell(f.engine->screen, 3, 5).code & 0xFF, 'X');
}

// A reply that loops back while bytes are being fed is queued, never fed
// from inside the action that produced it: a router that answers every byte
// with itself must end.
void EchoingRouter(TerminalCore& engine, std::uint8_t byte) {
    // Counts how deeply the router is nested. It rises above 1 only if SendToHost feeds the echoed
    // byte to the parser before this call has returned.
    static int depth = 0;
    ++depth;
    EXPECT_LE(depth, 1) << "a looped-back reply re-entered the parser";
    // In local mode this send loops straight back into the parser. If the reply were fed at once,
    // each byte would re-enter this router and recurse.
    SendToHost(RoadOf(engine), &byte, 1);
    --depth;
}

TEST(SendToHostTest, SelfInvokingLoopBackIsQueuedAndEnds) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    f.store.stored.LocalMode = kLinkLocal;
    StartEngine(*f.engine);
    f.engine->parser.inputRouter = EchoingRouter;
    // ENQ starts the echo chain. Reaching SUCCEED shows that the send returned and the chain
    // ended.
    Send(*f.engine, "\x05");
    SUCCEED();
}

TEST(SendToHostTest, AnswerbackHoldingEnqEndsInLocalMode) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    f.store.stored.LocalMode = kLinkLocal;
    f.store.stored.AutoAnswer = 1;
    // The answerback itself ends in ENQ, so looping it back asks for another answer.
    std::strcpy(f.store.stored.AcknowledgeMessage, "ab\x05");
    StartEngine(*f.engine);
    Send(*f.engine, "\x05");  // each answer asks for the next one
    // Two copies of "ab" and nothing more: the echoed ENQ drew one further answer and the chain
    // stopped there. Nothing was written to the host line.
    EXPECT_EQ(ScreenText(*f.engine, 1, 4), "abab");
    EXPECT_TRUE(f.devices.comWrites[0].empty());
}

// ---------------------------------------------------------------------------
// Received data

TEST(OnNetworkDataTest, ClearsConnectingAndPassesTheBytesOnUnread) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    StartEngine(*f.engine);
    // A network start sets Connecting until the first data arrives.
    EXPECT_EQ(f.engine->status.Connecting, 1);
    const std::uint8_t data[] = {'h', 'i'};
    // True means the caller has bytes to pass on to the protocol layer. The raw bytes are traced
    // first, under the tag NETPRO.
    EXPECT_TRUE(OnNetworkData(*f.engine, 0, data, 2));
    EXPECT_EQ(f.engine->status.Connecting, 0);
    EXPECT_EQ(f.screen.panes[kPaneLink], "联机");
    ASSERT_FALSE(f.trace.runs.empty());
    EXPECT_EQ(f.trace.runs.front(), std::make_pair(std::string("NETPRO"), std::string("hi")));
    EXPECT_EQ(f.engine->hostRoad.networkDataSeen, 1);
    // The bytes are the protocol layer's to decode: the engine parses only
    // the plain bytes it is handed afterwards.
    EXPECT_EQ(ScreenText(*f.engine, 1, 2), "  ");
    // Only this call puts the bytes on screen. The bytes the protocol layer has decoded come back
    // through it.
    ProcessHostBytes(*f.engine, data, 2);
    EXPECT_EQ(ScreenText(*f.engine, 1, 2), "hi");
}

TEST(OnNetworkDataTest, LostConnectionShowsDisconnectedAndClosesTheUnit) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    StartEngine(*f.engine);
    // Clears the call record so the close count below sees only closes caused by the lost
    // connection.
    f.devices.calls.clear();
    // A null pointer with length -1 reports the connection as gone.
    EXPECT_FALSE(OnNetworkData(*f.engine, 0, nullptr, -1)) << "nothing to pass on";
    EXPECT_EQ(f.Live().LocalMode, kLinkDisconnected);
    EXPECT_EQ(f.screen.panes[kPaneLink], "断开");
    // One close of the 'T' unit, while starts stays at the single start made by StartEngine.
    EXPECT_EQ(f.devices.Count('T', UNIT_CLOSE), 1);
    EXPECT_EQ(f.network.starts, 1) << "no host profile: no reconnect";
}

TEST(OnNetworkDataTest, EndOfConnectionUnlocksTheKeyboardTheHostLocked) {
    struct LockCase {
        const char* what;
        int type;
        std::string lock;
    };
    const LockCase cases[] = {
        {"tvi925 ESC #", kEmuTvi925, "\x1b#"},
        {"KAM, CSI 2 h", kEmuVt100, "\x1b[2h"},
        {"KAM on vt220", kEmuVt220, "\x1b[2h"},
    };
    // Each case locks the keyboard with its own emulation's sequence. The ASSERT ends the case if
    // the lock never took hold.
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.store.stored = NetworkRecord();
        f.store.stored.EmulationType = static_cast<std::uint8_t>(c.type);
        StartEngine(*f.engine);
        f.Receive(c.lock);
        ASSERT_EQ(f.engine->status.KeyboardLocked, 1);

        // Empty data, then the end of the session at the current generation, make up the end of a
        // connection. The keyboard lock must not outlast it.
        OnNetworkData(*f.engine, 0, nullptr, 0);
        OnNetworkSessionEnded(*f.engine, NetworkGeneration(*f.engine));
        EXPECT_EQ(f.engine->status.KeyboardLocked, 0);
        EXPECT_NE(f.screen.panes[kPaneState], "键盘锁定");
        // Enter connects again, and the new connection takes keys.
        TranslateKeyToHost(*f.engine, KEY_ENTER);
        EXPECT_EQ(f.network.starts, 2);
        EXPECT_EQ(f.Live().LocalMode, kLinkOnLine);
        // Drops earlier sends so that only the key's own bytes are compared.
        f.network.sends.clear();
        TranslateKeyToHost(*f.engine, 'A');
        EXPECT_EQ(f.network.All(), "a");
    }
}

TEST(OnNetworkDataTest, PrinterControllerModeDoesNotOutliveTheConnection) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    StartEngine(*f.engine);
    // CSI 5 i turns on printer controller mode, so PrintMode is 2 and the X goes to the printer,
    // not the screen.
    f.Receive("\x1b[5iX");
    ASSERT_EQ(f.engine->status.PrintMode, 2);
    OnNetworkData(*f.engine, 0, nullptr, 0);
    OnNetworkSessionEnded(*f.engine, NetworkGeneration(*f.engine));
    TranslateKeyToHost(*f.engine, KEY_ENTER);
    ASSERT_EQ(f.network.starts, 2);

    // After the reconnect, B must reach the screen, which shows that controller mode ended with
    // the old connection.
    f.Receive("B");
    // A later choice of the input router (here a settings change) keeps the
    // host bytes on the screen.
    ApplySessionRecord(*f.engine, f.Live());
    f.Receive("C");
    EXPECT_EQ(ScreenText(*f.engine, 1, 2), "BC");
    EXPECT_EQ(f.engine->status.PrintMode, 0);
}

void RecordingHook(TerminalCore& engine, const std::uint8_t* data, int length) {
    // Adds the length to a counter the test can read, which shows both that the hook ran and how
    // many bytes it got.
    RoadOf(engine).hostRoad.pendingAuxDevice += length;  // any visible trace will do
    (void)data;
}

TEST(OnSerialDataTest, HostLineAuxDeviceOrNothing) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    const std::uint8_t data[] = {'o', 'k'};
    // Unit 0 is the host line of a serial session, so its bytes are parsed onto the screen.
    OnSerialData(*f.engine, 0, data, 2);
    EXPECT_EQ(ScreenText(*f.engine, 1, 2), "ok");

    // Makes unit 2 the routed aux unit, whose data goes to the aux hook instead of the screen.
    f.engine->hostRoad.routedAuxUnit = 2;
    f.engine->routing.auxHook = RecordingHook;
    OnSerialData(*f.engine, 2, data, 2);
    EXPECT_EQ(f.engine->hostRoad.pendingAuxDevice, 2);
    OnSerialData(*f.engine, 3, data, 2);  // not the routed unit: dropped
    EXPECT_EQ(f.engine->hostRoad.pendingAuxDevice, 2);
    // Each chunk is still traced under the tag COMPRO, the dropped one included.
    EXPECT_EQ(f.trace.runs.back().first, "COMPRO");

    EngineFixture net;
    net.store.stored = NetworkRecord();
    StartEngine(*net.engine);
    OnSerialData(*net.engine, 0, data, 2);  // COM 0 of a network session is no host line
    EXPECT_EQ(ScreenText(*net.engine, 1, 2), "  ");
}

// `hostLineCloses` is the expected count of closes of the 'C' unit. `linkAfter` is the LocalMode
// expected once the line is lost.
struct LineLostCase {
    const char* what;
    SessionParams record;
    std::uint8_t link;  // LocalMode when the line goes
    int unit;
    std::uint8_t linkAfter;
    int hostLineCloses;
};

TEST(OnSerialLineLostTest, OnlyTheOnlineHostLineEndsTheLink) {
    const LineLostCase cases[] = {
        {"the host line of an online serial session", SerialRecord(), kLinkOnLine, 0, kLinkDisconnected, 1},
        {"a local serial session stays local", SerialRecord(), kLinkLocal, 0, kLinkLocal, 0},
        {"an aux line", SerialRecord(), kLinkOnLine, 2, kLinkOnLine, 0},
        {"COM 0 of a network session is the trace's line", NetworkRecord(), kLinkOnLine, 0, kLinkOnLine, 0},
    };
    for (const LineLostCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.store.stored = c.record;
        StartEngine(*f.engine);
        f.Live().LocalMode = c.link;
        // The keyboard starts locked, so the case can show that losing the host line unlocks it.
        f.engine->status.KeyboardLocked = 1;
        f.devices.calls.clear();
        OnSerialLineLost(*f.engine, c.unit);
        EXPECT_EQ(f.Live().LocalMode, c.linkAfter);
        EXPECT_EQ(f.devices.Count('C', UNIT_CLOSE), c.hostLineCloses);
        // Losing a serial line never closes the 'T' unit.
        EXPECT_EQ(f.devices.Count('T', UNIT_CLOSE), 0);
        // The remaining checks apply only to the case where the link actually ended.
        if (c.hostLineCloses == 0) continue;
        EXPECT_EQ(f.screen.panes[kPaneLink], "断开");
        // Typed keys are shown locally, Enter among them: it opens nothing.
        EXPECT_EQ(f.engine->status.KeyboardLocked, 0);
        f.devices.calls.clear();
        f.devices.comWrites.clear();
        // Both bytes are reported as handled. The a shows at column 1, and the CR, with the link
        // disconnected, opens nothing: CallsWithoutGates stays empty and no COM write happens.
        EXPECT_EQ(Send(*f.engine, "a\r"), 2);
        EXPECT_EQ(ScreenText(*f.engine, 1, 1), "a");
        EXPECT_TRUE(f.devices.CallsWithoutGates().empty());
        EXPECT_TRUE(f.devices.comWrites[0].empty());
    }
}

// ---------------------------------------------------------------------------
// Auto-login

struct AutoLoginCase {
    const char* what;
    const char* loginHint;
    const char* passwordHint;
    const char* user;
    const char* password;
    std::vector<std::string> chunks;
    // `sent` is everything expected on the network once every chunk has been received. `state` is
    // the autoLoginState expected after the last chunk.
    std::string sent;
    int state;
};

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Worked limit: 506 dots plus the six bytes of "login:" make 512 read bytes, and the prompt still
// matches. With 507 dots the prompt would only complete at byte 513, so auto-login ends in the
// done state having sent nothing. A login chunk that also holds the password prompt leaves the
// state waiting for the password.
const AutoLoginCase kAutoLoginCases[] = {
    {"prompts in separate chunks", "login:", "Password:", "ann", "pw", {"Welcome\r\nlogin:", " ", "Password:"},
     "ann\rpw\r", kAutoLoginDone},
    {"login prompt split across chunks", "login:", "Password:", "ann", "pw", {"log", "in:", "Pass", "word:"},
     "ann\rpw\r", kAutoLoginDone},
    {"password prompt in the login chunk is seen with the next chunk", "login:", "Password:", "ann", "pw",
     {"login: Password:"}, "ann\r", kAutoLoginWaitPassword},
    {"empty password hint answers on the next chunk", "login:", "", "ann", "pw", {"login:"}, "ann\r",
     kAutoLoginWaitPassword},
    {"empty password hint, next chunk", "login:", "", "ann", "pw", {"login:", "x"}, "ann\rpw\r", kAutoLoginDone},
    {"empty password sends only CR", "login:", "word:", "ann", "", {"login:", "word:"}, "ann\r\r", kAutoLoginDone},
    {"NUL bytes are skipped", "login:", "Password:", "ann", "pw", {std::string("lo\0gin:", 7), std::string("Pass\0word:", 10)},
     "ann\rpw\r", kAutoLoginDone},
    {"empty login hint never matches", "", "Password:", "ann", "pw", {"login:", "Password:"}, "",
     kAutoLoginWaitLogin},
    {"empty user name never logs in", "login:", "Password:", "", "pw", {"login:", "Password:"}, "",
     kAutoLoginWaitLogin},
    {"512 bytes before the prompt are still read", "login:", "Password:", "ann", "pw",
     {Repeat('.', 506) + "login:"}, "ann\r", kAutoLoginWaitPassword},
    {"the 513th byte gives up", "login:", "Password:", "ann", "pw", {Repeat('.', 507), "login:", "Password:"}, "",
     kAutoLoginDone},
};

// Copies text into a record field; a text as long as the field fills it
// with no terminating NUL, as a file may leave it.
template <std::size_t N>
void FillField(char (&field)[N], const char* text) {
    // Zeroes the whole field first, so a shorter text is always NUL-terminated.
    std::memset(field, 0, N);
    // Copies at most N bytes. A text of exactly N bytes leaves no NUL, and a longer one is cut to
    // N.
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

TEST(AutoLoginTest, AnswersThePromptsOfTheSession) {
    for (const AutoLoginCase& c : kAutoLoginCases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        SessionParams record = NetworkRecord();
        record.AutoLogin = 1;
        FillField(record.LoginHint, c.loginHint);
        FillField(record.PasswordHint, c.passwordHint);
        FillField(record.UserName, c.user);
        FillField(record.UserPassword, c.password);
        f.store.stored = record;
        StartEngine(*f.engine);
        for (const std::string& chunk : c.chunks) f.Receive(chunk);
        EXPECT_EQ(f.network.All(), c.sent);
        EXPECT_EQ(f.engine->hostRoad.autoLoginState, c.state);
        // The auto-login text exists only while matching is still going on, and is gone once the
        // state is done.
        EXPECT_EQ(static_cast<bool>(f.engine->hostRoad.autoLoginText), c.state != kAutoLoginDone);
    }
}

TEST(AutoLoginTest, SixteenByteFieldsWithoutNulAreReadWhole) {
    EngineFixture f;
    SessionParams record = NetworkRecord();
    record.AutoLogin = 1;
    std::memcpy(record.LoginHint, "0123456789abcdef", 16);  // no room for a NUL
    std::memcpy(record.UserName, "UUUUUUUUUUUUUUUU", 16);
    f.store.stored = record;
    StartEngine(*f.engine);
    // The whole 16-byte hint must be matched, and the whole 16-byte name sent followed by CR. A
    // NUL is neither needed nor read past the field.
    f.Receive("0123456789abcdef");
    EXPECT_EQ(f.network.All(), "UUUUUUUUUUUUUUUU\r");
}

TEST(AutoLoginTest, WaitsBeforeTheUserNameOnANumberedWindowOffTelnetPort) {
    platform::ManualClock clock;
    // The manual clock makes the wait measurable as the advance of monotonicMs.
    platform::SetClock(&clock);
    for (std::uint16_t port : {std::uint16_t{23}, std::uint16_t{2323}}) {
        EngineFixture f;
        SessionParams record = NetworkRecord();
        record.AutoLogin = 1;
        record.WindowNumber = 2;
        record.HostPort = port;
        std::strcpy(record.LoginHint, "login:");
        std::strcpy(record.UserName, "ann");
        f.store.stored = record;
        StartEngine(*f.engine);
        const std::uint64_t before = clock.monotonicMs;
        f.Receive("login:");
        // The numbered window waits 0 ms on port 23 and 1000 ms on port 2323 before sending the
        // user name.
        EXPECT_EQ(clock.monotonicMs - before, port == 23 ? 0u : 1000u) << port;
    }
    // Clears the clock installed at the start of the test.
    platform::SetClock(nullptr);
}

TEST(AutoLoginTest, SwitchedOnAfterTheStart) {
    EngineFixture f;
    SessionParams record = NetworkRecord();
    std::strcpy(record.LoginHint, "login:");
    std::strcpy(record.UserName, "ann");
    f.store.stored = record;
    f.devices.tcpState = 2;  // connected
    StartEngine(*f.engine);
    // Auto-login is off at the start, so no auto-login text exists yet.
    ASSERT_FALSE(f.engine->hostRoad.autoLoginText);
    SessionParams next = f.Live();
    next.AutoLogin = 1;
    // Turning AutoLogin on through ApplySessionRecord starts matching on an already connected
    // session, so the next prompt is answered.
    ApplySessionRecord(*f.engine, next);
    f.Receive("login:");
    EXPECT_EQ(f.network.All(), "ann\r");
}

// ---------------------------------------------------------------------------
// Aux and printer output

TEST(AuxOutputTest, PrinterGetsFullBlocksAndTheRestWaits) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    const std::string bytes = Repeat('p', 600);
    // Worked count: a single 600-byte append passes 512 inside the call, so all 600 bytes go to
    // the printer as one block.
    AppendAuxOutput(*f.engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), 600);
    ASSERT_EQ(f.printer.handed.size(), 1u);
    EXPECT_EQ(f.printer.handed[0].size(), 600u) << "the count reached 512 inside this append";

    // 300 bytes stay under 512 and wait. The next 300 bring the count to 600, which hands the
    // printer a second 600-byte block.
    AppendAuxOutput(*f.engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), 300);
    AppendAuxOutput(*f.engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), 300);
    ASSERT_EQ(f.printer.handed.size(), 2u);
    EXPECT_EQ(f.printer.handed[1].size(), 600u);

    // 88 bytes stay under the block size and wait in the count.
    AppendAuxOutput(*f.engine, reinterpret_cast<const std::uint8_t*>(bytes.data()), 88);
    EXPECT_EQ(f.printer.handed.size(), 2u);
    EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 88);
    const std::uint8_t chunk[] = {'x'};
    OnSerialData(*f.engine, 0, chunk, 1);  // the end of a chunk writes only to a routed aux port
    EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 88);
    // An explicit flush hands the printer whatever is waiting, here the 88 bytes, whatever its
    // size.
    FlushAuxOutput(*f.engine);
    ASSERT_EQ(f.printer.handed.size(), 3u);
    EXPECT_EQ(f.printer.handed[2].size(), 88u);
}

TEST(AuxOutputTest, RoutedPassThroughGoesToTheAuxUnit) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    f.engine->hostRoad.routedAuxUnit = 3;
    f.engine->routing.RoutingFlags |= 0x40;  // pass-through of port 3
    const std::uint8_t bytes[] = {'a', 'u', 'x'};
    // While the pass-through is on, appended bytes wait for the end of a host chunk instead of
    // being written at once.
    AppendAuxOutput(*f.engine, bytes, 3);
    EXPECT_TRUE(f.devices.comWrites[3].empty());
    const std::uint8_t chunk[] = {'x'};
    // The end of this host chunk writes the waiting bytes to unit 3, traced as TOAUX3. The count
    // returns to 0 and the printer gets nothing.
    OnSerialData(*f.engine, 0, chunk, 1);
    EXPECT_EQ(f.devices.comWrites[3], "aux");
    EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 0);
    EXPECT_TRUE(f.printer.handed.empty());
    bool traced = false;
    for (const auto& run : f.trace.runs) traced |= run.first == "TOAUX3" && run.second == "aux";
    EXPECT_TRUE(traced);
}

TEST(AuxOutputTest, ForcedFlushWithoutRoutedUnitLeavesBytesForThePrinter) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    // Forces the aux route while no unit is routed.
    f.engine->hostRoad.forceAux = 1;
    const std::uint8_t bytes[] = {'a'};
    AppendAuxOutput(*f.engine, bytes, 1);
    FlushAuxOutput(*f.engine);
    // The flush clears the force flag, and no write goes to unit -1.
    EXPECT_EQ(f.engine->hostRoad.forceAux, 0u);
    EXPECT_TRUE(f.devices.comWrites.count(-1) == 0);
    // After this second flush the printer holds one hand-over.
    FlushAuxOutput(*f.engine);
    ASSERT_EQ(f.printer.handed.size(), 1u);
}

// An aux-output case: steps in order, each "+text" (appended), "route" (the
// pass-through of port 3 on), "end" (the route ends), "force", "flush" or
// "chunk" (the end of a host chunk); then what reached COM unit 3 and what
// the printer got (each hand-over, "|" between them).
struct DestinationCase {
    const char* what;
    std::vector<std::string> steps;
    std::string unit3;
    std::string printer;
};

// Worked row: "prn" waits with no route, the route then opens, and "dev" follows. At the chunk's
// end unit 3 gets "dev" and the printer gets "prn". Waiting bytes keep the destination they had
// when they were appended.
const DestinationCase kDestinationCases[] = {
    {"a pass-through that ends while its bytes wait", {"route", "+dev", "end", "flush"}, "dev", ""},
    {"a route that ends before the chunk does", {"route", "+dev", "end", "chunk"}, "dev", ""},
    {"printer bytes waiting when a route opens go first", {"+prn", "route", "+dev", "chunk"}, "dev", "prn"},
    {"device bytes waiting when the route ends go first", {"route", "+dev", "end", "+prn", "flush"}, "dev", "prn"},
    {"printer bytes wait past the chunk's end", {"+prn", "chunk"}, "", ""},
    {"forced bytes with no routed unit are the printer's", {"force", "+x", "flush"}, "", "x"},
};

// Applies one step of a destination case. A step matching none of the names fails the ASSERT,
// which returns from this helper only, so the test goes on to the next step.
void RunOutputStep(Engine& engine, const std::string& step) {
    HostRoadState& road = engine.hostRoad;
    if (step[0] == '+') {
        AppendAuxOutput(engine, reinterpret_cast<const std::uint8_t*>(step.data()) + 1,
                        static_cast<std::uint32_t>(step.size() - 1));
    } else if (step == "route") {
        road.routedAuxUnit = 3;
        engine.routing.RoutingFlags |= 0x40;  // pass-through of port 3
    } else if (step == "end") {
        // Ending the route both clears the routed unit and turns the pass-through bit off.
        road.routedAuxUnit = -1;
        engine.routing.RoutingFlags &= ~0x40u;
    } else if (step == "force") {
        road.forceAux = 1;
    } else if (step == "flush") {
        FlushAuxOutput(engine);
    } else {
        ASSERT_EQ(step, "chunk");
        // The end of a host chunk, which writes only to a routed aux port.
        WriteAuxPort(engine);
    }
}

TEST(AuxOutputTest, WaitingBytesKeepTheDestinationTheyWereRoutedTo) {
    for (const DestinationCase& c : kDestinationCases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.store.stored = SerialRecord();
        StartEngine(*f.engine);
        for (const std::string& step : c.steps) RunOutputStep(*f.engine, step);
        std::string printer;
        // Joins the hand-overs with "|" so that separate blocks stay distinct in the comparison.
        for (const std::string& run : f.printer.handed) printer += (printer.empty() ? "" : "|") + run;
        EXPECT_EQ(f.devices.comWrites[3], c.unit3);
        EXPECT_EQ(printer, c.printer);
    }
}

TEST(EmitPortPrefixTest, SendsAtMostTheFortyBytesOfItsBuffer) {
    struct Case {
        const char* what;
        std::uint8_t length;
        std::uint8_t port;
        int askedPort;
        std::size_t sent;
    };
    const Case cases[] = {
        {"five bytes to its port", 5, 2, 2, 5},
        {"another port gets nothing", 5, 2, 3, 0},
        {"length 0 sends nothing", 0, 2, 2, 0},
        {"a length past the buffer is cut to 40", 200, 2, 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.store.stored = SerialRecord();
        f.store.stored.UserInitPort.Length = c.length;
        f.store.stored.UserInitPort.Port = c.port;
        // Fills the whole command buffer with 'i', so the count of 'i' bytes written equals the
        // number of bytes sent.
        std::memset(f.store.stored.UserInitPort.CommandBuffer, 'i', UserInitPortBlock::kCommandSize);
        f.store.stored.AcknowledgeMessage[0] = 'Z';  // the field behind the buffer must not leak
        StartEngine(*f.engine);
        // The asked port is made the routed unit with the aux route forced, so only the prefix's
        // own port and length decide what is written.
        f.engine->hostRoad.routedAuxUnit = c.askedPort;
        f.engine->hostRoad.forceAux = 1;
        // Worked: a length of 200 sends 40 'i' bytes and no 'Z'. A length of 0, or a different
        // port, sends nothing.
        EmitPortPrefix(*f.engine, c.askedPort);
        EXPECT_EQ(f.devices.comWrites[c.askedPort], std::string(c.sent, 'i'));
    }
}

// ---------------------------------------------------------------------------
// The printer's answer

TEST(PrintAuxOutputTest, AStoppedJobCancelsPrinting) {
    const struct {
        const char* what;
        int answer;
        bool cancelled;
    } cases[] = {
        {"printed or queued", kPrintDone, false},
        {"nothing to print", kPrintNothingToPrint, false},
        {"the operator cancelled", kPrintCancelled, true},
        {"given up with nobody to ask: that job alone ends", kPrintJobGivenUp, false},
        {"the printer could not print", kPrintFailed, true},
        {"the program is quitting", kPrintQuitting, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.store.stored = SerialRecord();
        StartEngine(*f.engine);
        f.engine->status.PrintMode = 1;
        f.printer.answer = c.answer;
        const std::uint8_t bytes[] = {'a', 'b', 'c'};
        AppendAuxOutput(*f.engine, bytes, 3);
        FlushAuxOutput(*f.engine);
        // Every answer follows exactly one hand-over of the three waiting bytes.
        ASSERT_EQ(f.printer.handed, std::vector<std::string>{"abc"}) << "one hand-over, whatever the printer does";
        // Only cancelled, failed and quitting cancel printing, which clears PrintMode. Done,
        // nothing to print and a job given up leave PrintMode at 1.
        EXPECT_EQ(f.engine->status.PrintCancelled, c.cancelled ? 1 : 0);
        EXPECT_EQ(f.engine->status.PrintMode, c.cancelled ? 0 : 1);
        // In every case the waiting count is emptied by the flush.
        EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 0);
        if (c.cancelled) {
            EXPECT_EQ(f.screen.panes[kPanePrint], "正常打印");
        }
    }
}

TEST(PrintAuxOutputTest, CancelledPrintingDropsLaterOutput) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    // Printing is already cancelled before any output arrives.
    f.engine->status.PrintCancelled = 1;
    const std::uint8_t bytes[] = {'a'};
    AppendAuxOutput(*f.engine, bytes, 1);
    // With printing cancelled, the flush drops the byte: nothing is handed to the printer, no 'L'
    // unit is opened, and the count is emptied.
    FlushAuxOutput(*f.engine);
    EXPECT_TRUE(f.printer.handed.empty());
    EXPECT_EQ(f.devices.Count('L', UNIT_OPEN), 0);
    EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 0);
}

// ---------------------------------------------------------------------------
// The local address the road hands the core's report

TEST(LocalAddressHookTest, TheAddressIsCutToTheCallersRoom) {
    const struct {
        const char* what;
        const char* address;
        int room;
        const char* text;
    } cases[] = {
        {"the longest dotted address in the report's room", "192.168.100.200", 16, "192.168.100.200"},
        {"a short address in a small room", "10.0.0.1", 9, "10.0.0.1"},
        {"a long address in a small room", "192.168.100.200", 8, "192.168"},
        {"no address leaves the text as it was", "", 8, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.devices.localAddress = c.address;
        // `after` directly follows `text`, and both start zeroed. Any byte written past the
        // caller's room therefore shows up as a non-zero byte.
        struct {
            char text[16];
            char after[16];
        } room{};
        std::strcpy(room.text, "kept");
        ASSERT_NE(f.engine->floors.localAddress, nullptr);
        f.engine->floors.localAddress(*f.engine, room.text, c.room);
        EXPECT_STREQ(room.text, c.text);
        // Checks every byte from the end of the room through the end of `after`.
        EXPECT_TRUE(std::all_of(room.text + c.room, room.after + sizeof room.after, [](char b) { return b == 0; }))
            << "nothing is written past the room";
    }
}

TEST(CancelPrintingTest, ReselectsTheRouterNowOrLater) {
    for (std::uint8_t display : {std::uint8_t{0}, std::uint8_t{1}}) {
        EngineFixture f;
        f.store.stored = SerialRecord();
        f.store.stored.PrinterContentDisplay = display;
        StartEngine(*f.engine);
        f.engine->status.PrintMode = 1;
        // Reset first, so the pending value checked below can only come from CancelPrinting.
        f.engine->routing.routerReselectPending = 0;
        CancelPrinting(*f.engine);
        EXPECT_EQ(f.engine->status.PrintCancelled, 1);
        EXPECT_EQ(f.engine->status.PrintMode, 0);
        // The pending reselect equals PrinterContentDisplay: 0 leaves nothing pending, and 1
        // leaves the router reselect pending.
        EXPECT_EQ(f.engine->routing.routerReselectPending, display);
    }
}

}  // namespace
}  // namespace kelvara::engine
