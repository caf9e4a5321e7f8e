// The real kelv on a network session to a loopback host, with "LPT1" mapped
// to a file: what the host sends in printer-controller mode is in the file,
// printed directly or by the background printer, and the text around the
// mode is on the screen (the host's cursor report answers from after it).
// Its message boxes go to the console, as in a scripted run: a printer that
// cannot be opened is asked about a bounded number of times, and the
// terminal works on; a printer that takes nothing at the start of each job
// costs no job once it takes the bytes, and a job given up for a printer
// that never took them costs no later job.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "FifoPrinter.h"
#include "KelvProcess.h"
#include "PrintedBytes.h"
#include "SessionFolder.h"
#include "platform/MessageBox.h"
#include "support/LoopbackServer.h"

namespace kelvara::app {
namespace {

using namespace std::chrono_literals;

using testing::Occurrences;
using testing::ReadFile;

// What "LPT1" is when the terminal starts.
enum class Lpt1 {
    kFile,              // an empty file
    kNotThereYet,       // only its folder is there
    kFifoNobodyReads,   // a FIFO without a reader: the port cannot be opened
    kFifoOfTheTest,     // a FIFO the test reads, or fills so that it takes nothing
};

class KelvPrintProcess : public ::testing::Test {
protected:
    void Start(int port, bool background, Lpt1 lpt1 = Lpt1::kFile,
               const std::function<void(SessionParams&)>& edit = {}) {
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
            if (edit) edit(p);
        });
        lpt1_ = folder_.Root() + "/lpt1";
        if (lpt1 == Lpt1::kFile) std::ofstream(lpt1_, std::ios::binary).flush();
        if (lpt1 == Lpt1::kFifoNobodyReads) {
            ASSERT_EQ(::mkfifo(lpt1_.c_str(), 0600), 0);
        }
        if (lpt1 == Lpt1::kFifoOfTheTest) fifo_ = std::make_unique<testing::FifoPrinter>(lpt1_);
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

    // The host received `reply` after its first `from` bytes.
    static bool WaitForReply(kelvara::testing::LoopbackServer& host, const std::string& reply, std::size_t from = 0) {
        for (int i = 0; i < 150; ++i) {
            const std::string received = host.Received();
            if (received.size() > from && received.find(reply, from) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    testing::SessionFolder folder_;
    testing::KelvProcess kelv_{folder_};
    std::string lpt1_;
    std::unique_ptr<testing::FifoPrinter> fifo_;
};

// Direct printing (false) and background printing (true).
class KelvPrinting : public KelvPrintProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(KelvPrinting, HostPrintsThroughTheTerminal) {
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), GetParam());
    ASSERT_TRUE(host.WaitForConnections(1, 15s));
    const std::string printed = "Statement 2026\r\nBalance 100.00\r\n\f";
    host.SendToClient("AB\x1b[5i" + printed + "\x1b[4iC\x1b[6n");
    // The report comes from the screen after the mode: row 1, column 4.
    EXPECT_TRUE(WaitForReply(host, "\x1b[01;04R")) << "the screen did not get the text after the mode";
    EXPECT_TRUE(WaitForFile(printed)) << "LPT1 holds: " << ReadFile(lpt1_);
    EXPECT_EQ(host.Received().find("Statement"), std::string::npos) << "printer data went back to the host";
}

// A mapped file that is not there yet is made at the first print; the
// operator is neither told that the port failed nor asked to go on.
TEST_P(KelvPrinting, AMappedFileThatIsNotThereYetIsMadeAtTheFirstPrint) {
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), GetParam(), Lpt1::kNotThereYet);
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

// A direct print with a printer that cannot be opened and nobody at the
// console: the failure and "打印是否继续?" come a bounded number of times,
// then the job is given up and the terminal answers the host again.
TEST_F(KelvPrintProcess, APrinterThatCannotBeOpenedIsAskedAboutABoundedNumberOfTimes) {
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), false, Lpt1::kFifoNobodyReads);
    ASSERT_TRUE(host.WaitForConnections(1, 15s));
    host.SendToClient("\x1b[5iHELLO\x1b[4i");
    ASSERT_TRUE(kelv_.WaitForStderr(u8"打印是否继续?", 15s)) << kelv_.Stderr().substr(0, 400);
    const std::size_t before = host.Received().size();
    host.SendToClient("AB\x1b[6n");
    EXPECT_TRUE(WaitForReply(host, "\x1b[01;03R", before)) << "the terminal no longer answers the host";
    kelv_.Kill();
    const std::string messages = kelv_.Stderr();
    const int asked = platform::kConsoleDefaultAnswersInARow + 1;  // the last one gives up
    EXPECT_EQ(Occurrences(messages, u8"Kelvara: 打印是否继续?\n"), asked) << messages.substr(0, 400);
    EXPECT_EQ(Occurrences(messages, u8"Kelvara: 打开并口失败。\n"), asked) << messages.substr(0, 400);
}

// Host print jobs of 6,160 bytes (many blocks of the engine's printer
// output each) on a printer that is a FIFO of the test, and nobody at the
// console. What the printer does in each job:
enum class PrinterInJob {
    kReady,                   // takes every byte
    kBusyUntilItIsAsked,      // takes nothing until the job's first "打印是否继续?"
    kNeverTakesTheJob,        // takes nothing until the job is given up
};

struct RecoveringPrinterCase {
    const char* name;
    const char* what;
    std::vector<PrinterInJob> jobs;
};

// A failure names the case, not its bytes.
void PrintTo(const RecoveringPrinterCase& c, std::ostream* out) { *out << c.name; }

const RecoveringPrinterCase kRecoveringPrinterCases[] = {
    {"BusyAtEveryStart", "busy at the start of every job, ready once asked: jobs never add up",
     {PrinterInJob::kBusyUntilItIsAsked, PrinterInJob::kBusyUntilItIsAsked, PrinterInJob::kBusyUntilItIsAsked,
      PrinterInJob::kBusyUntilItIsAsked, PrinterInJob::kBusyUntilItIsAsked}},
    {"OneJobGivenUp", "a job given up for a printer that never took it costs no later job",
     {PrinterInJob::kNeverTakesTheJob, PrinterInJob::kReady, PrinterInJob::kBusyUntilItIsAsked}},
};

// Direct printing (false) or background printing (true), and a case.
class KelvPrinterThatRecovers
    : public KelvPrintProcess,
      public ::testing::WithParamInterface<std::tuple<bool, RecoveringPrinterCase>> {
protected:
    static constexpr const char* kQuestion = u8"Kelvara: 打印是否继续?\n";
    static constexpr const char* kCursorAtHome = "\x1b[01;01R";
    static constexpr std::size_t kJobLines = 77;  // of 80 bytes: 6,160 bytes

    // Job `number`: lines of printable text, each ending in CR LF.
    static std::string Job(int number) {
        std::string job;
        for (std::size_t line = 1; line <= kJobLines; ++line) {
            std::string text = "Job " + std::to_string(number) + " line " + std::to_string(line) + " ";
            text.resize(78, static_cast<char>('a' + (line + static_cast<std::size_t>(number)) % 26));
            job += text + "\r\n";
        }
        return job;
    }

    int Questions() { return Occurrences(kelv_.Stderr(), kQuestion); }

    bool WaitForQuestions(int count, std::chrono::milliseconds limit) {
        return kelv_.WaitForStderr(
            [&](const std::string& messages) { return Occurrences(messages, kQuestion) >= count; }, limit);
    }

    // The host has `count` cursor reports (of any position).
    static bool WaitForReports(kelvara::testing::LoopbackServer& host, int count) {
        for (int i = 0; i < 200; ++i) {
            if (Occurrences(host.Received(), "\x1b[") >= count) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // What the printer took, without the filler that made it full.
    std::string Printed() {
        std::string printed = fifo_->Printed();
        printed.erase(std::remove(printed.begin(), printed.end(), '#'), printed.end());
        return printed;
    }

    bool WaitForPrinted(const std::string& job, std::size_t from) {
        for (int i = 0; i < 100; ++i) {
            if (Printed().find(job, from) != std::string::npos) return true;
            kelv_.Stderr();  // keeps its stderr pipe from filling
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The printer takes nothing from now on: the FIFO is full.
    void MakeBusy() {
        fifo_->StopDraining();
        ASSERT_GT(fifo_->Fill('#'), 0u);
    }
};

TEST_P(KelvPrinterThatRecovers, EveryJobThePrinterTakesIsPrintedWhole) {
    const auto& [background, c] = GetParam();
    SCOPED_TRACE(c.what);
    const int askedUntilGivenUp = platform::kConsoleDefaultAnswersInARow + 1;
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), background, Lpt1::kFifoOfTheTest);
    ASSERT_TRUE(host.WaitForConnections(1, 15s));
    std::string expected;        // every job the printer took, in order
    std::string perJob;          // what each job printed and asked, for a failure
    std::vector<int> questions;  // asked in each job
    for (std::size_t index = 0; index < c.jobs.size(); ++index) {
        const PrinterInJob printer = c.jobs[index];
        const int number = static_cast<int>(index) + 1;
        const std::string job = Job(number);
        if (printer == PrinterInJob::kReady) {
            fifo_->StartDraining();
        } else {
            MakeBusy();
        }
        const int askedBefore = Questions();
        const std::size_t printedBefore = Printed().size();
        // The cursor report after the job shows that it was not drawn.
        host.SendToClient("\x1b[5i" + job + "\x1b[4i\x1b[6n");
        if (printer == PrinterInJob::kBusyUntilItIsAsked) {
            EXPECT_TRUE(WaitForQuestions(askedBefore + 1, 15s)) << "job " << number << " never asked";
            fifo_->StartDraining();
        }
        if (printer == PrinterInJob::kNeverTakesTheJob) {
            EXPECT_TRUE(WaitForQuestions(askedBefore + askedUntilGivenUp, 20s)) << "job " << number;
        }
        // The terminal is past the job (the direct road has printed it).
        EXPECT_TRUE(WaitForReports(host, number)) << "no cursor report after job " << number;
        if (printer == PrinterInJob::kNeverTakesTheJob) {
            fifo_->StartDraining();  // ready again from now on
        } else {
            expected += job;
            WaitForPrinted(job, printedBefore);
        }
        questions.push_back(Questions() - askedBefore);
        perJob += "\n  job " + std::to_string(number) + ": " + std::to_string(Printed().size() - printedBefore) +
                  " of " + std::to_string(job.size()) + " bytes printed, asked " + std::to_string(questions.back()) +
                  " time(s)";
    }
    const std::string printed = Printed();
    EXPECT_TRUE(printed == expected) << "the printer did not get exactly the jobs it could take:" << perJob;
    for (std::size_t index = 0; index < c.jobs.size(); ++index) {
        SCOPED_TRACE("job " + std::to_string(index + 1));
        switch (c.jobs[index]) {
        case PrinterInJob::kReady: EXPECT_EQ(questions[index], 0) << perJob; break;
        case PrinterInJob::kBusyUntilItIsAsked: EXPECT_GE(questions[index], 1) << perJob; break;
        // Given up once for the whole job: not asked again for its next block.
        case PrinterInJob::kNeverTakesTheJob: EXPECT_EQ(questions[index], askedUntilGivenUp) << perJob; break;
        }
    }
    EXPECT_EQ(Occurrences(host.Received(), kCursorAtHome), static_cast<int>(c.jobs.size()))
        << "a job reached the screen; the host received: " << host.Received().substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    DirectAndBackground, KelvPrinterThatRecovers,
    ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kRecoveringPrinterCases)),
    [](const ::testing::TestParamInfo<std::tuple<bool, RecoveringPrinterCase>>& info) {
        return std::string(std::get<0>(info.param) ? "Background" : "Direct") + std::get<1>(info.param).name;
    });

// ESC ( NUL in a host job drawn with the terminal's fonts: host profile 4
// sends the three bytes to the printer as they are; another profile prints
// them as they came (the "(" drawn like any character).
class KelvHostProfilePrinting : public KelvPrintProcess, public ::testing::WithParamInterface<int> {};

TEST_P(KelvHostProfilePrinting, EscParenNulReachesThePrinterRawOnProfile4) {
    const int profile = GetParam();
    kelvara::testing::LoopbackServer host(kelvara::testing::LoopbackServer::Mode::kKeep);
    Start(host.Port(), false, Lpt1::kFile, [&](SessionParams& p) {
        p.UserVersion = static_cast<std::uint8_t>(profile);
        p.PrinterUseTerminalFonts = 1;
    });
    ASSERT_TRUE(host.WaitForConnections(1, 15s));
    host.SendToClient(std::string("\x1b[5iA\x1b(\0B\x1b[4iAB\x1b[6n", 19));
    // Direct printing: the job is in the file before the report goes out.
    ASSERT_TRUE(WaitForReply(host, "\x1b[01;03R"));
    const std::string printed = ReadFile(lpt1_);
    const std::string command("\x1b(\0", 3);
    EXPECT_EQ(Occurrences(printed, command), profile == 4 ? 1 : 0);
    EXPECT_GT(printed.size(), command.size()) << "A and B were not drawn";
}

INSTANTIATE_TEST_SUITE_P(Profiles, KelvHostProfilePrinting, ::testing::Values(4, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Profile" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kelvara::app
