// A save killed between naming its temporary copy and the rename leaves
// that hidden copy (passwords included) beside the file it was to replace,
// until the same file is saved again. The programs remove the copies that
// ended processes left, at start, in every folder they save into; a copy
// of a process that still runs may be a save in progress and stays, and no
// file but a temporary copy of exactly the safe rewrite's name is touched.
#pragma once

#include <string>
#include <vector>

struct SessionNode;

namespace Tessaro {

// Sweeps each folder once (paths as stored: GBK, '\' or '/' separators; a
// folder named twice, or with a closing separator, counts once). Gives how
// many copies went.
int RemoveStaleSaveCopiesIn(const std::vector<std::string>& folders);

// The manager's folders, after the configured paths are loaded: those of
// the session list, the function-key file and every session file of the
// list the manager read (`sessions`, its first node; null for none), the
// session folder and the shortcut folder.
int RemoveStaleSaveCopiesOfManager(const SessionNode* sessions);

// The terminal's: the session list's folder and its session file's.
int RemoveStaleSaveCopiesOfTerminal(const std::string& sessionFile);

}  // namespace Tessaro
