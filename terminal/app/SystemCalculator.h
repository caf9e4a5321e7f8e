// The desktop's calculator program: the first of a list of calculators that
// is installed is started; when none is, the user is told.
#pragma once

#include <string>
#include <vector>

namespace kelvara::app {

// The calculator programs looked for, in order.
const std::vector<std::string>& CalculatorPrograms();
// The full path of the first one found in PATH; empty when none is.
std::string FindCalculatorProgram(const std::string& searchPath);
// Starts it (not waited for); shows "无法打开计算器!" when none can be started.
bool StartSystemCalculator();

}  // namespace kelvara::app
