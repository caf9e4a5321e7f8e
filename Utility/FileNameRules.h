// Names that become file names (connection names, shortcut names): what a
// name may hold, and the copy prefix of copied connections.
#pragma once

#include <string>
#include <string_view>

namespace Tessaro {

// "复件 " in GBK, with its trailing blank. Spelled as bytes so that it is
// GBK in every build.
inline constexpr std::string_view kCopyPrefix = "\xB8\xB4\xBC\xFE\x20";

// A name must be shorter than this many bytes.
inline constexpr std::size_t kFileNameLimit = 218;

// Leading blanks off; false when nothing is left; then trailing blanks and
// dots off.
bool TrimFileNameText(std::string& name);

// True when name can be a file name. Otherwise offending gets what is wrong:
// "." for a leading dot, the first character that is not allowed, or the
// reserved device name; it stays empty when the name is too long or holds
// nothing usable.
bool CheckFileName(const std::string& name, std::string& offending);

// aux, con, nul, prn, clock$, com1..com9, lpt1..lpt9 in any letter case.
bool IsReservedDeviceName(std::string_view name);

// Without the copy prefix: counter 0, false. With it: counter n when "(n)"
// with n > 1 directly follows the prefix, else 1; true.
bool ParseCopyPrefix(const std::string& name, int& counter);

// prefix + "(n)" + rest with n >= 1 becomes prefix + "(n+1)" + rest; false
// and the name unchanged for any other form.
bool IncrementCopyCounter(std::string& name);

}  // namespace Tessaro
