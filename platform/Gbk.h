// GBK text: the suite's own text, the host stream and the files are GBK
// (code page 936). Conversion to Unicode happens only where text meets Qt or
// a system call, always through these helpers (ICU's code page 936 converter,
// which also takes the user-defined area).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvara::platform {

// Conversions. A byte sequence that is not valid GBK becomes U+FFFD in the
// Unicode direction; a character without a GBK form makes the narrow
// direction fail (ok set to false, result empty).
std::u16string GbkToUtf16(std::string_view gbk);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view text, bool* ok = nullptr);
std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);

// Between the two Unicode forms. UTF-8 is read strictly: false on any
// malformed, overlong or surrogate form. A lone surrogate becomes U+FFFD.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view text);

// A lead byte of a double-byte character (0x81..0xFE).
inline bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Length (1 or 2) of the character that starts at pos; a lead byte at the
// very end counts as one byte.
std::size_t GbkCharLength(std::string_view text, std::size_t pos);

// ASCII-only case folding and tests; GBK trail bytes are never touched.
inline char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char AsciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string GbkToLower(std::string_view text);
bool GbkEqualsIgnoreCase(std::string_view a, std::string_view b);

// Position of the first (last) single-byte character c, skipping the trail
// bytes of double-byte characters; npos when absent.
std::size_t GbkFind(std::string_view text, char c, std::size_t from = 0);
std::size_t GbkFindLast(std::string_view text, char c);

// The largest length <= maxBytes that does not cut a double-byte character.
std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes);

}  // namespace kelvara::platform
