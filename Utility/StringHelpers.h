// String utilities of the session-file format and the programs. Texts are
// GBK: case folding and searches touch single-byte characters only, so a
// trail byte (which may be '\' or a letter) is never taken for one.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaro {

// The white space of the string utilities.
inline constexpr std::string_view kWhitespace = " \t\v\r\f\n";

std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Whole characters only: a prefix or suffix that would begin or end inside
// a double-byte character does not match.
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// ASCII letters only, whatever the locale.
std::string ToLowerCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The white-space separated words of text joined by single blanks.
std::string CollapseBlanks(std::string_view text);
// Item and section names: both trimmed; both empty match, one empty does
// not; otherwise equal once blanks are collapsed and letters lower-cased.
bool NamesMatch(std::string_view a, std::string_view b);

// One line without its '\n'; false at the end of the stream.
bool ReadStreamLine(std::istream& stream, std::string& line);

// The lines of a whole file read into memory, each without its "\n" or
// "\r\n"; a last line without a line end counts, an empty end does not.
// The views point into text.
std::vector<std::string_view> SplitLines(std::string_view text);

// Zeroes all size bytes of field, then copies text and its terminating
// zero; false (field left zeroed) when text and the zero do not fit.
bool CopyTextToField(std::string_view text, char* field, std::size_t size);

// The number in decimal; true when the text is not empty.
bool NumberToString(unsigned long long value, std::string& text);

// In a text of pairs "key:value;" (the AdditionalData field) finds the pair
// whose key equals key and copies the raw text after ':' up to the next ';'
// or the end into value. A pair starts after blanks, tabs, CR, LF, vertical
// tabs and ';'; blanks may stand between the key and ':'. Returns value, or
// null when an argument is null or empty, the key is absent, or the value
// needs size bytes or more.
char* FindKeyedValue(const char* text, const char* key, char* value, std::size_t size);

}  // namespace Tessaro
