/*
 * Helpers for GBK text used by the session-file format: trimming, prefix and suffix tests that
 * only match at whole-character positions, case folding handed to the platform GBK routines, blank
 * collapsing, line splitting, fixed-field copying and lookup in "key:value;" pair texts.
 * NamesMatch chains Trim, CollapseBlanks and ToLowerCase, and StartsWith and EndsWith share the
 * boundary test.
 */
#include "Utility/StringHelpers.h"

#include <cstring>

#include "platform/Gbk.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

// True when pos is the start of a character (not a trail byte).
bool IsCharacterBoundary(std::string_view text, std::size_t pos) {
    // A trail byte cannot be recognised on its own, so the walk starts at 0 and steps by whole
    // characters; for "a" followed by a two-byte character the boundaries are 0, 1 and 3, so pos 2
    // is skipped and gives false.
    std::size_t i = 0;
    while (i < pos) i += platform::GbkCharLength(text, i);
    return i == pos;
}

}  // namespace

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhitespace);
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
    const std::size_t last = text.find_last_not_of(kWhitespace);
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
           IsCharacterBoundary(text, prefix.size());
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::size_t start = text.size() - suffix.size();
    // The suffix's first byte must start a character, so a suffix can never begin on a trail byte
    // of the text.
    return text.compare(start, suffix.size(), suffix) == 0 && IsCharacterBoundary(text, start);
}

std::string ToLowerCase(std::string_view text) { return platform::GbkToLower(text); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return platform::GbkEqualsIgnoreCase(a, b); }

std::string CollapseBlanks(std::string_view text) {
    std::string collapsed;
    std::size_t pos = 0;
    // Leading and trailing white space is dropped, so "  a \t b " gives "a b", and an empty or
    // all-blank text gives an empty string.
    while (pos < text.size()) {
        const std::size_t wordStart = text.find_first_not_of(kWhitespace, pos);
        if (wordStart == std::string_view::npos) break;
        std::size_t wordEnd = text.find_first_of(kWhitespace, wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = text.size();
        if (!collapsed.empty()) collapsed += ' ';
        collapsed.append(text.substr(wordStart, wordEnd - wordStart));
        pos = wordEnd;
    }
    return collapsed;
}

bool NamesMatch(std::string_view a, std::string_view b) {
    const std::string left = Trim(a);
    const std::string right = Trim(b);
    // One empty side and one non-empty side never match; two empty sides do.
    if (left.empty() || right.empty()) return left.empty() && right.empty();
    return ToLowerCase(CollapseBlanks(left)) == ToLowerCase(CollapseBlanks(right));
}

bool ReadStreamLine(std::istream& stream, std::string& line) {
    line.clear();
    // std::getline removes only the '\n', so a CRLF line keeps its '\r' here, unlike SplitLines.
    if (!std::getline(stream, line)) return false;
    return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // "a\r\nb\n" gives "a" and "b": the loop stops once start passes the last '\n'. "a\n\nb" gives
    // "a", "" and "b"; an empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool CopyTextToField(std::string_view text, char* field, std::size_t size) {
    if (field == nullptr || size == 0) return false;
    std::memset(field, 0, size);
    // The terminating zero needs one byte: with size 4, "abc" fits and "abcd" does not.
    if (text.size() + 1 > size) return false;
    if (!text.empty()) std::memcpy(field, text.data(), text.size());
    return true;
}

bool NumberToString(unsigned long long value, std::string& text) {
    text = std::to_string(value);
    // std::to_string of an integer has at least one digit, so this always returns true.
    return !text.empty();
}

char* FindKeyedValue(const char* text, const char* key, char* value, std::size_t size) {
    if (text == nullptr || key == nullptr || value == nullptr || size == 0 || *text == '\0' || *key == '\0') {
        return nullptr;
    }
    const std::string_view pairs(text);
    const std::string_view wanted(key);
    constexpr std::string_view kBeforePair = " \t\r\n\v;";
    std::size_t pos = 0;
    while (pos < pairs.size()) {
        pos = pairs.find_first_not_of(kBeforePair, pos);
        if (pos == std::string_view::npos) break;
        if (pairs.compare(pos, wanted.size(), wanted) == 0) {
            // Comparing only the key's length is not enough, so ':' must follow after optional
            // blanks: key "ab" does not match the pair "abc:1".
            std::size_t colon = pos + wanted.size();
            while (colon < pairs.size() && pairs[colon] == ' ') ++colon;
            if (colon < pairs.size() && pairs[colon] == ':') {
                const std::size_t valueStart = colon + 1;
                std::size_t valueEnd = pairs.find(';', valueStart);
                if (valueEnd == std::string_view::npos) valueEnd = pairs.size();
                const std::size_t length = valueEnd - valueStart;
                // With size 5, a value of at most 4 bytes fits beside its zero.
                if (length >= size) return nullptr;
                std::memcpy(value, pairs.data() + valueStart, length);
                value[length] = '\0';
                return value;
            }
        }
        // Resumes at the ';' that ends this pair; with none left, npos ends the loop.
        pos = pairs.find(';', pos);  // the rest of this pair
    }
    return nullptr;
}

}  // namespace Tessaro
