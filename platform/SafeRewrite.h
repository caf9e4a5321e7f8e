// The one way a file of the suite is rewritten: the new content goes to a
// temporary file beside it (mode 0600: the files hold passwords), every
// write is checked, then flush, fsync and close, then rename() over the old
// file and fsync of the folder. On any failure the temporary file is
// removed, the old file stays byte for byte, and the caller gets false.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvara::platform {

// path is GBK (converted at the system call) and may use '\' as well as '/'
// (paths read from files). A symbolic link is followed: the file it points
// to is replaced and the link stays. error, when given, gets the step that
// failed and the system's reason ("write: File too large").
bool RewriteFile(std::string_view path, std::string_view contents, std::string* error = nullptr);

// Reads a whole file (path as above); false when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string& contents);

// Fault injection for tests: the hook is asked before each step ("open",
// "write", "fsync", "close", "rename") and a true answer makes that step fail.
using RewriteFaultHook = std::function<bool(std::string_view step)>;
void SetRewriteFaultHook(RewriteFaultHook hook);

}  // namespace kelvara::platform
