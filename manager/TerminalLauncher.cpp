/*
 * Builds the terminal program's and the suite icon's paths from a program folder, and starts the
 * terminal detached with the folder and key turned from GBK into Qt text.
 */
#include "manager/TerminalLauncher.h"

#include <QProcess>
#include <QStringList>

#include "platform/qt/QtText.h"

namespace kelvara::manager {

std::string TerminalProgramPath(const std::string& programFolder) { return programFolder + "/kelv"; }

std::string SuiteIconPath(const std::string& programFolder) { return programFolder + "/kelvara.png"; }

bool StartTerminal(const std::string& programFolder, const std::string& key) {
    return QProcess::startDetached(platform::FromGbk(TerminalProgramPath(programFolder)),
                                   QStringList{platform::FromGbk(key)}, platform::FromGbk(programFolder));
}

}  // namespace kelvara::manager
