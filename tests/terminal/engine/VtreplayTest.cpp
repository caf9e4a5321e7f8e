// The replay program's command line and output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

// exitCode is -1 when the pipe cannot be opened or the program did not exit normally.
struct ReplayRun {
    int exitCode;
    std::string output;  // stdout and stderr
};

// Runs the replay program with `arguments`, stdout and stderr together.
ReplayRun RunVtreplay(const std::string& arguments) {
    // KELVARA_BINARY_DIR is a compile definition. The arguments go through the shell as they
    // stand, so "- < INPUT" redirects and quoted --set values keep their spaces.
    const std::string command = std::string(KELVARA_BINARY_DIR) + "/bin/vtreplay " + arguments + " 2>&1";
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

// Writes `input` to a file named by process id and call number and puts its path in place of every
// "INPUT" in the arguments. Arguments without INPUT never see the file. The file is removed after
// the run.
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

// --replies prints each reply as hex bytes before the rows. --attrs adds one line of attribute
// words per row after the 24 rows, so the cursor line moves to 1 + 24 + 24 = 49. Each line has 80
// four-digit words with a space or newline after each, 80 × 5 characters.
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
    // The second value carries escaped quotes, so the program receives it wrapped in double
    // quotes, as a session file writes it, and both forms must store the same GBK bytes.
    for (const std::string& value : {utf8, "\\\"" + utf8 + "\\\""}) {
        SCOPED_TRACE(value);
        const ReplayRun run =
            Vtreplay("--replies --set \"Auto Answer=1\" --set \"Acknowledge Message=" + value + "\" INPUT", "\x05");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Lines(run.output, 0, 1), "reply c4 e3 ba c3\n");  // the two characters in GBK
    }
}

TEST(Vtreplay, BadUseExitsWithTwo) {
    // Each entry must give exit code 2 and a "vtreplay: " message. The entries are an unknown
    // option, an unknown item, a value out of range, a setting without '=', a non-numeric or
    // missing --at value, no input, two inputs, and an unreadable path.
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
    // 2147483648 is one byte past the 2147483647 limit. truncate makes the file sparse, so nothing
    // is written to disk.
    ASSERT_EQ(truncate(file.c_str(), 2147483648LL), 0);
    const ReplayRun run = RunVtreplay(file);
    std::remove(file.c_str());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("is larger than 2147483647 bytes"), std::string::npos) << run.output;
}

TEST(Vtreplay, ReadsStandardInput) {
    // "-" reads standard input, which the shell redirects from the temporary file.
    const ReplayRun run = Vtreplay("- < INPUT", "from stdin");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Lines(run.output, 0, 1), "from stdin\n");
}

// Text after ESC [ 4 i (printer mode off) and after the ESC ^ sequence is shown again on row 1.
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

}  // namespace
