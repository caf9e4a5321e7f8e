// Engine start and session control: which unit commands a start and a new
// record cause, reconnects, generations and the blocks the program reads.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "platform/KeyWords.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/EngineFakes.h"

namespace kelvara::engine {
namespace {

using testing::BytesOf;
using testing::EngineFixture;
using testing::NetworkRecord;
using testing::SerialRecord;
using testing::UnitCall;

// A port block that differs in every field from the one SerialRecord stores, so a setup command
// that carries it can only come from the change a test makes.
constexpr ComPortBlock kOtherBlock{1, 1, 1, 4, 0, 2};

// Builds the colour block that the screen unit's setup command should carry for a record, in the
// order ColourSchemeBlock takes them: mode, then foreground, then background, with the two colours
// cast to signed 32-bit.
ColourSchemeBlock ColoursOf(const SessionParams& record) {
    return ColourSchemeBlock{record.ColorMode, static_cast<std::int32_t>(record.ForegroundColor),
                             static_cast<std::int32_t>(record.BackgroundColor)};
}

// Turns each recorded unit call into its text form, so a failing EXPECT_EQ prints the two call
// lists side by side in readable form.
std::vector<std::string> Describe(const std::vector<UnitCall>& calls) {
    std::vector<std::string> text;
    for (const UnitCall& call : calls) text.push_back(testing::Describe(call));
    return text;
}

// Ends the connection the engine started the way the TCP unit does: the
// worker's last receive of length 0, then its end after the clean-up.
void EndConnection(EngineFixture& f) {
    OnNetworkData(*f.engine, 0, nullptr, 0);
    // Passes the current generation so the end counts as that of the live connection; an end with
    // any other generation is ignored, as AutomaticReconnectWaitsForTheOldConnectionToEnd shows.
    OnNetworkSessionEnded(*f.engine, NetworkGeneration(*f.engine));
}

// One row of the table that UnitCommandsFollowTheChange walks: the stored record, the edit made to
// the live copy, the TCP state the devices report, and what the edit must cause.
struct RecordChangeCase {
    const char* what;
    SessionParams before;
    std::function<void(SessionParams&)> change;
    // The state the recording devices report for the TCP unit; the table uses 0 where TCP is idle
    // and 2 where the link is connected.
    std::int32_t tcpState;
    std::vector<UnitCall> deviceCalls;  // without the gate commands of the status refresh
    // Screen unit commands expected from the edit; only 0 and 1 occur, and 1 means one colour
    // setup whose bytes are then checked.
    int colourCommands;
    // Network starts the edit adds, counted from after the start and any takedown.
    int networkStarts;
};

// A copy of a record marked disconnected, used as a "before" state; the loop has to bring that
// state about by hand, because a stored disconnected record starts online.
SessionParams Offline(SessionParams record) {
    record.LocalMode = kLinkDisconnected;
    return record;
}

// Each case is the smallest edit that should cause its commands, and the unchanged record at the
// end is the control that must touch no unit.
std::vector<RecordChangeCase> RecordChangeCases() {
    const SessionParams net = NetworkRecord();
    const SessionParams serial = SerialRecord();
    return {
        {"colour only on a serial link", serial, [](SessionParams& r) { r.ForegroundColor = 0x00FF00; }, 0, {}, 1, 0},
        {"colour only on a connected network link", net, [](SessionParams& r) { r.BackgroundColor = 0x800000; }, 2,
         {{'T', 0, UNIT_STATUS, {}}}, 1, 0},
        {"aux port 3's block", serial, [](SessionParams& r) { r.ComPorts[3] = kOtherBlock; }, 0,
         {{'C', 3, UNIT_SETUP, BytesOf(kOtherBlock)}}, 0, 0},
        {"host port block of a live serial link", serial, [](SessionParams& r) { r.ComPorts[0] = kOtherBlock; }, 0,
         {{'C', 0, UNIT_SETUP, BytesOf(kOtherBlock)}}, 0, 0},
        {"network online to disconnected closes TCP", net, [](SessionParams& r) { r.LocalMode = kLinkDisconnected; },
         2, {{'T', 0, UNIT_CLOSE, {}}}, 0, 0},
        {"network online to local keeps the connection", net, [](SessionParams& r) { r.LocalMode = kLinkLocal; }, 2,
         {}, 0, 0},
        {"network disconnected to online with TCP idle connects", Offline(net),
         [](SessionParams& r) { r.LocalMode = kLinkOnLine; }, 0,
         {{'T', 0, UNIT_STATUS, {}}, {'T', 0, UNIT_OPEN, {}}}, 0, 1},
        {"network disconnected to online with TCP still connected does nothing", Offline(net),
         [](SessionParams& r) { r.LocalMode = kLinkOnLine; }, 2, {{'T', 0, UNIT_STATUS, {}}}, 0, 0},
        {"network to serial closes TCP and opens COM 0 with the new block", net,
         [](SessionParams& r) {
             // Switching the mode and the host block in one edit checks that COM 0 is set up and
             // opened with the new block after TCP closes, not with the stored one.
             r.CommunicationMode = 0;
             r.ComPorts[0] = kOtherBlock;
         },
         2,
         {{'T', 0, UNIT_CLOSE, {}}, {'C', 0, UNIT_SETUP, BytesOf(kOtherBlock)}, {'C', 0, UNIT_OPEN, BytesOf(kOtherBlock)}},
         0, 0},
        {"serial to network connects", serial,
         [](SessionParams& r) {
             // The host name changes along with the switch; SerialToNetworkConnectsToTheNewHost
             // checks that the connect uses it.
             r.CommunicationMode = 1;
             std::strcpy(r.HostName, "10.0.0.2");
         },
         0, {{'T', 0, UNIT_STATUS, {}}, {'T', 0, UNIT_OPEN, {}}}, 0, 1},
        {"local serial to online opens COM 0", [] { SessionParams r = SerialRecord(); r.LocalMode = kLinkLocal; return r; }(),
         [](SessionParams& r) { r.LocalMode = kLinkOnLine; }, 0,
         {{'C', 0, UNIT_OPEN, BytesOf(SerialRecord().ComPorts[0])}}, 0, 0},
        {"an unchanged record touches no unit", serial, [](SessionParams&) {}, 0, {}, 0, 0},
    };
}

TEST(ApplySessionRecordTest, UnitCommandsFollowTheChange) {
    // Each case gets its own fixture, so no recorded call or engine state carries over from one
    // row to the next.
    for (const RecordChangeCase& c : RecordChangeCases()) {
        SCOPED_TRACE(c.what);
        EngineFixture f;
        f.store.stored = c.before;
        // The TCP state is set before StartEngine so that the start's own status query already
        // sees it.
        f.devices.tcpState = c.tcpState;
        StartEngine(*f.engine);
        if (c.before.LocalMode == kLinkDisconnected) {
            // A stored "disconnected" starts online: take it down the way
            // the user does, and let the old connection end.
            ApplySessionRecord(*f.engine, c.before);
            EndConnection(f);
        }
        // Clearing the records after the start and any takedown leaves only the calls the edit
        // causes; startsBefore does the same for network starts.
        f.devices.calls.clear();
        f.screen.calls.clear();
        const int startsBefore = f.network.starts;

        // The edit starts from the live record rather than c.before, because the start may have
        // changed fields such as LocalMode and MonitorControl.
        SessionParams next = f.Live();
        c.change(next);
        ApplySessionRecord(*f.engine, next);

        // CallsWithoutGates drops the gate commands of the status refresh, which the table leaves
        // out.
        EXPECT_EQ(Describe(f.devices.CallsWithoutGates()), Describe(c.deviceCalls));
        // ASSERT rather than EXPECT, so index 0 below is never read from an empty list.
        ASSERT_EQ(static_cast<int>(f.screen.calls.size()), c.colourCommands);
        if (c.colourCommands == 1) {
            EXPECT_EQ(f.screen.calls[0].command, UNIT_SETUP);
            EXPECT_EQ(f.screen.calls[0].data, BytesOf(ColoursOf(next)));
        }
        EXPECT_EQ(f.network.starts - startsBefore, c.networkStarts);
        // A byte-wise compare of the whole record: every field of next, not only the edited one,
        // must now be live.
        EXPECT_EQ(std::memcmp(&f.Live(), &next, sizeof next), 0) << "the new record is live";
    }
}

TEST(ApplySessionRecordTest, SerialToNetworkConnectsToTheNewHost) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    SessionParams next = f.Live();
    next.CommunicationMode = 1;
    std::strcpy(next.HostName, "10.0.0.2");
    ApplySessionRecord(*f.engine, next);
    // hostsStarted is filled by the fixture's onStart hook, so its one entry is the host name that
    // was live when the network start ran.
    ASSERT_EQ(f.hostsStarted.size(), 1u);
    EXPECT_EQ(f.hostsStarted[0], "10.0.0.2");
}

TEST(ApplySessionRecordTest, CaretAndRowCountFollowTheRecord) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    f.screen.caretStyles.clear();
    SessionParams next = f.Live();
    next.CursorLineShape = 1;
    next.CursorHide = 1;
    next.EditLines25 = 1;
    ApplySessionRecord(*f.engine, next);
    // CursorLineShape 1 and CursorHide 1 give a single caret created with both the underline and
    // the hidden bits, and EditLines25 sets the row count to 25.
    EXPECT_EQ(f.screen.caretStyles, std::vector<int>{kCaretUnderline | kCaretHidden});
    EXPECT_EQ(f.engine->screen.rowCount, 25);
    // Applying the same record again checks that the caret is created only when its style changes.
    ApplySessionRecord(*f.engine, next);
    EXPECT_EQ(f.screen.caretStyles.size(), 1u) << "an unchanged caret style is not recreated";
}

TEST(StartEngineTest, FirstStartInitialisesUnitsAndConnects) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    // Monitor mode is set in the stored record so the test can show that the start clears it.
    f.store.stored.MonitorControl = 1;
    EXPECT_EQ(StartEngine(*f.engine), 1);
    // A first start runs in this order: init the TCP unit, init COM 0, then the connect from
    // ConnectAsTheTelnetLayerDoes.
    const std::vector<UnitCall> expected = {{'T', 0, UNIT_INIT, {}}, {'C', 0, UNIT_INIT, {}}, {'T', 0, UNIT_OPEN, {}}};
    EXPECT_EQ(Describe(f.devices.CallsWithoutGates()), Describe(expected));
    // Load kinds 1 and then 2; LaterStartKeepsKeysTheHostDefined shows that kind 2 is the key
    // section, which only the first start reads.
    EXPECT_EQ(f.store.loads, (std::vector<int>{1, 2}));
    EXPECT_EQ(f.Live().MonitorControl, 0) << "the stored monitor mode is never used at start";
    ASSERT_EQ(f.screen.calls.size(), 1u);
    EXPECT_EQ(f.screen.calls[0].data, BytesOf(ColoursOf(f.Live())));
    EXPECT_EQ(f.trace.starts, 1);
    // The devices do not refuse the connect here, so the link pane keeps the text written while
    // the fixture's Connecting flag is set.
    EXPECT_EQ(f.screen.panes[kPaneLink], "正在联机...");
}

TEST(StartEngineTest, StoredDisconnectedStartsOnlineAndConnects) {
    EngineFixture f;
    f.store.stored = Offline(NetworkRecord());
    StartEngine(*f.engine);
    // A stored disconnected state becomes online at start, and exactly one network start follows.
    EXPECT_EQ(f.Live().LocalMode, kLinkOnLine);
    EXPECT_EQ(f.network.starts, 1);
}

TEST(StartEngineTest, SerialStartOpensComZeroAndSendsXon) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    EXPECT_EQ(f.devices.Count('C', UNIT_OPEN), 1);
    // After COM 0 opens, the first write to it is the single byte 0x11, which the test name calls
    // XON.
    EXPECT_EQ(f.devices.comWrites[0], "\x11");
    EXPECT_EQ(f.devices.Count('T', UNIT_OPEN), 0);
}

TEST(StartEngineTest, StoredLocalOpensNothingAndEchoesTypedBytes) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    f.store.stored.LocalMode = kLinkLocal;
    StartEngine(*f.engine);
    EXPECT_EQ(f.devices.Count('T', UNIT_OPEN), 0);
    EXPECT_EQ(f.devices.Count('C', UNIT_OPEN), 0);
    EXPECT_EQ(f.network.starts, 0);

    // While local, shifted letters go to no link; each is echoed at row 1, in columns 1 and 2, and
    // the low byte of the cell code holds the character.
    TranslateKeyToHost(*f.engine, 'H' | KEY_SHIFT);
    TranslateKeyToHost(*f.engine, 'I' | KEY_SHIFT);
    EXPECT_TRUE(f.network.All().empty());
    EXPECT_EQ(ReadCell(f.engine->screen, 1, 1).code & 0xFF, 'H');
    EXPECT_EQ(ReadCell(f.engine->screen, 1, 2).code & 0xFF, 'I');
    EXPECT_EQ(f.screen.panes[kPaneLink], "脱机");
}

TEST(StartEngineTest, LaterStartKeepsLiveUnitsAndAppliesOnlyTheChange) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    // With a live TCP state, the second start sees an open connection and must not connect again.
    f.devices.tcpState = 2;  // connected
    StartEngine(*f.engine);
    f.devices.calls.clear();
    f.screen.calls.clear();

    // The host set parameters: the live record and the file already hold
    // them when the engine starts again.
    f.store.stored.ComPorts[2] = kOtherBlock;
    f.Live() = f.store.stored;
    StartEngine(*f.engine);

    // Only the status query and the changed aux block appear: no unit init and no connect, and
    // since the colours are unchanged no screen command is sent.
    const std::vector<UnitCall> expected = {{'T', 0, UNIT_STATUS, {}}, {'C', 2, UNIT_SETUP, BytesOf(kOtherBlock)}};
    EXPECT_EQ(Describe(f.devices.CallsWithoutGates()), Describe(expected));
    EXPECT_EQ(f.network.starts, 1) << "a live connection is not started again";
    EXPECT_TRUE(f.screen.calls.empty()) << "colours unchanged";
}

TEST(StartEngineTest, LaterStartWithNewColoursSendsThem) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    f.screen.calls.clear();
    // Only the file changes here, unlike the test above where the live record is also updated; the
    // next start picks up the new foreground and sends a colour setup.
    f.store.stored.ForegroundColor = 0x123456;
    StartEngine(*f.engine);
    ASSERT_EQ(f.screen.calls.size(), 1u);
    EXPECT_EQ(f.screen.calls[0].data, BytesOf(ColoursOf(f.store.stored)));
    // Over both starts, COM 0 is initialised once and opened once.
    EXPECT_EQ(f.devices.Count('C', UNIT_INIT), 1);
    EXPECT_EQ(f.devices.Count('C', UNIT_OPEN), 1) << "the open serial line is not opened again";
}

TEST(StartEngineTest, LaterStartKeepsKeysTheHostDefined) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    f.devices.tcpState = 2;
    StartEngine(*f.engine);
    // A return of 1 means the definition was taken; the key must then survive a second start that
    // loads only kind 1.
    ASSERT_EQ(ParseUserKeyDefinition(*f.engine, "f2=hostkey"), 1);
    StartEngine(*f.engine);
    EXPECT_EQ(f.store.loads, (std::vector<int>{1, 2, 1})) << "the key section is read at the first start only";
    // F2 now sends the text the host defined to the network, as it is.
    TranslateKeyToHost(*f.engine, KEY_F2);
    EXPECT_EQ(f.network.All(), "hostkey");
}

// A TCP unit whose host closes every connection at once: the end of each
// connection is delivered as the window's message loop would, after the
// connect command has returned.
struct ClosingHostFixture : EngineFixture {
    ClosingHostFixture() {
        // onTcpOpen runs inside the connect command; queuing the close and the end there, instead
        // of running them, makes them arrive after that command has returned.
        devices.onTcpOpen = [this] {
            // The generation is read when the messages are queued, so the end carries the id of
            // the connection being opened and not that of a later one.
            const std::uint32_t generation = NetworkGeneration(*engine);  // the start in progress
            messages.push_back([this] { OnNetworkData(*engine, 0, nullptr, 0); });
            messages.push_back([this, generation] { OnNetworkSessionEnded(*engine, generation); });
        };
    }
    // Runs the queued messages in order, including those that a reconnect queues while a message
    // runs; the guard of 100 stops a loop that never settles.
    void Pump() {
        for (int guard = 0; !messages.empty() && guard < 100; ++guard) {
            auto message = messages.front();
            messages.pop_front();
            message();
        }
    }
    std::deque<std::function<void()>> messages;
};

TEST(ReconnectTest, HostProfile18ConnectsThreeTimesThenStaysDisconnected) {
    ClosingHostFixture f;
    f.store.stored = NetworkRecord();
    f.store.stored.UserVersion = 18;
    StartEngine(*f.engine);
    f.Pump();
    // Because the host closes each connection at once, profile 18 makes three connects in all, the
    // start plus two automatic ones, and then leaves the link disconnected.
    EXPECT_EQ(f.devices.Count('T', UNIT_OPEN), 3);
    EXPECT_EQ(f.network.starts, 3);
    EXPECT_EQ(f.Live().LocalMode, kLinkDisconnected);
    EXPECT_EQ(f.screen.panes[kPaneLink], "断开");

    // Enter starts the count again: one more user connect, two automatic.
    const std::uint8_t cr = '\r';
    // A carriage return sent while disconnected counts as the user connecting again and resets the
    // count.
    SendToHost(*f.engine, &cr, 1);
    f.Pump();
    EXPECT_EQ(f.devices.Count('T', UNIT_OPEN), 6);
    EXPECT_EQ(f.screen.panes[kPaneLink], "断开");
}

TEST(ReconnectTest, AutomaticReconnectWaitsForTheOldConnectionToEnd) {
    // The plain fixture is used so the close and the end can be delivered by hand, and the gap
    // between them can be checked.
    EngineFixture f;
    f.store.stored = NetworkRecord();
    f.store.stored.UserVersion = 18;
    StartEngine(*f.engine);
    const std::uint32_t first = NetworkGeneration(*f.engine);

    OnNetworkData(*f.engine, 0, nullptr, 0);  // the host closed; the worker is still cleaning up
    EXPECT_EQ(f.network.starts, 1);
    EXPECT_EQ(f.screen.panes[kPaneLink], "正在联机...");
    const std::uint8_t key = 'x';
    SendToHost(*f.engine, &key, 1);
    EXPECT_TRUE(f.network.All().empty()) << "nothing goes out while the new connection waits";

    OnNetworkSessionEnded(*f.engine, first + 7);  // not the connection that is ending
    EXPECT_EQ(f.network.starts, 1);
    OnNetworkSessionEnded(*f.engine, first);
    EXPECT_EQ(f.network.starts, 2);
    // The new start moves the generation forward, so the old id no longer matches anything live.
    EXPECT_GT(NetworkGeneration(*f.engine), first);

    OnNetworkSessionEnded(*f.engine, first);  // a repeated end of the old one is ignored
    EXPECT_EQ(f.network.starts, 2);
}

TEST(ReconnectTest, UserDisconnectIsNotAnsweredByTheHostProfiles) {
    // For both profiles, a disconnect the user asks for must not bring the profile's automatic
    // answers: no quit command and no second connect.
    for (std::uint8_t profile : {std::uint8_t{3}, std::uint8_t{18}}) {
        SCOPED_TRACE(static_cast<int>(profile));
        ClosingHostFixture f;
        f.store.stored = NetworkRecord();
        f.store.stored.UserVersion = profile;
        // With onTcpOpen cleared the host never closes on its own, so the only end is the one the
        // user causes.
        f.devices.onTcpOpen = nullptr;
        StartEngine(*f.engine);
        // Host data is received first, because profile 3 acts only once data has flowed, as the
        // next test shows.
        f.Receive("login: ");
        SessionParams scratch{};
        // scratch receives the disconnected record that the drop applies; EndConnection then
        // delivers the close and end as the TCP unit would.
        DropHostConnection(*f.engine, scratch, 0);
        EndConnection(f);
        EXPECT_EQ(f.devices.Count('T', UNIT_QUIT), 0);
        EXPECT_EQ(f.network.starts, 1);
        EXPECT_EQ(f.Live().LocalMode, kLinkDisconnected);
    }
}

TEST(ReconnectTest, HostProfile3QuitsOnlyAfterDataHasFlowed) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    f.store.stored.UserVersion = 3;
    StartEngine(*f.engine);
    // A close before any data has flowed sends no quit, and the link pane shows its disconnected
    // text.
    OnNetworkData(*f.engine, 0, nullptr, 0);
    EXPECT_EQ(f.devices.Count('T', UNIT_QUIT), 0);
    EXPECT_EQ(f.screen.panes[kPaneLink], "断开");

    // The old connection is ended first, so the carriage return connects at once.
    OnNetworkSessionEnded(*f.engine, NetworkGeneration(*f.engine));
    const std::uint8_t cr = '\r';
    SendToHost(*f.engine, &cr, 1);  // reconnect
    f.Receive("hello");
    // The same kind of close, now after "hello" has been received, sends exactly one quit command
    // to the TCP unit.
    OnNetworkData(*f.engine, 0, nullptr, 0);
    EXPECT_EQ(f.devices.Count('T', UNIT_QUIT), 1);
}

TEST(ReconnectTest, RefusedConnectLeavesNothingToWaitFor) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    f.devices.tcpAnswer = 0;  // the unit refuses the connect command
    StartEngine(*f.engine);
    // The fixture's connect sees the refusal and marks the link disconnected without waiting for
    // any end.
    EXPECT_EQ(f.Live().LocalMode, kLinkDisconnected);
    f.devices.tcpAnswer = 1;
    const std::uint8_t cr = '\r';
    SendToHost(*f.engine, &cr, 1);
    EXPECT_EQ(f.network.starts, 2) << "Enter connects at once: no old connection is ending";
}

TEST(DropHostConnectionTest, AppliesDisconnectedAndClosesTheUnit) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    StartEngine(*f.engine);
    f.devices.calls.clear();
    SessionParams scratch{};
    // The TCP unit accepts the close commands.
    f.devices.tcpAnswer = 1;
    // The call returns 1, writes disconnected both into the record it is given and into the live
    // record, and closes TCP units 0 and 1 in that order.
    EXPECT_EQ(DropHostConnection(*f.engine, scratch, 1), 1);
    EXPECT_EQ(scratch.LocalMode, kLinkDisconnected);
    EXPECT_EQ(f.Live().LocalMode, kLinkDisconnected);
    const std::vector<UnitCall> expected = {{'T', 0, UNIT_CLOSE, {}}, {'T', 1, UNIT_CLOSE, {}}};
    EXPECT_EQ(Describe(f.devices.CallsWithoutGates()), Describe(expected));
}

TEST(GetEngineBlockTest, GivesTheLiveRecordAndTheKeyTable) {
    EngineFixture f;
    SessionParams shared{};
    KeyBindingTable sharedKeys{};
    // The engine's pointers are redirected to local objects, so the addresses returned can be
    // compared exactly.
    f.engine->params = &shared;
    f.engine->keyBindings = &sharedKeys;
    struct Case {
        int which;
        void* block;
        int size;
    };
    // Which 1 gives the record with size 512 and 2 gives the key table with size 2200; 0, 3 and -1
    // give null, and size ends at -5 for them.
    const Case cases[] = {{1, &shared, 512}, {2, &sharedKeys, 2200}, {0, nullptr, -5}, {3, nullptr, -5}, {-1, nullptr, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        int size = -5;
        EXPECT_EQ(GetEngineBlock(*f.engine, c.which, &size), c.block);
        EXPECT_EQ(size, c.size);
        // A null size pointer is accepted, and the same block is still returned.
        EXPECT_EQ(GetEngineBlock(*f.engine, c.which, nullptr), c.block);
    }
}

TEST(ResetSessionStateTest, AutoLoginBufferExistsWheneverAutoLoginIsOn) {
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    // A serial start with AutoLogin off leaves no buffer; turning AutoLogin on and resetting
    // creates one.
    EXPECT_FALSE(f.engine->hostRoad.autoLoginText);
    f.Live().AutoLogin = 1;
    ResetSessionState(*f.engine);
    EXPECT_TRUE(f.engine->hostRoad.autoLoginText);
    f.engine->hostRoad.auxOutputCount = 5;
    f.engine->status.PrintCancelled = 1;
    f.engine->hostRoad.currentAuxPort = 3;
    // A second reset clears the aux output count and the print-cancelled flag, and sets the
    // current aux port to kNoAuxPort.
    ResetSessionState(*f.engine);
    EXPECT_EQ(f.engine->hostRoad.auxOutputCount, 0);
    EXPECT_EQ(f.engine->status.PrintCancelled, 0);
    EXPECT_EQ(f.engine->hostRoad.currentAuxPort, kNoAuxPort);
}

#ifndef NDEBUG
TEST(UiThreadTest, EntryPointOffTheUiThreadIsCaught) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EngineFixture f;
    f.store.stored = SerialRecord();
    StartEngine(*f.engine);
    // A call to RefreshStatusLine from another thread must abort with a message containing "UI
    // thread".
    EXPECT_DEATH(std::thread([&] { RefreshStatusLine(*f.engine); }).join(), "UI thread");
}
#endif

}  // namespace
}  // namespace kelvara::engine
