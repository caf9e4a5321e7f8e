// Narrow text to wide (UTF-16) text, for the places that hand text to
// interfaces that take it wide.
#pragma once

#include <string>

namespace Tessaro {

inline constexpr unsigned kCodePageAnsi = 0;    // the process's code page: GBK
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// false for a null text, an unknown code page or text that is not valid in
// it (UTF-8); GBK bytes that are not GBK become U+FFFD, as the system's own
// conversion does.
bool MultiByteToWide(const char* text, std::u16string& wide, unsigned codePage);
bool ToWide(const char* text, std::u16string& wide);  // the process's code page
std::u16string ToWidePath(const char* text);          // empty on failure

}  // namespace Tessaro
