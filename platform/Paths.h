// Where things live on this machine. The stored paths of the suite are
// Windows-shaped ("C:\Documents and Settings\...", "conf\fkeys.conf",
// "COM1"); this is the one place that maps them.
#pragma once

#include <string>
#include <string_view>

namespace kelvara::platform {

std::string ProgramFile();  // from /proc/self/exe; empty when unknown
std::string ProgramDir();   // its folder, no trailing '/'; empty when unknown

// $KELVARA_DATA_DIR, else $XDG_DATA_HOME, else ~/.local/share.
std::string SharedDataDir();
// $XDG_DESKTOP_DIR, else the desktop folder that ~/.config/user-dirs.dirs
// names ($XDG_CONFIG_HOME/user-dirs.dirs when that is set), else ~/Desktop.
std::string DesktopDir();

// The suite's built-in Windows defaults mapped to this machine:
// "C:\Documents and Settings\All Users\Application Data\..." goes below
// SharedDataDir(), "C:\Documents and Settings\All Users\Desktop" is
// DesktopDir(); other paths only get '/' for '\' (GBK-aware).
std::string MapWindowsPath(std::string_view path);

// '\' separators become '/', skipping GBK trail bytes.
std::string ToSlashes(std::string_view path);
bool IsPathSeparator(char c);  // '/' or '\'
bool IsAbsolutePath(std::string_view path);  // starts with '/'

// Serial and parallel ports: "COMn" is $KELVARA_COMn or /dev/ttyS(n-1);
// "LPT1" is $KELVARA_LPT1 or /dev/lp0. Empty for any other name.
std::string DeviceForPort(std::string_view portName);
// Whether the port's path may be made, as an empty regular file, when it is
// not there at an open for writing: only "LPT1" mapped to a path outside
// /dev (printer output kept in a file, platform/PrinterFile.h). A device
// path is never made; its open fails as a missing printer does.
bool PortFileMayBeMade(std::string_view portName);

// GBK file name in memory to the UTF-8 name given to the system call.
std::string ToSystemPath(std::string_view gbkPath);

}  // namespace kelvara::platform
