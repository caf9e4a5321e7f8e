/*
 * Wraps the platform's message box call with fixed styles. The forms that take char pointers turn
 * a null text or caption into an empty string before passing it on. The std::string forms call the
 * platform directly. Each returns what the platform call returns.
 */
#include "Utility/MessageHelpers.h"

#include "platform/MessageBox.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

int ShowMessage(const char* text, const char* caption, unsigned style, void* window) {
    return platform::ShowMessageBox(OrEmpty(text), OrEmpty(caption), style, window);
}

int ShowInfoMessage(const char* text, const char* caption, void* window) {
    return ShowMessage(text, caption, platform::kMbStyleInfo, window);
}

int ShowWarningMessage(const char* text, const char* caption, void* window) {
    return ShowMessage(text, caption, platform::kMbStyleWarning, window);
}

int AskYesNo(const char* text, const char* caption, void* window) {
    return ShowMessage(text, caption, platform::kMbStyleQuestionYesNo, window);
}

// The std::string forms need no null check, so they skip ShowMessage and pass the style
// themselves.
int ShowInfoMessageText(const std::string& text, const std::string& caption, void* window) {
    return platform::ShowMessageBox(text, caption, platform::kMbStyleInfo, window);
}

int AskYesNoText(const std::string& text, const std::string& caption, void* window) {
    return platform::ShowMessageBox(text, caption, platform::kMbStyleQuestionYesNo, window);
}

}  // namespace Tessaro
