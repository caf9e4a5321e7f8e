// The whole program on a serial session: start-up, the real engine and COM
// units behind the frame, the far end of COM1 a shell on a pty (socat), or a
// port that is not there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/qt/QtText.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "platform/qt/QtUiBridge.h"
#include "terminal/app/KelvEngine.h"
#include "terminal/app/MainFrame.h"
#include "terminal/app/Startup.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/core/Screen.h"
#include "SessionFolder.h"
#include "support/SocatPty.h"

namespace kelvara::app {
namespace {

constexpr int kLinkPane = 1;  // the engine's link pane is the frame's pane 1

std::string ScreenText(engine::Engine& engine) {
    std::string text;
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) {
            text += static_cast<char>(engine::CellAt(engine.screen, row, column)->code & 0xFF);
        }
        text += '\n';
    }
    return text;
}

// One terminal window on the serial session "qz0000020c" over COM1.
class SerialSession {
public:
    // `com2`, when given, is where aux device 1 (a PIN pad) is; `debugType`
    // is the session's trace mode.
    explicit SerialSession(const std::string& com1, const std::string& com2 = {}, int debugType = 0) {
        setenv("KELVARA_COM1", com1.c_str(), 1);
        if (!com2.empty()) setenv("KELVARA_COM2", com2.c_str(), 1);
        folder_.AddSession("qz0000020c", "Serial", [debugType](SessionParams& p) {
            p.DebugType = static_cast<std::uint8_t>(debugType);
            p.CommunicationMode = 0;
            p.LocalMode = kLinkOnLine;
            p.ComPorts[0].ComSpeed = 7;
            p.AuxPorts[0].PhysicalCom = 1;
        });
        startup_ = RunStartup("qz0000020c", lock_);
        frame_ = new CMainFrame(&engine_, Options());
        bridge_ = std::make_unique<platform::QtUiBridge>(frame_);
        platform::SetUiBridge(bridge_.get());
        engine_.Wire(frame_->View(), [] {}, [] {});
        CMainFrame* frame = frame_;
        engine_.WireSerialHandler([frame](std::uint32_t wParam, int unit) {
            return frame->View()->SerialEventArrived(wParam, unit);
        });
    }
    ~SerialSession() {
        delete frame_;
        bridge_->Close();
        engine_.Shutdown();
        platform::SetUiBridge(nullptr);
        unsetenv("KELVARA_COM1");
        unsetenv("KELVARA_COM2");
    }

    bool Start() {
        if (startup_.outcome != StartupOutcome::kRun || !frame_->Create()) return false;
        frame_->resize(900, 700);
        frame_->show();
        QApplication::processEvents();
        return true;
    }
    // Pumps events until the screen holds `text` (at most 10 s).
    bool WaitForScreen(const std::string& text) {
        for (int i = 0; i < 1000; ++i) {
            if (ScreenText(engine_.Engine()).find(text) != std::string::npos) return true;
            QTest::qWait(10);
        }
        return false;
    }

    // Pumps events until the link pane shows `text` (at most 10 s).
    bool WaitForLinkPane(const char* text) {
        for (int i = 0; i < 1000; ++i) {
            if (frame_->PaneText(kLinkPane) == platform::FromGbk(text)) return true;
            QTest::qWait(10);
        }
        return false;
    }

    CMainFrame* Frame() { return frame_; }
    KelvEngine& Engine() { return engine_; }

private:
    CMainFrame::Options Options() const {
        CMainFrame::Options options;
        options.taskName = startup_.taskName;
        return options;
    }

    testing::SessionFolder folder_;
    platform::InstanceLock lock_;
    StartupResult startup_;
    KelvEngine engine_;
    CMainFrame* frame_ = nullptr;
    std::unique_ptr<platform::QtUiBridge> bridge_;
};

TEST(SerialSession, TypedCommandsReachAShellOnTheLineAndItsAnswerTheScreen) {
    kelvara::testing::SocatPty shell(kelvara::testing::SocatPty::ProgramArguments("sh -i"), 1);
    ASSERT_TRUE(shell.Ready()) << "socat did not start";
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    SerialSession session(shell.Name(0));
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(session.Frame()->PaneText(kLinkPane), platform::FromGbk("联机"));

    QTest::keyClicks(session.Frame()->View(), "echo h");
    QTest::keyClicks(session.Frame()->View(), "i");
    QTest::keyClick(session.Frame()->View(), Qt::Key_Return);
    // The shell echoes the command line and then runs it: "hi" alone on a row.
    EXPECT_TRUE(session.WaitForScreen("\nhi ")) << ScreenText(session.Engine().Engine());
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST(SerialSession, APinPadAnswerReachesTheHostFramed) {
    using kelvara::testing::PtyEnd;
    using kelvara::testing::SocatPty;
    SocatPty hostLine(SocatPty::PairArguments(), 2);
    SocatPty pinpadLine(SocatPty::PairArguments(), 2);
    ASSERT_TRUE(hostLine.Ready() && pinpadLine.Ready()) << "socat did not start";
    PtyEnd host(hostLine.Name(1));
    PtyEnd pinpad(pinpadLine.Name(1));
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    SerialSession session(hostLine.Name(0), pinpadLine.Name(0));
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(host.Read(1), "\x11");  // XON at connect

    // The host asks for the PIN pad's digits, collected and framed STX .. ETX.
    ASSERT_TRUE(host.Write("\x1b[8/M"));
    for (int i = 0; i < 500 && session.Engine().Engine().hostRoad.routedAuxUnit != 1; ++i) QTest::qWait(10);
    ASSERT_EQ(session.Engine().Engine().hostRoad.routedAuxUnit, 1);
    ASSERT_TRUE(pinpad.Write("1234\r"));
    std::string reply;
    for (int i = 0; i < 500 && reply.size() < 6; ++i) {
        QTest::qWait(10);
        reply += host.Read(6 - reply.size(), std::chrono::milliseconds(20));
    }
    EXPECT_EQ(reply, "\x02" "1234" "\x03");
    EXPECT_TRUE(sink.Boxes().empty());
}

// A session whose host line is one end of a raw pty pair: the test plays the
// host on the other end. The session's boxes are recorded.
class SerialSessionOnAPtyPair : public ::testing::Test {
protected:
    // `debugType` is the session's trace mode.
    void StartSession(int debugType = 0) {
        ASSERT_TRUE(line_.Ready()) << "socat did not start";
        host.emplace(line_.Name(1));
        session.emplace(line_.Name(0), std::string(), debugType);
        ASSERT_TRUE(session->Start());
    }

private:
    kelvara::testing::SocatPty line_{kelvara::testing::SocatPty::PairArguments(), 2};

protected:
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped{&sink};
    std::optional<kelvara::testing::PtyEnd> host;
    std::optional<SerialSession> session;
};

// Shift+Tab reaches the host as TAB in every emulation type. Qt reports it
// as Backtab and types no text for it.
TEST_F(SerialSessionOnAPtyPair, ShiftTabSendsTabInEveryEmulationType) {
    StartSession();
    ASSERT_EQ(host->Read(1), "\x11");  // XON at connect

    for (std::uint8_t type = kEmuVt100; type <= kEmuAnsi; ++type) {
        SessionParams record = session->Engine().Record();
        record.EmulationType = type;
        session->Engine().ApplyRecord(record);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, QString());
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier, QString());
        QApplication::sendEvent(session->Frame()->View(), &press);
        QApplication::sendEvent(session->Frame()->View(), &release);
        EXPECT_EQ(host->Read(1, std::chrono::seconds(2)), "\t") << "emulation type " << int{type};
    }
    EXPECT_EQ(host->Read(1, std::chrono::milliseconds(200)), "") << "nothing more went out";
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(SerialSessionOnAPtyPair, TheComTraceSharesTheHostLine) {
    StartSession(2);
    EXPECT_EQ(host->Read(1), "\x11");  // XON at connect, before the trace starts
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "警告：这是一个DEBUG版本！不能应用于正式工作环境！！！");

    ASSERT_TRUE(host->Write("ok"));
    const std::string expected = "\n[COMPRO]\nok\n[TTY]\nok";
    std::string traced;
    for (int i = 0; i < 500 && traced.size() < expected.size(); ++i) {
        QTest::qWait(10);
        traced += host->Read(expected.size() - traced.size(), std::chrono::milliseconds(20));
    }
    EXPECT_EQ(traced, expected);
    EXPECT_TRUE(session->WaitForScreen("ok"));
}

TEST(SerialSession, APortThatIsNotThereSaysSoAndTheLinkIsNotOnline) {
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    SerialSession session("/nonexistent/kelvara-tty");
    ASSERT_TRUE(session.Start());
    ASSERT_FALSE(sink.Boxes().empty());
    EXPECT_EQ(sink.Boxes()[0].text, "CSerial::Open - Unable to open port\n");
    EXPECT_NE(session.Frame()->PaneText(kLinkPane), platform::FromGbk("联机"));
    EXPECT_EQ(session.Frame()->PaneText(kLinkPane), platform::FromGbk("断开"));
    // Typed keys are shown locally instead of going nowhere.
    QTest::keyClicks(session.Frame()->View(), "ab");
    EXPECT_NE(ScreenText(session.Engine().Engine()).find("ab"), std::string::npos);
}

// A folder of its own for the links of a socat pair, removed with it.
class LinkFolder {
public:
    LinkFolder() {
        char pattern[] = "/tmp/kelv-serial-links-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    ~LinkFolder() { std::filesystem::remove_all(root_); }
    std::string Path(const char* name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

// The far end of the host line goes away (socat ends and the line hangs up)
// and comes back on the same links.
TEST(SerialSession, AFarEndThatGoesAwayEndsTheLinkAndConnectOpensThePortAgain) {
    using kelvara::testing::PtyEnd;
    using kelvara::testing::SocatPty;
    LinkFolder links;
    const std::string com1 = links.Path("com1"), far = links.Path("far");
    std::optional<SocatPty> line(std::in_place, SocatPty::LinkedPairArguments(com1, far), 2);
    ASSERT_TRUE(line->Ready()) << "socat did not start";
    std::optional<PtyEnd> host(std::in_place, far);
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    SerialSession session(com1);
    ASSERT_TRUE(session.Start());
    ASSERT_EQ(host->Read(1), "\x11");
    ASSERT_TRUE(session.WaitForLinkPane("联机"));

    host.reset();
    line.reset();
    EXPECT_TRUE(session.WaitForLinkPane("断开")) << session.Frame()->PaneText(kLinkPane).toStdString();
    EXPECT_TRUE(sink.Boxes().empty());  // the status line says it, as for a closed network connection
    // Typed keys are shown locally instead of vanishing.
    QTest::keyClicks(session.Frame()->View(), "ab");
    EXPECT_TRUE(session.WaitForScreen("ab"));

    // While the far end is away, "联机" cannot open the port and says so.
    session.Frame()->RunCommand(kCommandConnect);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "CSerial::Open - Unable to open port\n");
    EXPECT_EQ(session.Frame()->PaneText(kLinkPane), platform::FromGbk("断开"));

    line.emplace(SocatPty::LinkedPairArguments(com1, far), 2);
    ASSERT_TRUE(line->Ready()) << "socat did not start again";
    host.emplace(far);
    // Enter on a disconnected serial line is shown locally; it opens nothing.
    QTest::keyClick(session.Frame()->View(), Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_EQ(session.Frame()->PaneText(kLinkPane), platform::FromGbk("断开"));
    EXPECT_EQ(host->Read(1, std::chrono::milliseconds(200)), "");

    // "联机" opens the port again: keys reach the far end, its bytes the screen.
    session.Frame()->RunCommand(kCommandConnect);
    EXPECT_EQ(session.Frame()->PaneText(kLinkPane), platform::FromGbk("联机"));
    QTest::keyClicks(session.Frame()->View(), "z");
    EXPECT_EQ(host->Read(1), "z");
    ASSERT_TRUE(host->Write("back again"));
    EXPECT_TRUE(session.WaitForScreen("back again"));
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

// A passbook printer on COM2 (a pty whose far end this test plays): F13
// sets it up, asks for its status until it answers ESC r P, prints the
// screen's rows and ejects the passbook.
TEST(SerialSession, PassbookPrinterOnAnAuxPortAnswersTheStatusPollAndGetsTheScreen) {
    using kelvara::testing::PtyEnd;
    using kelvara::testing::SocatPty;
    SocatPty hostLine(SocatPty::PairArguments(), 2);
    SocatPty printerLine(SocatPty::PairArguments(), 2);
    ASSERT_TRUE(hostLine.Ready() && printerLine.Ready()) << "socat did not start";
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    PtyEnd host(hostLine.Name(1));
    PtyEnd printer(printerLine.Name(1));
    SerialSession session(hostLine.Name(0), printerLine.Name(0));
    ASSERT_TRUE(session.Start());
    SessionParams& record = engine::Params(session.Engine().Engine());
    record.PrinterPort = 1;  // COM2
    record.PrinterType = 5;  // PR50
    ASSERT_TRUE(host.Write("PASSBOOK 123"));
    ASSERT_TRUE(session.WaitForScreen("PASSBOOK 123"));

    // The printer answers the second status request.
    std::string received;
    std::thread printerSide([&] {
        int requests = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && received.find("\x1bl\x1bO") == std::string::npos) {
            received += printer.Read(1, std::chrono::milliseconds(20));
            int seen = 0;
            for (std::size_t at = received.find("\x1bj"); at != std::string::npos; at = received.find("\x1bj", at + 1)) {
                ++seen;
            }
            if (seen == 2 && requests < 2) printer.Write("\x1brP");
            requests = seen;
        }
    });
    session.Engine().PrintScreen();
    printerSide.join();
    int requests = 0;
    for (std::size_t at = received.find("\x1bj"); at != std::string::npos; at = received.find("\x1bj", at + 1)) {
        ++requests;
    }
    EXPECT_EQ(requests, 2) << "polling went on after the answer";
    EXPECT_EQ(received.find("\x1bl\x7f"), 0u) << "the set-up string comes first";
    EXPECT_NE(received.find("PASSBOOK 123\r\n"), std::string::npos);
    EXPECT_NE(received.find("\x1bl\x1bO"), std::string::npos) << "the passbook is ejected";
}

}  // namespace
}  // namespace kelvara::app
