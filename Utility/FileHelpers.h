// File operations of the library and the programs. Paths are GBK and may
// use '\' (paths read from files); they are converted at the system call.
// Nothing here leaves a moment without the file or reports a failure as
// success: copies are written through the safe-rewrite helper and moves are
// one rename().
#pragma once

namespace Tessaro {

// false for a null or empty path.
bool PathExists(const char* path);

// false when the path is null, absent or cannot be deleted (a folder).
bool DeleteFileIfExists(const char* path);

// Renames source to target. false when either is null, the source is
// absent, the target exists and replace is off, or the rename fails. An
// existing target is replaced in one step (never deleted first). Across file
// systems a regular file is copied safely and the source then removed.
bool MoveFileReplace(const char* source, const char* target, bool replace);

// Copies a regular file. false when either is null, the source is absent or
// unreadable, the target exists and overwrite is off, or the new target
// could not be written (then an old target stays as it was). The copy has
// mode 0600, like every file the suite writes.
bool CopyFileIfExists(const char* source, const char* target, bool overwrite);

// The version of one of the suite's programs (kelv, kelvmgr, Dovix, Pimla;
// a ".exe" ending is ignored, a bare name is looked up in the program's
// folder): the project version as major, minor, build and revision 0.
// false for a file that is absent or not one of these programs.
bool GetFileVersionNumbers(const char* path, unsigned& major, unsigned& minor, unsigned& build,
                           unsigned& revision);

}  // namespace Tessaro
