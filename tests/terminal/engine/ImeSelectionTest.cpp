// The host's IME selection over IME list files of the cases that matter,
// with a keyboard unit that records what it was asked to switch to.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/ImeSelection.h"
#include "terminal/engine/core/Parser.h"

namespace kelvara::engine {
namespace {

// Stands in for the keyboard unit. It keeps each activated IME file name in call order and counts
// US layout switches. Every activation returns answer, so setting answer to -1 makes the switch
// fail.
class RecordingKeyboard : public IKeyboardUnit {
public:
    int ActivateImeByFileName(const char* fileName) override {
        activated.emplace_back(fileName);
        return answer;
    }
    int ActivateUsKeyboardLayout() override {
        ++usLayouts;
        return 0;
    }
    std::vector<std::string> activated;
    int usLayouts = 0;
    int answer = 0;
};

// A program folder whose tglobal.conf points the IME list at a file of the
// test's own.
class ImeSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the six X characters in place, so the pattern must be a writable array.
        // Its result is copied into root_ before the array goes out of scope.
        char pattern[] = "/tmp/kelv-ime-test-XXXXXX";
        root_ = mkdtemp(pattern);
        // The data directory points inside the temporary folder. TearDown unsets it so no later
        // test sees it.
        setenv("KELVARA_DATA_DIR", (root_ + "/data").c_str(), 1);
        listPath_ = root_ + "/IMEs.conf";
        // The config must exist before LoadGlobalConfigFrom reads it. IME_FILE names a list that
        // is not created here, so each test writes its own list or, as MissingListFails does, none
        // at all.
        std::ofstream(root_ + "/tglobal.conf") << "IME_FILE=" << listPath_ << "\n";
        ASSERT_EQ(LoadGlobalConfigFrom(root_), 0);
        // Selections reach the keyboard only through host.keyboard.
        // NoKeyboardUnitMeansNotActivated sets it back to null.
        engine_->host.keyboard = &keyboard_;
    }
    void TearDown() override {
        // Configured paths are reset before the folder they point into is removed.
        ResetConfiguredPaths();
        unsetenv("KELVARA_DATA_DIR");
        std::filesystem::remove_all(root_);
    }
    // The stream truncates, so each call replaces the whole list. Binary mode keeps CRLF endings,
    // as in DefaultLetterSelectsItsMethodByEscCaretOne, byte for byte.
    void WriteList(const std::string& text) { std::ofstream(listPath_, std::ios::binary) << text; }
    void Feed(const std::string& bytes) {
        // The bytes enter the engine as host output, so ESC ^ sequences reach the selection code
        // through the parser.
        FeedHostBytes(*engine_, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }

    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    RecordingKeyboard keyboard_;
    std::string root_;
    std::string listPath_;
};

TEST_F(ImeSelection, AListOfCommentsFailsEverySelectionAndIsReadAgain) {
    // The list holds only a comment, an indented comment behind spaces and a tab, and a blank
    // line, so it has no entry at all.
    WriteList("# nothing here\n   \t# nor here\n\n");
    EXPECT_EQ(SelectImeByLetter(*engine_, 'C'), kImeListUnreadable);
    EXPECT_EQ(SelectDefaultIme(*engine_), kImeListUnreadable);
    EXPECT_EQ(ReselectCurrentIme(*engine_), kImeListUnreadable);
    // The new content is picked up after three failed reads, so a failure leaves nothing cached.
    WriteList("C : abc.ime\n");
    EXPECT_EQ(SelectImeByLetter(*engine_, 'C'), kImeSelected) << "the list is read again";
    EXPECT_EQ(keyboard_.activated, std::vector<std::string>{"abc.ime"});
}

TEST_F(ImeSelection, MissingListFails) {
    EXPECT_EQ(SelectImeByLetter(*engine_, 'C'), kImeListUnreadable);
}

// The host's ESC ^ B reads the list on the UI thread: what is not a small
// regular file at its path is refused at once, never waited on or read
// without end.
TEST_F(ImeSelection, AListThatIsNotASmallRegularFileIsRefusedUnread) {
    const struct {
        const char* what;
        std::function<void(const std::string& list)> make;
    } cases[] = {
        {"a FIFO nobody writes to", [](const std::string& list) { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"/dev/zero", [](const std::string& list) { std::filesystem::create_symlink("/dev/zero", list); }},
        {"a list over 64 KiB",
         [](const std::string& list) {
             // The valid B line comes first, but 10 + 65536 + 1 bytes pass the 64 KiB limit, so
             // the file is refused on its size alone.
             std::ofstream(list, std::ios::binary) << "B : b.ime\n" << std::string(64 * 1024, '#') << "\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // mkfifo and create_symlink both fail on an existing path, so the previous case's file is
        // removed first.
        std::filesystem::remove(listPath_);
        c.make(listPath_);
        // ESC ^ B through the parser must return without activating anything. For the FIFO this
        // means it returned without a writer ever opening it.
        Feed("\x1b^B");
        EXPECT_TRUE(keyboard_.activated.empty());
        EXPECT_EQ(SelectImeByLetter(*engine_, 'B'), kImeListUnreadable);
    }
    std::filesystem::remove(listPath_);
    WriteList("B : b.ime");
    EXPECT_EQ(SelectImeByLetter(*engine_, 'B'), kImeSelected) << "a last line without its newline counts";
}

TEST_F(ImeSelection, DefaultLetterSelectsItsMethodByEscCaretOne) {
    // The list has leading spaces, a lower-case default key and CRLF endings. The default line
    // names a letter whose method comes from that letter's own line.
    WriteList("  default : C\r\nC : abc.ime\r\n");
    Feed("\x1b^1");
    EXPECT_EQ(keyboard_.activated, std::vector<std::string>{"abc.ime"});
    // currentLetter remembers the selection, and ESC ^ 2 then activates abc.ime a second time.
    EXPECT_EQ(engine_->imeSelection.currentLetter, 'C');
    Feed("\x1b^2");
    EXPECT_EQ(keyboard_.activated.size(), 2u) << "ESC ^ 2 selects the current letter again";
}

TEST_F(ImeSelection, ResultsOfTheCasesThatMatter) {
    // Q is the default but has no line, so SelectDefaultIme gives kImeNoMethod. A has a line yet
    // is refused as a letter, as is backslash, while B and [ are accepted.
    WriteList("DEFAULT : Q\n"
              "B : first.ime\n"
              "B : second.ime\n"
              "[ : bracket.ime\n"
              "A : below.ime\n"
              "D : " + std::string(40, 'n') + "\n"
              "E : " + std::string(800, 'x') + "\n");
    EXPECT_EQ(ReselectCurrentIme(*engine_), kImeBadLetter) << "no selection yet: letter 0";
    EXPECT_EQ(SelectDefaultIme(*engine_), kImeNoMethod);
    EXPECT_EQ(SelectImeByLetter(*engine_, 'A'), kImeBadLetter);
    EXPECT_EQ(SelectImeByLetter(*engine_, '\\'), kImeBadLetter);
    EXPECT_EQ(SelectImeByLetter(*engine_, 'B'), kImeSelected);
    EXPECT_EQ(SelectImeByLetter(*engine_, '['), kImeSelected);
    EXPECT_EQ(SelectImeByLetter(*engine_, 'D'), kImeSelected);
    EXPECT_EQ(SelectImeByLetter(*engine_, 'E'), kImeSelected);
    EXPECT_EQ(keyboard_.activated, (std::vector<std::string>{"second.ime", "bracket.ime", std::string(32, 'n'),
                                                             std::string(32, 'x')}))
        << "a later line replaces an earlier one; names are cut to 32 characters";
    // Every activation now returns -1, which SelectImeByLetter reports as kImeNotActivated.
    keyboard_.answer = -1;
    EXPECT_EQ(SelectImeByLetter(*engine_, 'B'), kImeNotActivated);
    EXPECT_EQ(engine_->imeSelection.currentLetter, 'E') << "a failed switch keeps the current letter";
}

TEST_F(ImeSelection, EscCaretBytesAndTheTextBehindThem) {
    WriteList("B : b.ime\nZ : z.ime\n");
    // ESC ^ 0 and ESC ^ 9 each ask for the US layout, which gives the count of 2. ESC ^ B and ESC
    // ^ Z activate their lines. A is a refused letter, and [ has no line in this list.
    Feed("\x1b^0\x1b^A\x1b^B\x1b^Z\x1b^[\x1b^9");
    EXPECT_EQ(keyboard_.usLayouts, 2);
    EXPECT_EQ(keyboard_.activated, (std::vector<std::string>{"b.ime", "z.ime"})) << "ESC ^ [ selects nothing";
}

TEST_F(ImeSelection, NoKeyboardUnitMeansNotActivated) {
    WriteList("B : b.ime\n");
    // Without a keyboard unit a listed letter still fails as kImeNotActivated, and the US layout
    // call returns -1.
    engine_->host.keyboard = nullptr;
    EXPECT_EQ(SelectImeByLetter(*engine_, 'B'), kImeNotActivated);
    EXPECT_EQ(SelectUsKeyboard(*engine_), -1);
}

}  // namespace
}  // namespace kelvara::engine
