// GBK text meeting Qt. The suite keeps its text in GBK; Qt wants Unicode.
// Every crossing goes through these two helpers (over platform/Gbk.h).
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kelvara::platform {

// Bytes that are not GBK become U+FFFD.
QString FromGbk(std::string_view gbk);
// A character without a GBK form makes the conversion fail: *ok = false and
// the result is empty.
std::string ToGbk(const QString& text, bool* ok = nullptr);

}  // namespace kelvara::platform
