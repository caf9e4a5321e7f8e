/*
 * Tests the TCP device units, and how the LPT and COM units answer their commands, against
 * loopback servers, with the test's own thread standing in as the UI thread. The fixture builds a
 * DeviceUnits whose hooks record the text each unit receives, the link ends, the session-end tags
 * and the quit requests. Worker threads hand their events over through a ThreadBridge, and the
 * test pumps that bridge until a condition holds or a limit passes. The tests cover connecting,
 * sending, closing, the gate, the send-queue bound, the send wait, and the rule that hand-overs
 * never nest; the last two test the free helpers WriteHexPairsZeroFilled and ResolveHostIpv4.
 */
#include "terminal/devices/TcpUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "support/LoopbackServer.h"
#include "support/OwnSockets.h"
#include "support/ThreadBridge.h"
#include "terminal/devices/DeviceUnits.h"
#include "terminal/devices/LocalAddress.h"

namespace kelvara::devices {
namespace {

using engine::DeviceUnitCommand;
using testing::LoopbackServer;
using testing::ScopedUiBridge;
using testing::ThreadBridge;
using namespace std::chrono_literals;

// Builds the block that UNIT_OPEN takes. The value-initialised block and a copy of at most size -
// 1 characters keep the host NUL-terminated even when the name is too long.
TcpHostBlock HostBlock(const char* host, int port, std::uint64_t tag = 0) {
    TcpHostBlock block{};
    std::strncpy(block.host, host, sizeof block.host - 1);
    // A port above 32767 comes out negative: 40000 is stored as -25536.
    block.port = static_cast<std::int16_t>(port);  // stored sign-extended, as callers do
    block.sessionTag = tag;
    return block;
}

// A terminal view stand-in on the test's UI thread: every hand-over reads
// the unit the way the view does and records what it got.
class TcpUnitsTest : public ::testing::Test {
protected:
    // Short timings keep the tests fast: a 50 ms poll and a 300 ms send wait. bridge_ and boxes_
    // are declared before their scopes, so they are built first and outlive them.
    TcpUnitsTest() : bridgeScope_(&bridge_), sinkScope_(&boxes_) {
        TcpUnitTimings timings;
        timings.pollMilliseconds = 50;
        timings.sendWaitMilliseconds = 300;
        // Tests that need other timings call MakeUnits again, which replaces this DeviceUnits.
        MakeUnits(timings);
    }

    // The hooks capture this fixture. sessionEnded records the tag before the optional per-test
    // callback runs, so a callback already sees its own tag in ended_.
    void MakeUnits(const TcpUnitTimings& timings) {
        TcpUnitHooks hooks;
        hooks.dataArrived = [this](int unit) { OnDataArrived(unit); };
        hooks.sessionEnded = [this](int unit, std::uint64_t tag) {
            ended_.push_back(tag);
            if (onEnded) {
                onEnded(unit, tag);
            }
        };
        hooks.quitProgram = [this] { ++quits_; };
        // Assigning units_ destroys any DeviceUnits made earlier, together with its hooks.
        units_ = std::make_unique<DeviceUnits>(hooks, timings);
    }

    // The bridge is closed before Shutdown, the same order
    // ShutdownJoinsWorkersThatWaitForTheWindow uses while a worker waits in a hand-over.
    ~TcpUnitsTest() override {
        bridge_.Close();
        units_->Tcp().Shutdown();
    }

    // Reads the unit the way the view does: one receive of up to 256 KiB. A positive count is
    // appended to that unit's text; zero or less counts as an end of link and goes on to onLinkEnd
    // if a test set it.
    void OnDataArrived(int unit) {
        std::vector<std::uint8_t> buffer(256 * 1024);
        const int n = units_->TcpReceive(unit, buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0) {
            received_[unit].append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        } else {
            ++linkEnds_[unit];
            if (onLinkEnd) {
                onLinkEnd(unit);
            }
        }
    }

    // Returns the unit's own answer: 1 where the command was taken, 0 where it was refused, as the
    // tests below expect.
    int Command(int unit, DeviceUnitCommand command, void* data = nullptr) {
        return units_->TcpUnitCommand(unit, command, data);
    }

    int Open(int unit, const char* host, int port, std::uint64_t tag = 0) {
        TcpHostBlock block = HostBlock(host, port, tag);
        return Command(unit, engine::UNIT_OPEN, &block);
    }

    int Status(int unit) {
        // Starts at -1, so a command that writes nothing, as for a negative unit, reads back as
        // -1.
        std::int32_t state = -1;
        Command(unit, engine::UNIT_STATUS, &state);
        return state;
    }

    // The gate value goes by pointer; a test below shows that only its low byte counts.
    void SetGate(int unit, std::int32_t value) { Command(unit, engine::UNIT_GATE, &value); }

    // Runs queued hand-overs on this thread until done returns true, or returns false once limit
    // has passed.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return bridge_.PumpUntil(done, limit);
    }

    // Unit 0 connected to a host that has stopped reading (its receive
    // window is small, so the socket fills soon).
    void ConnectToHostThatStopsReading(LoopbackServer& server, std::uint64_t tag = 0) {
        // Connected status comes first, then the server's accept, and only then is reading paused;
        // this way the connection exists before the host stops taking data.
        ASSERT_EQ(Open(0, "127.0.0.1", server.Port(), tag), 1);
        ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
        ASSERT_TRUE(server.WaitForConnections(1));
        server.PauseReading();
    }

    ThreadBridge bridge_;
    ScopedUiBridge bridgeScope_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
    std::unique_ptr<DeviceUnits> units_;
    // Indexed by unit number, so each unit's data and link-end count stay separate.
    std::string received_[kTcpUnitCount];
    int linkEnds_[kTcpUnitCount] = {};
    std::vector<std::uint64_t> ended_;
    int quits_ = 0;
    // Optional per-test reactions, called after the fixture has recorded the event.
    std::function<void(int)> onLinkEnd;
    std::function<void(int, std::uint64_t)> onEnded;
};

// With no device behind any unit, each command answers as the checks here state; unknown command 7
// is answered 1 by the LPT and TCP units.
TEST_F(TcpUnitsTest, CommandsNoUnitActsOnAnswerAsTheirUnitsDo) {
    std::int32_t lptStatus = 0;
    EXPECT_EQ(units_->LptUnitCommand(0, engine::UNIT_STATUS, &lptStatus), 1);
    EXPECT_EQ(lptStatus, 136);
    EXPECT_EQ(units_->ReadLptStatus(), 255);
    EXPECT_EQ(units_->LptUnitCommand(0, static_cast<DeviceUnitCommand>(7), nullptr), 1);
    EXPECT_EQ(units_->LptUnitWrite(0, reinterpret_cast<const std::uint8_t*>("x"), 1), 0);

    EXPECT_EQ(Command(0, static_cast<DeviceUnitCommand>(7)), 1);
    EXPECT_EQ(Status(0), kTcpIdle);
    // No gate before init: the gate command does nothing and still answers 1.
    std::int32_t closed = 0;
    EXPECT_EQ(Command(2, engine::UNIT_GATE, &closed), 1);

    EXPECT_EQ(units_->ComUnitCommand(0, engine::UNIT_INIT, nullptr), 1);
    EXPECT_EQ(units_->ComUnitCommand(1, static_cast<DeviceUnitCommand>(7), nullptr), 1);
    // No serial port to open: the unit keeps the error; unit 7 is unit 1.
    EXPECT_EQ(units_->ComUnitCommand(1, engine::UNIT_OPEN, nullptr), 0);
    EXPECT_EQ(units_->ComUnitCommand(7, static_cast<DeviceUnitCommand>(7), nullptr), 0);
    EXPECT_EQ(units_->ComUnitCommand(0, static_cast<DeviceUnitCommand>(7), nullptr), 1);
    EXPECT_EQ(units_->ComUnitIsOpen(1), 0);
    EXPECT_EQ(units_->ComUnitWrite(1, reinterpret_cast<const std::uint8_t*>("x"), 1), 0);

    // UNIT_QUIT reaches the quitProgram hook exactly once.
    EXPECT_EQ(Command(0, engine::UNIT_QUIT), 1);
    EXPECT_EQ(quits_, 1);
}

// Data passes both ways unchanged, 0xFF and NUL bytes included. A send of zero bytes, or a send on
// a unit with no connection, answers 0.
TEST_F(TcpUnitsTest, ConnectsDeliversDataAndSends) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    Command(0, engine::UNIT_INIT);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port(), 7), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    ASSERT_TRUE(server.WaitForConnections(1));

    server.SendToClient("hello\xff");
    ASSERT_TRUE(Pump([&] { return received_[0].size() >= 6; }));
    EXPECT_EQ(received_[0], "hello\xff");

    const std::uint8_t out[] = {'a', 0xFF, 0, '\r'};
    EXPECT_EQ(units_->TcpSend(0, out, sizeof out), 4);
    ASSERT_TRUE(server.WaitForReceived(4));
    EXPECT_EQ(server.Received(), std::string("a\xff\0\r", 4));
    EXPECT_EQ(units_->TcpSend(0, out, 0), 0);
    EXPECT_EQ(units_->TcpSend(1, out, 4), 0);  // unit 1 has no connection

    char ip[16] = {};
    ASSERT_NE(units_->GetTcpLocalIp(0, ip, sizeof ip), nullptr);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(units_->GetTcpLocalIp(0, ip, 9), nullptr);  // "127.0.0.1" and its NUL need 10
    EXPECT_EQ(units_->GetTcpLocalIp(1, ip, sizeof ip), nullptr);
}

// A host link is interactive: a keystroke leaves at once, never held back
// until the host has acknowledged the last one.
TEST_F(TcpUnitsTest, HostLinkSendsEveryWriteAtOnce) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    // Finds the one client socket this unit holds to the server.
    const std::vector<int> sockets = testing::SocketsConnectedTo(server.Port());
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_TRUE(testing::SendsWithoutDelay(sockets[0]));
}

// Unit 5 addresses unit 1, since 5 mod 4 = 1, while unit 0 stays idle.
TEST_F(TcpUnitsTest, UnitNumbersWrapModuloFour) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(5, "127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(Pump([&] { return Status(1) == kTcpConnected; }));
    EXPECT_EQ(Status(5), kTcpConnected);
    EXPECT_EQ(Status(0), kTcpIdle);
    EXPECT_EQ(Status(-1), -1);  // negative units are not valid: nothing is written
}

TEST_F(TcpUnitsTest, SecondConnectCommandStartsNoSecondWorker) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port()), 1);
    EXPECT_EQ(Open(0, "127.0.0.1", server.Port()), 1);  // still connecting
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    EXPECT_EQ(Open(0, "127.0.0.1", server.Port()), 1);  // connected
    // Gives a second worker time to make its connection if one had been started; the count must
    // stay at 1.
    bridge_.PumpFor(200ms);
    EXPECT_EQ(server.Connections(), 1);
}

// The host's close reaches the view once, as an end of link, and then once as a session end with
// tag 41. The extra 200 ms of pumping would show a second report.
TEST_F(TcpUnitsTest, HostClosingIsReportedOnceThenTheSessionEnds) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port(), 41), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    ASSERT_TRUE(server.WaitForConnections(1));
    server.CloseClient();
    ASSERT_TRUE(Pump([&] { return !ended_.empty(); }));
    bridge_.PumpFor(200ms);
    EXPECT_EQ(linkEnds_[0], 1);
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{41});
    EXPECT_EQ(Status(0), kTcpIdle);
}

// The port comes from a server that is already destroyed, so nothing listens on it and the connect
// is refused. The view still hears an end of link and the session end with tag 9, but no message
// box appears.
TEST_F(TcpUnitsTest, RefusedConnectEndsLikeALinkThatEnded) {
    int port = 0;
    {
        LoopbackServer gone(LoopbackServer::Mode::kKeep);
        port = gone.Port();
    }
    ASSERT_EQ(Open(0, "127.0.0.1", port, 9), 1);
    ASSERT_TRUE(Pump([&] { return !ended_.empty(); }));
    EXPECT_EQ(linkEnds_[0], 1);
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{9});
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// ResolveHostIpv4 refuses the broadcast address, so the unit shows one box and reports an end of
// link. The box's text is compared only when the build's execution charset is GBK.
TEST_F(TcpUnitsTest, InvalidHostShowsItsMessageAndTellsTheView) {
    ASSERT_EQ(Open(0, "255.255.255.255", 23), 1);
    ASSERT_TRUE(Pump([&] { return linkEnds_[0] == 1; }));
    const auto boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
#if KELVARA_EXEC_CHARSET_GBK
    EXPECT_EQ(boxes[0].text, "无效的主机名或指定的主机不存在。");
#endif
    EXPECT_EQ(Status(0), kTcpIdle);
}

// A host with no NUL in its buffer, an empty host and a null block each answer 0 and start
// nothing.
TEST_F(TcpUnitsTest, ConnectCommandRefusesHostBlocksThatAreNotWhole) {
    TcpHostBlock unterminated{};
    std::memset(unterminated.host, 'a', sizeof unterminated.host);
    EXPECT_EQ(Command(0, engine::UNIT_OPEN, &unterminated), 0);
    TcpHostBlock empty{};
    EXPECT_EQ(Command(0, engine::UNIT_OPEN, &empty), 0);
    EXPECT_EQ(Command(0, engine::UNIT_OPEN, nullptr), 0);
    EXPECT_EQ(Status(0), kTcpIdle);
}

// A close asked for by the view makes the unit idle at once and closes the socket. The session end
// still arrives, with tag 5, but no end of link is handed to the view.
TEST_F(TcpUnitsTest, CloseEndsTheConnectionWithoutTellingTheViewAgain) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port(), 5), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    ASSERT_TRUE(server.WaitForConnections(1));
    EXPECT_EQ(Command(0, engine::UNIT_CLOSE), 1);
    EXPECT_EQ(Status(0), kTcpIdle);
    EXPECT_TRUE(server.WaitForPeerClose());
    ASSERT_TRUE(Pump([&] { return !ended_.empty(); }));
    bridge_.PumpFor(150ms);
    EXPECT_EQ(linkEnds_[0], 0);
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{5});
}

TEST_F(TcpUnitsTest, CloseStopsAConnectInProgress) {
    // A listener that never accepts: once its queue is full, further connects
    // stay unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 lets the system pick the port; getsockname reads it back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 plus four unaccepted connects should fill the queue, so the unit's own
    // connect stays pending.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int k = 0; k < 4; ++k) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(Open(0, "127.0.0.1", ntohs(address.sin_port), 12), 1);
    bridge_.PumpFor(300ms);
    // If the connect was answered anyway, there is no pending connect left to stop, so the test is
    // skipped after closing its sockets.
    if (Status(0) != kTcpConnecting) {
        for (int fd : fillers) ::close(fd);
        ::close(listener);
        GTEST_SKIP() << "the kernel answered the connect; nothing to stop";
    }
    // Closing while still connecting makes the unit idle at once, ends the session with tag 12,
    // and hands no end of link to the view.
    Command(0, engine::UNIT_CLOSE);
    EXPECT_EQ(Status(0), kTcpIdle);
    EXPECT_TRUE(Pump([&] { return !ended_.empty(); }, 3s));
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{12});
    EXPECT_EQ(linkEnds_[0], 0);
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

// While the gate is closed, data from the host is held, not handed over; opening it releases the
// held bytes.
TEST_F(TcpUnitsTest, ClosedGateHoldsDataUntilItOpens) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    Command(0, engine::UNIT_INIT);
    SetGate(0, 0x100);  // only the low byte counts: this closes the gate
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    ASSERT_TRUE(server.WaitForConnections(1));
    server.SendToClient("held");
    bridge_.PumpFor(300ms);
    EXPECT_EQ(received_[0], "");
    SetGate(0, 1);
    ASSERT_TRUE(Pump([&] { return received_[0] == "held"; }));
}

// A worker held at a closed gate must still notice the close: the session ends and the held byte
// is never delivered.
TEST_F(TcpUnitsTest, CloseStopsAWorkerWaitingAtAClosedGate) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    Command(0, engine::UNIT_INIT);
    SetGate(0, 0);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port(), 3), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    ASSERT_TRUE(server.WaitForConnections(1));
    server.SendToClient("x");
    bridge_.PumpFor(150ms);
    Command(0, engine::UNIT_CLOSE);
    ASSERT_TRUE(Pump([&] { return !ended_.empty(); }));
    EXPECT_EQ(received_[0], "");
}

// The kCloseAtOnce server drops each link, and onLinkEnd reconnects while reconnects <= 1. At the
// first end reconnects goes 0 to 1 and tag 2 connects; at the second it goes 1 to 2 and tag 3
// connects; at the third it stays 2, so there are three connections in all.
TEST_F(TcpUnitsTest, ReconnectInsideTheEndHandOverGivesExactlyThreeConnections) {
    // Host profile 18 in miniature: the view reconnects when the host drops
    // the link, at most twice in a row.
    LoopbackServer server(LoopbackServer::Mode::kCloseAtOnce);
    int reconnects = 0;
    std::uint64_t nextTag = 1;
    onLinkEnd = [&](int unit) {
        if (reconnects <= 1) {
            ++reconnects;
            Open(unit, "127.0.0.1", server.Port(), ++nextTag);
        }
    };
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port(), nextTag), 1);
    ASSERT_TRUE(Pump([&] { return ended_.size() == 3; }));
    bridge_.PumpFor(300ms);
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(linkEnds_[0], 3);
    // Each connection ends once with its own tag. The ends come from three
    // workers: a new connection made inside the old one's last hand-over may
    // end before the old worker's end arrives, so their order is not fixed.
    std::sort(ended_.begin(), ended_.end());
    EXPECT_EQ(ended_, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(Status(0), kTcpIdle);
}

// Bytes that tell their place in the stream, so a lost or reordered piece
// shows.
std::vector<std::uint8_t> NumberedBytes(std::size_t count) {
    // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts each copy, so a piece
    // moved by 256 bytes no longer matches. For example, i = 251 gives (1757 + 1) & 0xFF = 222.
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// The default send wait is kept, so the link must survive a host that stops reading for a while. A
// 4096-byte receive window on the server fills almost at once.
TEST_F(TcpUnitsTest, PasteWhileTheHostStopsReadingNeitherFreezesNorLosesBytes) {
    TcpUnitTimings timings;
    timings.pollMilliseconds = 50;  // the send wait stays the program's own
    MakeUnits(timings);
    LoopbackServer server(LoopbackServer::Mode::kKeep, 4096);
    ASSERT_NO_FATAL_FAILURE(ConnectToHostThatStopsReading(server));

    // 10 MB pasted in the pieces a paste and typing produce.
    const std::vector<std::uint8_t> paste = NumberedBytes(10 * 1024 * 1024);
    const auto started = std::chrono::steady_clock::now();
    std::size_t offset = 0;
    // Piece sizes run 1, 4, 13, 40, 121 and so on, wrapping modulo 65537, so both tiny and large
    // writes occur. Each send must accept its whole count at once, with the bytes queued, not
    // waiting on the host.
    for (std::size_t piece = 1; offset < paste.size(); piece = piece * 3 % 65537 + 1) {
        const std::size_t count = std::min(piece, paste.size() - offset);
        ASSERT_EQ(units_->TcpSend(0, paste.data() + offset, static_cast<int>(count)), static_cast<int>(count));
        offset += count;
    }
    // Not a speed figure: a UI thread that waited on the host would take the
    // whole send wait (seconds) here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // The UI thread still takes what the host sends.
    server.SendToClient("still here");
    ASSERT_TRUE(Pump([&] { return received_[0] == "still here"; }, 2s));
    // The pause stays well inside the program's send wait, so the link must not drop.
    bridge_.PumpFor(500ms);  // the host reads nothing for a while, less than the send wait

    server.ResumeReading();
    ASSERT_TRUE(server.WaitForReceived(paste.size(), 30s));
    EXPECT_TRUE(server.Received() == std::string(paste.begin(), paste.end())) << "bytes lost or out of order";
    EXPECT_EQ(linkEnds_[0], 0);
    EXPECT_EQ(Status(0), kTcpConnected);
}

// With the fixture's 300 ms send wait, a host that never reads loses the link, but not before that
// wait has passed. After the drop a send answers 0, and the session then ends.
TEST_F(TcpUnitsTest, HostThatNeverReadsLosesTheLinkAfterTheSendWait) {
    LoopbackServer server(LoopbackServer::Mode::kKeep, 4096);
    ASSERT_NO_FATAL_FAILURE(ConnectToHostThatStopsReading(server));
    const std::vector<std::uint8_t> big = NumberedBytes(4 * 1024 * 1024);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(units_->TcpSend(0, big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    ASSERT_TRUE(Pump([&] { return linkEnds_[0] == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms) << "dropped before the send wait";
    EXPECT_EQ(units_->TcpSend(0, big.data(), 1), 0);
    ASSERT_TRUE(Pump([&] { return ended_.size() == 1; }));
    EXPECT_EQ(Status(0), kTcpIdle);
}

// Past the 64 KiB queue limit a send answers -1. Later sends answer -1 until the end of link has
// been handed to the view, and 0 after that.
TEST_F(TcpUnitsTest, OutputBeyondTheQueueBoundDropsTheLink) {
    TcpUnitTimings timings;
    timings.pollMilliseconds = 50;
    timings.sendQueueLimitBytes = 64 * 1024;
    MakeUnits(timings);
    LoopbackServer server(LoopbackServer::Mode::kKeep, 4096);
    ASSERT_NO_FATAL_FAILURE(ConnectToHostThatStopsReading(server));
    const std::vector<std::uint8_t> big = NumberedBytes(8 * 1024 * 1024);
    EXPECT_EQ(units_->TcpSend(0, big.data(), static_cast<int>(big.size())), -1);
    EXPECT_EQ(units_->TcpSend(0, big.data(), 1), -1) << "a dropped link takes nothing more";
    ASSERT_TRUE(Pump([&] { return linkEnds_[0] == 1; }));
    EXPECT_EQ(units_->TcpSend(0, big.data(), 1), 0);
}

// A close with megabytes still queued ends the session with tag 5 and leaves the unit idle; it
// does not wait for the queue to drain.
TEST_F(TcpUnitsTest, ClosingWithOutputWaitingEndsTheConnection) {
    LoopbackServer server(LoopbackServer::Mode::kKeep, 4096);
    ASSERT_NO_FATAL_FAILURE(ConnectToHostThatStopsReading(server, 5));
    const std::vector<std::uint8_t> big = NumberedBytes(4 * 1024 * 1024);
    ASSERT_EQ(units_->TcpSend(0, big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    Command(0, engine::UNIT_CLOSE);
    ASSERT_TRUE(Pump([&] { return ended_.size() == 1; }));
    EXPECT_EQ(ended_.front(), 5u);
    EXPECT_EQ(Status(0), kTcpIdle);
    EXPECT_EQ(units_->TcpSend(0, big.data(), 1), 0);
}

// An 11-byte buffer is refused and left untouched. A buffer of kMacTextSize bytes, 13 here, gets
// all zeros for loopback.
TEST_F(TcpUnitsTest, LocalMacOfLoopbackIsZeroFilledAndSmallBuffersAreRefused) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    char small[11];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(units_->GetTcpLocalMac(0, small, sizeof small), nullptr);
    EXPECT_EQ(std::string(small, sizeof small), std::string(11, '#'));
    char mac[kMacTextSize];
    std::memset(mac, '#', sizeof mac);
    ASSERT_EQ(units_->GetTcpLocalMac(0, mac, sizeof mac), mac);
    EXPECT_EQ(std::string(mac, sizeof mac), std::string(13, '\0'));
}

// Replacing the hooks mid-test: the first unit's hand-over pumps the bridge the way a modal box
// would. The second unit's data must not be handed over until that pump returns.
TEST_F(TcpUnitsTest, HandOverNeverRunsInsideAnother) {
    // The first hand-over shows a box that pumps the UI queue, as a modal box
    // does; the other unit's data must wait until it is closed.
    LoopbackServer first(LoopbackServer::Mode::kKeep);
    LoopbackServer second(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", first.Port()), 1);
    ASSERT_EQ(Open(1, "127.0.0.1", second.Port()), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected && Status(1) == kTcpConnected; }));
    ASSERT_TRUE(first.WaitForConnections(1));
    ASSERT_TRUE(second.WaitForConnections(1));
    bool insideBox = false;
    bool nested = false;
    TcpUnitHooks hooks;
    hooks.dataArrived = [&](int unit) {
        // Set to true if any hand-over starts while the first one is still pumping.
        nested = nested || insideBox;
        OnDataArrived(unit);
        if (unit == 0) {
            insideBox = true;
            second.SendToClient("later");
            bridge_.PumpFor(300ms);
            insideBox = false;
        }
    };
    units_->Tcp().SetHooks(hooks);
    first.SendToClient("box");
    ASSERT_TRUE(Pump([&] { return received_[1] == "later"; }));
    EXPECT_FALSE(nested);
    EXPECT_EQ(received_[0], "box");
}

// Closing unit 1 from inside unit 0's hand-over must hold back the session end with tag 11 until
// that hand-over returns.
TEST_F(TcpUnitsTest, EndOfSessionNeverRunsInsideAHandOver) {
    // While the first unit's hand-over shows a box, the second unit is
    // closed: its end of session must wait until the box is closed, or the
    // protocol layer would reset a session under the receive that uses it.
    LoopbackServer first(LoopbackServer::Mode::kKeep);
    LoopbackServer second(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", first.Port(), 10), 1);
    ASSERT_EQ(Open(1, "127.0.0.1", second.Port(), 11), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected && Status(1) == kTcpConnected; }));
    ASSERT_TRUE(first.WaitForConnections(1));
    ASSERT_TRUE(second.WaitForConnections(1));
    bool insideBox = false;
    bool endedInsideBox = false;
    TcpUnitHooks hooks;
    hooks.dataArrived = [&](int unit) {
        OnDataArrived(unit);
        if (unit == 0 && !insideBox && received_[0] == "box") {
            insideBox = true;
            Command(1, engine::UNIT_CLOSE);
            bridge_.PumpFor(300ms);
            insideBox = false;
        }
    };
    hooks.sessionEnded = [&](int, std::uint64_t tag) {
        endedInsideBox = endedInsideBox || insideBox;
        ended_.push_back(tag);
    };
    units_->Tcp().SetHooks(hooks);
    first.SendToClient("box");
    ASSERT_TRUE(Pump([&] { return !ended_.empty(); }));
    EXPECT_FALSE(endedInsideBox);
    EXPECT_EQ(ended_, std::vector<std::uint64_t>{11});
}

// The worker's data hand-over is queued but never pumped. Closing the bridge and then shutting
// down must still join that worker and leave the unit idle.
TEST_F(TcpUnitsTest, ShutdownJoinsWorkersThatWaitForTheWindow) {
    LoopbackServer server(LoopbackServer::Mode::kKeep);
    ASSERT_EQ(Open(0, "127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(Pump([&] { return Status(0) == kTcpConnected; }));
    ASSERT_TRUE(server.WaitForConnections(1));  // else there is no client to send to yet
    server.SendToClient("unread");
    ASSERT_TRUE(bridge_.WaitForQueued());  // the worker waits in its hand-over
    bridge_.Close();
    units_->Tcp().Shutdown();
    EXPECT_EQ(Status(0), kTcpIdle);
}

// size is the room given to the writer, filled with '#' first so that any byte left unwritten
// shows.
struct HexCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t size;
    std::string expected;
};

// Each byte becomes two upper-case hex digits. Only whole pairs are written, and any room left
// over is zero-filled; with 3 bytes of room, 0x12 fits and the third byte becomes NUL.
TEST(WriteHexPairsZeroFilled, WritesUpperCasePairsAndZeroFillsTheRest) {
    const HexCase cases[] = {
        {"six bytes fill twelve digits and the NUL", {0x00, 0x1A, 0xB2, 0xFF, 0x09, 0xC0}, 13,
         std::string("001AB2FF09C0") + '\0'},
        {"exactly twelve: no NUL, nothing beyond", {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02}, 12,
         "DEADBEEF0102"},
        {"short address: rest zero", {0xAB}, 6, std::string("AB") + std::string(4, '\0')},
        {"no address: all zero", {}, 12, std::string(12, '\0')},
        {"odd room: no half pair", {0x12, 0x34}, 3, std::string("12") + '\0'},
    };
    for (const HexCase& c : cases) {
        std::string buffer(c.size, '#');
        WriteHexPairsZeroFilled(c.bytes.data(), c.bytes.size(), buffer.data(), buffer.size());
        EXPECT_EQ(buffer, c.expected) << c.what;
    }
}

// Dotted addresses and the name localhost resolve. The broadcast address, an empty string and a
// null pointer are each refused.
TEST(ResolveHostIpv4, TakesDottedAddressesAndRefusesTheBroadcastAddress) {
    in_addr address{};
    EXPECT_TRUE(ResolveHostIpv4("127.0.0.1", &address));
    EXPECT_EQ(address.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(ResolveHostIpv4("localhost", &address));
    EXPECT_FALSE(ResolveHostIpv4("255.255.255.255", &address));
    EXPECT_FALSE(ResolveHostIpv4("", &address));
    EXPECT_FALSE(ResolveHostIpv4(nullptr, &address));
}

}  // namespace
}  // namespace kelvara::devices
