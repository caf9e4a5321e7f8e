// A fresh engine whose replies are read from its reply port (no link
// behind it), fed host bytes and read back as row texts and a cursor. Shared by the screen,
// parser and action tests and the comparison with libvterm.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/engine/session/Engine.h"
#include "terminal/engine/core/CorePorts.h"
#include "terminal/engine/core/DrawnRowCache.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"
#include "tests/support/EngineStandIns.h"

namespace kelvara::engine::testing {

// The reply port as the tests read it: every reply piece kept apart.
using ReplyRecorder = ::kelvara::testing::RecordingReplyPort;

// The row's characters (the low byte of each cell; both bytes of a
// double-byte pair), trailing blanks cut.
inline std::string RowText(Engine& engine, int row) {
    std::string text;
    const ScreenCell* cells = RowRecord(engine.screen, row).cells;
    for (int c = 0; c < engine.screen.columnCount; ++c) {
        const ScreenCell& cell = cells[c];
        const bool lead = (cell.attribute & kCellDoubleByte) && !(cell.attribute & kCellTrailHalf);
        text += static_cast<char>(lead ? cell.code >> 8 : cell.code & 0xFF);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// What a test may set on the record before the engine starts.
struct TerminalSetup {
    int type = kEmuVt100;
    bool gbk = true;
    bool autoWrap = true;
    int profile = 0;
    int rows = 24;
    bool colourMode = false;
};

class Terminal {
public:
    explicit Terminal(const TerminalSetup& setup = {}) : engine_(std::make_unique<Engine>()) {
        SessionParams& params = Params(*engine_);
        params.CommunicationMode = 1;
        params.LocalMode = kLinkOnLine;
        params.EmulationType = static_cast<std::uint8_t>(setup.type);
        params.SupportGbk = setup.gbk ? 1 : 0;
        params.LineFeed = setup.autoWrap ? 1 : 0;
        params.UserVersion = static_cast<std::uint8_t>(setup.profile);
        params.EditLines25 = setup.rows == 25 ? 1 : 0;
        params.ColorMode = setup.colourMode ? 1 : 0;
        engine_->host.replies = &replies_;
        engine_->host.drawnRows = drawnRows_.get();
        ResetParser(*engine_);
        InitScreen(*engine_);
    }

    Engine& engine() { return *engine_; }
    SessionParams& params() { return Params(*engine_); }

    // Replies take the host road again (SendToHost), as in the program:
    // the tests of the road's loop-back in local mode need it.
    void UseHostRoadForReplies() { engine_->host.replies = nullptr; }

    Terminal& Feed(std::string_view bytes) {
        FeedHostBytes(*engine_, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        return *this;
    }

    std::string Row(int row) { return RowText(*engine_, row); }

    std::vector<std::string> Rows(int count) {
        std::vector<std::string> rows;
        for (int r = 1; r <= count; ++r) rows.push_back(Row(r));
        return rows;
    }

    const ScreenCell& Cell(int row, int column) { return *CellAt(engine_->screen, row, column); }

    std::pair<int, int> Cursor() const { return {engine_->screen.cursor.row, engine_->screen.cursor.column}; }

    std::string TakeReplies() {
        std::string taken = replies_.All();
        replies_.sends.clear();
        return taken;
    }

private:
    std::unique_ptr<Engine> engine_;
    // Kept beside the engine, as the program keeps it.
    std::unique_ptr<DrawnRowCache> drawnRows_ = std::make_unique<DrawnRowCache>();
    ReplyRecorder replies_;
};

// A case of a behaviour table: bytes fed to a fresh terminal, the rows
// expected from row 1 on (only as many as given), the cursor (0: not
// checked) and the replies.
struct ScreenCase {
    const char* what;
    TerminalSetup setup;
    std::string bytes;
    std::vector<std::string> rows;
    std::pair<int, int> cursor;
    std::string reply;
    // Settings changed after the start and before the bytes.
    std::function<void(Terminal&)> prepare = nullptr;
};

// Runs a table of cases, each on a fresh terminal.
inline void RunCases(const std::vector<ScreenCase>& cases) {
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal(c.setup);
        if (c.prepare) c.prepare(terminal);
        terminal.Feed(c.bytes);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(terminal.Row(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
        }
        if (c.cursor.first != 0) {
            EXPECT_EQ(terminal.Cursor(), c.cursor);
        }
        EXPECT_EQ(terminal.TakeReplies(), c.reply);
    }
}

}  // namespace kelvara::engine::testing
