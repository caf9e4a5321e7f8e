// The real kelv on a network session to a loopback host, with "LPT1" mapped
// to a file: what the host sends in printer-controller mode is in the file,
// printed directly or by the background printer, and the text around the
// mode is on the screen (the host's cursor report answers from after it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "KelvProcess.h"
#include "SessionFolder.h"
#include "support/LoopbackServer.h"

namespace kelvara::app {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KelvPrinting : public ::testing::TestWithParam<bool> {
protected:
    // lptExists: LPT1's file is there before the terminal starts; else only
    // its folder is.
    void Start(int port, bool background, bool lptExists = true) {
        folder_.AddSession("qz0000040c", "PrintProcess", [&](SessionParams& p) {
            p.CommunicationMode = 1;
            p.ConnectionProtocol = 0;
            std::strcpy(p.HostName, "127.0.0.1");
            p.HostPort = static_cast<decltype(p.HostPort)>(port);
            p.LocalMode = kLinkOnLine;
            p.BackgroundPrint = background ? 1 : 0;
            p.FlagSpecial = 0;
            p.PrinterPort = 0;
            p.PrinterGbkDirect = 0;
            p.PrinterUseTerminalFonts = 0;
        });
        lpt1_ = folder_.Root() + "/lpt1";
        if (lptExists) std::ofstream(lpt1_, std::ios::binary).flush();
        kelv_.SetEnvironment("KELVARA_LPT1", lpt1_);
        ASSERT_TRUE(kelv_.StartWithKey("qz0000040c"));
    }

    bool WaitForFile(const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            if (ReadFile(lpt1_) == text) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    testing::SessionFolder folder_;
    testing::KelvProcess kelv_{folder_};
    std::string lpt1_;
};

TEST_P(KelvPrinting, HostPrintsThroughTheTerminal) {
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), GetParam());
    ASSERT_TRUE(host.WaitForConnections(1, 15s));
    const std::string printed = "Statement 2026\r\nBalance 100.00\r\n\f";
    host.SendToClient("AB\x1b[5i" + printed + "\x1b[4iC\x1b[6n");
    // The report comes from the screen after the mode: row 1, column 4.
    const std::string report = "\x1b[01;04R";
    bool answered = false;
    for (int i = 0; i < 150 && !answered; ++i) {
        answered = host.Received().find(report) != std::string::npos;
        if (!answered) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(answered) << "the screen did not get the text after the mode";
    EXPECT_TRUE(WaitForFile(printed)) << "LPT1 holds: " << ReadFile(lpt1_);
    EXPECT_EQ(host.Received().find("Statement"), std::string::npos) << "printer data went back to the host";
}

// A mapped file that is not there yet is made at the first print; the
// operator is neither told that the port failed nor asked to go on.
TEST_P(KelvPrinting, AMappedFileThatIsNotThereYetIsMadeAtTheFirstPrint) {
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), GetParam(), false);
    ASSERT_TRUE(host.WaitForConnections(1, 15s));
    const std::string printed = "Receipt 7\r\n\f";
    host.SendToClient("\x1b[5i" + printed + "\x1b[4i");
    EXPECT_TRUE(WaitForFile(printed)) << "LPT1 holds: " << ReadFile(lpt1_);
    kelv_.Kill();
    const std::string messages = kelv_.Stderr();
    // The console sink prints the boxes in UTF-8.
    EXPECT_EQ(messages.find(u8"打开并口失败"), std::string::npos) << messages;
    EXPECT_EQ(messages.find(u8"打印是否继续"), std::string::npos) << messages;
}

INSTANTIATE_TEST_SUITE_P(DirectAndBackground, KelvPrinting, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Background" : "Direct";
                         });

}  // namespace
}  // namespace kelvara::app
