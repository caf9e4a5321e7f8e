/*
 * Converts between GBK and Unicode and handles GBK byte strings without splitting double-byte
 * characters. The GBK directions go through a per-thread ICU converter that is reset before every
 * use; UTF-8 reaches GBK by way of UTF-16, and GBK reaches UTF-8 the same way back. The search,
 * case and cut helpers all walk from the start of the text with GbkCharLength, so a trail byte
 * equal to an ASCII byte is never read as one.
 */
#include "platform/Gbk.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace kelvara::platform {
namespace {

// ICU's code page 936 table: 0x80 is the euro sign and the user-defined
// area (AAA1..AFFE, F8A1..FEFE, A140..A7A0) maps to U+E000.. and back.
constexpr const char* kCodePage936 = "windows-936-2000";

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter keeps state between calls, so each thread has its own.
// Unicode to GBK stops at the first character that has no GBK form; GBK to
// Unicode substitutes U+FFFD for bytes that are not GBK.
UConverter* ThreadConverter() {
    // Opened once per thread on first use; if opening or setting either callback fails, that
    // thread keeps a null converter for good, and its GBK conversions return empty.
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr opened(ucnv_open(kCodePage936, &status));
        if (U_FAILURE(status)) return ConverterPtr();
        ucnv_setFromUCallBack(opened.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(opened.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) return ConverterPtr();
        return opened;
    }();
    // Reset before each use so that no state left by the previous conversion on this thread
    // carries into the next.
    if (converter) ucnv_reset(converter.get());
    return converter.get();
}

// Trail bytes run 0x40..0xFE without 0x7F, so ASCII letters and symbols such as 0x5C can be the
// second byte of a double-byte character.
bool IsGbkTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // lone surrogate
        }
        // Byte count by range: below 0x80 one, below 0x800 two, below 0x10000 three, else four;
        // 0x4E2D gives E4 B8 AD.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        char32_t code;
        char32_t minimum;
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1; code = lead & 0x1F; minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2; code = lead & 0x0F; minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3; code = lead & 0x07; minimum = 0x10000;
        } else {
            return false;
        }
        // The lead needs extra bytes after it: C3 as the last byte gives size - i = 1, not above
        // extra = 1, so the text ends early and fails.
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // minimum catches overlong forms that the lead test lets through: E0 80 80 decodes to 0,
        // below 0x800.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += extra + 1;
    }
    return true;
}

// The pointer forms of ICU's conversion take texts of any length. A GBK
// byte gives at most one UTF-16 unit, a UTF-16 unit at most two GBK bytes,
// so one pass with a buffer of that size converts everything.
std::u16string GbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) return {};
    UConverter* converter = ThreadConverter();
    if (!converter) return {};
    // One unit per GBK byte plus one spare; out is shrunk below to the units ICU actually wrote.
    std::u16string out(gbk.size() + 1, u'\0');
    UChar* target = reinterpret_cast<UChar*>(out.data());
    const char* source = gbk.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, target + out.size(), &source, source + gbk.size(), nullptr, true, &status);
    // Bad bytes alone do not fail, since the substitute callback replaces them; only a failure
    // status gives an empty result.
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data())));
    return out;
}

std::string GbkToUtf8(std::string_view gbk) { return Utf16ToUtf8(GbkToUtf16(gbk)); }

std::string Utf16ToGbk(std::u16string_view text, bool* ok) {
    if (ok) *ok = true;
    if (text.empty()) return {};
    UConverter* converter = ThreadConverter();
    // Two bytes per UTF-16 unit plus two spare; a character with no GBK form stops the conversion
    // with a failure status, giving empty and ok false.
    std::string out(text.size() * 2 + 2, '\0');
    char* target = out.data();
    const UChar* source = reinterpret_cast<const UChar*>(text.data());
    UErrorCode status = U_ZERO_ERROR;
    if (converter) {
        ucnv_fromUnicode(converter, &target, target + out.size(), &source, source + text.size(), nullptr, true,
                         &status);
    }
    if (!converter || U_FAILURE(status)) {
        if (ok) *ok = false;
        return {};
    }
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
    std::u16string wide;
    // Malformed UTF-8 fails before any GBK conversion; otherwise ok comes from Utf16ToGbk.
    if (!Utf8ToUtf16(utf8, wide)) {
        if (ok) *ok = false;
        return {};
    }
    return Utf16ToGbk(wide, ok);
}

std::size_t GbkCharLength(std::string_view text, std::size_t pos) {
    // A lead counts as two only when a valid trail follows: 0x81 followed by 0x20 gives 1, as does
    // a lead in the last byte.
    if (pos + 1 < text.size() && IsGbkLeadByte(static_cast<unsigned char>(text[pos])) &&
        IsGbkTrailByte(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

std::string GbkToLower(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t length = GbkCharLength(out, i);
        // Only single-byte characters are folded; both bytes of a double-byte character are copied
        // unchanged.
        if (length == 1) out[i] = AsciiToLower(out[i]);
        i += length;
    }
    return out;
}

bool GbkEqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && GbkToLower(a) == GbkToLower(b);
}

std::size_t GbkFind(std::string_view text, char c, std::size_t from) {
    // Walk from the start so that a trail byte is never taken for c.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = GbkCharLength(text, i);
        // Positions before from are still walked to keep byte pairs in step, but they cannot
        // match.
        if (length == 1 && i >= from && text[i] == c) return i;
        i += length;
    }
    return std::string_view::npos;
}

std::size_t GbkFindLast(std::string_view text, char c) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = GbkCharLength(text, i);
        if (length == 1 && text[i] == c) found = i;
        i += length;
    }
    return found;
}

std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = GbkCharLength(text, i);
        // Bytes 41 B0 A1 42 with maxBytes 2: 'A' fits (i = 1), the pair would end at 3 > 2, so the
        // result is 1.
        if (i + length > maxBytes) break;
        i += length;
    }
    return i;
}

}  // namespace kelvara::platform
