// The replay program's command line and output, and the host parameter
// protocol run through it as a host runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ParameterHost.h"

namespace {

struct ReplayRun {
    int exitCode;
    std::string output;  // stdout and stderr
};

// Runs the replay program with `arguments`, stdout and stderr together.
ReplayRun RunVtreplay(const std::string& arguments) {
    const std::string command = std::string(KELVARA_VTREPLAY_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ReplayRun run{-1, ""};
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ReplayRun Vtreplay(const std::string& arguments, const std::string& input) {
    // One file per call and process: CTest may run these tests side by side.
    static int calls = 0;
    const std::string file = ::testing::TempDir() + "vtreplay-input-" + std::to_string(getpid()) + "-" +
                             std::to_string(++calls) + ".bin";
    std::ofstream(file, std::ios::binary) << input;
    std::string command = arguments;
    for (std::size_t at = command.find("INPUT"); at != std::string::npos; at = command.find("INPUT")) {
        command.replace(at, 5, file);
    }
    const ReplayRun run = RunVtreplay(command);
    std::remove(file.c_str());
    return run;
}

// `count` lines of the text from line `from` (0-based).
std::string Lines(const std::string& text, int from, int count) {
    std::size_t start = 0;
    for (int i = 0; i < from && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    std::size_t end = start;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Vtreplay, PrintsTheRowsAsUtf8AndTheCursor) {
    const ReplayRun run = Vtreplay("INPUT", "Hello \x1b[2;3H\xb0\xa1!");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Lines(run.output, 0, 2), "Hello\n  \xe5\x95\x8a!\n");  // GBK B0A1 as UTF-8
    EXPECT_EQ(Lines(run.output, 24, 1), "cursor 2 6\n");
    EXPECT_EQ(Lines(run.output, 25, 1), "");
}

TEST(Vtreplay, PrintsABlockBeforeTheByteAtEachOffset) {
    const ReplayRun run = Vtreplay("--at 2 --at 0 INPUT", "abc");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Lines(run.output, 0, 1), "\n");  // offset 0: nothing fed yet
    EXPECT_EQ(Lines(run.output, 24, 1), "cursor 1 1\n");
    EXPECT_EQ(Lines(run.output, 25, 1), "ab\n");
    EXPECT_EQ(Lines(run.output, 49, 1), "cursor 1 3\n");
    EXPECT_EQ(Lines(run.output, 50, 1), "abc\n");
    EXPECT_EQ(Lines(run.output, 74, 1), "cursor 1 4\n");
}

TEST(Vtreplay, PrintsRepliesAndAttributes) {
    const ReplayRun run = Vtreplay("--replies --attrs --set \"Emulation Type=0\" INPUT", "\x1b[6nx");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Lines(run.output, 0, 1), "reply 1b 5b 30 31 3b 30 31 52\n");
    EXPECT_EQ(Lines(run.output, 1, 1), "x\n");
    const std::string attributes = Lines(run.output, 25, 1);
    EXPECT_EQ(attributes.substr(0, 10), "0005 0005 ");
    EXPECT_EQ(attributes.size(), 80u * 5u);
    EXPECT_EQ(Lines(run.output, 49, 1), "cursor 1 2\n");
}

TEST(Vtreplay, SettingsAreAppliedByItemName) {
    const ReplayRun run = Vtreplay("--set \"Edit Lines 25=1\" INPUT", "\x1b[99;1Hz");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Lines(run.output, 24, 2), "z\ncursor 25 2\n");
}

TEST(Vtreplay, TextSettingsAreStoredAsGbk) {
    // The value in UTF-8, bare and quoted as a session file writes it.
    const std::string utf8 = "\xe4\xbd\xa0\xe5\xa5\xbd";
    for (const std::string& value : {utf8, "\\\"" + utf8 + "\\\""}) {
        SCOPED_TRACE(value);
        const ReplayRun run =
            Vtreplay("--replies --set \"Auto Answer=1\" --set \"Acknowledge Message=" + value + "\" INPUT", "\x05");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Lines(run.output, 0, 1), "reply c4 e3 ba c3\n");  // the two characters in GBK
    }
}

TEST(Vtreplay, BadUseExitsWithTwo) {
    const char* const bad[] = {
        "--bogus INPUT",
        "--set \"No Such Item=1\" INPUT",
        "--set \"Emulation Type=9\" INPUT",
        "--set NoEquals INPUT",
        "--at x INPUT",
        "--at",
        "",
        "INPUT INPUT",
        "/nonexistent/file",
    };
    for (const char* arguments : bad) {
        SCOPED_TRACE(arguments);
        const ReplayRun run = Vtreplay(arguments, "x");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find("vtreplay: "), std::string::npos);
    }
}

// A file longer than the engine can take in one stream is refused before
// anything is read or fed (a sparse file: nothing is written to disk).
TEST(Vtreplay, RefusesAnInputLongerThanTheEngineTakes) {
    const std::string file = ::testing::TempDir() + "vtreplay-huge-" + std::to_string(getpid()) + ".bin";
    std::ofstream(file, std::ios::binary) << "x";
    ASSERT_EQ(truncate(file.c_str(), 2147483648LL), 0);
    const ReplayRun run = RunVtreplay(file);
    std::remove(file.c_str());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("is larger than 2147483647 bytes"), std::string::npos) << run.output;
}

TEST(Vtreplay, ReadsStandardInput) {
    const ReplayRun run = Vtreplay("- < INPUT", "from stdin");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Lines(run.output, 0, 1), "from stdin\n");
}

TEST(Vtreplay, HostTextAfterPrinterModeAndEscCaretIsShown) {
    // X goes to the printer; B after ESC ^ names an input method.
    const struct {
        const char* input;
        const char* firstRow;
    } cases[] = {
        {"A\x1b[5iX\x1b[4iB", "AB\n"},
        {"A\x1b^B1CDE", "A1CDE\n"},
    };
    for (const auto& c : cases) {
        const ReplayRun run = Vtreplay("- < INPUT", c.input);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Lines(run.output, 0, 1), c.firstRow);
    }
}

// The replies of a run with --replies, each piece's bytes.
std::vector<std::string> Replies(const std::string& output) {
    std::vector<std::string> replies;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("reply", 0) != 0) continue;
        std::istringstream hex(line.substr(5));
        std::string bytes;
        for (unsigned byte = 0; hex >> std::hex >> byte;) bytes += static_cast<char>(byte);
        replies.push_back(bytes);
    }
    return replies;
}

// The host parameter protocol as a host runs it against the replayed
// terminal: the challenge (7), then a set, then a query; the host knows
// the answer R because it computes it as the terminal does.
std::string HostParameterChallenge() { return "\x1b[1;7%S"; }
std::string HostParameterHeader(int bodyLength) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", bodyLength);
    const std::string answer = kelvara::testing::ParameterDes("00000007", true);
    return kelvara::testing::NibbleHex(kelvara::testing::ParameterDes(answer, true)) + digits;
}
// A set request alone, for a host that has run the challenge.
std::string HostParameterSetRequest(const std::vector<std::pair<int, std::string>>& records) {
    const std::string body = kelvara::testing::ParameterRecords(records);
    return "\x1b[2;1%S" + HostParameterHeader(static_cast<int>(body.size())) +
           kelvara::testing::NibbleHex(kelvara::testing::WithSum(body));
}
std::string HostParameterSet(const std::vector<std::pair<int, std::string>>& records) {
    return HostParameterChallenge() + HostParameterSetRequest(records);
}
std::string HostParameterQuery() { return HostParameterChallenge() + "\x1b[3%S" + HostParameterHeader(0); }

// The dump text of a query answer: "!@#$", the length, the text, its sum.
std::string DumpText(const std::string& answer) {
    if (answer.size() < 20 || answer.compare(0, 4, "!@#$") != 0) return "no answer: " + answer;
    const int length = std::stoi(kelvara::testing::FromNibbleHex(answer.substr(4, 16)));
    return kelvara::testing::FromNibbleHex(answer.substr(20, 2 * static_cast<std::size_t>(length)));
}

// What a set stores is kept for the rest of the run, as the session file
// keeps it for the terminal: a later query dumps it, not the record the
// run started from.
TEST(Vtreplay, AQueryDumpsWhatTheRunStartedFromAndWhatASetStored) {
    const struct {
        const char* what;
        std::string options;
        std::string stream;
        std::vector<std::string> dumped;  // lines the query answer holds
    } cases[] = {
        {"the record of the --set options", "--set \"Host Name=start.example\" --set \"Insert State=0\"",
         HostParameterQuery(), {"host=start.example", "insertmode=disable", "linefeed=enable"}},
        {"a set, then a query", "--set \"Host Name=start.example\" --set \"Insert State=0\"",
         HostParameterSet({{2, "set.example"}, {16, "enable"}, {35, "com2 e 7 2 19200"}}) + HostParameterQuery(),
         {"host=set.example", "insertmode=enable", "linefeed=enable", "commode=com2 e 7 2 19200"}},
        {"two sets: the second builds on the first", "",
         HostParameterSet({{2, "first.example"}, {16, "enable"}}) + HostParameterSet({{15, "disable"}}) +
             HostParameterQuery(),
         {"host=first.example", "insertmode=enable", "linefeed=disable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReplayRun run = Vtreplay("--replies " + c.options + " - < INPUT", c.stream);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::vector<std::string> replies = Replies(run.output);
        // Each set answers "Y"; the query's answer follows its challenge's.
        std::string answer;
        int sets = 0, challenges = 0;
        for (const std::string& reply : replies) {
            if (reply == "Y") ++sets;
            if (reply.compare(0, 4, "!@#$") == 0) ++challenges;
            if (challenges == sets + 2) answer += reply;  // the query's answer pieces
        }
        EXPECT_EQ(sets, challenges - 2) << "every set answers Y";
        const std::string dump = DumpText(answer);
        for (const std::string& line : c.dumped) {
            EXPECT_NE(dump.find("\n" + line + "\n"), std::string::npos) << line << " not in:\n" << dump;
        }
    }
}

// A stream that makes the terminal local (ESC z 26;1 e) and then sets the
// link state is still answered to the host that sent it, on the session's
// link, and the answer is not drawn.
TEST(Vtreplay, ASetAfterGoingLocalIsAnsweredToTheHost) {
    for (const char* link : {"1", "0"}) {
        for (const char* linkState : {"online", "offline"}) {
            SCOPED_TRACE(std::string("Communication Mode=") + link + ", localmode=" + linkState);
            const ReplayRun run =
                Vtreplay("--replies --set \"Communication Mode=" + std::string(link) + "\" INPUT",
                         HostParameterChallenge() + "\x1bz26;1e" + HostParameterSetRequest({{30, linkState}}));
            EXPECT_EQ(run.exitCode, 0) << run.output;
            const std::vector<std::string> replies = Replies(run.output);
            // The challenge's answer in two pieces, then the set's.
            EXPECT_EQ(replies.size(), 3u) << run.output;
            EXPECT_EQ(replies.empty() ? "" : replies.back(), "Y") << run.output;
            EXPECT_EQ(Lines(run.output, static_cast<int>(replies.size()), 1), "\n") << "row 1 is empty";
        }
    }
}

}  // namespace
