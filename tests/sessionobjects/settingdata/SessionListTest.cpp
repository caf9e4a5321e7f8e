// The session list file and connection keys: which lines are taken, the
// exact lines written, a failed rewrite, and keys that stay unique under a
// clock that repeats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "SettingsFileTestSupport.h"
#include "platform/Clock.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace {

using kelvara::testing::ReadFileBytes;
using kelvara::testing::WriteFileBytes;

// Points the process-wide clock at the given test clock for the scope's lifetime and sets it back
// to nullptr on destruction, so no later test reads a clock that has been destroyed.
class ScopedClock {
public:
    explicit ScopedClock(kelvara::platform::IClock* clock) { kelvara::platform::SetClock(clock); }
    ~ScopedClock() { kelvara::platform::SetClock(nullptr); }
};

class SessionListTest : public kelvara::testing::SettingsFileTest {
protected:
    // Writes a global config with CRLF lines that put the session list file and session folder
    // inside the test folder, then loads it, so every list call below works on files in this
    // folder only.
    SessionListTest() : clockScope_(&clock_) {
        WriteFileBytes(File("tglobal.conf"), "SESSION_FILE=" + File("sessions.lst") + "\r\nSESSION_FOLDER=" +
                                                 File("sessions") + "\r\n");
        EXPECT_EQ(LoadGlobalConfigFrom(folder_.Path()), 0);
    }
    // Frees whatever list the test built and clears the configured paths, so no test sees
    // another's nodes or folders.
    ~SessionListTest() override {
        FreeSessionList(&head_);
        ResetConfiguredPaths();
    }

    // Snapshot of the list as (key, path) pairs in link order, which lets the tests compare order
    // and duplicates in one assertion.
    std::vector<std::pair<std::string, std::string>> Entries() const {
        std::vector<std::pair<std::string, std::string>> entries;
        for (SessionNode* node = head_; node != nullptr; node = node->next) entries.emplace_back(node->key, node->path);
        return entries;
    }

    // Declared before clockScope_ so the clock exists when the scope installs it and outlives the
    // scope that uninstalls it.
    kelvara::platform::ManualClock clock_;
    ScopedClock clockScope_;
    SessionNode* head_ = nullptr;
};

// Mirrors the stamp rule: seconds times 1000, cut to 32 bits, XOR the millisecond count modulo
// 1000, as eight zero-padded lowercase hex digits; for example 0 seconds and 8 ms give 0 ^ 8 = 8,
// printed as "00000008".
std::string ExpectedStamp(std::int64_t seconds, std::uint64_t milliseconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x",
                  static_cast<unsigned>(static_cast<std::uint32_t>(seconds * 1000) ^ (milliseconds % 1000)));
    return text;
}

// A stamp needs 9 bytes, eight hex digits plus the terminator; a smaller size fails with nullptr
// but reports the size needed, and a null buffer fails as well.
TEST_F(SessionListTest, TimeStampAndKeyFormat) {
    clock_.unixSeconds = 1700000000;
    clock_.monotonicMs = 123456789;
    char stamp[9];
    std::size_t size = sizeof stamp;
    ASSERT_EQ(MakeTimeStamp(stamp, &size), stamp);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::string(stamp), ExpectedStamp(1700000000, 123456789));

    std::size_t small = 8;
    EXPECT_EQ(MakeTimeStamp(stamp, &small), nullptr);
    EXPECT_EQ(small, 9u);
    EXPECT_EQ(MakeTimeStamp(nullptr, nullptr), nullptr);

    char key[32];
    // Filling with 'x' first makes the check on key[31] show that the bytes past the text were
    // zeroed, not left over.
    std::memset(key, 'x', sizeof key);
    ASSERT_EQ(MakeSessionKey(key), key);
    EXPECT_EQ(std::string(key), "qz" + std::string(stamp));
    EXPECT_EQ(key[31], '\0');  // the whole buffer was cleared
}

// The clock never moves here, so each of the 20 calls sees the same time, yet every key must
// differ and still be "qz" plus eight characters, with the path built as folder/key.conf.
TEST_F(SessionListTest, KeysStayUniqueUnderARepeatingClock) {
    clock_.unixSeconds = 5;
    clock_.monotonicMs = 5007;
    std::set<std::string> keys;
    for (int i = 0; i < 20; ++i) {
        SessionNode* node = NewSessionNode(&head_, nullptr, File("sessions").c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(std::strlen(node->key), 10u);
        EXPECT_EQ(std::string(node->key, 2), "qz");
        EXPECT_EQ(std::string(node->path), File("sessions") + "/" + node->key + ".conf");
        keys.insert(node->key);
    }
    EXPECT_EQ(keys.size(), 20u);
}

TEST_F(SessionListTest, StampsThatMeetThroughTheXorGiveDifferentKeys) {
    // 0 x 1000 ^ 8 and 1 x 1000 ^ 992 are both 8.
    clock_.unixSeconds = 0;
    clock_.monotonicMs = 8;
    // Both calls yield the same XOR value, 8; the first key is the plain stamp, and the second
    // must still come out different.
    SessionNode* first = NewSessionNode(&head_, nullptr, File("sessions").c_str());
    clock_.unixSeconds = 1;
    clock_.monotonicMs = 1992;
    SessionNode* second = NewSessionNode(&head_, nullptr, File("sessions").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->key, "qz00000008");
    EXPECT_STRNE(first->key, second->key);
}

// A session file already named for the key this clock would give forces a different key; with no
// list head the node is linked nowhere, so the test frees it itself.
TEST_F(SessionListTest, AKeyWhoseSessionFileExistsIsNotReused) {
    clock_.unixSeconds = 0;
    clock_.monotonicMs = 8;
    WriteFileBytes(File("sessions/qz00000008.conf"), "taken");
    SessionNode* node = NewSessionNode(nullptr, nullptr, File("sessions").c_str());
    ASSERT_NE(node, nullptr);
    EXPECT_STRNE(node->key, "qz00000008");
    delete node;
}

// Each refused case, from a folder too long for folder/key.conf, a 32-character key, a
// 260-character path, a key holding the "|" separator, a path holding a line break, or a null
// path, must leave the list untouched; the last call shows that 31 key characters and 259 path
// characters still fit.
TEST_F(SessionListTest, NodesThatCannotHoldTheirTextAreRefused) {
    const std::string longFolder = "/" + std::string(250, 'f');
    EXPECT_EQ(NewSessionNode(&head_, nullptr, longFolder.c_str()), nullptr);
    EXPECT_EQ(NewSessionNode(&head_, std::string(32, 'k').c_str(), "/p"), nullptr);
    EXPECT_EQ(NewSessionNode(&head_, "k", ("/" + std::string(259, 'p')).c_str()), nullptr);
    EXPECT_EQ(NewSessionNode(&head_, "a|b", "/p"), nullptr);
    EXPECT_EQ(NewSessionNode(&head_, "k", "/p\r\nqzevil | /x"), nullptr);
    EXPECT_EQ(NewSessionNode(&head_, "k", nullptr), nullptr);
    EXPECT_EQ(head_, nullptr);
    ASSERT_NE(NewSessionNode(&head_, std::string(31, 'k').c_str(), ("/" + std::string(258, 'p')).c_str()), nullptr);
}

TEST_F(SessionListTest, ReadTakesTheValidLines) {
    WriteFileBytes(File("sessions.lst"),
                   "# qz1 | /commented\r\n"
                   " #k | /taken\r\n"
                   "qz2 | /a | b\r\n"
                   "qz3 |\r\n"
                   "| /nokey\r\n"
                   "no separator\r\n"
                   "\r\n"
                   "qz4\t|\t/tabs\n" +
                       std::string(32, 'k') + " | /longkey\r\n" + "qz5 | /" + std::string(259, 'p') +
                       "\r\n"
                       "qz2 | /duplicate\r\n"
                       "qz6 | /last");
    // Five lines are kept: " #k" (a leading space means it is not a comment), "qz2" split at the
    // first separator only, the tab-separated LF line, the duplicate qz2, and the final line with
    // no line end; comments, empty keys or paths, lines with no separator, blank lines and
    // over-long fields are skipped.
    EXPECT_EQ(ReadSessionList(&head_), 5);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"#k", "/taken"}, {"qz2", "/a | b"}, {"qz4", "/tabs"}, {"qz2", "/duplicate"}, {"qz6", "/last"}};
    EXPECT_EQ(Entries(), expected);
    // With duplicate keys, a look-up returns the first node in the list, and matching is
    // case-sensitive.
    EXPECT_STREQ(FindSessionNode(head_, "qz2")->path, "/a | b");
    EXPECT_EQ(FindSessionNode(head_, "QZ2"), nullptr);
    EXPECT_EQ(ReadSessionList(nullptr), 0);
}

// A node already in the list stays first, and the file's lines are appended after it in file
// order; 50000 lines also show that reading is not bound to a small line count.
TEST_F(SessionListTest, ReadAppendsAfterTheNodesAlreadyThere) {
    NewSessionNode(&head_, "qz0", "/kept");
    std::string list;
    const int kLines = 50000;
    for (int i = 1; i <= kLines; ++i) list += "qz" + std::to_string(i) + " | /s" + std::to_string(i) + "\r\n";
    WriteFileBytes(File("sessions.lst"), list);
    EXPECT_EQ(ReadSessionList(&head_), kLines);
    const std::vector<std::pair<std::string, std::string>> entries = Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kLines) + 1);
    EXPECT_EQ(entries.front(), (std::pair<std::string, std::string>{"qz0", "/kept"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"qz1", "/s1"}));
    EXPECT_EQ(entries.back(), (std::pair<std::string, std::string>{"qz50000", "/s50000"}));
}

TEST_F(SessionListTest, MissingListReadsAsEmpty) { EXPECT_EQ(ReadSessionList(&head_), 0); }

// Each node is written as "key | path" with CRLF, and reading that file back gives the same nodes
// in the same order.
TEST_F(SessionListTest, WriteGivesOneLinePerNode) {
    NewSessionNode(&head_, "qz00000001", "/s/one.conf");
    NewSessionNode(&head_, "qz00000002", "/s/two.conf");
    EXPECT_EQ(WriteSessionList(head_), 2);
    EXPECT_EQ(ReadFileBytes(File("sessions.lst")), "qz00000001 | /s/one.conf\r\nqz00000002 | /s/two.conf\r\n");

    SessionNode* reread = nullptr;
    EXPECT_EQ(ReadSessionList(&reread), 2);
    EXPECT_STREQ(reread->next->path, "/s/two.conf");
    FreeSessionList(&reread);
    EXPECT_EQ(reread, nullptr);
}

// Lines the reader skips are the user's: a rewrite keeps each of them,
// byte for byte, where it stood among the entries.
TEST_F(SessionListTest, RewriteKeepsTheLinesTheReaderSkipped) {
    const std::string longKey = std::string(32, 'k') + " | /longkey";
    const std::string longPath = "qz9 | /" + std::string(259, 'p');
    WriteFileBytes(File("sessions.lst"),
                   "# bank hosts\r\n"
                   "qz1 | /s/one.conf\r\n"
                   "no separator\r\n"
                   "qz2 | /s/two.conf\n" +
                       longKey + "\r\n" +
                       "qz3 | /s/three.conf\r\n"
                       "\r\n"
                       "qz4 |\r\n" +
                       longPath + "\r\n"
                       "# last words without a line end");
    // Only qz1, qz2 and qz3 are valid; the other seven lines are skipped ones that the rewrite
    // must keep in place.
    ASSERT_EQ(ReadSessionList(&head_), 3);
    RemoveSessionNode(&head_, "qz2");
    NewSessionNode(&head_, "qz5", "/s/five.conf");
    // The count is the nodes written, not the lines: qz2's line goes away, the skipped lines stay
    // where they stood, the last comment gains a CRLF, and the new node comes at the end.
    EXPECT_EQ(WriteSessionList(head_), 3);
    EXPECT_EQ(ReadFileBytes(File("sessions.lst")),
              "# bank hosts\r\n"
              "qz1 | /s/one.conf\r\n"
              "no separator\r\n" +
                  longKey + "\r\n" +
                  "qz3 | /s/three.conf\r\n"
                  "\r\n"
                  "qz4 |\r\n" +
                  longPath + "\r\n"
                  "# last words without a line end\r\n"
                  "qz5 | /s/five.conf\r\n");
}

// An entry whose key begins with "#" survives rewrites: bare, its line
// would read back as a comment.
TEST_F(SessionListTest, AKeyThatBeginsWithAHashReadsBackAfterARewrite) {
    WriteFileBytes(File("sessions.lst"), "qz1 | /s/one.conf\r\n #bzq0 | /san/s");
    // The leading space keeps " #bzq0" out of the comment rule, and the writer gives "#new" the
    // same leading space so that both read back as entries.
    ASSERT_EQ(ReadSessionList(&head_), 2);
    RemoveSessionNode(&head_, "qz1");
    NewSessionNode(&head_, "#new", "/s/new.conf");
    EXPECT_EQ(WriteSessionList(head_), 2);
    EXPECT_EQ(ReadFileBytes(File("sessions.lst")), " #bzq0 | /san/s\r\n #new | /s/new.conf\r\n");
    const auto written = Entries();
    FreeSessionList(&head_);
    EXPECT_EQ(ReadSessionList(&head_), 2);
    EXPECT_EQ(Entries(), written);
}

// A list that is there but cannot be read is never written over: its lines
// would be lost.
TEST_F(SessionListTest, AListThatCannotBeReadIsNotReplaced) {
    // A FIFO at the list path is a file that exists but is not a normal readable list; the write
    // must return 0 and leave the FIFO in place.
    ASSERT_EQ(::mkfifo(File("sessions.lst").c_str(), 0600), 0);
    NewSessionNode(&head_, "qz1", "/s/one.conf");
    EXPECT_EQ(WriteSessionList(head_), 0);
    struct stat info {};
    ASSERT_EQ(::stat(File("sessions.lst").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SessionListTest, AFailedWriteKeepsTheOldList) {
    NewSessionNode(&head_, "qz00000001", "/s/one.conf");
    ASSERT_EQ(WriteSessionList(head_), 1);
    const std::string before = ReadFileBytes(File("sessions.lst"));
    NewSessionNode(&head_, "qz00000002", "/s/two.conf");
    // FailRewriteAt makes the named step fail; after a failure at any step the write returns 0 and
    // the list bytes equal those of the last good write.
    for (const char* step : {"open", "write", "chmod", "fsync", "close", "rename"}) {
        SCOPED_TRACE(step);
        FailRewriteAt(step);
        EXPECT_EQ(WriteSessionList(head_), 0);
        EXPECT_EQ(ReadFileBytes(File("sessions.lst")), before);
    }
}

// A node filled by a caller to the last byte of its fields, with no zero:
// look-ups and the list file read the fields within their widths.
TEST_F(SessionListTest, FieldsWithoutTheirZeroAreReadWithinTheirWidths) {
    // A node with no terminator in either field: a look-up matches only the first kKeySize - 1
    // characters, so the full-width key is not found, and the file line is cut to the same widths.
    auto* full = new SessionNode{};
    std::memset(full->key, 'k', sizeof full->key);
    std::memset(full->path, 'p', sizeof full->path);
    head_ = full;
    const std::string key(SessionNode::kKeySize - 1, 'k');
    EXPECT_EQ(FindSessionNode(head_, key.c_str()), full);
    EXPECT_EQ(FindSessionNode(head_, (key + "k").c_str()), nullptr);
    ASSERT_EQ(WriteSessionList(head_), 1);
    EXPECT_EQ(ReadFileBytes(File("sessions.lst")), key + " | " + std::string(SessionNode::kPathSize - 1, 'p') + "\r\n");
    EXPECT_EQ(RemoveSessionNode(&head_, key.c_str()), 1);
    EXPECT_EQ(head_, nullptr);
}

// Removal drops only the first node with a matching key and returns 1, returns 0 when no node
// matches, and leaves head_ null once the last node is gone.
TEST_F(SessionListTest, RemoveAndFree) {
    NewSessionNode(&head_, "a", "/1");
    NewSessionNode(&head_, "b", "/2");
    NewSessionNode(&head_, "a", "/3");
    EXPECT_EQ(RemoveSessionNode(&head_, "a"), 1);
    EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, std::string>>{{"b", "/2"}, {"a", "/3"}}));
    EXPECT_EQ(RemoveSessionNode(&head_, "zz"), 0);
    EXPECT_EQ(RemoveSessionNode(&head_, "a"), 1);
    EXPECT_EQ(RemoveSessionNode(&head_, "b"), 1);
    EXPECT_EQ(head_, nullptr);
}

TEST(ServerKinds, NamesAndLookUp) {
    // The names array ends with nullptr after the six kinds; a look-up by exact, case-sensitive
    // name returns its index, and an unknown or null name returns 6, the number of names.
    const char* const* names = GetServerKindNames();
    const std::vector<std::string> expected = {"general", "nollotelnetd", "stelnetd", "ordatelnetd", "ordasshd",
                                               "nollotelnetd (1.3)"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], expected[i]);
    EXPECT_EQ(names[6], nullptr);
    EXPECT_EQ(FindServerKind("stelnetd"), 2);
    EXPECT_EQ(FindServerKind("STELNETD"), 6);
    EXPECT_EQ(FindServerKind("nollotelnetd (1.3)"), 5);
    EXPECT_EQ(FindServerKind(nullptr), 6);
}

}  // namespace
