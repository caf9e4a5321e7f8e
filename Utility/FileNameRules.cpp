/*
 * Checks and trims names that are to become file names, and reads or raises the counter that
 * follows the copy prefix. Scans step over whole GBK characters by their byte length, so the trail
 * byte of a double-byte character is never taken for a forbidden ASCII character. ParseCopyPrefix
 * and IncrementCopyCounter both need the prefix at the very start and share ReadCounter for the
 * "(n)" after it.
 */
#include "Utility/FileNameRules.h"

#include <climits>
#include <set>

#include "platform/Gbk.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

constexpr std::string_view kForbiddenPunctuation = "\\/:*?\"<>|";

bool IsForbiddenCharacter(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 0x01 && byte <= 0x1F) || kForbiddenPunctuation.find(c) != std::string_view::npos;
}

// Reads the "(n)" right after the copy prefix. Returns the position after
// ')' and n, or npos when the form is not there or n does not fit an int.
std::size_t ReadCounter(const std::string& name, int& number) {
    std::size_t pos = kCopyPrefix.size();
    if (pos >= name.size() || name[pos] != '(') return std::string::npos;
    ++pos;
    const std::size_t digitsStart = pos;
    long long value = 0;
    while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9') {
        value = value * 10 + (name[pos] - '0');
        // Checked after each digit, so a long run of digits stops before the value can overflow.
        if (value > INT_MAX) return std::string::npos;
        ++pos;
    }
    // At least one digit and a closing ')' are needed: "(", "()" and "(12" all fail.
    if (pos == digitsStart || pos >= name.size() || name[pos] != ')') return std::string::npos;
    number = static_cast<int>(value);
    return pos + 1;
}

bool HasCopyPrefix(const std::string& name) { return name.compare(0, kCopyPrefix.size(), kCopyPrefix) == 0; }

}  // namespace

bool TrimFileNameText(std::string& name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) {
        name.clear();
        return false;
    }
    name.erase(0, first);
    const std::size_t last = name.find_last_not_of(" .");
    name.resize(last == std::string::npos ? 0 : last + 1);
    return true;
}

bool CheckFileName(const std::string& name, std::string& offending) {
    offending.clear();
    if (name.size() >= kFileNameLimit) return false;
    std::string trimmed = name;
    // TrimFileNameText returns true yet can leave a name such as "..." empty, which the empty()
    // test catches.
    if (!TrimFileNameText(trimmed) || trimmed.empty()) return false;
    if (trimmed.front() == '.') {
        offending = ".";
        return false;
    }
    for (std::size_t i = 0; i < trimmed.size();) {
        const std::size_t length = platform::GbkCharLength(trimmed, i);
        if (length == 1 && IsForbiddenCharacter(trimmed[i])) {
            offending = std::string(1, trimmed[i]);
            return false;
        }
        i += length;
    }
    // The stem is the text before the first dot, with the blanks before that dot removed, so "con
    // .txt" yields "con".
    std::string stem = trimmed.substr(0, trimmed.find('.'));
    stem.resize(stem.find_last_not_of(' ') + 1);
    // Only stems of 3 to 6 bytes can match a reserved name, from "aux" to "clock$", so shorter or
    // longer stems skip the lookup.
    if (stem.size() >= 3 && stem.size() <= 6 && IsReservedDeviceName(stem)) {
        offending = stem;
        return false;
    }
    return true;
}

bool IsReservedDeviceName(std::string_view name) {
    static const std::set<std::string> reserved = {
        "aux",  "com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "con",
        "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9", "nul",  "prn", "clock$",
    };
    return reserved.count(platform::GbkToLower(name)) != 0;
}

bool ParseCopyPrefix(const std::string& name, int& counter) {
    counter = 0;
    if (!HasCopyPrefix(name)) return false;
    int number = 0;
    // A prefix with no readable "(n)", or with n of 0 or 1, counts as 1.
    counter = (ReadCounter(name, number) != std::string::npos && number > 1) ? number : 1;
    return true;
}

bool IncrementCopyCounter(std::string& name) {
    if (!HasCopyPrefix(name)) return false;
    int number = 0;
    const std::size_t afterCounter = ReadCounter(name, number);
    // INT_MAX is refused so number + 1 cannot overflow.
    if (afterCounter == std::string::npos || number < 1 || number == INT_MAX) return false;
    // Example: prefix + "(2) a" becomes prefix + "(3) a"; leading zeros are lost, "(007)" turning
    // into "(8)".
    name = std::string(kCopyPrefix) + "(" + std::to_string(number + 1) + ")" + name.substr(afterCounter);
    return true;
}

}  // namespace Tessaro
