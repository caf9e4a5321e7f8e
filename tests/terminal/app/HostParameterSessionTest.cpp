// A host on loopback runs the whole parameter set dialogue against the
// program's engine on a real session file: challenge, set with records,
// the answer, and the file read back with the settings library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "RunningTerminal.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "terminal/engine/session/HostParameters.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ParameterHost.h"
#include "SessionFolder.h"

namespace kelvara::app {
namespace {

using kelvara::testing::FromNibbleHex;
using kelvara::testing::NibbleHex;

std::string SetBody() {
    using engine::HostKeywordId;
    return kelvara::testing::WithSum(kelvara::testing::ParameterRecords({
        {HostKeywordId("ackmessage"), "terminal 7"},
        {HostKeywordId("commode"), "com2 e 7 2 19200"},
        {HostKeywordId("userdefinekey"), "F6=run\r"},
    }));
}

// The program on a session whose host is the loopback peer; the peer runs
// the challenge and sends sets.
class HostParameterSession : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.AddSession("qz0000018a", "Host", [this](SessionParams& p) {
            p.CommunicationMode = 1;
            p.LocalMode = kLinkOnLine;
            p.ConnectionProtocol = 0;
            std::strcpy(p.HostName, "127.0.0.1");
            p.HostPort = static_cast<std::uint16_t>(host.Port());
            p.WindowNumber = 0;
            p.AutoLogin = 0;
        });
        terminal = std::make_unique<RunningTerminal>("qz0000018a");
        ASSERT_TRUE(terminal->Started());
        ASSERT_TRUE(host.WaitForConnections(1));
    }

    bool WaitFor(const std::string& text, std::size_t from) {
        return QTest::qWaitFor([&] { return host.Received().find(text, from) != std::string::npos; }, 10000);
    }
    // Runs the challenge and a set of the body (records and sum), the set
    // in one write behind `before`; returns what the terminal answered.
    std::string ChallengeAndSet(const std::string& body, const std::string& before = "") {
        const std::size_t start = host.Received().size();
        host.SendToClient("\x1b[1;4711%S");
        if (!WaitFor("!@#$", start)) return "no challenge answer";
        if (!QTest::qWaitFor([&] { return host.Received().size() >= start + 4 + 32; }, 10000)) return "short answer";
        const std::size_t at = host.Received().find("!@#$", start);
        const std::string answer = FromNibbleHex(host.Received().substr(at + 4, 32));
        EXPECT_EQ(answer.substr(8), "  TC8930");

        char length[16];
        std::snprintf(length, sizeof length, "%08d", static_cast<int>(body.size() - 2));
        const std::size_t beforeSet = host.Received().size();
        host.SendToClient(before + "\x1b[2;1%S" +
                          NibbleHex(kelvara::testing::ParameterDes(answer.substr(0, 8), true)) + length +
                          NibbleHex(body));
        if (!QTest::qWaitFor([&] { return host.Received().size() > beforeSet; }, 10000)) return "no answer";
        return host.Received().substr(beforeSet);
    }
    // The session file as the settings library reads it back.
    bool LoadStored() {
        stored.SetPath(path);
        return stored.Load(Tessaro::SectionMask::All);
    }

    testing::SessionFolder folder;
    kelvara::testing::LoopbackServer host{kelvara::testing::LoopbackServer::Mode::kKeep};
    std::string path;
    std::unique_ptr<RunningTerminal> terminal;
    Tessaro::CSessionSetting stored;
};

TEST_F(HostParameterSession, AHostSetsParametersThatTheSessionFileKeeps) {
    ASSERT_EQ(ChallengeAndSet(SetBody()), "Y");
    ASSERT_TRUE(LoadStored());
    EXPECT_STREQ(stored.Params().AcknowledgeMessage, "terminal 7");
    EXPECT_EQ(stored.Params().ComPorts[1].CheckMode, 2);
    EXPECT_EQ(stored.Params().ComPorts[1].ComSpeed, 4);
    EXPECT_EQ(stored.TaskName(), "Host");
    const FuncKeyRecord* key = FindKeyBinding(stored.KeyBindings(), 0x86);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->bytes), key->length), "run\r");
    EXPECT_EQ(host.Connections(), 1) << "the restart kept the connection";
}

// The record holds 40 characters of host name but the file keeps 39: a
// longer name is refused rather than answered "Y" and stored cut.
TEST_F(HostParameterSession, AHostNameTheFileCannotKeepIsRefused) {
    const std::string body = kelvara::testing::WithSum(
        kelvara::testing::ParameterRecords({{engine::HostKeywordId("host"), std::string(40, 'h')}}));
    EXPECT_EQ(ChallengeAndSet(body), "N");
    ASSERT_TRUE(LoadStored());
    EXPECT_STREQ(stored.Params().HostName, "127.0.0.1");
}

// The host makes the terminal local and, in the same write, sets it online
// again: the answer still comes back over the connection the set came in
// on, and the terminal is online on it after the restart.
TEST_F(HostParameterSession, ASetBehindGoingLocalInTheSameWriteIsAnswered) {
    for (const char* linkState : {"online", "offline"}) {
        SCOPED_TRACE(linkState);
        const std::string body = kelvara::testing::WithSum(
            kelvara::testing::ParameterRecords({{engine::HostKeywordId("localmode"), linkState}}));
        EXPECT_EQ(ChallengeAndSet(body, "\x1bz26;1e"), "Y");
        ASSERT_TRUE(LoadStored());
        EXPECT_EQ(stored.Params().LocalMode, std::string(linkState) == "online" ? kLinkOnLine : kLinkDisconnected);
    }
    EXPECT_EQ(host.Connections(), 1) << "the restarts kept the connection";
}

}  // namespace
}  // namespace kelvara::app
