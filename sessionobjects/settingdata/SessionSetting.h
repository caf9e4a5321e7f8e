// One session file in memory (task name, parameter record, key bindings),
// and the process-wide entry points through which the programs read or
// replace one section of the current settings file.
//
// Section numbers: index 0 task name (buffer std::string), 1 parameters
// (SessionParams), 2 function keys (KeyBindingTable). A number outside 0..2
// is refused. Every file starts with a "VersionInfo" block; a write always
// rewrites the whole file, through the platform's safe-rewrite helper.
#pragma once

#include <iosfwd>
#include <string>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionFileFormat.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace Tessaro {

class CSessionSetting {
public:
    CSessionSetting();
    virtual ~CSessionSetting();

    void SetPath(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }
    std::string& TaskName() { return taskName_; }
    SessionParams& Params() { return params_; }
    KeyBindingTable& KeyBindings() { return keyBindings_; }

    // Reads each section of the mask into its member; false at the first
    // section that is missing or fails.
    bool Load(SectionMask mask);
    // Writes the whole file at the path: all three sections, the one the
    // mask names taken from buffer when buffer is given. The old file is
    // kept byte for byte when anything fails.
    bool Save(SectionMask mask, const void* buffer = nullptr);
    // "VersionInfo" and then the sections of the mask, in bit order, section
    // n taken from buffers[n].
    bool WriteFile(SectionMask mask, std::ostream& out, const void* const buffers[kSectionCount]);

    // The buffer of a section of this object.
    void* Buffer(SectionIndex index);

    // How many catalogue entries the "Global Parameters" section this
    // object writes holds: all by default; the converter of old binary
    // files writes the older 79-entry form.
    void SetParameterEntryCount(std::size_t count) { parameterEntryCount_ = count; }

private:
    std::size_t parameterEntryCount_ = CSettingConstants::kMainEntryCount;
    std::string path_;
    std::string taskName_;
    SessionParams params_;
    KeyBindingTable keyBindings_;
};

// "v%d.%d.%d.%d" of the terminal program's version; empty when unknown.
std::string SessionFileVersionText();

}  // namespace Tessaro

// A session-file path is stored in 260 bytes: 259 characters at most.
bool IsStorablePath(const std::string& path);

// The file that ReadSettingsSection and WriteSettingsSection act on. A path
// of 260 bytes or more is refused (false, nothing changed).
bool SetSettingsFilePath(const std::string& path);
const std::string& GetSettingsFilePath();
// Reads section n of the settings file into buffer. False for a null
// buffer, no or an absent file, n outside 0..2, or a missing section
// (silently), or a failed read (after a message box).
bool ReadSettingsSection(int n, void* buffer);
// The same, telling a section that is not there (no file, no section:
// Missing, silently) from one that is there and cannot be read (Failed,
// after the reader's message box). Bad arguments give Failed.
Tessaro::SectionReadResult ReadSettingsSectionResult(int n, void* buffer);
// Replaces section n of the settings file by buffer and keeps the other
// two. A section the file lacks is written empty; a file that cannot be
// read, or that holds a line no section read takes (which the rewrite
// would lose), is left as it is and the write fails with a box.
bool WriteSettingsSection(int n, const void* buffer);

// The current session file of the program (terminal or manager) and the
// accessors of its sections.
bool SetCurrentSessionFile(const std::string& path);
const std::string& GetCurrentSessionFile();
bool LoadCurrentSessionSettings(int n, void* buffer);
Tessaro::SectionReadResult LoadCurrentSessionSection(int n, void* buffer);
bool SaveCurrentSessionSettings(int n, const void* buffer);
