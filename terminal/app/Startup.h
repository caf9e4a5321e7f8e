// Start-up of the terminal program: the command line is a connection key,
// looked up in the session list; its session file becomes the process's
// current session file, from which the task name and the parameter record
// are loaded; a serial session, or a network session bound to a window
// number, runs once per window name.
#pragma once

#include <cstddef>
#include <string>

#include "platform/InstanceLock.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::app {

constexpr std::size_t kSessionPathBufferSize = 260;

// Results of LookUpSessionKey besides the path's length + 1.
constexpr int kLookUpListUnreadable = -1;  // list cannot be read or is empty
constexpr int kLookUpKeyNotListed = -2;
constexpr int kLookUpPathTooLong = -3;     // the path's length is `size` or more

// Copies the session-file path of `key` (matched exactly) into buffer.
int LookUpSessionKey(const char* key, char* buffer, std::size_t size);

// The command line as one key: the arguments joined by single blanks, as
// they stand (no trimming, no unquoting).
std::string CommandLineKey(int argc, char** argv);
// The one line kelv prints on stderr when it has no key to run, was asked
// for help, or was given a key the session list does not hold.
std::string UsageLine();
// True for a command line that names no key or asks for help.
bool AsksForUsage(int argc, char** argv);

// Looks the key up and makes its path the current session file.
bool ReadCommandLineSessionKey(const std::string& key);

// With flag 0 and a buffer of 260 bytes: the current session's task name.
bool LoadCurrentSessionTaskName(int flag, char* buffer);

// The task name + " - Kelvara", cut to 259 bytes on a character boundary.
std::string WindowNameFor(const std::string& taskName);

// Serial sessions, and network sessions with a window number, run once.
bool SingleInstanceApplies(const SessionParams& record);

enum class StartupOutcome {
    kRun,
    kSilentEnd,        // no list, key not listed, path too long
    kSettingsUnreadable,
    kAlreadyRunning,
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::kSilentEnd;
    std::string taskName;
    std::string windowName;
    SessionParams record{};
};

// Runs the start-up steps up to the window: the configured paths, the key,
// the stale temporary copies of killed saves in the folders of the list
// and the session file, the session, the single-instance rule (holding
// `windowLock` while the process runs) and the messages of the failures.
StartupResult RunStartup(const std::string& key, platform::InstanceLock& windowLock);

}  // namespace kelvara::app
