/*
 * Maps a GBK face name from a session record to a font family Qt can draw with, and lists or
 * checks such faces. Each function that takes stored bytes cuts them at the first NUL and converts
 * them to a QString. The face is then compared, ignoring case, first against a fixed table of
 * Windows faces and then against the installed families. A table hit always yields one of the two
 * default families, chosen by the row's chinese flag, even when a family of that name is
 * installed.
 */
#include "platform/qt/QtFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <iterator>

#include "platform/qt/QtText.h"

namespace kelvara::platform {
namespace {

// A Windows face name and whether it stands for the Chinese or the Latin default family.
struct FaceRow {
    const char16_t* windowsFace;
    bool chinese;
};

// Windows faces a session record may name.
constexpr FaceRow kWindowsFaces[] = {
    {u"新宋体", true},      {u"宋体", true},           {u"黑体", true},          {u"仿宋", true},
    {u"楷体", true},        {u"仿宋_GB2312", true},    {u"楷体_GB2312", true},   {u"NSimSun", true},
    {u"SimSun", true},      {u"SimHei", true},         {u"Courier New", false},  {u"Courier", false},
    {u"Fixedsys", false},   {u"Terminal", false},      {u"Lucida Console", false},
    {u"Consolas", false},   {u"Lucida Sans Typewriter", false},
};

const FaceRow* FindWindowsFace(const QString& face) {
    for (const FaceRow& row : kWindowsFaces) {
        if (face.compare(QString::fromUtf16(row.windowsFace), Qt::CaseInsensitive) == 0) return &row;
    }
    return nullptr;
}

bool IsInstalledFamily(const QString& face) {
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [&](const QString& family) { return family.compare(face, Qt::CaseInsensitive) == 0; });
}

}  // namespace

QString FamilyForStoredFace(std::string_view gbkFace, bool chinese) {
    // With no NUL, find gives npos and substr keeps the whole view; with NUL padding only the text
    // before the first NUL is kept.
    const QString face = FromGbk(gbkFace.substr(0, gbkFace.find('\0')));
    if (const FaceRow* row = FindWindowsFace(face)) {
        return QString::fromLatin1(row->chinese ? kChineseMonoFamily : kLatinMonoFamily);
    }
    // An empty face skips the font database and falls through to the default chosen by the
    // caller's chinese flag.
    if (!face.isEmpty() && IsInstalledFamily(face)) return face;
    return QString::fromLatin1(chinese ? kChineseMonoFamily : kLatinMonoFamily);
}

QStringList StoredFaceNames(bool chineseOnly) {
    QStringList names;
    for (const FaceRow& row : kWindowsFaces) {
        if (row.chinese || !chineseOnly) names.append(QString::fromUtf16(row.windowsFace));
    }
    return names;
}

bool IsKnownStoredFace(std::string_view gbkFace) {
    const QString face = FromGbk(gbkFace.substr(0, gbkFace.find('\0')));
    return !face.isEmpty() && (FindWindowsFace(face) || IsInstalledFamily(face));
}

}  // namespace kelvara::platform
