// Files that an interrupted delete of an earlier version left behind. That
// version set a connection's session file aside as "<file>.deleting", then
// rewrote the list, then removed the file set aside; a kill in between left
// either a listed connection without its file or a stray copy of it
// (passwords included).
#pragma once

#include <string>

struct SessionNode;

namespace kelvara::manager {

inline constexpr char kDeletingSuffix[] = ".deleting";

// Looks in the folders of the listed session files and in the session
// folder: a file set aside whose session file is listed and missing is put
// back; in the session folder only, one set aside from a "*.conf" file that
// no line lists is removed (a listed path may point into any folder, even
// the user's home). Anything else is left as it is; a folder that cannot be
// read is skipped.
void RecoverInterruptedDeletes(const SessionNode* first, const std::string& sessionFolder);

}  // namespace kelvara::manager
