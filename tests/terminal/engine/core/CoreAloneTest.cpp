// The terminal core with no floor above it: host bytes go through the
// parser onto the screen, replies leave through the reply port, and the
// sequences whose work belongs to the host road or the session services
// are taken whole and do nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {
namespace {

class RecordingReplies : public IReplyPort {
public:
    int WriteReply(const std::uint8_t* bytes, int length) override {
        text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return length;
    }
    std::string text;
};

class CoreAlone : public ::testing::Test {
protected:
    CoreAlone() {
        SetSessionRecordDefaults(core->params);
        core->params->EmulationType = kEmuVt100;
        core->host.replies = &replies;
        InitScreen(*core);
        ResetParser(*core);
    }

    void Feed(const std::string& bytes) {
        FeedHostBytes(*core, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    }

    std::string Row(int row) {
        std::string text;
        const ScreenCell* cells = RowRecord(core->screen, row).cells;
        for (int c = 0; c < core->screen.columnCount; ++c) text += static_cast<char>(cells[c].code & 0xFF);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }

    std::unique_ptr<TerminalCore> core = std::make_unique<TerminalCore>();
    RecordingReplies replies;
};

TEST_F(CoreAlone, PrintsMovesAndErases) {
    Feed("first\r\nsecond\x1b[3;5Hthird\x1b[1;3H\x1b[K");
    EXPECT_EQ(Row(1), "fi");
    EXPECT_EQ(Row(2), "second");
    EXPECT_EQ(Row(3), "    third");
    EXPECT_EQ(core->screen.cursor.row, 1);
    EXPECT_EQ(core->screen.cursor.column, 3);
}

TEST_F(CoreAlone, RepliesLeaveThroughTheReplyPort) {
    Feed("\x1b[c\x1b[5n\x1b[2;7H\x1b[6n");
    EXPECT_EQ(replies.text, "\x1b[?1;2c\x1b[0n\x1b[02;07R");
}

// What the floors above would answer is asked of hooks no floor filled:
// no printer, no local address.
TEST_F(CoreAlone, ReportsOfTheFloorsAboveAnswerAsIfNothingIsThere) {
    Feed("\x1b[?15n\x1bS");
    EXPECT_EQ(replies.text, "\x1b[?13n");
}

struct UpwardCase {
    const char* what;
    std::string bytes;
};

const UpwardCase kUpwardCases[] = {
    {"aux routes reset", "\x1b%A"},
    {"aux device select", "\x1b!Y"},
    {"aux cursor", "\x1bzI"},
    {"print screen", "\x1bzh"},
    {"aux route", "\x1b[1;2%L"},
    {"aux close", "\x1b[1<"},
    {"aux open", "\x1b[1>"},
    {"printer controller on and off", "\x1b[5i\x1b[4i"},
    {"host parameter request", "\x1b[1;2%S"},
    {"IME selection", "\x1b^1"},
};

class CoreAloneUpward : public CoreAlone, public ::testing::WithParamInterface<UpwardCase> {};

TEST_P(CoreAloneUpward, TheSequenceIsTakenWholeAndTheTextAfterItPrints) {
    Feed(GetParam().bytes + "after");
    EXPECT_EQ(Row(1), "after") << GetParam().what;
    EXPECT_EQ(replies.text, "") << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Hooks, CoreAloneUpward, ::testing::ValuesIn(kUpwardCases));

}  // namespace
}  // namespace kelvara::engine
