// The six configured paths of "tglobal.conf" and the library's process-wide
// objects: the parameter catalogue and the two buffers (session record and
// key-binding table) that the engine-facing accessors hand out.
//
// "tglobal.conf" in the program folder holds lines KEY=value (key in any
// letter case, blanks around "=" allowed, "#" lines are comments). A value
// may use '\' or '/' separators; a path that starts with '/' is absolute,
// any other is taken below the program folder. The built-in defaults that
// name the shared Windows folders live in the shared data folder of this
// machine. The folders of all six paths are created as needed.
//
// The function-key file's default ("conf\fkeys.conf" beside the program)
// moves to the data folder ("Vondel/fkeys.conf" there) when this process
// cannot write the program's "conf" folder, as after a system-wide install;
// the file beside the program is then still read while the user has none
// of their own. A FKEY_FILE line of "tglobal.conf" always stands.
#pragma once

#include <cstddef>
#include <string>

#include "Utility/PathHelpers.h"
#include "sessionobjects/settingdata/SettingConstants.h"

enum ConfiguredPathIndex : int {
    IME_FILE = 0,
    FKEY_FILE = 1,
    SESSION_FILE = 2,
    SESSION_FOLDER = 3,
    LINK_FOLDER = 4,
    G1_FILE = 5,
    CONFIGURED_PATH_COUNT = 6,
};

// A stored path: at most 259 bytes and its NUL.
inline constexpr std::size_t kStoredPathSize = Tessaro::kMaxPathLength + 1;

struct ConfiguredPaths {
    char paths[CONFIGURED_PATH_COUNT][kStoredPathSize];
};

// Key names of "tglobal.conf", in index order.
extern const char* const kConfiguredPathKeys[CONFIGURED_PATH_COUNT];

// Reads "tglobal.conf" of the program folder over the defaults, makes
// relative paths absolute and creates the folders. 0 when done, -1 when the
// program folder cannot be found.
int LoadGlobalConfig();
// The same with the given folder in place of the program folder.
int LoadGlobalConfigFrom(const std::string& programDir);
// Back to the built-in defaults (as before any load).
void ResetConfiguredPaths();

// The path of index 0..5; null for any other index.
const char* GetConfiguredPath(int index);
// The function-key file beside the program while FKEY_FILE was moved to the
// data folder (see above); empty otherwise.
const std::string& GetFuncKeyFileBesideProgram();

// The folder of the running program, without a trailing separator. The
// needed size (length + 1) is stored through size when given; null for a
// null buffer, a buffer that is too small, or neither buffer nor size.
char* GetProgramDir(char* buffer, std::size_t* size);

namespace Tessaro {

class CGlobalObjects {
public:
    // Creates the object once; throws std::runtime_error when it cannot.
    static void CreateInstance();
    static CGlobalObjects& Instance();
    virtual ~CGlobalObjects();

    const CSettingConstants& GetSettingConstants() const { return constants_; }

private:
    CGlobalObjects() = default;
    static CGlobalObjects* Singleton();
    CSettingConstants constants_;
};

}  // namespace Tessaro

// Section 1: the process-wide SessionParams (512 bytes); section 2: the
// process-wide KeyBindingTable (2200 bytes); null (size untouched) for any
// other section.
void* GetSettingsBuffer(int section, std::size_t* size = nullptr);
