#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include "platform/qt/SuiteIcon.h"

namespace kelvara::platform {
namespace {

// Drawn at every size asked, on a transparent ground: the corners stay
// clear, the window's middle is covered.
TEST(SuiteIcon, IsDrawnAtEverySizeOnAClearGround) {
    for (int size : {16, 32, 48, 256}) {
        const QImage icon = DrawSuiteIcon(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
    }
    const QIcon icon = SuiteIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    }
}

}  // namespace
}  // namespace kelvara::platform
