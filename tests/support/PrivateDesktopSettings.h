// The desktop's settings (GSettings) of a test process kept in a keyfile in
// a folder of its own: GSETTINGS_BACKEND=keyfile and XDG_CONFIG_HOME point
// there before anything asks GLib for them, so no test reads or changes
// the settings of the machine's user. GLib takes both once per process:
// make one object at the start of the process (in main, or as a static)
// and keep it to the end. Gsettings() reads a key back with GLib's own
// tool, from the file, as another program on the desktop would.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/TestTempFolder.h"

namespace kelvara::testsupport {

class PrivateDesktopSettings {
public:
    PrivateDesktopSettings() {
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    }
    const std::string& ConfigFolder() const { return folder_.Path(); }

private:
    kelvara::testing::TempFolder folder_;
};

#ifdef KELVARA_GSETTINGS
// `gsettings get SCHEMA[:PATH] KEY`: the value as GVariant text, without
// the line end ("" when the tool fails).
inline std::string Gsettings(const std::string& schema, const std::string& key) {
    const std::string command = "'" KELVARA_GSETTINGS "' get '" + schema + "' '" + key + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}
#endif

}  // namespace kelvara::testsupport
