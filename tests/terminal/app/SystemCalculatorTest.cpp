/*
 * Checks how a calculator program is looked up along a PATH-style list, and that
 * StartSystemCalculator starts one only when none is already running. CalculatorPath gives each
 * test a temporary root with folders a and b to put small shell scripts in. RunningCalculator
 * installs an xcalc script that logs each start to a file and then loops, and it points PATH at
 * that script with DISPLAY removed. Its tests count the lines in that file to learn how many
 * starts happened, and EndStarted kills the process StartSystemCalculator reports as started.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "support/PrivateDisplay.h"
#include "terminal/app/SystemCalculator.h"

namespace kelvara::app {
namespace {

namespace fs = std::filesystem;

class CalculatorPath : public ::testing::Test {
protected:
    CalculatorPath() {
        char pattern[] = "/tmp/kelv-calc-test-XXXXXX";
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ + "/a");
        fs::create_directories(root_ + "/b");
    }
    ~CalculatorPath() override { fs::remove_all(root_); }
    void Program(const std::string& folder, const std::string& name, bool executable = true) {
        const std::string path = root_ + "/" + folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n";
        // The mode bits decide whether the lookup counts the program as installed.
        chmod(path.c_str(), executable ? 0755 : 0644);
    }
    std::string root_;
};

TEST_F(CalculatorPath, TheFirstInstalledCalculatorOfTheListWins) {
    const std::string path = root_ + "/a:" + root_ + "/b";
    EXPECT_EQ(FindCalculatorProgram(path), "");
    Program("a", "xcalc");
    EXPECT_EQ(FindCalculatorProgram(path), root_ + "/a/xcalc");
    Program("b", "galculator");
    // galculator wins although its folder comes later, so the calculator's rank is decided before
    // the folder order.
    EXPECT_EQ(FindCalculatorProgram(path), root_ + "/b/galculator");  // earlier in the list
    Program("a", "gnome-calculator", false);  // not executable: not installed
    EXPECT_EQ(FindCalculatorProgram(path), root_ + "/b/galculator");
    // Empty entries at the start, in the middle and at the end of the list are passed over.
    EXPECT_EQ(FindCalculatorProgram("::" + root_ + "/b:"), root_ + "/b/galculator");
}

// Environment variables set for one test and put back after it.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // Whether the variable existed is recorded, so the destructor can remove it instead of
        // leaving it set to an empty value.
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnvironment() {
        // Restoring in reverse means a variable that was set twice ends with the value it had
        // before the first Set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// Alt+K on a desktop whose calculator windows cannot be searched (no X11
// display): the calculator this program started is not started again while
// it runs, and is once it has ended.
class RunningCalculator : public CalculatorPath {
protected:
    RunningCalculator() {
        const std::string script = root_ + "/a/xcalc";
        // Each start appends one line to the starts file; the script sets its own PATH because the
        // test's PATH holds only folder a.
        std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\necho started >> " << root_ << "/starts\nwhile :; do sleep 1; done\n";
        chmod(script.c_str(), 0755);
        environment_.Set("PATH", (root_ + "/a").c_str());
        // Removing DISPLAY leaves no X11 display, so no calculator windows can be searched for.
        environment_.Set("DISPLAY", nullptr);
    }
    ~RunningCalculator() override { EndStarted(); }
    int Starts() const {
        std::ifstream file(root_ + "/starts");
        int lines = 0;
        for (std::string line; std::getline(file, line);) ++lines;
        return lines;
    }
    bool WaitForStarts(int wanted) const {
        // Polls up to 500 times, 10 ms apart (about 5 s), until the wanted count is reached.
        for (int i = 0; i < 500 && Starts() < wanted; ++i) usleep(10000);
        return Starts() == wanted;
    }
    void EndStarted() {
        const pid_t pid = static_cast<pid_t>(StartedCalculatorPid());
        // With no started process, or a kill that fails, there is nothing to wait for.
        if (pid <= 0 || kill(pid, SIGKILL) != 0) return;
        // Gone, or a zombie its new parent has not reaped yet.
        auto running = [pid] {
            std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
            // A zombie's cmdline reads empty, so the wait ends for a zombie as it does for a
            // process that is gone.
            return commandLine.peek() != std::char_traits<char>::eof();
        };
        for (int i = 0; i < 500 && running(); ++i) usleep(10000);
    }
    ScopedEnvironment environment_;
};

TEST_F(RunningCalculator, ASecondPressBringsUpTheRunningOneInsteadOfAnother) {
    // Clears any calculator left running from earlier, so the first press has to start one.
    EndStarted();
    ASSERT_TRUE(StartSystemCalculator());
    ASSERT_TRUE(WaitForStarts(1));
    EXPECT_TRUE(StartSystemCalculator());
    // Two more presses while it runs, and a 300 ms pause to give a wrong start time to show up in
    // the count.
    EXPECT_TRUE(StartSystemCalculator());
    usleep(300000);
    EXPECT_EQ(Starts(), 1);
    EndStarted();
    // Once the started calculator has ended, a press starts a new one.
    EXPECT_TRUE(StartSystemCalculator());
    EXPECT_TRUE(WaitForStarts(2));
}

// On an X11 desktop a window titled as a calculator is brought up and
// nothing is started.
TEST_F(RunningCalculator, ACalculatorWindowOnTheDesktopIsBroughtUp) {
    testsupport::PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty());
    environment_.Set("DISPLAY", display.Name().c_str());
    xcb_connection_t* connection = xcb_connect(display.Name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    // The root window of the display's first screen.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string title = "Calculator";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(connection, window);
    // The reply forces a round trip, so the server has the mapped window before the calculator
    // search runs.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // round trip
    EndStarted();
    EXPECT_TRUE(StartSystemCalculator());
    usleep(300000);
    // The titled window was found, so the script never ran.
    EXPECT_EQ(Starts(), 0);
    auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    ASSERT_NE(focus, nullptr);
    // Bringing the window up gave it the input focus.
    EXPECT_EQ(focus->focus, window);
    free(focus);
    xcb_disconnect(connection);
}

}  // namespace
}  // namespace kelvara::app
