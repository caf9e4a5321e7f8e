// Dovix run as a user runs it: its command line, its exit status and what
// it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/TestTempFolder.h"
#include "tools/converter/OldSessionFileBuilder.h"

namespace {

// exitStatus stays -1 when the pipe cannot be made or the child did not exit normally, so the
// status check then fails visibly.
struct ProgramResult {
    int exitStatus = -1;
    std::string output;
};

// Runs the program with exactly these arguments (no shell) and collects
// its standard output.
ProgramResult RunProgram(const std::vector<std::string>& arguments) {
    // When pipe fails, the default result is returned: status -1 and no output.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    // In the child, stdout is pointed at the pipe's write end before both ends are closed. The
    // program's output then reaches the parent, and the child keeps no extra descriptors for the
    // pipe.
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // argv holds the program path as argv[0], then the arguments, then the null terminator
        // execv needs. The copies keep the strings alive and writable, since data() on a non-const
        // string gives char*.
        std::vector<char*> argv;
        std::string program = KELVARA_DOVIX_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the forked child without running exit
        // handlers, and 127 is not among the statuses the tests expect.
        _exit(127);
    }
    // The parent closes its own write end first; without this, read would never see end of file
    // after the child exits.
    close(pipeEnds[1]);
    ProgramResult result;
    char buffer[4096];
    // Reads until end of file, which comes once every holder of the write end has closed it, or
    // until an error.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
    close(pipeEnds[0]);
    int status = 0;
    // Waiting only after reading has finished reaps the child; only a normal exit sets exitStatus.
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

// Only the end of the output is compared, since each outcome's line comes last. The blocked source
// holds a folder named taskname, so an index exists but cannot be read as a file.
TEST(DovixProgramTest, ExitStatusAndLineForEachOutcome) {
    kelvara::testing::TempFolder folder;
    const std::string blockedIndex = folder.File("blocked");
    ASSERT_EQ(mkdir(blockedIndex.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((blockedIndex + "/taskname").c_str(), 0700), 0);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string lastLine;
    };
    const Case cases[] = {
        {"no argument", {}, 255, "There are not enough arguments for this command.\n"},
        {"two arguments", {folder.Path(), ""}, 255, "There are not enough arguments for this command.\n"},
        {"four arguments", {folder.Path(), "", "", ""}, 254, "There are too many arguments for this command.\n"},
        {"an empty source folder", {"", "", ""}, 253, "Error happened during the operations of the command.\n"},
        {"an index that cannot be read", {blockedIndex, "", ""}, 253,
         "Error happened during the operations of the command.\n"},
        {"no index: nothing to convert", {folder.Path(), "", ""}, 0, "\nTotal session count is 0\n\n"},
    };
    // The size assertion comes before substr, so substr is never given a start past the end when
    // the output is shorter than expected.
    for (const Case& c : cases) {
        const ProgramResult result = RunProgram(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what;
        ASSERT_GE(result.output.size(), c.lastLine.size()) << c.what;
        EXPECT_EQ(result.output.substr(result.output.size() - c.lastLine.size()), c.lastLine) << c.what;
    }
}

// An old installation whose one task names a host of 40 characters, the
// most its record holds: the session file keeps 39, so the run says which
// task and field were cut, and still converts the task.
TEST(DovixProgramTest, AHostNameCutToFitIsReportedWithItsTask) {
    // The old installation is built in its own subfolder, so the list file the run writes there
    // can be read back.
    kelvara::testing::TempFolder folder;
    const std::string old = folder.File("old");
    ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
    const std::string host = "host-0123456789.branch.example.internal0";
    ASSERT_EQ(host.size(), 40u);
    // 368 bytes, the same record size the converter tests use; apart from the first byte and the
    // host at bytes 1 to 40, the record stays zero.
    std::string record(368, '\0');
    record[0] = 1;  // a network session
    record.replace(1, host.size(), host);
    // The index names task 7, so the run reads 7.cfg, whose block 0 holds the name and block 1 the
    // record.
    std::ofstream(old + "/taskname", std::ios::binary) << kelvara::testing::CraftIndexRecord(7, "Branch 7");
    std::ofstream(old + "/7.cfg", std::ios::binary)
        << kelvara::testing::CraftCfgBlock(0, "Branch 7") + kelvara::testing::CraftCfgBlock(1, record);

    const ProgramResult result = RunProgram({old, "", ""});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("Warning: the task \"Branch 7\": the value of \"Host Name\" has 40 bytes and only 39 "
                                 "fit its field; it is converted cut.\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Session \"Branch 7\" has been converted successfully.\n"), std::string::npos);
    std::ifstream list(old + "/sessions.lst", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(list, line));
    // Takes the path after " | " and drops the line's last character, the CR of the CR LF line end
    // that getline leaves in place.
    const std::string sessionFile = line.substr(line.find(" | ") + 3, line.size() - line.find(" | ") - 4);
    std::ifstream session(sessionFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(session)), std::istreambuf_iterator<char>());
    // The host as written must be the first 39 of its 40 bytes.
    EXPECT_NE(text.find("[Host Name] = \"" + host.substr(0, 39) + "\""), std::string::npos) << text;
}

}  // namespace
