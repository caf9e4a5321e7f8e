// The real kelv on a serial session, driven from the far ends of its lines:
// the host line and a PIN pad on socat pty pairs as COM1 and COM2, or a
// COM1 that is not there; and its traffic trace when it is killed. Message
// boxes go to kelv's stderr.
#include <gtest/gtest.h>

#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "KelvProcess.h"
#include "SessionFolder.h"
#include "support/SaveCopies.h"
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

    void Start(const std::string& com1, const std::string& com2, const char* key = "qz0000030c") {
        kelv_.SetEnvironment("KELVARA_COM1", com1);
        kelv_.SetEnvironment("KELVARA_COM2", com2);
        ASSERT_TRUE(kelv_.StartWithKey(key));
    }

    testing::SessionFolder folder_;
    testing::KelvProcess kelv_{folder_};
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
    const double before = CpuSeconds(kelv_.Id());
    const auto start = std::chrono::steady_clock::now();
    QThread::msleep(2000);
    const double used = CpuSeconds(kelv_.Id()) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(before, 0.0);
    // Idle, loosely: a busy loop takes a whole CPU.
    EXPECT_LT(used, 0.2 * wall) << used << " s of CPU in " << wall << " s";
    EXPECT_TRUE(kelv_.Running());
}

TEST_F(KelvOnSerialLine, APortThatIsNotThereSaysSo) {
    Start("/nonexistent/kelvara-com1", "/nonexistent/kelvara-com2");
    EXPECT_TRUE(kelv_.WaitForStderr("CSerial::Open - Unable to open port", 15s)) << kelv_.Stderr();
}

// The bytes of each tag of a trace file, the runs of a tag joined in order:
// "\n[TAG]\n" starts a run of TAG.
std::map<std::string, std::string> TraceRuns(const std::string& trace) {
    std::map<std::string, std::string> runs;
    std::string tag;
    for (std::size_t at = 0; at < trace.size();) {
        const std::size_t close = trace.compare(at, 2, "\n[") == 0 ? trace.find("]\n", at) : std::string::npos;
        if (close != std::string::npos && close - at < 32) {
            tag = trace.substr(at + 2, close - at - 2);
            at = close + 2;
            continue;
        }
        runs[tag] += trace[at++];
    }
    return runs;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The trace is for the faults seen in the field, where a terminal may be
// ended by a signal or a crash: each record is on the file as soon as it is
// written, while kelv runs and after it was killed.
TEST_F(KelvOnSerialLine, TheTraceHoldsEveryRecordWhileRunningAndAfterAKill) {
    folder_.AddSession("qz0000030d", "TracedLine", [](SessionParams& p) {
        p.CommunicationMode = 0;
        p.LocalMode = kLinkOnLine;
        p.ComPorts[0].ComSpeed = 7;
        p.DebugType = 1;  // trace into data.txt
    });
    const std::string traceFile = folder_.Root() + "/data/data.txt";
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        SocatPty hostLine(SocatPty::PairArguments(), 2);
        ASSERT_TRUE(hostLine.Ready()) << "socat did not start";
        PtyEnd host(hostLine.Name(1));
        Start(hostLine.Name(0), "/nonexistent/kelvara-com2", "qz0000030d");
        ASSERT_EQ(host.Read(1, 15s), "\x11");  // the line is open
        const std::string fromHost = "traced \x1b[3;7H\x1b[6n";
        ASSERT_TRUE(host.Write(fromHost));
        ASSERT_EQ(host.Read(8, 10s), "\x1b[03;07R");

        // The reply went out after its record was written.
        auto runs = TraceRuns(ReadWhole(traceFile));
        EXPECT_EQ(runs["COMPRO"], fromHost) << "while running";
        EXPECT_EQ(runs["TOHOST"], "\x1b[03;07R") << "while running";
        EXPECT_EQ(runs["TTY"], "traced ") << "while running";

        ASSERT_EQ(::kill(static_cast<pid_t>(kelv_.Id()), signal), 0);
        ASSERT_TRUE(kelv_.WaitForEnd(10s));
        runs = TraceRuns(ReadWhole(traceFile));
        EXPECT_EQ(runs["COMPRO"], fromHost) << "after the kill";
        EXPECT_EQ(runs["TOHOST"], "\x1b[03;07R") << "after the kill";
    }
}

// A save of the host's parameters killed before its rename leaves a hidden
// copy of the session file (passwords included): kelv removes such copies
// of ended processes at start, beside its session file and the list, and
// leaves a save in progress and a user's file of a like name.
TEST_F(KelvOnSerialLine, StaleCopiesOfKilledSavesGoAtStart) {
    using kelvara::testing::SaveCopyName;
    const std::string sessions = folder_.SessionDir() + "/";
    const std::string lists = std::filesystem::path(folder_.SessionListPath()).parent_path().string() + "/";
    const pid_t ended = kelvara::testing::EndedProcessId();
    kelvara::testing::RunningProcess running;
    const std::string stale[] = {sessions + SaveCopyName("qz0000030c.conf", ended),
                                 lists + SaveCopyName("sessions.lst", ended)};
    const std::string kept[] = {sessions + SaveCopyName("qz0000030c.conf", running.Id()),
                                sessions + "qz0000030c.conf.kvtmp-" + std::to_string(ended) + "-k1l2m3"};
    for (const std::string& path : stale) std::ofstream(path) << "password";
    for (const std::string& path : kept) std::ofstream(path) << "kept";

    Start("/nonexistent/kelvara-com1", "/nonexistent/kelvara-com2");
    ASSERT_TRUE(kelv_.WaitForStderr("CSerial::Open - Unable to open port", 15s)) << kelv_.Stderr();  // past its start
    for (const std::string& path : stale) EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace
}  // namespace kelvara::app
