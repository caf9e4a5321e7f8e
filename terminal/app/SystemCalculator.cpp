/*
 * Raises or starts a desktop calculator. StartSystemCalculator first tries a window with one of
 * the known titles, then the process it started last, and only then searches PATH for a listed
 * program and starts it detached. The pid and program of that start are file-scope state shared
 * with StartedCalculatorRuns and StartedCalculatorPid, and they change only on a successful start.
 */
#include "terminal/app/SystemCalculator.h"

#include <QProcess>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/qt/DesktopWindows.h"

namespace kelvara::app {

const std::vector<std::string>& CalculatorPrograms() {
    static const std::vector<std::string> programs = {"gnome-calculator", "galculator", "kcalc", "xcalc"};
    return programs;
}

std::string FindCalculatorProgram(const std::string& searchPath) {
    // Program order comes before folder order: gnome-calculator in any PATH folder wins over kcalc
    // in an earlier folder.
    for (const std::string& program : CalculatorPrograms()) {
        std::size_t start = 0;
        // Using <= visits the segment after the last colon. For "/usr/bin:" the code tries
        // "/usr/bin", then an empty segment, which is skipped.
        while (start <= searchPath.size()) {
            const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
            const std::string folder = searchPath.substr(start, end - start);
            if (!folder.empty()) {
                const std::string candidate = folder + "/" + program;
                if (access(candidate.c_str(), X_OK) == 0) return candidate;
            }
            start = end + 1;
        }
    }
    return {};
}

const std::vector<std::string>& CalculatorWindowTitles() {
    static const std::vector<std::string> titles = {"Calculator", "\xE8\xAE\xA1\xE7\xAE\x97\xE5\x99\xA8"};  // 计算器
    return titles;
}

namespace {

qint64 g_startedPid = 0;
std::string g_startedProgram;

// The calculator started last is still running: its process is there and
// still runs the program (the id was not taken by another process since).
bool StartedCalculatorRuns(const std::string& program) {
    // Signal 0 only asks whether the process exists and can be signalled.
    if (g_startedPid <= 0 || kill(static_cast<pid_t>(g_startedPid), 0) != 0) return false;
    std::ifstream commandLine("/proc/" + std::to_string(g_startedPid) + "/cmdline", std::ios::binary);
    std::string arguments((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
    // The full path that was started is searched as a substring of the NUL-separated argument
    // bytes.
    return arguments.find(program) != std::string::npos;
}

}  // namespace

bool StartSystemCalculator() {
    if (platform::BringUpTopLevelWindow(CalculatorWindowTitles(), g_startedPid)) return true;
    if (StartedCalculatorRuns(g_startedProgram)) return true;
    const char* path = std::getenv("PATH");
    // Used when PATH is not set.
    const std::string program = FindCalculatorProgram(path ? path : "/usr/bin:/bin");
    qint64 pid = 0;
    // The pid and program are recorded only when the detached start succeeds.
    if (!program.empty() && QProcess::startDetached(QString::fromLocal8Bit(program.c_str()), {}, QString(), &pid)) {
        g_startedPid = pid;
        g_startedProgram = program;
        return true;
    }
    platform::ShowMessageBox("无法打开计算器!", "打开计算器", platform::kMbOk);
    return false;
}

std::int64_t StartedCalculatorPid() { return g_startedPid; }

}  // namespace kelvara::app
