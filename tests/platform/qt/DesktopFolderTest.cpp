// The desktop folder of the platform layer against Qt's own reading of the
// user's folder list, the reading the desktop's programs share: for the
// same home and the same user-dirs.dirs both name the same folder.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "platform/Paths.h"
#include "platform/PrivateHome.h"
#include "platform/qt/QtText.h"

namespace kelvara::platform {
namespace {

TEST(DesktopFolder, IsTheFolderQtFindsInTheUserDirsFile) {
    const testing::PrivateHome home;
    const char* const files[] = {
        "XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
        "XDG_DESKTOP_DIR=\"/srv/共享桌面/\"\n",
        "XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n",
        "XDG_DESKTOP_DIR=\"$HOME\"\n",
        "# XDG_DESKTOP_DIR=\"$HOME/x\"\n",
        "",
    };
    for (const char* file : files) {
        home.WriteUserDirs(file);
        EXPECT_EQ(FromGbk(DesktopDir()), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)) << file;
    }
}

}  // namespace
}  // namespace kelvara::platform
