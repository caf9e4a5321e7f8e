/*
 * Checks how a font face name stored as GBK bytes becomes a Qt family. Known Chinese faces map to
 * the Chinese monospace family, and Latin or unknown faces map to the Latin one. An installed
 * family is kept as it is, and an empty name falls back according to the case's Chinese flag.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/qt/QtFonts.h"

namespace kelvara::platform {
namespace {

struct FaceCase {
    const char* what;
    std::string face;  // GBK
    bool chinese;
    const char* family;
};

TEST(QtFonts, StoredWindowsFacesMapToInstalledFamilies) {
    // The padded name is built with an explicit length, so its zero bytes stay in the string and
    // the lookup must ignore them.
    const FaceCase cases[] = {
        {"新宋体", "\xD0\xC2\xCB\xCE\xCC\xE5", true, kChineseMonoFamily},
        {"宋体", "\xCB\xCE\xCC\xE5", true, kChineseMonoFamily},
        {"Courier New", "Courier New", false, kLatinMonoFamily},
        {"letter case of a Windows face", "courier new", false, kLatinMonoFamily},
        {"an installed family stays", "DejaVu Sans Mono", false, "DejaVu Sans Mono"},
        {"empty Latin face", "", false, kLatinMonoFamily},
        {"empty Chinese face", "", true, kChineseMonoFamily},
        {"unknown face", "No Such Face", false, kLatinMonoFamily},
        {"field padded with zeros", std::string("Courier New\0\0\0", 14), false, kLatinMonoFamily},
    };
    for (const FaceCase& c : cases) {
        EXPECT_EQ(FamilyForStoredFace(c.face, c.chinese), QString::fromUtf8(c.family)) << c.what;
    }
    // IsKnownStoredFace takes GBK bytes too. An empty name is not known, even though
    // FamilyForStoredFace still gives it a fallback family.
    EXPECT_TRUE(IsKnownStoredFace("\xCB\xCE\xCC\xE5"));
    EXPECT_TRUE(IsKnownStoredFace("DejaVu Sans Mono"));
    EXPECT_FALSE(IsKnownStoredFace("No Such Face"));
    EXPECT_FALSE(IsKnownStoredFace(""));
}

}  // namespace
}  // namespace kelvara::platform
