// The whole program printing on "LPT1", a file or a FIFO of the test: the
// real engine, printer side and main frame on a session to a loopback host,
// the operator played by the test (the message sink, the paper-end prompt's
// buttons). Quitting while the paper-end prompt shows ends the program on
// either printing road; a host job sent while a direct job asks whether to
// go on waits until that job has ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "FifoPrinter.h"
#include "PrintedBytes.h"
#include "RunningTerminal.h"
#include "SessionFolder.h"
#include "platform/MessageBox.h"
#include "platform/stand-ins/LptgateApi.h"
#include "support/LoopbackServer.h"
#include "terminal/app/ApplicationObject.h"

namespace kelvara::app {
namespace {

using namespace std::chrono_literals;
using kelvara::testing::LoopbackServer;

using testing::FifoPrinter;
using testing::Occurrences;
using testing::ReadFile;

// "LPT1" of this process for the life of a test.
class ScopedLpt1 {
public:
    explicit ScopedLpt1(const std::string& path) { ::setenv("KELVARA_LPT1", path.c_str(), 1); }
    ~ScopedLpt1() { ::unsetenv("KELVARA_LPT1"); }
    ScopedLpt1(const ScopedLpt1&) = delete;
    ScopedLpt1& operator=(const ScopedLpt1&) = delete;
};

// A printer whose status register reads `status` (0x38: paper out, not
// busy), installed in the port-access library for the life of a test.
class FixedStatusPort : public lptgate::IPortBackend {
public:
    explicit FixedStatusPort(std::uint8_t status) : status_(status) { lptgate::SetPortBackend(this); }
    ~FixedStatusPort() override { lptgate::SetPortBackend(nullptr); }
    bool Enable() override { return true; }
    bool Read(std::uint16_t port, std::uint8_t& value) override {
        value = status_;
        return port == lptgate::kStatusPort;
    }

private:
    std::uint8_t status_;
};

void OnLineToHost(SessionParams& p, int port) {
    p.CommunicationMode = 1;
    p.ConnectionProtocol = 0;
    std::strcpy(p.HostName, "127.0.0.1");
    p.HostPort = static_cast<decltype(p.HostPort)>(port);
    p.LocalMode = kLinkOnLine;
    p.AutoLogin = 0;
    p.PrinterPort = 0;
    p.PrinterGbkDirect = 0;
    p.PrinterUseTerminalFonts = 0;
}

// ---------------------------------------------------------------------------
// Closing the window while the paper-end prompt of a host job shows, and
// answering Yes: the prompt ends with the quit answer and the program ends,
// whichever road printed.

class QuitDuringThePaperEndPrompt : public ::testing::TestWithParam<bool> {};

TEST_P(QuitDuringThePaperEndPrompt, EndsTheProgram) {
    const bool background = GetParam();
    LoopbackServer host(LoopbackServer::Mode::kKeep);
    testing::SessionFolder folder;
    const std::string lpt1 = folder.Root() + "/lpt1";
    ScopedLpt1 scopedLpt1(lpt1);
    FixedStatusPort paperOut(0x38);
    folder.AddSession("qz0000041c", "PaperEnd", [&](SessionParams& p) {
        OnLineToHost(p, host.Port());
        p.FlagSpecial = 1;  // byte mode: the status is read, paper out is put to the prompt
        p.BackgroundPrint = background ? 1 : 0;
    });
    RunningTerminal terminal("qz0000041c");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(host.WaitForConnections(1));
    terminal.sink.QueueAnswer(platform::kIdYes);  // "您是否确定要退出?"

    // The prompt runs its own event loop (inside the host's hand-over on the
    // direct road): the operator acts from there.
    int closeRequests = 0;
    QTimer operatorAtTheWindow;
    operatorAtTheWindow.setInterval(20);
    QObject::connect(&operatorAtTheWindow, &QTimer::timeout, [&] {
        if (closeRequests == 0 && Tessaro::CApplicationObject::Instance().IsPaperEndDialogVisible()) {
            ++closeRequests;
            terminal.frame->close();
        }
    });
    operatorAtTheWindow.start();
    host.SendToClient("\x1b[5iHELLO\x1b[4i");

    EXPECT_TRUE(QTest::qWaitFor([&] { return !terminal.frame->isVisible(); }, 10000))
        << "the window is still there after Yes; close requests: " << closeRequests
        << ", close state: " << terminal.frame->Closing().CurrentState();
    operatorAtTheWindow.stop();
    EXPECT_EQ(closeRequests, 1) << "the paper-end prompt never showed";
    EXPECT_FALSE(Tessaro::CApplicationObject::Instance().IsPaperEndDialogVisible());
    ASSERT_EQ(terminal.sink.Boxes().size(), 1u);
    EXPECT_EQ(terminal.sink.Boxes()[0].text, "您是否确定要退出?");
    EXPECT_EQ(Occurrences(ReadFile(lpt1), "HELLO"), 0) << "the printer was out of paper all along";
}

INSTANTIATE_TEST_SUITE_P(DirectAndBackground, QuitDuringThePaperEndPrompt, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Background" : "Direct";
                         });

// ---------------------------------------------------------------------------
// A screen print (the Print key) on a FIFO that is full asks "打印是否继续?";
// the host sends a print job of its own while the question shows. The
// host's job comes out after the whole screen print, not in the middle of it.

// The operator at "打印是否继续?": the first time, the host sends its job
// and the printer starts taking bytes again while the question still shows
// (its event loop runs meanwhile); then Yes, every time.
class OperatorAtTheQuestion : public platform::IMessageSink {
public:
    explicit OperatorAtTheQuestion(std::function<void()> whileItShows) : whileItShows_(std::move(whileItShows)) {}
    int Show(std::string_view text, std::string_view, unsigned, void*) override {
        if (text == "打印是否继续?") {
            ++questions;
            if (whileItShows_) std::exchange(whileItShows_, nullptr)();
        }
        return platform::kIdYes;
    }
    int questions = 0;

private:
    std::function<void()> whileItShows_;
};

TEST(DirectPrintQuestion, AHostJobSentWhileItShowsWaitsForTheJobToEnd) {
    LoopbackServer host(LoopbackServer::Mode::kKeep);
    testing::SessionFolder folder;
    const std::string lpt1 = folder.Root() + "/lpt1";
    ScopedLpt1 scopedLpt1(lpt1);
    FifoPrinter printer(lpt1);
    folder.AddSession("qz0000042c", "Question", [&](SessionParams& p) {
        OnLineToHost(p, host.Port());
        p.FlagSpecial = 0;  // block mode: a run of failed writes asks "打印是否继续?"
        p.BackgroundPrint = 0;
    });
    RunningTerminal terminal("qz0000042c");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(host.WaitForConnections(1));
    host.SendToClient("SCREEN");
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.RowText(1, 6) == "SCREEN"; }, 10000));

    const std::string hostJob = "<<HOST JOB>>\r\n";
    OperatorAtTheQuestion question([&] {
        host.SendToClient("\x1b[5i" + hostJob + "\x1b[4i");
        printer.StartDraining();
        // Long enough for the host's bytes to reach a terminal that takes
        // them; the wait ends early once they are printed.
        for (int i = 0; i < 150 && printer.Printed().find(hostJob) == std::string::npos; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(10ms);
        }
    });
    platform::ScopedMessageSink scopedQuestion(&question);
    const std::size_t filler = printer.Fill('#');
    ASSERT_GT(filler, 0u);

    QTest::keyClick(terminal.frame->View(), Qt::Key_Print);
    EXPECT_GE(question.questions, 1) << "the full printer never made the job ask";
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer.Printed().find(hostJob) != std::string::npos; }, 10000))
        << "the host's job was never printed";

    const std::string printed = printer.Printed();
    EXPECT_EQ(printed.substr(0, filler), std::string(filler, '#'));
    const std::string jobs = printed.substr(filler);
    EXPECT_EQ(Occurrences(jobs, "SCREEN"), 1);
    EXPECT_EQ(Occurrences(jobs, hostJob), 1);
    ASSERT_GE(jobs.size(), hostJob.size());
    EXPECT_EQ(jobs.substr(jobs.size() - hostJob.size()), hostJob)
        << "the host's job is not after the whole screen print; printed after the filler: "
        << jobs.substr(0, 200);
}

}  // namespace
}  // namespace kelvara::app
