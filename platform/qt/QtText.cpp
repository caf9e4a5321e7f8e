/*
 * Converts between GBK byte strings and QString through the UTF-16 helpers of platform/Gbk.h;
 * ToGbk views the QString's UTF-16 buffer directly.
 */
#include "platform/qt/QtText.h"

#include "platform/Gbk.h"

namespace kelvara::platform {

QString FromGbk(std::string_view gbk) {
    const std::u16string wide = GbkToUtf16(gbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToGbk(const QString& text, bool* ok) {
    const std::u16string_view wide(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    return Utf16ToGbk(wide, ok);
}

}  // namespace kelvara::platform
