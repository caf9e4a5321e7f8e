// The desktop's calculator program: a calculator already on the desktop is
// brought to the front; otherwise the first of a list of calculators that is
// installed is started; when none is, the user is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::app {

// The calculator programs looked for, in order.
const std::vector<std::string>& CalculatorPrograms();
// The full path of the first one found in PATH; empty when none is.
std::string FindCalculatorProgram(const std::string& searchPath);
// The window titles of a running calculator (UTF-8).
const std::vector<std::string>& CalculatorWindowTitles();

// Brings up a running calculator: a window titled as one, or the one this
// process started (while it runs, even where its window cannot be reached,
// no second one is started). Else starts one; shows "无法打开计算器!" when
// none can be started.
bool StartSystemCalculator();
// The process id of the calculator this process started last (0: none).
std::int64_t StartedCalculatorPid();

}  // namespace kelvara::app
