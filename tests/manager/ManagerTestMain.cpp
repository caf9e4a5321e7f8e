// GoogleTest main for the manager's tests: they drive real dialogs, so a
// QApplication is made first. Offscreen unless the caller chose a platform;
// the offscreen screen is 1024x768, the smallest screen the manager's
// windows must fit (screen-1024x768.json). The desktop's settings are a
// private file of the run.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "support/PrivateDesktopSettings.h"

int main(int argc, char** argv) {
    // Shortcuts made by the tests give their start hot keys to the desktop:
    // to a settings file of this run, never to the user's own settings.
    const kelvara::testsupport::PrivateDesktopSettings desktopSettings;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (std::strcmp(std::getenv("QT_QPA_PLATFORM"), "offscreen") == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KELVARA_SOURCE_DIR "/tests/manager/screen-1024x768.json", 1);
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
