// A host on loopback runs the whole parameter set dialogue against the
// program's engine on a real session file: challenge, set with records,
// the answer, and the file read back with the settings library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>

#include "RunningTerminal.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "terminal/engine/HostParameters.h"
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

TEST(HostParameterSession, AHostSetsParametersThatTheSessionFileKeeps) {
    testing::SessionFolder folder;
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    const std::string path = folder.AddSession("qz0000018a", "Host", [&host](SessionParams& p) {
        p.CommunicationMode = 1;
        p.LocalMode = kLinkOnLine;
        p.ConnectionProtocol = 0;
        std::strcpy(p.HostName, "127.0.0.1");
        p.HostPort = static_cast<std::uint16_t>(host.Port());
        p.WindowNumber = 0;
        p.AutoLogin = 0;
    });
    RunningTerminal terminal("qz0000018a");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(host.WaitForConnections(1));

    auto waitFor = [&host](const std::string& text, std::size_t from) {
        return QTest::qWaitFor([&] { return host.Received().find(text, from) != std::string::npos; }, 10000);
    };
    const std::size_t start = host.Received().size();
    host.SendToClient("\x1b[1;4711%S");
    ASSERT_TRUE(waitFor("!@#$", start));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Received().size() >= start + 4 + 32; }, 10000));
    const std::size_t at = host.Received().find("!@#$", start);
    const std::string answer = FromNibbleHex(host.Received().substr(at + 4, 32));
    EXPECT_EQ(answer.substr(8), "  TC8930");

    const std::string body = SetBody();
    char length[16];
    std::snprintf(length, sizeof length, "%08d", static_cast<int>(body.size() - 2));
    const std::size_t beforeSet = host.Received().size();
    host.SendToClient("\x1b[2;1%S" + NibbleHex(kelvara::testing::ParameterDes(answer.substr(0, 8), true)) + length + NibbleHex(body));
    ASSERT_TRUE(waitFor("Y", beforeSet)) << host.Received().substr(beforeSet);

    Tessaro::CSessionSetting stored;
    stored.SetPath(path);
    ASSERT_TRUE(stored.Load(Tessaro::SectionMask::All));
    EXPECT_STREQ(stored.Params().AcknowledgeMessage, "terminal 7");
    EXPECT_EQ(stored.Params().ComPorts[1].CheckMode, 2);
    EXPECT_EQ(stored.Params().ComPorts[1].ComSpeed, 4);
    EXPECT_EQ(stored.TaskName(), "Host");
    const FuncKeyRecord* key = FindKeyBinding(stored.KeyBindings(), 0x86);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->bytes), key->length), "run\r");
    EXPECT_EQ(host.Connections(), 1) << "the restart kept the connection";
}

}  // namespace
}  // namespace kelvara::app
