// The road of a received chunk through the terminal's wiring: the TCP unit
// hands it over, the engine notes the receive, the protocol layer turns the
// bytes into plain bytes and the engine's parser takes those. Real units, a
// real protocol layer and a loopback host whose bytes the test chooses; and
// the socket every kind of host link runs on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/MessageBox.h"
#include "support/LoopbackServer.h"
#include "support/OwnSockets.h"
#include "support/ProtocolFakes.h"
#include "support/ThreadBridge.h"
#include "terminal/app/TerminalWiring.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/StatusLine.h"
#include "tests/terminal/engine/EngineFakes.h"

namespace kelvara::app {
namespace {

using kelvara::testing::EchoingSshClient;
using kelvara::testing::LoopbackServer;
using kelvara::testing::ScopedUiBridge;
using kelvara::testing::ThreadBridge;

constexpr std::uint8_t kTelnet = 0;
constexpr std::uint8_t kSsh = 1;

class ReceiveRoad : public ::testing::Test {
protected:
    ReceiveRoad() : bridgeScope_(&bridge_), sinkScope_(&boxes_) {}

    ~ReceiveRoad() override {
        bridge_.Close();
        if (wiring_) {
            wiring_->Shutdown();
        }
    }

    // A terminal whose network session of `protocol` runs to the loopback
    // host; `ssh` is the SSH client slot's plug-in.
    void Connect(std::uint8_t protocol, protocols::ISshClient* ssh = nullptr) {
        devices::TcpUnitTimings timings;
        timings.pollMilliseconds = 50;
        wiring_ = std::make_unique<TerminalWiring>(timings, nullptr, ssh);
        engine::Engine& engine = wiring_->Engine();
        SessionParams& record = store_.stored;
        record.CommunicationMode = 1;
        record.ConnectionProtocol = protocol;
        std::strcpy(record.HostName, "127.0.0.1");
        record.HostPort = static_cast<std::uint16_t>(server_.Port());
        record.ForegroundColor = 0xC0C0C0;
        store_.engine = &engine;
        store_.storedKeys = *engine.keyBindings;
        engine.host.session = &store_;
        engine.host.screen = &screen_;
        engine::StartEngine(engine);
        ASSERT_TRUE(server_.WaitForConnections(1));
    }

    engine::Engine& Engine() { return wiring_->Engine(); }

    std::string Row(int row, int columns) {
        std::string text;
        for (int column = 1; column <= columns; ++column) {
            text += static_cast<char>(engine::ReadCell(Engine().screen, row, column).code & 0xFF);
        }
        return text;
    }

    ThreadBridge bridge_;
    ScopedUiBridge bridgeScope_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
    LoopbackServer server_{LoopbackServer::Mode::kKeep};
    engine::MemorySessionStore store_;
    engine::testing::RecordingScreen screen_;
    std::unique_ptr<TerminalWiring> wiring_;
};

TEST_F(ReceiveRoad, NegotiationAloneDrawsNothingAndTextReachesTheScreen) {
    Connect(kTelnet);
    ASSERT_EQ(Engine().status.Connecting, 1);
    const int drawsBefore = screen_.draws;

    server_.SendToClient("\xff\xfd\x18");  // IAC DO TERMINAL-TYPE
    const std::string willTerminalType = "\xff\xfb\x18";
    ASSERT_TRUE(bridge_.PumpUntil([&] { return server_.Received().find(willTerminalType) != std::string::npos; }))
        << "the layer answered the host";
    EXPECT_EQ(screen_.draws, drawsBefore) << "no plain bytes: nothing is redrawn";
    EXPECT_EQ(Engine().status.Connecting, 0);
    EXPECT_EQ(screen_.panes[engine::kPaneLink], "联机");
    EXPECT_EQ(Engine().hostRoad.networkDataSeen, 1);

    server_.SendToClient("hi\xff\xfb\x01" "!");  // IAC WILL ECHO between the text
    ASSERT_TRUE(bridge_.PumpUntil([&] { return Row(1, 3) == "hi!"; })) << "row 1: " << Row(1, 3);
    EXPECT_GT(screen_.draws, drawsBefore);
}

TEST_F(ReceiveRoad, PlainBytesMayOutnumberTheReceivedOnes) {
    EchoingSshClient ssh;
    Connect(kSsh, &ssh);
    ASSERT_EQ(ssh.inits.size(), 1u);

    server_.SendToClient(std::string("\x01\x02", 2));
    ASSERT_TRUE(bridge_.PumpUntil([&] { return Row(2, 6) == "byte 2"; })) << "row 2: " << Row(2, 6);
    EXPECT_EQ(Row(1, 6), "byte 1");
}

// Every host link is interactive: its socket sends each write at once,
// never holding a keystroke back until the host acknowledged the last one.
struct LinkCase {
    const char* name;
    std::uint8_t protocol;
    std::uint8_t serverType;
};

void PrintTo(const LinkCase& link, std::ostream* out) { *out << link.name; }

class HostLink : public ReceiveRoad, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(HostLink, SendsEveryWriteAtOnce) {
    store_.stored.ServerType = GetParam().serverType;
    Connect(GetParam().protocol);
    const std::vector<int> sockets = kelvara::testing::SocketsConnectedTo(server_.Port());
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_TRUE(kelvara::testing::SendsWithoutDelay(sockets[0]));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, HostLink,
                         ::testing::Values(LinkCase{"Telnet", kTelnet, 0}, LinkCase{"StreamCipherTelnet", kTelnet, 5},
                                           LinkCase{"AesTelnet", kTelnet, 3}, LinkCase{"Ssh", kSsh, 4}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara::app
