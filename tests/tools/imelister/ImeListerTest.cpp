// The IME lister over the fake input-method interface, in a program folder
// of its own; the start of the named program through a stand-in that
// records its arguments; and Pimla itself with no input-method service.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"
#include "support/FakeInputMethods.h"
#include "tools/imelister/ImeLister.h"

namespace Tessaro {
namespace {

using kelvara::platform::InputMethod;

// The success result of ReadWholeFile is discarded, so callers compare only the returned bytes.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    kelvara::platform::ReadWholeFile(path, bytes);
    return bytes;
}

// Each test gets a fresh temporary folder, a pinned clock, an empty fake method list and an empty
// error stream. The lister is run against these, never against the real system.
class ImeListerTest : public ::testing::Test {
protected:
    ImeListerTest() {
        // A fixed time lets Heading() rebuild the exact stamp the lister writes. The destructor
        // clears the global clock so no later test keeps a pointer to this fixture's clock_.
        clock_.unixSeconds = 1797000000;
        kelvara::platform::SetClock(&clock_);
        // The list is written under conf beside ProgramFile, so the folder must exist first;
        // AListFileThatCannotBeWrittenIsReported removes it to make the open fail.
        std::filesystem::create_directories(folder_.File("conf"));
    }
    ~ImeListerTest() override { kelvara::platform::SetClock(nullptr); }

    std::string ProgramFile() const { return folder_.File("Pimla"); }
    std::string ListFile() const { return folder_.File("conf/IMEs.conf"); }

    int Run(std::vector<const char*> arguments) {
        // Prepends argv[0], so the caller's vector holds only argv[1] onward.
        arguments.insert(arguments.begin(), "Pimla");
        return RunImeLister(static_cast<int>(arguments.size()), arguments.data(), ProgramFile(), methods_, errors_);
    }
    // Names an editor that does not exist, so the start fails and the lister returns its count.
    // The c_str pointer stays valid because the temporary string lives until the end of the full
    // expression.
    int RunWithoutProgram() { return Run({folder_.File("no-such-editor").c_str()}); }

    // The heading of every block at the test's clock; the oracle for the
    // time line is the C library's own asctime.
    std::string Heading() {
        std::tm time = clock_.LocalTime();
        std::string stamp = std::asctime(&time);
        // asctime ends its text with '\n'; dropping it lets the stamp sit directly before "\r\n".
        stamp.pop_back();
        // The block opens with an empty CRLF line, so it begins on a line of its own even after
        // earlier content that lacks a final line end.
        return "\r\n# 当前系统中可用的输入法列表\r\n#----------------------------\r\n# 此数据生成于" + stamp +
               "\r\n# **请在保存此文件前删除此部分数据**\r\n#----------------------------\r\n";
    }
    static std::string Closing() { return "#----------------------------\r\n"; }

    kelvara::testing::TempFolder folder_;
    kelvara::platform::ManualClock clock_;
    kelvara::testing::FakeInputMethods methods_;
    std::ostringstream errors_;
};

// With no methods the result is -1, one error line is written, and the earlier file stays byte for
// byte.
TEST_F(ImeListerTest, NoInputMethodIsAFailureThatLeavesTheFile) {
    ASSERT_TRUE(kelvara::platform::RewriteFile(ListFile(), "B : pinyin\r\n"));
    EXPECT_EQ(RunWithoutProgram(), -1);
    EXPECT_EQ(errors_.str(), "Error: Could not get keyboard layout list 1\n");
    EXPECT_EQ(ReadBytes(ListFile()), "B : pinyin\r\n");
}

TEST_F(ImeListerTest, OneMethodGivesOneEntryLine) {
    methods_.methods = {{"pinyin", "智能拼音"}};
    EXPECT_EQ(RunWithoutProgram(), 1);
    EXPECT_EQ(ReadBytes(ListFile()), Heading() + "#-- pinyin : 智能拼音\r\n" + Closing());
    EXPECT_EQ(errors_.str(), "");
}

// Of 30 methods, n = 9, 19 and 29 have empty names, giving 27 lines. Prepending each entry builds
// the expected reverse order, starting with engine28.
TEST_F(ImeListerTest, ThirtyMethodsAreListedFromTheLastToTheFirst) {
    std::string entries;
    for (int n = 0; n < 30; ++n) {
        const std::string name = "engine" + std::to_string(n);
        // Plain keyboard layouts (no file name) count but get no line.
        methods_.methods.push_back({n % 10 == 9 ? "" : name, "Method " + std::to_string(n)});
        if (n % 10 != 9) entries = "#-- " + name + " : Method " + std::to_string(n) + "\r\n" + entries;
    }
    // The exit code counts all 30, nameless ones included.
    EXPECT_EQ(RunWithoutProgram(), 30);
    EXPECT_EQ(ReadBytes(ListFile()), Heading() + entries + Closing());
}

// Plain keyboard layouts count in the exit code but get no line: the block
// names the input methods (an IBus daemon offers hundreds of layouts).
TEST_F(ImeListerTest, KeyboardLayoutsCountButGetNoLine) {
    // The third field true makes an entry a layout: it has a name yet gets no line.
    const InputMethod german = {"xkb:de::deu", "German", true};
    const InputMethod us = {"xkb:us::eng", "English (US)", true};
    const InputMethod pinyin = {"pinyin", "智能拼音"};
    const InputMethod chewing = {"chewing", "新酷音"};
    struct Case {
        const char* what;
        std::vector<InputMethod> methods;
        std::string entries;
    };
    // For {german, pinyin, us, chewing}, 4 is returned and only chewing then pinyin are listed, in
    // reverse order.
    const Case cases[] = {
        {"layouts among input methods", {german, pinyin, us, chewing},
         "#-- chewing : 新酷音\r\n#-- pinyin : 智能拼音\r\n"},
        {"layouts only: the block without an entry", {us, german}, ""},
    };
    for (const Case& c : cases) {
        // Without this, each case after the first would find the previous block still in the file.
        std::filesystem::remove(ListFile());
        methods_.methods = c.methods;
        EXPECT_EQ(RunWithoutProgram(), static_cast<int>(c.methods.size())) << c.what;
        EXPECT_EQ(ReadBytes(ListFile()), Heading() + c.entries + Closing()) << c.what;
    }
}

TEST_F(ImeListerTest, EarlierContentIsKeptByteForByteAndEachRunAddsABlock) {
    // Mixed LF and CRLF line ends, a non-UTF-8 byte pair and no final line end must all survive
    // unchanged.
    const std::string earlier = "# mine\r\ndefault : B\nB : pinyin\r\n\xb0\xa1 stays\r\nno final line end";
    ASSERT_TRUE(kelvara::platform::RewriteFile(ListFile(), earlier));
    methods_.methods = {{"pinyin", "Pinyin"}};
    EXPECT_EQ(RunWithoutProgram(), 1);
    // The clock is fixed, so the second run appends an identical block.
    EXPECT_EQ(RunWithoutProgram(), 1);
    const std::string block = Heading() + "#-- pinyin : Pinyin\r\n" + Closing();
    EXPECT_EQ(ReadBytes(ListFile()), earlier + block + block);
}

// The 400-byte description is cut to 259 bytes. The long name stops at 258 bytes rather than split
// the two-byte character, and CR, LF and 0x7f each become a space.
TEST_F(ImeListerTest, NamesAreBoundedAndEveryEntryStaysOneCommentLine) {
    // A double-byte character straddles byte 259 of the long name.
    const std::string longName = std::string(258, 'n') + "\xb0\xa1" + "tail";
    methods_.methods = {{longName, "two\r\nB : lines\x7f"}, {"ok", std::string(400, 'd')}};
    EXPECT_EQ(RunWithoutProgram(), 2);
    const std::string expected = "#-- ok : " + std::string(259, 'd') + "\r\n" + "#-- " + std::string(258, 'n') +
                                 " : two  B : lines \r\n";
    EXPECT_EQ(ReadBytes(ListFile()), Heading() + expected + Closing());
}

TEST_F(ImeListerTest, FailuresBeforeTheFileAreSilentAndChangeNothing) {
    methods_.methods = {{"pinyin", "Pinyin"}};
    const char* const noArgument[] = {"Pimla", nullptr};
    EXPECT_EQ(RunImeLister(1, noArgument, ProgramFile(), methods_, errors_), -1);
    const char* const oneArgument[] = {"Pimla", "editor", nullptr};
    // A 260-byte program path or an empty one fails before the list is read, as does a missing
    // editor argument.
    EXPECT_EQ(RunImeLister(2, oneArgument, "/" + std::string(259, 'p'), methods_, errors_), -1);
    EXPECT_EQ(RunImeLister(2, oneArgument, "", methods_, errors_), -1);
    EXPECT_EQ(errors_.str(), "");
    EXPECT_EQ(methods_.listCalls, 0);
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
}

TEST_F(ImeListerTest, AListFileThatCannotBeWrittenIsReported) {
    // Removing conf makes the open fail; the message names the full path.
    std::filesystem::remove(folder_.File("conf"));
    methods_.methods = {{"pinyin", "Pinyin"}};
    EXPECT_EQ(RunWithoutProgram(), -1);
    EXPECT_EQ(errors_.str(), "Error: Could not open the file " + ListFile() + "\n");
}

TEST_F(ImeListerTest, TheNamedProgramIsStartedInPlaceWithTheListPath) {
    methods_.methods = {{"pinyin", "Pinyin"}, {"chewing", "Chewing"}};
    const std::string record = folder_.File("arguments");
    ::setenv("KELVARA_ARGUMENT_RECORD", record.c_str(), 1);
    // A successful start replaces the running process, so the lister runs in a child and the
    // parent inspects the result.
    const pid_t child = fork();
    if (child == 0) {
        // A name with blanks and a quote: no shell may take it apart.
        const int result = Run({KELVARA_ARGUMENT_RECORDER, "ignored 'argument'"});
        _exit(100 + result);  // only when the start failed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ::unsetenv("KELVARA_ARGUMENT_RECORD");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the recorder ran in the lister's place";
    // The recorder's argv[0] is its own path and its sole argument is the list file; the second
    // test argument is not passed on.
    EXPECT_EQ(ReadBytes(record), std::string(KELVARA_ARGUMENT_RECORDER) + "\n" + ListFile() + "\n");
    // The list is complete before the start.
    EXPECT_NE(ReadBytes(ListFile()).find("#-- chewing : Chewing\r\n#-- pinyin : Pinyin\r\n"), std::string::npos);
}

TEST(PimlaProgramTest, WithoutAnInputMethodServiceItFailsWithItsMessage) {
    kelvara::testing::TempFolder folder;
    // The config home points into the test folder and the IBus address at a socket that does not
    // exist, so no service answers. Single quotes keep the paths whole for the shell.
    const std::string command = "XDG_CONFIG_HOME='" + folder.Path() + "' IBUS_ADDRESS='unix:path=" +
                                folder.File("none") + "' '" + KELVARA_PIMLA_PROGRAM + "' editor 2>'" +
                                folder.File("errors") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // The lister's -1 shows as exit code 255.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(ReadBytes(folder.File("errors")), "Error: Could not get keyboard layout list 1\n");
    // std::system returns the raw wait status, with the exit code in the high byte.
    EXPECT_EQ(std::system(("'" + std::string(KELVARA_PIMLA_PROGRAM) + "'").c_str()), 255 << 8) << "no argument";
}

}  // namespace
}  // namespace Tessaro
