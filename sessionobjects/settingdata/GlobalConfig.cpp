#include "sessionobjects/settingdata/GlobalConfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "Utility/PathHelpers.h"
#include "Utility/StringHelpers.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace platform = kelvara::platform;

const char* const kConfiguredPathKeys[CONFIGURED_PATH_COUNT] = {
    "IME_FILE", "FKEY_FILE", "SESSION_FILE", "SESSION_FOLDER", "LINK_FOLDER", "G1_FILE",
};

namespace {

// The built-in defaults, as the suite stores them; the shared Windows
// folders are mapped to this machine when the paths are resolved.
const char* const kDefaultPaths[CONFIGURED_PATH_COUNT] = {
    "conf\\IMEs.conf",
    "conf\\fkeys.conf",
    "C:\\Documents and Settings\\All Users\\Application Data\\Vondel\\sessions.lst",
    "C:\\Documents and Settings\\All Users\\Application Data\\Vondel\\sessions",
    "C:\\Documents and Settings\\All Users\\Desktop",
    "conf\\g1table.conf",
};

// Where the function-key file's default goes when the program folder
// cannot be written, as after a system-wide install: the data folder, so
// that the groups can still be saved.
constexpr const char* kFuncKeyFileInDataFolder =
    "C:\\Documents and Settings\\All Users\\Application Data\\Vondel\\fkeys.conf";

constexpr const char* kConfigFileName = "tglobal.conf";

bool IsFolderPath(int index) { return index == SESSION_FOLDER || index == LINK_FOLDER; }

ConfiguredPaths MakeDefaultPaths() {
    ConfiguredPaths paths{};
    for (int i = 0; i < CONFIGURED_PATH_COUNT; ++i) {
        Tessaro::CopyTextToField(kDefaultPaths[i], paths.paths[i], kStoredPathSize);
    }
    return paths;
}

ConfiguredPaths g_paths = MakeDefaultPaths();
// The group file beside the program while the function-key file lies in
// the data folder; empty otherwise.
std::string g_funcKeyFileBesideProgram;

SessionParams g_sessionRecord{};

// The paths that a line of "tglobal.conf" set, by index.
using ConfiguredByFile = std::array<bool, CONFIGURED_PATH_COUNT>;

// Applies one "KEY=value" line; lines that do not parse are skipped.
void ApplyConfigLine(const std::string& line, ConfiguredByFile& configured) {
    char key[kStoredPathSize];
    char value[kStoredPathSize];
    if (Tessaro::SplitAtChar(line.c_str(), '=', key, sizeof key, value, sizeof value) != 0) return;
    for (int i = 0; i < CONFIGURED_PATH_COUNT; ++i) {
        if (!Tessaro::EqualsIgnoreCase(key, kConfiguredPathKeys[i])) continue;
        if (value[0] != '\0') {
            Tessaro::CopyTextToField(value, g_paths.paths[i], kStoredPathSize);
            configured[i] = true;
        }
        return;
    }
}

ConfiguredByFile ReadConfigFile(const std::string& programDir) {
    ConfiguredByFile configured{};
    std::string contents;
    if (!platform::ReadWholeFile(programDir + "/" + kConfigFileName, contents)) return configured;
    for (std::string_view line : Tessaro::SplitLines(contents)) {
        // A line longer than a stored path cannot carry one.
        if (line.size() < kStoredPathSize) ApplyConfigLine(std::string(line), configured);
    }
    return configured;
}

// The stored path made absolute on this machine: the shared Windows
// folders mapped, separators '/', anything not starting with '/' taken
// below the program folder, trailing separators removed. Empty when it
// cannot be made absolute within a stored path.
std::string ResolvePath(const std::string& programDir, const char* stored) {
    std::string path = platform::MapWindowsPath(stored);
    if (!platform::IsAbsolutePath(path)) {
        char joined[kStoredPathSize];
        if (Tessaro::JoinPath(programDir.c_str(), path.c_str(), joined, sizeof joined) == nullptr) return std::string();
        path = joined;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void CreateFoldersFor(int index, const std::string& path) {
    if (IsFolderPath(index)) {
        Tessaro::CreateDirectoryTree(path.c_str());
        return;
    }
    const std::string folder = Tessaro::ParentFolderOf(path);
    if (!folder.empty()) Tessaro::CreateDirectoryTree(folder.c_str());
}

// Whether this process may create and replace files in the folder (the
// effective ids count, as for the rewrite itself).
bool CanWriteInFolder(const std::string& folder) {
    return !folder.empty() &&
           ::faccessat(AT_FDCWD, platform::ToSystemPath(folder).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The function-key file's default lies beside the program, which a user
// cannot write after a system-wide install: then the user's groups go to
// the data folder, and the file beside the program is read while they
// have none there. A path that "tglobal.conf" names stands as it is.
void MoveFuncKeyFileWhereItCanBeSaved(const std::string& programDir) {
    const std::string besideProgram = GetConfiguredPath(FKEY_FILE);
    if (CanWriteInFolder(Tessaro::ParentFolderOf(besideProgram))) return;
    const std::string inDataFolder = ResolvePath(programDir, kFuncKeyFileInDataFolder);
    if (inDataFolder.empty() || inDataFolder.size() >= kStoredPathSize) return;
    Tessaro::CopyTextToField(inDataFolder, g_paths.paths[FKEY_FILE], kStoredPathSize);
    CreateFoldersFor(FKEY_FILE, inDataFolder);
    g_funcKeyFileBesideProgram = besideProgram;
}

}  // namespace

void ResetConfiguredPaths() {
    g_paths = MakeDefaultPaths();
    g_funcKeyFileBesideProgram.clear();
}

int LoadGlobalConfig() {
    char programDir[kStoredPathSize];
    std::size_t size = sizeof programDir;
    if (GetProgramDir(programDir, &size) == nullptr) return -1;
    return LoadGlobalConfigFrom(programDir);
}

int LoadGlobalConfigFrom(const std::string& programDir) {
    if (programDir.empty() || programDir.size() >= kStoredPathSize) return -1;
    ResetConfiguredPaths();
    const ConfiguredByFile configured = ReadConfigFile(programDir);
    for (int i = 0; i < CONFIGURED_PATH_COUNT; ++i) {
        // A path that does not fit its 260 bytes is refused, never cut: the
        // built-in default stands in for it.
        std::string path = ResolvePath(programDir, g_paths.paths[i]);
        auto refused = [](const std::string& resolved) { return resolved.empty() || resolved.size() >= kStoredPathSize; };
        if (refused(path)) path = ResolvePath(programDir, kDefaultPaths[i]);
        if (refused(path)) continue;
        Tessaro::CopyTextToField(path, g_paths.paths[i], kStoredPathSize);
        CreateFoldersFor(i, path);
    }
    if (!configured[FKEY_FILE]) MoveFuncKeyFileWhereItCanBeSaved(programDir);
    return 0;
}

const char* GetConfiguredPath(int index) {
    if (index < 0 || index >= CONFIGURED_PATH_COUNT) return nullptr;
    return g_paths.paths[index];
}

const std::string& GetFuncKeyFileBesideProgram() { return g_funcKeyFileBesideProgram; }

char* GetProgramDir(char* buffer, std::size_t* size) {
    if (buffer == nullptr && size == nullptr) return nullptr;
    std::string folder = platform::ProgramDir();
    if (folder.empty()) return nullptr;
    std::size_t needed = folder.size() + 1;
    std::size_t given = size != nullptr ? *size : 0;
    if (size != nullptr) *size = needed;
    if (buffer == nullptr || given < needed) return nullptr;
    std::memcpy(buffer, folder.c_str(), needed);
    return buffer;
}

namespace Tessaro {

// Made on first use (thread-safe), never replaced, kept until the process ends.
CGlobalObjects* CGlobalObjects::Singleton() {
    static CGlobalObjects* const instance = [] {
        try {
            return new CGlobalObjects();
        } catch (const std::bad_alloc&) {
            throw std::runtime_error("Could not create the instance of the singleton");
        }
    }();
    return instance;
}

void CGlobalObjects::CreateInstance() { Singleton(); }

CGlobalObjects& CGlobalObjects::Instance() { return *Singleton(); }

CGlobalObjects::~CGlobalObjects() = default;

}  // namespace Tessaro

void* GetSettingsBuffer(int section, std::size_t* size) {
    switch (section) {
    case 1:
        if (size != nullptr) *size = sizeof(SessionParams);
        return &g_sessionRecord;
    case 2:
        if (size != nullptr) *size = sizeof(KeyBindingTable);
        return GetKeyBindingTable();
    default:
        return nullptr;
    }
}
