/*
 * Converts narrow text to UTF-16 by code page. The ANSI and GBK codes share the GBK conversion,
 * and UTF-8 goes through its own checked conversion. Each failure returns false with errno set.
 * ToWide fixes the code page to ANSI, and ToWidePath turns its failure into an empty string.
 */
#include "Utility/CodePage.h"

#include <cerrno>

#include "platform/Gbk.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

// errno carries why, for a caller that asks GetLastErrorText.
bool Fail(int code) {
    errno = code;
    return false;
}

}  // namespace

bool MultiByteToWide(const char* text, std::u16string& wide, unsigned codePage) {
    if (text == nullptr) return Fail(EINVAL);
    switch (codePage) {
        case kCodePageAnsi:
        case kCodePageGbk:
            wide = platform::GbkToUtf16(text);
            return true;
        case kCodePageUtf8: {
            std::u16string converted;
            // Converting into a local first leaves wide untouched when the UTF-8 is invalid.
            if (!platform::Utf8ToUtf16(text, converted)) return Fail(EILSEQ);
            wide = std::move(converted);
            return true;
        }
        default:
            return Fail(EINVAL);
    }
}

bool ToWide(const char* text, std::u16string& wide) { return MultiByteToWide(text, wide, kCodePageAnsi); }

std::u16string ToWidePath(const char* text) {
    std::u16string wide;
    if (!ToWide(text, wide)) return {};
    return wide;
}

}  // namespace Tessaro
