// "LPT1" mapped to a file: the printer's output kept in a regular file,
// which the first print makes when it is not there yet. A path below /dev
// is a device: it is never made, and a missing one is a missing printer.
// Header-only: the terminal's LPT unit and the port-status library (which
// links nothing of ours) both follow it.
#pragma once

#include <string_view>

namespace kelvara::platform {

inline bool IsPrinterFilePath(std::string_view path) {
    constexpr std::string_view kDeviceFolder = "/dev/";
    return !path.empty() && path.substr(0, kDeviceFolder.size()) != kDeviceFolder;
}

}  // namespace kelvara::platform
