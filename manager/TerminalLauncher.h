// Starts one terminal program for a connection: the program folder's
// "kelv", the connection key as its only argument, the program folder as
// its working folder. The terminal runs on its own; nobody waits for it.
#pragma once

#include <string>

namespace kelvara::manager {

// programFolder and key are GBK. True when the process was started.
bool StartTerminal(const std::string& programFolder, const std::string& key);

// The terminal program of a program folder.
std::string TerminalProgramPath(const std::string& programFolder);

// The suite's icon file of a program folder (written there at build time).
std::string SuiteIconPath(const std::string& programFolder);

}  // namespace kelvara::manager
