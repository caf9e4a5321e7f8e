// Where the terminal's debug mode keeps its files on this machine.
//
// The traffic trace "data.txt" lives in the shared data folder. The unlock
// file is "U盘/fendebug" at the root of a removable drive: the root named by
// $KELVARA_UNLOCK_DRIVE (a configurable mount point) is tried first, then
// every drive mounted under the user's media folders (/media/<user>,
// /run/media/<user>) and /media itself. Both are given as system paths
// (UTF-8), ready to open.
#pragma once

#include <string>

namespace kelvara::platform {

std::string DebugTracePath();

// The first unlock file found; empty when no drive holds one.
std::string FindDebugUnlockFile();

}  // namespace kelvara::platform
