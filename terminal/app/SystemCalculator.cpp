#include "terminal/app/SystemCalculator.h"

#include <QProcess>
#include <QString>

#include <cstdlib>
#include <unistd.h>

#include "platform/MessageBox.h"

namespace kelvara::app {

const std::vector<std::string>& CalculatorPrograms() {
    static const std::vector<std::string> programs = {"gnome-calculator", "galculator", "kcalc", "xcalc"};
    return programs;
}

std::string FindCalculatorProgram(const std::string& searchPath) {
    for (const std::string& program : CalculatorPrograms()) {
        std::size_t start = 0;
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

bool StartSystemCalculator() {
    const char* path = std::getenv("PATH");
    const std::string program = FindCalculatorProgram(path ? path : "/usr/bin:/bin");
    if (!program.empty() && QProcess::startDetached(QString::fromLocal8Bit(program.c_str()), {})) return true;
    platform::ShowMessageBox("无法打开计算器!", "打开计算器", platform::kMbOk);
    return false;
}

}  // namespace kelvara::app
