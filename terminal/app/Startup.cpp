/*
 * Turns the command-line key into a ready session or a reason to stop. LookUpSessionKey reads the
 * session list and copies the key's path, and ReadCommandLineSessionKey makes that path the
 * current session file. RunStartup needs these steps in order: global configuration, key, removal
 * of stale save copies, task name and record, window name, and last the single-instance check
 * through the shared window lock. Each failure leaves an outcome in StartupResult and shows at
 * most one message box.
 */
#include "terminal/app/Startup.h"

#include <cstdio>
#include <cstring>

#include "Utility/FileFailureText.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "sessionobjects/settingdata/StaleSaveCopies.h"

namespace kelvara::app {
namespace {

constexpr char kWindowNameSuffix[] = " - Kelvara";
constexpr char kCaption[] = "Kelvara";
// 259 bytes, so that a stored text and its terminating NUL fit a 260-byte buffer.
constexpr std::size_t kMaxStoredText = kSessionPathBufferSize - 1;
constexpr char kNoInstanceControl[] =
    "kelv: no private lock folder can be made; this window is not checked against running ones\n";

// Frees the session list on every way out.
class SessionListHolder {
public:
    // Runs on every return from LookUpSessionKey, so each early return still frees the list.
    ~SessionListHolder() { FreeSessionList(&head); }
    SessionNode* head = nullptr;
};

// A list that is there but was refused (a FIFO, a device, far too large)
// or could not be read is said; a missing one ends the program silently.
void ReportUnreadableList(const platform::FileError& failure) {
    // An empty failure (a list that was read but is empty) and a missing file both show nothing.
    if (!failure.Failed() || failure.IsMissing()) return;
    const char* listFile = GetConfiguredPath(SESSION_FILE);
    platform::ShowMessageBox(Tessaro::ListReadFailureText(failure, listFile ? listFile : ""), kCaption,
                             platform::kMbIconError);
}

}  // namespace

int LookUpSessionKey(const char* key, char* buffer, std::size_t size) {
    SessionListHolder list;
    platform::FileError failure;
    // A read result of zero or less and a list with no nodes are both treated as unreadable.
    if (ReadSessionList(&list.head, &failure) <= 0 || !list.head) {
        ReportUnreadableList(failure);
        return kLookUpListUnreadable;
    }
    // A null key is treated as a key that is not listed.
    const SessionNode* node = key ? FindSessionNode(list.head, key) : nullptr;
    if (!node) return kLookUpKeyNotListed;
    // strnlen is bounded by the field, so a path that fills node->path without a NUL is still
    // measured. The length must stay below `size` to leave room for the NUL: with size 260, a
    // 259-byte path is copied and 260 is returned.
    const std::size_t length = strnlen(node->path, sizeof node->path);
    if (!buffer || length >= size) return kLookUpPathTooLong;
    std::memcpy(buffer, node->path, length);
    buffer[length] = '\0';
    // Adding one keeps an empty path positive (result 1), so any result above zero means success.
    return static_cast<int>(length) + 1;
}

std::string CommandLineKey(int argc, char** argv) {
    std::string key;
    for (int i = 1; i < argc; ++i) {
        // argv {"kelv", "a", "b"} gives the key "a b".
        if (i > 1) key += ' ';
        key += argv[i];
    }
    return key;
}

std::string UsageLine() {
    const char* list = GetConfiguredPath(SESSION_FILE);
    // The blank goes in only when the configured list path is non-empty.
    return std::string("usage: kelv KEY  (KEY: a connection key of the session list") + (list && *list ? " " : "") +
           (list ? list : "") + ")\n";
}

bool AsksForUsage(int argc, char** argv) {
    if (argc < 2) return true;
    const std::string first = argv[1];
    // "kelv -h" asks for usage, but "kelv -h x" is taken as the key "-h x".
    return argc == 2 && (first.empty() || first == "--help" || first == "-h");
}

bool ReadCommandLineSessionKey(const std::string& key) {
    char path[kSessionPathBufferSize] = {};
    // Any of the three negative lookup codes ends here without a message of its own.
    if (LookUpSessionKey(key.c_str(), path, sizeof path) <= 0) return false;
    return SetCurrentSessionFile(path);
}

bool LoadCurrentSessionTaskName(int flag, char* buffer) {
    if (flag != 0 || !buffer) return false;
    std::string name;
    if (!LoadCurrentSessionSettings(0, &name)) return false;
    // The name plus its NUL must fit the 260-byte buffer, and the copy takes size + 1 bytes to
    // include the NUL of c_str.
    if (name.size() >= kSessionPathBufferSize) return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

std::string WindowNameFor(const std::string& taskName) {
    const std::string whole = taskName + kWindowNameSuffix;
    return whole.substr(0, platform::GbkCutLength(whole, kMaxStoredText));
}

bool SingleInstanceApplies(const SessionParams& record) {
    // Communication mode 0 always applies, mode 1 only with a window number of 1 or more, and any
    // other mode never applies.
    return record.CommunicationMode == 0 || (record.CommunicationMode == 1 && record.WindowNumber >= 1);
}

StartupResult RunStartup(const std::string& key, platform::InstanceLock& windowLock) {
    StartupResult result;
    LoadGlobalConfig();  // defaults stand when the file is missing
    // The default outcome kSilentEnd is returned; only an unreadable list will already have shown
    // a message.
    if (!ReadCommandLineSessionKey(key)) return result;
    Tessaro::RemoveStaleSaveCopiesOfTerminal(GetCurrentSessionFile());

    char taskName[kSessionPathBufferSize] = {};
    // The task name is loaded with flag 0 and the record with flag 1; either failing gives the
    // same message.
    if (!LoadCurrentSessionTaskName(0, taskName) || !LoadCurrentSessionSettings(1, &result.record)) {
        platform::ShowMessageBox("读取仿真终端的配置文件出错,无法启动程序", kCaption, platform::kMbIconError);
        result.outcome = StartupOutcome::kSettingsUnreadable;
        return result;
    }
    result.taskName = taskName;
    result.windowName = WindowNameFor(result.taskName);

    // Every window joins its name's holders; only the sessions the rule
    // covers refuse to run beside another holder.
    const int holdersBefore = windowLock.Join(result.windowName);
    // A negative count means the lock could not be joined at all.
    if (holdersBefore < 0 && SingleInstanceApplies(result.record)) {
        // Nobody can be known to run: say so, and run rather than refuse.
        std::fputs(kNoInstanceControl, stderr);
    }
    if (SingleInstanceApplies(result.record) && holdersBefore > 0) {
        char text[kSessionPathBufferSize + 64];
        std::snprintf(text, sizeof text, "窗口 ( %s ) 仍在运行中", result.windowName.c_str());
        platform::ShowMessageBox(text, kCaption, platform::kMbOk);
        // The lock is released so this exiting process no longer counts as a holder of the name.
        windowLock.Release();
        result.outcome = StartupOutcome::kAlreadyRunning;
        return result;
    }
    result.outcome = StartupOutcome::kRun;
    return result;
}

}  // namespace kelvara::app
