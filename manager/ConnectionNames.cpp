/*
 * Builds the names offered for a new connection and for a copy from the task names the connections
 * have now. The default name takes the highest number found after the fixed prefix and adds one.
 * The copy name tries the plain copy prefix, then the first counter, then raises the counter until
 * the name is untaken in any letter case.
 */
#include "manager/ConnectionNames.h"

#include <cstdint>
#include <limits>
#include <set>

#include "Utility/FileNameRules.h"
#include "Utility/StringHelpers.h"
#include "manager/ConnectionFields.h"
#include "platform/Gbk.h"

namespace kelvara::manager {
namespace {

constexpr char kDefaultNamePrefix[] = "仿真窗口";
constexpr char kFirstCopyCounter[] = "(2) ";

// The number of a default name's tail: all digits, and within 32 bits.
bool ReadNameNumber(const std::string& tail, std::uint64_t& number) {
    // Ten digits always fit in 64 bits, but "4294967296" still fails the 32-bit check below.
    if (tail.empty() || tail.size() > 10) return false;
    number = 0;
    for (char c : tail) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number <= std::numeric_limits<std::uint32_t>::max();
}

class TakenNames {
public:
    explicit TakenNames(const std::vector<std::string>& names) {
        // Each name is folded to lower case once, so each Has is one set lookup.
        for (const std::string& name : names) folded_.insert(platform::GbkToLower(name));
    }
    bool Has(const std::string& name) const { return folded_.count(platform::GbkToLower(name)) != 0; }

private:
    std::set<std::string> folded_;
};

}  // namespace

std::string MakeDefaultConnectionName(const std::vector<std::string>& names) {
    const std::string prefix = kDefaultNamePrefix;
    std::uint64_t largest = 0;
    for (const std::string& name : names) {
        const std::string trimmed = Tessaro::Trim(name);
        if (!Tessaro::StartsWith(trimmed, prefix)) continue;
        std::uint64_t number = 0;
        // Tails such as "" or "12a" are skipped; names ending in 3 and 10 give largest 10 and the
        // result ends in 11.
        if (ReadNameNumber(trimmed.substr(prefix.size()), number) && number > largest) largest = number;
    }
    return prefix + std::to_string(largest + 1);
}

std::string MakeCopyName(const std::string& name, const std::vector<std::string>& names) {
    const TakenNames taken(names);
    const std::string prefix(Tessaro::kCopyPrefix);
    std::string candidate;
    int counter = 0;
    // A name whose counter is already above 1 starts from itself; any other name tries the bare
    // prefix first.
    if (Tessaro::ParseCopyPrefix(name, counter) && counter > 1) {
        candidate = name;
    } else {
        candidate = prefix + name;
        if (!taken.Has(candidate)) return candidate;
        candidate = prefix + kFirstCopyCounter + name;
        if (!taken.Has(candidate)) return candidate;
    }
    // Each round takes the next counter; the names are finitely many.
    for (;;) {
        // When IncrementCopyCounter reports failure, the loop ends with the copy prefix put before
        // the candidate as it stands.
        if (!Tessaro::IncrementCopyCounter(candidate)) return prefix + candidate;
        if (!taken.Has(candidate)) return candidate;
    }
}

// Counts bytes, so a double-byte character counts two: ten of them are 20 bytes, which is too
// long.
bool IsNameTooLong(const std::string& name) { return name.size() > static_cast<std::size_t>(kNameMaxBytes); }

}  // namespace kelvara::manager
