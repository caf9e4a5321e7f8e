// The whole program on an SSH-1 connection to the test host on loopback:
// the user name and password typed at the built-in prompt, the session key
// exchanged and the link enciphered through the real TCP units and
// ORDA_CRYPT from the program folder, the host's output on the screen and
// the typed keys at the host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>

#include "RunningTerminal.h"
#include "platform/qt/QtText.h"
#include "SessionFolder.h"
#include "support/LoopbackServer.h"
#include "support/Ssh1Peer.h"

namespace kelvara::app {
namespace {

class PeerOnLoopback {
public:
    explicit PeerOnLoopback(const kelvara::testing::Ssh1Peer::Script& script)
        : server(kelvara::testing::LoopbackServer::Mode::kKeep), peer(script) {}

    // Hands what the client sent since the last call to the host and sends
    // its answer back.
    void Pump() {
        const std::string got = server.Received();
        if (got.size() <= seen_) {
            return;
        }
        const std::string answer = peer.Feed(got.substr(seen_));
        seen_ = got.size();
        if (!answer.empty()) {
            server.SendToClient(answer);
        }
    }

    kelvara::testing::LoopbackServer server;
    kelvara::testing::Ssh1Peer peer;

private:
    std::size_t seen_ = 0;
};

bool ScreenHas(RunningTerminal& terminal, const std::string& text) {
    for (int row = 1; row <= 24; ++row) {
        if (terminal.RowText(row, 80).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A host that greets once the session runs. A loopback connection has no
// hardware address to bind: this host takes the terminal without it.
kelvara::testing::Ssh1Peer::Script GreetingHost() {
    kelvara::testing::Ssh1Peer::Script script;
    script.requireBind = false;
    script.greeting = "Hello from the ssh host\r\n$ ";
    return script;
}

// An SSH session to the host on loopback; `more` sets what a test adds.
void AddSshSession(testing::SessionFolder& folder, const std::string& key, const PeerOnLoopback& host,
                   const std::function<void(SessionParams&)>& more = {}) {
    folder.AddSession(key, "Ssh host", [&](SessionParams& p) {
        p.CommunicationMode = 1;
        p.ConnectionProtocol = 1;
        std::strcpy(p.HostName, "127.0.0.1");
        p.HostPort = static_cast<decltype(p.HostPort)>(host.server.Port());
        p.FlagSpecial = 0x100;
        p.LocalMode = kLinkOnLine;
        if (more) {
            more(p);
        }
    });
}

// The user name and the password typed at the built-in prompt.
void LogIn(RunningTerminal& terminal) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return ScreenHas(terminal, "login as: "); }, 10000));
    QTest::keyClicks(terminal.frame->View(), "me");
    QTest::keyClick(terminal.frame->View(), Qt::Key_Return);
    QTest::keyClicks(terminal.frame->View(), "secret");
    QTest::keyClick(terminal.frame->View(), Qt::Key_Return);
}

// The host takes the connection the login made and its greeting reaches the
// screen.
void ConnectAndGreet(PeerOnLoopback& host, RunningTerminal& terminal) {
    ASSERT_TRUE(host.server.WaitForConnections(1));
    host.server.SendToClient(host.peer.Greeting());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            host.Pump();
            return ScreenHas(terminal, "Hello from the ssh host");
        },
        15000));
}

TEST(SshSession, PasswordAtThePromptHostOutputOnScreenTypedKeysAtTheHost) {
    PeerOnLoopback host(GreetingHost());
    testing::SessionFolder folder;
    AddSshSession(folder, "qz0000017s", host, [](SessionParams& p) {
        p.EmulationType = 1;
        p.ColorMode = 1;
        p.ForegroundColor = 0xC0C0C0;
    });
    RunningTerminal terminal("qz0000017s");
    ASSERT_TRUE(terminal.Started());

    ASSERT_NO_FATAL_FAILURE(LogIn(terminal));
    EXPECT_TRUE(ScreenHas(terminal, "Password: ******"));

    ASSERT_NO_FATAL_FAILURE(ConnectAndGreet(host, terminal));
    EXPECT_EQ(host.peer.user, "me");
    EXPECT_EQ(host.peer.clientCipher, 8);
    EXPECT_TRUE(host.peer.CipherRunning());
    EXPECT_EQ(host.peer.terminalName, "vt220");

    QTest::keyClicks(terminal.frame->View(), "ls");
    QTest::keyClick(terminal.frame->View(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            host.Pump();
            return host.peer.typed == "ls\r" && ScreenHas(terminal, "$ ls");
        },
        10000))
        << host.peer.typed;
    EXPECT_EQ(host.peer.badChecks, 0);
    EXPECT_TRUE(terminal.sink.Boxes().empty());
}

// A host whose packet cannot be read loses the link: the client sends its
// DISCONNECT and closes the connection, and the status line says so, as
// for a connection the host closed.
TEST(SshSession, AnUnreadablePacketEndsTheLinkAndTheStatusSaysSo) {
    PeerOnLoopback host(GreetingHost());
    testing::SessionFolder folder;
    AddSshSession(folder, "qz0000018s", host);
    RunningTerminal terminal("qz0000018s");
    ASSERT_TRUE(terminal.Started());
    ASSERT_NO_FATAL_FAILURE(LogIn(terminal));
    ASSERT_NO_FATAL_FAILURE(ConnectAndGreet(host, terminal));
    constexpr int kLinkPane = 1;
    ASSERT_EQ(terminal.frame->PaneText(kLinkPane), platform::FromGbk("联机"));

    host.server.SendToClient(kelvara::testing::Ssh1Peer::Be32(4) + std::string(8, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminal.sink.Boxes().empty(); }, 10000));
    EXPECT_EQ(terminal.sink.Boxes()[0].text, "Bad packet length 4.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.frame->PaneText(kLinkPane) == platform::FromGbk("断开"); }, 5000))
        << terminal.frame->PaneText(kLinkPane).toStdString();
}

}  // namespace
}  // namespace kelvara::app
