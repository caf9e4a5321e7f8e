// The desktop folder of the platform layer against Qt's own reading of the
// user's folder list, the reading the desktop's programs share: for the
// same home and the same user-dirs.dirs both name the same folder.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Gbk.h"
#include "platform/Paths.h"
#include "platform/TestTempFolder.h"
#include "platform/qt/QtText.h"

namespace kelvara::platform {
namespace {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DesktopFolder, IsTheFolderQtFindsInTheUserDirsFile) {
    testing::TempFolder home;
    const std::string config = home.File("config");
    ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    ScopedVariable homeVariable("HOME", home.Path().c_str());
    ScopedVariable configVariable("XDG_CONFIG_HOME", config.c_str());
    ScopedVariable desktop("XDG_DESKTOP_DIR", nullptr);
    const char* const files[] = {
        "XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
        "XDG_DESKTOP_DIR=\"/srv/共享桌面/\"\n",
        "XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n",
        "XDG_DESKTOP_DIR=\"$HOME\"\n",
        "# XDG_DESKTOP_DIR=\"$HOME/x\"\n",
        "",
    };
    for (const char* file : files) {
        std::ofstream(config + "/user-dirs.dirs", std::ios::binary | std::ios::trunc) << GbkToUtf8(file);
        EXPECT_EQ(FromGbk(DesktopDir()), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)) << file;
    }
}

}  // namespace
}  // namespace kelvara::platform
