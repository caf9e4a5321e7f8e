// The whole program against a host of the AES kind on loopback: the key
// exchange runs through the real TCP units and ORDA_PUBKEY and ORDA_CRYPT
// from the program folder; the host's enciphered text shows on the screen
// and the host reads the typed keys.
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

TEST(EncryptedSession, HostTextShowsAndTypedKeysReachTheHost) {
    kelvara::testing::LoopbackServer server(kelvara::testing::LoopbackServer::Mode::kKeep);
    testing::SessionFolder folder;
    folder.AddSession("qz0000011c", "Aes host", [&](SessionParams& p) {
        p.CommunicationMode = 1;
        p.ConnectionProtocol = 0;
        std::strcpy(p.HostName, "127.0.0.1");
        p.HostPort = static_cast<decltype(p.HostPort)>(server.Port());
        p.ServerType = 3;
        p.LocalMode = kLinkOnLine;
        p.ColorMode = 1;
        p.ForegroundColor = 0xC0C0C0;
    });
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

}  // namespace
}  // namespace kelvara::app
