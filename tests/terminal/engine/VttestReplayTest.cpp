// vttest's screens 1 (cursor movements) and 8 (insert/delete) replayed
// through vtreplay must match libvterm on every screen where vttest waits
// for RETURN, except where this system differs on purpose (see the list in
// LibvtermComparisonTest.cpp). vttest runs under a pty and is answered as a
// terminal would be; its output is recorded and replayed.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kVttest = "/usr/bin/vttest";

struct Recording {
    std::string bytes;
    std::vector<std::size_t> waits;  // stream offsets where vttest waited for input
};

// Reads until vttest has been quiet for `quiet`, or `limit` has passed.
void ReadUntilQuiet(int fd, std::string& into, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval timeout{0, static_cast<suseconds_t>(quiet.count() * 1000)};
        if (select(fd + 1, &set, nullptr, nullptr, &timeout) <= 0) return;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) return;
        into.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs vttest at 24 x 80, answers its device-attributes query as a VT100,
// picks `choice` from the menu and presses RETURN `returns` times.
Recording RecordVttest(const std::string& choice, int returns) {
    Recording recording;
    winsize size{24, 80, 0, 0};
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "vt100", 1);
        execl(kVttest, "vttest", "24x80.80", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return recording;
    using std::chrono::milliseconds;
    std::vector<std::string> inputs = {"\x1b[?1;2c", choice + "\r"};
    for (int i = 0; i < returns; ++i) inputs.push_back("\r");
    ReadUntilQuiet(fd, recording.bytes, milliseconds(500), milliseconds(5000));
    for (const std::string& input : inputs) {
        recording.waits.push_back(recording.bytes.size());
        if (write(fd, input.data(), input.size()) < 0) break;
        ReadUntilQuiet(fd, recording.bytes, milliseconds(300), milliseconds(5000));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fd);
    return recording;
}

struct Screen {
    std::vector<std::string> rows;
    std::string cursor;
};

std::vector<Screen> ReplayThroughVtreplay(const std::string& file, const std::vector<std::size_t>& offsets) {
    std::string command = std::string(KELVARA_BINARY_DIR) +
                          "/bin/vtreplay --set \"Emulation Type=0\" --set \"Support GBK=0\" --set \"Line Feed=1\"";
    for (std::size_t offset : offsets) command += " --at " + std::to_string(offset);
    command += " " + file;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<Screen> screens;
    if (!pipe) return screens;
    Screen screen;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe.get()) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.rfind("cursor ", 0) == 0) {
            screen.cursor = text;
            screens.push_back(screen);
            screen = Screen{};
        } else {
            screen.rows.push_back(text);
        }
    }
    return screens;
}

// libvterm ignores DECCOLM (CSI ? 3 h / l); a DEC terminal, and this one,
// also clear the page and home the cursor with it, which vttest relies on.
// The reference gets that clear in its place.
std::string WithDeccolmAsClear(std::string bytes) {
    for (const char* deccolm : {"\x1b[?3l", "\x1b[?3h"}) {
        for (std::size_t at = bytes.find(deccolm); at != std::string::npos; at = bytes.find(deccolm, at)) {
            bytes.replace(at, 5, "\x1b[2J\x1b[H");
        }
    }
    return bytes;
}

Screen ReferenceScreen(const std::string& raw) {
    const std::string bytes = WithDeccolmAsClear(raw);
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(24, 80), vterm_free);
    vterm_set_utf8(vt.get(), 0);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt.get(), bytes.data(), bytes.size());
    Screen result;
    for (int row = 0; row < 24; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            const uint32_t c = cell.chars[0];
            text += (c == 0) ? ' ' : (c < 0x80 ? static_cast<char>(c) : '#');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        result.rows.push_back(text);
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &pos);
    result.cursor = "cursor " + std::to_string(pos.row + 1) + " " + std::to_string(pos.col + 1);
    return result;
}

// libvterm stays at 80 columns; only screens drawn at 80 columns compare.
bool DrawnAt80Columns(const std::string& prefix) {
    const std::size_t wide = prefix.rfind("\x1b[?3h");
    const std::size_t narrow = prefix.rfind("\x1b[?3l");
    return wide == std::string::npos || (narrow != std::string::npos && narrow > wide);
}

// The screen of vttest's "cursor-control characters inside ESC sequences":
// here a control byte aborts the sequence.
bool HasControlInsideSequence(const std::string& bytes, std::size_t from, std::size_t to) {
    return bytes.substr(from, to - from).find("\x1b[1\x0b" "A") != std::string::npos;
}

void CompareVttestMenu(const std::string& choice, int returns, int minimumScreens) {
    if (access(kVttest, X_OK) != 0) GTEST_SKIP() << "vttest is not installed";
    const Recording recording = RecordVttest(choice, returns);
    ASSERT_GT(recording.waits.size(), 2u);
    const std::string file =
        ::testing::TempDir() + "vttest-menu-" + choice + "-" + std::to_string(getpid()) + ".bin";
    std::ofstream(file, std::ios::binary) << recording.bytes;

    // The screens vttest waits on after the menu choice.
    std::vector<std::size_t> offsets(recording.waits.begin() + 2, recording.waits.end());
    const std::vector<Screen> ours = ReplayThroughVtreplay(file, offsets);
    ASSERT_EQ(ours.size(), offsets.size() + 1);
    int compared = 0;
    std::size_t previous = recording.waits[1];
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t offset = offsets[i];
        const std::string prefix = recording.bytes.substr(0, offset);
        const bool comparable = offset > previous && DrawnAt80Columns(prefix) &&
                                !HasControlInsideSequence(recording.bytes, previous, offset);
        previous = offset;
        if (!comparable) continue;
        SCOPED_TRACE("vttest menu " + choice + ", screen at byte " + std::to_string(offset));
        const Screen reference = ReferenceScreen(prefix);
        ASSERT_EQ(ours[i].rows.size(), reference.rows.size());
        for (std::size_t row = 0; row < reference.rows.size(); ++row) {
            EXPECT_EQ(ours[i].rows[row], reference.rows[row]) << "row " << row + 1;
        }
        EXPECT_EQ(ours[i].cursor, reference.cursor);
        ++compared;
    }
    EXPECT_GE(compared, minimumScreens);
    ::testing::Test::RecordProperty("screens_compared", compared);
    std::remove(file.c_str());
}

TEST(VttestReplay, CursorMovementScreensMatchLibvterm) { CompareVttestMenu("1", 8, 4); }

TEST(VttestReplay, InsertDeleteScreensMatchLibvterm) { CompareVttestMenu("8", 16, 7); }

}  // namespace
