// The system's own text for an error number (errno values on this machine).
#pragma once

#include <string>

namespace Tessaro {

// false for a number the system has no text for (text then says so).
bool GetSystemErrorText(int code, std::string& text);
// The text for the current errno.
bool GetLastErrorText(std::string& text);

}  // namespace Tessaro
