// The one way a file of the suite is rewritten: the new content goes to a
// temporary file beside it (mode 0600: the files hold passwords), every
// write is checked, the file takes the mode of the file it replaces (and
// its owner where this process may give it; a new file stays 0600), then
// flush, fsync and close, then rename() over the old file and fsync of the
// folder. On any failure the temporary file is removed, the old file stays
// byte for byte, and the caller gets false.
//
// The temporary file has no name while it is written (O_TMPFILE) where the
// file system allows; it is linked in under a hidden name only for the
// rename. A process killed while it saves can leave at most that hidden
// name, which holds its process number: the next rewrite of the same file
// removes such files of processes that no longer run, and so does a sweep
// of the folder (RemoveStaleRewriteTemporaryFiles) when a program starts.
// Where unnamed files are not supported the temporary file is named from
// the start and cleaned up the same way.
//
// And the one way a file of the suite is read whole: opened without
// blocking, refused unless it is a regular file, and bounded to a size the
// caller's format can need.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelvara::platform {

// The step of a read or a rewrite that failed.
enum class FileStep {
    kNone,
    kOpen,            // the file (or the temporary file) could not be opened
    kNotRegularFile,  // a folder, FIFO, device or socket: refused unread
    kTooLarge,        // larger than the reader's bound
    kRead,
    kWrite,
    kMode,            // the mode of the replaced file could not be given
    kSync,
    kLink,            // the unnamed temporary file could not be given its name
    kClose,
    kRename,
};

struct FileError {
    FileStep step = FileStep::kNone;
    int code = 0;  // the errno value of the failing call (0 for a refusal)

    bool Failed() const { return step != FileStep::kNone; }
    // A file that is not there (the only failure that is no fault of the file).
    bool IsMissing() const;
    // "write: No space left on device", for logs and tests.
    std::string Describe() const;
};

// path is GBK (converted at the system call) and may use '\' as well as '/'
// (paths read from files). A symbolic link is followed: the file it points
// to is replaced and the link stays. error, when given, gets the step that
// failed and the system's reason ("write: File too large").
bool RewriteFile(std::string_view path, std::string_view contents);
bool RewriteFile(std::string_view path, std::string_view contents, std::string* error);
bool RewriteFile(std::string_view path, std::string_view contents, FileError* error);

// The largest file a reader takes when it names no bound of its own.
inline constexpr std::size_t kDefaultReadLimit = std::size_t{16} << 20;

// Reads a whole regular file of at most maxBytes bytes (path as above);
// false, with contents unchanged, when it cannot be opened or read, is not
// a regular file, or is larger.
bool ReadWholeFile(std::string_view path, std::string& contents, std::size_t maxBytes = kDefaultReadLimit,
                   FileError* error = nullptr);

// Fault injection for tests: the hook is asked before each step ("open",
// "write", "chmod", "fsync", "link" for an unnamed temporary file, "close",
// "rename") and a true answer makes that step fail with EIO.
using RewriteFaultHook = std::function<bool(std::string_view step)>;
void SetRewriteFaultHook(RewriteFaultHook hook);

// For tests: false makes every rewrite use a named temporary file, as on a
// file system without unnamed ones.
void SetUnnamedTemporaryFilesAllowed(bool allowed);
// Whether a rewrite in the folder would write an unnamed temporary file.
bool UnnamedTemporaryFilesWork(std::string_view folder);
// Whether a name in a folder is one of the temporary files of a rewrite:
// "." + the first 200 bytes of the file's name + ".kvtmp-" + the writer's
// process number + "-" + six ASCII letters or digits, nothing else.
bool IsRewriteTemporaryName(std::string_view name);
// Removes from the folder (path as above) the temporary files of rewrites
// whose process no longer runs: regular files of exactly that name and no
// other file. Gives how many went; a folder that cannot be read gives 0.
int RemoveStaleRewriteTemporaryFiles(std::string_view folder);

}  // namespace kelvara::platform
