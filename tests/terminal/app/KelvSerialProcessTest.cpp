// The real kelv on a serial session, driven from the far ends of its lines:
// the host line and a PIN pad on socat pty pairs as COM1 and COM2, or a
// COM1 that is not there. Message boxes go to kelv's stderr.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "SessionFolder.h"
#include "support/SocatPty.h"

namespace kelvara::app {
namespace {

using kelvara::testing::PtyEnd;
using kelvara::testing::SocatPty;
using namespace std::chrono_literals;

// The CPU time (user and system) process `pid` has used, from
// /proc/<pid>/stat; negative when it cannot be read.
double CpuSeconds(qint64 pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold spaces: count fields
    // from the last ')'. utime and stime are fields 14 and 15.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stoull(field);
        if (number == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class KelvOnSerialLine : public ::testing::Test {
protected:
    KelvOnSerialLine() {
        folder_.AddSession("qz0000030c", "SerialProcess", [](SessionParams& p) {
            p.CommunicationMode = 0;
            p.LocalMode = kLinkOnLine;
            p.ComPorts[0].ComSpeed = 7;
            p.AuxPorts[0].PhysicalCom = 1;  // aux device 1 on COM2
        });
    }
    ~KelvOnSerialLine() override {
        if (kelv_.state() != QProcess::NotRunning) {
            kelv_.kill();
            kelv_.waitForFinished(5000);
        }
    }

    void Start(const std::string& com1, const std::string& com2) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KELVARA_CONSOLE_MESSAGES", "1");
        environment.insert("KELVARA_DATA_DIR", QString::fromStdString(folder_.Root() + "/data"));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder_.Root() + "/runtime"));
        environment.insert("KELVARA_COM1", QString::fromStdString(com1));
        environment.insert("KELVARA_COM2", QString::fromStdString(com2));
        kelv_.setProcessEnvironment(environment);
        kelv_.start(QString(KELVARA_BINARY_DIR "/bin/kelv"), QStringList{"qz0000030c"});
        ASSERT_TRUE(kelv_.waitForStarted(10000));
    }

    // kelv's stderr until it holds `text` (at most 15 s).
    bool WaitForStderr(const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            kelv_.waitForReadyRead(100);
            stderr_ += kelv_.readAllStandardError().toStdString();
            if (stderr_.find(text) != std::string::npos) return true;
        }
        return false;
    }

    testing::SessionFolder folder_;
    QProcess kelv_;
    std::string stderr_;
};

TEST_F(KelvOnSerialLine, AnswersTheHostAndFramesThePinPadsDigits) {
    SocatPty hostLine(SocatPty::PairArguments(), 2);
    SocatPty pinpadLine(SocatPty::PairArguments(), 2);
    ASSERT_TRUE(hostLine.Ready() && pinpadLine.Ready()) << "socat did not start";
    PtyEnd host(hostLine.Name(1));
    PtyEnd pinpad(pinpadLine.Name(1));
    Start(hostLine.Name(0), pinpadLine.Name(0));

    EXPECT_EQ(host.Read(1, 15s), "\x11");  // XON once the line is open
    ASSERT_TRUE(host.Write("\x1b[3;7H\x1b[6n"));
    EXPECT_EQ(host.Read(8, 10s), "\x1b[03;07R");

    // Aux control 8: the PIN pad's digits collected up to CR, framed STX .. ETX.
    ASSERT_TRUE(host.Write("\x1b[8/M"));
    QThread::msleep(500);
    ASSERT_TRUE(pinpad.Write("1234\r"));
    EXPECT_EQ(host.Read(6, 10s), "\x02" "1234" "\x03");
}

// socat ending hangs up kelv's end of the host line: kelv ends the link and
// waits, instead of polling a line that reports "readable" and reads 0.
TEST_F(KelvOnSerialLine, AHostLineWhoseFarEndGoesAwayLeavesTheProgramIdle) {
    const std::string com1 = folder_.Root() + "/com1";
    const std::string far = folder_.Root() + "/far";
    std::optional<SocatPty> hostLine(std::in_place, SocatPty::LinkedPairArguments(com1, far), 2);
    ASSERT_TRUE(hostLine->Ready()) << "socat did not start";
    PtyEnd host(far);
    Start(com1, "/nonexistent/kelvara-com2");
    ASSERT_EQ(host.Read(1, 15s), "\x11");  // the line is open

    hostLine.reset();
    QThread::msleep(500);  // time to notice the hang-up
    const double before = CpuSeconds(kelv_.processId());
    const auto start = std::chrono::steady_clock::now();
    QThread::msleep(2000);
    const double used = CpuSeconds(kelv_.processId()) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(before, 0.0);
    // Idle, loosely: a busy loop takes a whole CPU.
    EXPECT_LT(used, 0.2 * wall) << used << " s of CPU in " << wall << " s";
    EXPECT_EQ(kelv_.state(), QProcess::Running);
}

TEST_F(KelvOnSerialLine, APortThatIsNotThereSaysSo) {
    Start("/nonexistent/kelvara-com1", "/nonexistent/kelvara-com2");
    EXPECT_TRUE(WaitForStderr("CSerial::Open - Unable to open port")) << stderr_;
}

}  // namespace
}  // namespace kelvara::app
