// The whole program against hosts of the encrypted kinds on loopback: the
// key exchange runs through the real TCP units (and, for the AES kind,
// ORDA_PUBKEY and ORDA_CRYPT from the program folder); the host's text
// shows on the screen and the host reads the typed keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstring>

#include "support/EncryptedTelnetHosts.h"
#include "support/LoopbackServer.h"
#include "RunningTerminal.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

// The client's answer that starts the cipher; what follows it is enciphered.
const std::string kCipherStarts("\xff\xfa\x26\x03\x00\xff\xf0", 7);

constexpr int kWindowNumber = 4;

// A telnet session of server kind `serverType` on the loopback host at
// `port`, online, in window 4.
void AddHostSession(testing::SessionFolder& folder, const char* key, int port, std::uint8_t serverType) {
    folder.AddSession(key, "Encrypted host", [&](SessionParams& p) {
        p.CommunicationMode = 1;
        p.ConnectionProtocol = 0;
        std::strcpy(p.HostName, "127.0.0.1");
        p.HostPort = static_cast<decltype(p.HostPort)>(port);
        p.ServerType = serverType;
        p.WindowNumber = kWindowNumber;
        p.LocalMode = kLinkOnLine;
        p.ColorMode = 1;
        p.ForegroundColor = 0xC0C0C0;
    });
}

TEST(EncryptedSession, HostTextShowsAndTypedKeysReachTheHost) {
    kelvara::testing::LoopbackServer server(kelvara::testing::LoopbackServer::Mode::kKeep);
    testing::SessionFolder folder;
    AddHostSession(folder, "qz0000011c", server.Port(), 3);
    RunningTerminal terminal("qz0000011c");
    ASSERT_TRUE(terminal.Started());

    static kelvara::testing::OpenSslRsaKey hostKey(1024);
    kelvara::testing::AesTestHost host(hostKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Connections() >= 1; }, 10000));
    server.SendToClient(host.OfferPublicKey());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string got = server.Received();
            const auto at = got.find("\xff\xfa\xdc\x02");
            return at != std::string::npos && got.size() >= at + 4 + 128 + 2;
        },
        10000));
    bool sawIac = true;
    ASSERT_TRUE(host.TakeKeyReply(server.Received(), &sawIac));
    EXPECT_FALSE(sawIac);

    server.SendToClient(kelvara::testing::AesTestHost::Dialogue() + host.Send("Welcome\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.RowText(1, 7) == "Welcome"; }, 10000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().find(kCipherStarts) != std::string::npos; },
                                10000));
    const std::size_t start = server.Received().find(kCipherStarts) + kCipherStarts.size();
    QTest::keyClicks(terminal.frame->View(), "ls");
    QTest::keyClick(terminal.frame->View(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() >= start + 4; }, 10000));
    EXPECT_EQ(host.Receive(server.Received().substr(start)), std::string("ls\r\0", 4));
    EXPECT_TRUE(terminal.sink.Boxes().empty());
}

// The first own kind (mode 1) on loopback: the host asks for the key and
// greets in plain in the same write, enciphers once it has the key, and
// turns its cipher off again with option 102, going on in plain in the same
// write. The screen and the host see every byte as it was meant.
TEST(EncryptedSession, StreamCipherHostTurnsItsCipherOnAndOff) {
    kelvara::testing::LoopbackServer server(kelvara::testing::LoopbackServer::Mode::kKeep);
    testing::SessionFolder folder;
    AddHostSession(folder, "qz0000012c", server.Port(), 5);  // bind-protocol 1.3: the stream cipher may be chosen
    RunningTerminal terminal("qz0000012c");
    ASSERT_TRUE(terminal.Started());

    // A loopback link has no hardware address: the identity ends in ".".
    kelvara::testing::StreamCipherTestHost host("127.0.0.1." + std::to_string(kWindowNumber) + ".", kWindowNumber);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Connections() >= 1; }, 10000));
    server.SendToClient(kelvara::testing::StreamCipherTestHost::ChooseStreamCipher() +
                        kelvara::testing::StreamCipherTestHost::AskForKey() + "login: ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.RowText(1, 7) == "login: "; }, 10000));
    std::size_t keyEnd = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::string payload;
            return kelvara::testing::FindSubnegotiation(server.Received(), 104, &payload, &keyEnd);
        },
        10000));
    ASSERT_TRUE(host.TakeKeyReply(server.Received()));

    server.SendToClient(host.Send("\r\nWelcome"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.RowText(2, 7) == "Welcome"; }, 10000));

    std::string off = host.SetCipherMode(0);  // its last enciphered bytes
    off += host.Send("\r\nPlain\xff\xfd\xc9");
    server.SendToClient(off);
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.RowText(3, 5) == "Plain"; }, 10000));
    QTest::keyClicks(terminal.frame->View(), "ls");
    QTest::keyClick(terminal.frame->View(), Qt::Key_Return);
    const std::string expected("\xff\xfc\xc9ls\r\0", 7);  // WONT 201, then the keys, in plain
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() >= keyEnd + expected.size(); }, 10000));
    EXPECT_EQ(server.Received().substr(keyEnd), expected);
    EXPECT_TRUE(terminal.sink.Boxes().empty());
}

}  // namespace
}  // namespace kelvara::app
