// Font faces stored in session records are Windows face names ("新宋体",
// "宋体", "Courier New", ...). They map to the families installed here:
// WenQuanYi Zen Hei Mono for the Chinese faces, DejaVu Sans Mono for the
// fixed-pitch Latin ones. A face that is itself an installed family stays.
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace kelvara::platform {

inline const char kChineseMonoFamily[] = "WenQuanYi Zen Hei Mono";
inline const char kLatinMonoFamily[] = "DejaVu Sans Mono";

// The installed family to draw a stored face (GBK) with. An empty face
// gives the default family of its kind.
QString FamilyForStoredFace(std::string_view gbkFace, bool chinese);

// The Windows faces the map knows: the Chinese ones, or all of them.
QStringList StoredFaceNames(bool chineseOnly);

// True when the stored face is one this machine can show (an installed
// family, or a Windows face the map knows).
bool IsKnownStoredFace(std::string_view gbkFace);

}  // namespace kelvara::platform
