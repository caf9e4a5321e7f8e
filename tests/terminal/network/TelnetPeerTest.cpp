// The network link end to end: a real engine, the TCP units and the telnet
// layer, talking to inetutils-telnetd on loopback and to loopback servers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/MessageBox.h"
#include "support/LoopbackServer.h"
#include "support/ThreadBridge.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/MemorySessionStore.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/app/TerminalWiring.h"
#include "tests/terminal/network/TelnetPeer.h"

namespace kelvara::protocols {
namespace {

using namespace std::chrono_literals;
using kelvara::testing::LoopbackServer;
using kelvara::testing::ScopedUiBridge;
using kelvara::testing::TelnetPeer;
using kelvara::testing::ThreadBridge;

// Only the status panes matter here: the link state text.
class StatusPanes : public engine::IScreenUnit {
public:
    int ScreenUnitCommand(int, engine::DeviceUnitCommand, void*) override { return 1; }
    void ScreenDrawCells(int, int, const ScreenCell*, int) override {}
    void ScreenBlitRows(int, int) override {}
    void ScreenCreateCaret(int) override {}
    void ScreenHideCaret() override {}
    void ScreenSetCaretPos(int, int) override {}
    int SetStatusPaneText(int pane, int, const char* text) override {
        texts.push_back(std::to_string(pane) + ":" + text);
        return 1;
    }
    // The last link-state text shown, whichever pane holds it.
    std::string LastLinkText() const {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            for (const char* state : {"正在联机...", "联机", "脱机", "断开"}) {
                if (it->find(state) != std::string::npos) {
                    return state;
                }
            }
        }
        return "";
    }
    std::vector<std::string> texts;
};

class NetworkLinkTest : public ::testing::Test {
protected:
    NetworkLinkTest() : bridgeScope_(&bridge_), sinkScope_(&boxes_) {
        SessionParams& r = store_.stored;
        r.CommunicationMode = 1;
        r.ConnectionProtocol = 0;
        std::strcpy(r.HostName, "127.0.0.1");
        r.ForegroundColor = 0xC0C0C0;
        devices::TcpUnitTimings timings;
        timings.pollMilliseconds = 50;
        link_ = std::make_unique<app::TerminalWiring>(timings);
        engine_ = &link_->Engine();
        store_.engine = engine_;
        store_.storedKeys = *engine_->keyBindings;
        engine_->host.session = &store_;
        engine_->host.screen = &panes_;
    }

    ~NetworkLinkTest() override {
        bridge_.Close();
        link_->Shutdown();
    }

    void Start(int port) {
        store_.stored.HostPort = static_cast<std::uint16_t>(port);
        engine::StartEngine(*engine_);
    }

    std::string ScreenText() {
        std::string text;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const auto cell = engine::ReadCell(engine_->screen, row, column);
                const char c = static_cast<char>(cell.code & 0xFF);
                text.push_back(c == '\0' ? ' ' : c);
            }
            text.push_back('\n');
        }
        return text;
    }

    bool WaitForScreen(const std::string& needle, std::chrono::milliseconds limit = 10s) {
        return bridge_.PumpUntil([&] { return ScreenText().find(needle) != std::string::npos; }, limit);
    }

    void Type(const std::string& bytes) {
        engine::SendToHost(*engine_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           static_cast<int>(bytes.size()));
    }

    ThreadBridge bridge_;
    ScopedUiBridge bridgeScope_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
    engine::Engine* engine_ = nullptr;  // the wiring's
    engine::MemorySessionStore store_;
    StatusPanes panes_;
    std::unique_ptr<app::TerminalWiring> link_;
};

// The script in place of login: what the session looks like, one line read
// back as hex, then a shell.
constexpr const char* kSessionScript =
    "stty -echo erase '#'\n"
    "echo \"TERM=$TERM\"\n"
    "for i in 1 2 3 4 5 6 7 8 9 10; do [ \"$(stty size)\" != '0 0' ] && break; sleep 0.1; done\n"
    "echo \"SIZE=$(stty size)\"\n"
    "echo READY\n"
    "IFS= read -r line\n"
    "printf 'HEX:%s\\n' \"$(printf '%s' \"$line\" | od -An -tx1 | tr -d ' \\n')\"\n"
    "PS1='$ ' exec /bin/sh -i\n";

struct PeerCase {
    const char* what;
    int emulationType;
    int lines25;
    const char* term;
    const char* size;
};

class TelnetPeerTest : public NetworkLinkTest, public ::testing::WithParamInterface<PeerCase> {};

// telnetd offers WILL 38 first: a session that reaches the script at all has
// come through that exchange.
TEST_P(TelnetPeerTest, SessionSeesTerminalTypeAndSizeAndTypedBytesReachTheShell) {
    if (!testing::TelnetPeerAvailable()) {
        GTEST_SKIP() << "inetutils-telnetd or socat is not installed";
    }
    const PeerCase& c = GetParam();
    TelnetPeer peer(kSessionScript);
    ASSERT_TRUE(peer.Running());
    store_.stored.EmulationType = static_cast<std::uint8_t>(c.emulationType);
    store_.stored.EditLines25 = static_cast<std::uint8_t>(c.lines25);
    Start(peer.Port());
    ASSERT_TRUE(WaitForScreen("READY")) << ScreenText();
    // telnetd's WILL 38 was refused with DONT 38, and the session went on.
    const TelnetSession* telnet = link_->Protocol().Telnet();
    ASSERT_NE(telnet, nullptr);
    EXPECT_EQ(telnet->hostForHim[kOptionEncrypt], kWill);
    EXPECT_EQ(telnet->answerForHim[kOptionEncrypt], kDont);
    const std::string screen = ScreenText();
    EXPECT_NE(screen.find(std::string("TERM=") + c.term + " "), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string("SIZE=") + c.size + " "), std::string::npos) << screen;

    // 0xFF goes out doubled and CR as CR NUL. telnetd takes the pair for one
    // data byte and, outside binary mode, strips its eighth bit: the shell
    // reads 61 7f 62. A lone 0xFF would have made "b" a telnet command.
    Type("a\xff" "b\r");
    ASSERT_TRUE(WaitForScreen("HEX:617f62 ")) << ScreenText();
    Type("echo ok$((6*7))\r");
    ASSERT_TRUE(WaitForScreen("ok42")) << ScreenText();
    EXPECT_EQ(engine::Params(*engine_).LocalMode, kLinkOnLine);
    EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(EmulationTypes, TelnetPeerTest,
                         ::testing::Values(PeerCase{"vt100 on 24 lines", 0, 0, "vt100", "24 80"},
                                           PeerCase{"vt220 on 25 lines", 1, 1, "vt220", "25 80"}));

TEST_F(NetworkLinkTest, ShellExitEndsTheLinkAsDisconnected) {
    if (!testing::TelnetPeerAvailable()) {
        GTEST_SKIP() << "inetutils-telnetd or socat is not installed";
    }
    TelnetPeer peer("echo BYE\nsleep 0.3\n");
    ASSERT_TRUE(peer.Running());
    Start(peer.Port());
    ASSERT_TRUE(WaitForScreen("BYE"));
    ASSERT_TRUE(bridge_.PumpUntil([&] { return engine::Params(*engine_).LocalMode == kLinkDisconnected; }));
    std::int32_t state = -1;
    link_->Units().TcpUnitCommand(0, engine::UNIT_STATUS, &state);
    EXPECT_EQ(state, devices::kTcpIdle);
}

TEST_F(NetworkLinkTest, ProfileEighteenConnectsThreeTimesThenStaysDisconnected) {
    LoopbackServer server(LoopbackServer::Mode::kCloseAtOnce);
    store_.stored.UserVersion = 18;
    Start(server.Port());
    ASSERT_TRUE(bridge_.PumpUntil([&] { return server.Connections() >= 3; }));
    bridge_.PumpUntil([&] { return server.Connections() > 3; }, 1500ms);
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(engine::Params(*engine_).LocalMode, kLinkDisconnected);
    EXPECT_EQ(engine_->status.Connecting, 0);
#if KELVARA_EXEC_CHARSET_GBK
    EXPECT_EQ(panes_.LastLinkText(), "断开");
#endif

    // Enter on the disconnected link connects again and starts the count anew.
    Type("\r");
    ASSERT_TRUE(bridge_.PumpUntil([&] { return server.Connections() >= 6; }));
    bridge_.PumpUntil([&] { return server.Connections() > 6; }, 1500ms);
    EXPECT_EQ(server.Connections(), 6);
}

}  // namespace
}  // namespace kelvara::protocols
