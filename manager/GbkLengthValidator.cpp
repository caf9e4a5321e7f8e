/*
 * Measures text in GBK bytes and uses that count to limit an edit box. A string with any character
 * GBK cannot hold counts as -1 and is refused, like an over-long one.
 */
#include "manager/GbkLengthValidator.h"

#include "platform/qt/QtText.h"

namespace kelvara::manager {

GbkLengthValidator::GbkLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}

QValidator::State GbkLengthValidator::validate(QString& input, int&) const {
    const int bytes = GbkByteLength(input);
    return (bytes >= 0 && bytes <= maxBytes_) ? Acceptable : Invalid;
}

int GbkByteLength(const QString& text) {
    bool ok = true;
    const std::string gbk = platform::ToGbk(text, &ok);
    return ok ? static_cast<int>(gbk.size()) : -1;
}

}  // namespace kelvara::manager
