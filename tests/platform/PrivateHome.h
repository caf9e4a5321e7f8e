// A home folder of the test's own with a config folder in it, HOME and
// XDG_CONFIG_HOME pointing there and XDG_DESKTOP_DIR unset for the scope:
// the desktop folder comes from the user-dirs.dirs the test writes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/Gbk.h"
#include "platform/ScopedEnv.h"
#include "platform/TestTempFolder.h"

namespace kelvara::testing {

class PrivateHome {
public:
    PrivateHome() { ::mkdir(ConfigFolder().c_str(), 0700); }

    const std::string& Path() const { return home_.Path(); }
    std::string ConfigFolder() const { return home_.File("config"); }
    // Writes the config folder's user-dirs.dirs from GBK text (the file is
    // UTF-8); null removes it.
    void WriteUserDirs(const char* gbkText) const {
        const std::string file = ConfigFolder() + "/user-dirs.dirs";
        ::unlink(file.c_str());
        if (gbkText != nullptr) std::ofstream(file, std::ios::binary) << platform::GbkToUtf8(gbkText);
    }

private:
    TempFolder home_;
    ScopedEnv homeVariable_{"HOME", home_.Path().c_str()};
    ScopedEnv configVariable_{"XDG_CONFIG_HOME", ConfigFolder().c_str()};
    ScopedEnv desktopVariable_{"XDG_DESKTOP_DIR", nullptr};
};

}  // namespace kelvara::testing
