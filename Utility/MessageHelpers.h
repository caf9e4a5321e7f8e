// Message boxes of the settings library and the programs. Every box goes
// through the platform's message sink, so a test answers it from a script.
#pragma once

#include <string>

namespace Tessaro {

// Each returns the button pressed (platform MessageAnswer). Texts are GBK;
// a null text or caption shows as empty. window is the owner, or null.
int ShowMessage(const char* text, const char* caption, unsigned style, void* window = nullptr);
int ShowInfoMessage(const char* text, const char* caption, void* window = nullptr);     // 0x10040
int ShowWarningMessage(const char* text, const char* caption, void* window = nullptr);  // 0x10030
int AskYesNo(const char* text, const char* caption, void* window = nullptr);            // 0x10024
int ShowInfoMessageText(const std::string& text, const std::string& caption, void* window = nullptr);
int AskYesNoText(const std::string& text, const std::string& caption, void* window = nullptr);

}  // namespace Tessaro
