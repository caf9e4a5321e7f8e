// The real kelv of this build as a process, on a test's session folder:
// its data and runtime folders inside the folder, its message boxes printed
// to its stderr ("caption: text", UTF-8), and no screen (offscreen) unless
// it is put on a display of the test's own.
#pragma once

#include <string>

#include "SessionFolder.h"
#include "support/ProgramProcess.h"

namespace kelvara::app::testing {

class KelvProcess : public testsupport::ProgramProcess {
public:
    explicit KelvProcess(const SessionFolder& folder) : ProgramProcess(QStringLiteral(KELVARA_BINARY_DIR "/bin/kelv")) {
        SetEnvironment("QT_QPA_PLATFORM", "offscreen");
        SetEnvironment("KELVARA_CONSOLE_MESSAGES", "1");
        SetEnvironment("KELVARA_DATA_DIR", folder.Root() + "/data");
        SetEnvironment("XDG_RUNTIME_DIR", folder.Root() + "/runtime");
    }

    // On a real X display (a PrivateDisplay's name): keys reach its window.
    void OnDisplay(const std::string& display) {
        SetEnvironment("QT_QPA_PLATFORM", "xcb");
        SetEnvironment("DISPLAY", display);
    }

    // Starts kelv with one connection key, as the manager does.
    bool StartWithKey(const std::string& key) { return Start({QString::fromStdString(key)}); }
};

}  // namespace kelvara::app::testing
