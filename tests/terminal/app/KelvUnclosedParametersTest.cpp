// The real kelv on a session file whose "Global Parameters" lost their
// closing brace, with the host's port after a port block. The block's "}"
// closes the block, not the section: where the function keys follow, kelv
// takes the port and connects to the loopback host there; where the file
// ends inside the section, kelv says that the file is incomplete and does
// not start, rather than connect to the default port without a word. Where
// the block's "}" is doubled, that stray brace ends the section early: kelv
// names the line after it and does not start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "KelvProcess.h"
#include "SessionFolder.h"
#include "support/LoopbackServer.h"

namespace kelvara::app {
namespace {

using kelvara::testing::LoopbackServer;
using namespace std::chrono_literals;

constexpr const char* kKey = "qz00000422";

// A network session to 127.0.0.1 whose port stands after the COM1 block
// and whose section lacks its "}"; the function keys after it or nothing.
std::string UnclosedSessionFile(int port, bool keysFollow, bool blockBraceDoubled = false) {
    std::string file =
        "[Task Name Setting]\r\n{\r\n\t[TaskName] = \"Unclosed\"\r\n}\r\n\r\n"
        "[Global Parameters]\r\n{\r\n"
        "\t[Communication Mode] = 1\r\n\t[Host Name] = \"127.0.0.1\"\r\n\t[Local] = 0\r\n"
        "\t[COM1]\r\n\t{\r\n\t\t[COM Speed] = 2\r\n\t}\r\n" +
        std::string(blockBraceDoubled ? "\t}\r\n" : "") + "\t[Host Port] = " +
        std::to_string(port) + "\r\n\r\n";
    if (keysFollow) file += "[Function Keys]\r\n{\r\n}\r\n";
    return file;
}

class KelvOnAnUnclosedSection : public ::testing::Test {
protected:
    void Start(int port, bool keysFollow, bool blockBraceDoubled = false) {
        std::filesystem::create_directories(folder_.SessionDir());
        const std::string path = folder_.SessionDir() + "/" + kKey + ".conf";
        std::ofstream(path, std::ios::binary) << UnclosedSessionFile(port, keysFollow, blockBraceDoubled);
        folder_.ListOnly(kKey, path);
        ASSERT_TRUE(kelv_.StartWithKey(kKey));
    }

    testing::SessionFolder folder_;
    testing::KelvProcess kelv_{folder_};
};

TEST_F(KelvOnAnUnclosedSection, WithTheFunctionKeysAfterItKelvConnectsToThePortOfTheFile) {
    LoopbackServer host(LoopbackServer::Mode::kKeep);
    ASSERT_NO_FATAL_FAILURE(Start(host.Port(), true));
    EXPECT_TRUE(host.WaitForConnections(1, 15s))
        << "no connection on port " << host.Port() << "\nkelv: " << kelv_.Stderr();
    EXPECT_TRUE(kelv_.Running()) << kelv_.Stderr();
}

TEST_F(KelvOnAnUnclosedSection, WhereTheFileEndsInsideItKelvSaysSoAndDoesNotStart) {
    LoopbackServer host(LoopbackServer::Mode::kKeep);
    ASSERT_NO_FATAL_FAILURE(Start(host.Port(), false));
    // A generous bound for a loaded machine; a kelv that took the file as
    // whole runs on (and is killed as `kelv_` goes).
    ASSERT_TRUE(kelv_.WaitForEnd(10s)) << "kelv runs on an incomplete session file\nkelv: " << kelv_.Stderr();
    EXPECT_NE(kelv_.ExitCode(), 0);
    // The console sink prints "caption: text" in UTF-8.
    const std::string messages = kelv_.Stderr();
    EXPECT_NE(messages.find(u8"读取配置: 读取失败:\n文件内容不完整\n"), std::string::npos) << messages;
    EXPECT_NE(messages.find(u8"读取仿真终端的配置文件出错,无法启动程序"), std::string::npos) << messages;
    EXPECT_EQ(host.Connections(), 0);
}

TEST_F(KelvOnAnUnclosedSection, WhereADoubledBlockBraceEndsItEarlyKelvNamesTheLineAfterItAndDoesNotStart) {
    LoopbackServer host(LoopbackServer::Mode::kKeep);
    ASSERT_NO_FATAL_FAILURE(Start(host.Port(), true, true));
    ASSERT_TRUE(kelv_.WaitForEnd(10s)) << "kelv runs without the items after the stray brace\nkelv: " << kelv_.Stderr();
    EXPECT_NE(kelv_.ExitCode(), 0);
    const std::string messages = kelv_.Stderr();
    const std::string line = u8"[Host Port] = " + std::to_string(host.Port());
    EXPECT_NE(messages.find(u8"读取配置: 读取失败:\n参数项结束标志之后还有内容\n\n出错位置为：\n\"" + line + "\""),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find(u8"读取仿真终端的配置文件出错,无法启动程序"), std::string::npos) << messages;
    EXPECT_EQ(host.Connections(), 0);
}

}  // namespace
}  // namespace kelvara::app
