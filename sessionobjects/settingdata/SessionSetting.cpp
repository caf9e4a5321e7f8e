/*
 * Reads and writes the sections of a settings file at a shared global path. CSessionSetting holds
 * three section buffers: the task name, the parameters and the key bindings. Load reads the
 * sections chosen by a mask from path_. Save rebuilds all three sections in memory through
 * WriteFile, then replaces the file whole. The free functions keep two globals, the settings path
 * and the current session file. The current-session calls copy the second into the first before
 * they read or write, and WriteSettingsSection first reads the sections it is not writing so that
 * the rewrite keeps them.
 */
#include "sessionobjects/settingdata/SessionSetting.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "Utility/FileFailureText.h"
#include "Utility/FileHelpers.h"
#include "Utility/MessageHelpers.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "sessionobjects/settingdata/GlobalConfig.h"

namespace {

// The path every section read and write uses; Load and the current-session functions overwrite it,
// so it holds whichever path was set last.
std::string g_settingsFilePath;
std::string g_currentSessionFile;

// Reads one section of a file, telling a missing section from a failure.
Tessaro::SectionReadResult ReadSectionOf(const std::string& path, Tessaro::SectionIndex index, void* buffer) {
    // A reader is made for the mask of this one section; if it cannot be made, the result is
    // Failed, not Missing.
    std::unique_ptr<Tessaro::CTextReaderSession> reader = Tessaro::CreateTextReader(Tessaro::MaskOf(index));
    if (reader == nullptr) return Tessaro::SectionReadResult::Failed;
    reader->SetPath(path);
    reader->Bind(buffer);
    return reader->ReadSection();
}

// Guards writes as well as reads: a null buffer, an unset path or an index outside the sections
// refuses both.
bool CanReadSectionFile(int n, const void* buffer) {
    return buffer != nullptr && !g_settingsFilePath.empty() && Tessaro::IsSectionIndex(n);
}

// A rewrite replaces the whole file: a line that no section read takes
// would be lost with it. Such a file is left as it is, and the box names
// the file and the first such line. A file that cannot be read is left to
// the section reads, which say why.
bool EveryLineIsTaken(const std::string& path) {
    std::string contents;
    // An unreadable file counts as taken here so that the section reads, run next, report the
    // reason.
    if (!kelvara::platform::ReadWholeFile(path, contents, Tessaro::kSessionFileReadLimit)) return true;
    const std::optional<std::string> untaken = Tessaro::FindUntakenLine(contents);
    if (!untaken) return true;
    const std::string text =
        "配置文件: " + Tessaro::QuoteText(path) + " 中有无法识别的内容，保存会使其丢失";
    Tessaro::ShowInfoMessageText(std::string("保存失败") + ":\n" + Tessaro::WithPosition(text, *untaken), "保存配置");
    return false;
}

}  // namespace

namespace Tessaro {

CSessionSetting::CSessionSetting() : params_{}, keyBindings_{} {}

CSessionSetting::~CSessionSetting() = default;

// Null for any index outside the three sections.
void* CSessionSetting::Buffer(SectionIndex index) {
    switch (index) {
    case SectionIndex::TaskName: return &taskName_;
    case SectionIndex::Parameters: return &params_;
    case SectionIndex::FunctionKeys: return &keyBindings_;
    }
    return nullptr;
}

bool CSessionSetting::Load(SectionMask mask) {
    if (path_.empty()) return false;
    unsigned bits = static_cast<unsigned>(mask);
    // Bits outside All refuse the whole load before any section is read.
    if (bits & ~static_cast<unsigned>(SectionMask::All)) return false;
    // Points the global path at path_, which ReadSettingsSection reads from; the global keeps this
    // path after Load returns.
    if (!SetSettingsFilePath(path_)) return false;
    for (int n = 0; n < kSectionCount; ++n) {
        if ((bits & (1u << n)) == 0) continue;
        // Stops at the first section not read, a missing file included; sections read earlier keep
        // their new contents.
        if (!ReadSettingsSection(n, Buffer(static_cast<SectionIndex>(n)))) return false;
    }
    return true;
}

bool CSessionSetting::Save(SectionMask mask, const void* buffer) {
    if (path_.empty()) return false;
    // Slots are indexed like WriteFile's n, so slot 2 is the key bindings.
    const void* buffers[kSectionCount] = {&taskName_, &params_, &keyBindings_};
    if (buffer != nullptr) {
        int replaced = SectionIndexFromMask(mask);
        if (replaced < 0) return false;
        buffers[replaced] = buffer;
    }
    std::ostringstream content;
    // The whole file is built in memory first; if any section fails to write, the file on disk is
    // not touched.
    if (!WriteFile(SectionMask::All, content, buffers)) return false;
    kelvara::platform::FileError failure;
    if (!kelvara::platform::RewriteFile(path_, content.str(), &failure)) {
        ShowInfoMessageText(std::string("保存失败") + ":\n" + SaveFailureText(failure, path_), "保存配置");
        return false;
    }
    return true;
}

bool CSessionSetting::WriteFile(SectionMask mask, std::ostream& out, const void* const buffers[kSectionCount]) {
    if (!out.good()) return false;
    CSettingWriter version(out);
    version.SetIndent(true);
    // The version block always comes first, ahead of the sections.
    version.WriteSection(SessionFileText::kVersionSection);
    version.BeginBlock();
    version.WriteTextItem(SessionFileText::kVersionKey, SessionFileVersionText());
    version.EndBlock();

    unsigned bits = static_cast<unsigned>(mask);
    for (int n = 0; n < kSectionCount; ++n) {
        if ((bits & (1u << n)) == 0) continue;
        std::unique_ptr<CTextWriterSession> writer = CreateTextWriter(MaskOf(static_cast<SectionIndex>(n)), out);
        if (writer == nullptr) return false;
        if (n == static_cast<int>(SectionIndex::Parameters)) {
            // The parameters writer is cast to the parameter writer type and given the entry limit
            // parameterEntryCount_.
            static_cast<CTextWriterParamSettings&>(*writer).LimitEntries(parameterEntryCount_);
        }
        if (!writer->Bind(buffers[n]) || !writer->Write()) return false;
    }
    return out.good();
}

std::string SessionFileVersionText() {
    unsigned major = 0, minor = 0, build = 0, revision = 0;
    // Empty text when the version numbers cannot be read; the version item is still written.
    if (!GetFileVersionNumbers("kelv.exe", major, minor, build, revision)) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "v%u.%u.%u.%u", major, minor, build, revision);
    return text;
}

}  // namespace Tessaro

// Strictly below kStoredPathSize: a path exactly that long is refused.
bool IsStorablePath(const std::string& path) { return path.size() < kStoredPathSize; }

bool SetSettingsFilePath(const std::string& path) {
    if (!IsStorablePath(path)) return false;
    g_settingsFilePath = path;
    return true;
}

const std::string& GetSettingsFilePath() { return g_settingsFilePath; }

bool ReadSettingsSection(int n, void* buffer) {
    return ReadSettingsSectionResult(n, buffer) == Tessaro::SectionReadResult::Read;
}

Tessaro::SectionReadResult ReadSettingsSectionResult(int n, void* buffer) {
    if (!CanReadSectionFile(n, buffer)) return Tessaro::SectionReadResult::Failed;
    // A file that is not there gives Missing, so callers can tell it from a read failure.
    if (!Tessaro::PathExists(g_settingsFilePath.c_str())) return Tessaro::SectionReadResult::Missing;
    return ReadSectionOf(g_settingsFilePath, static_cast<Tessaro::SectionIndex>(n), buffer);
}

bool WriteSettingsSection(int n, const void* buffer) {
    if (!CanReadSectionFile(n, buffer)) return false;
    const Tessaro::SectionIndex written = static_cast<Tessaro::SectionIndex>(n);
    // A fresh setting object: if the file does not exist yet, the two other sections are written
    // as constructed.
    Tessaro::CSessionSetting file;
    file.SetPath(g_settingsFilePath);
    if (Tessaro::PathExists(g_settingsFilePath.c_str())) {
        if (!EveryLineIsTaken(g_settingsFilePath)) return false;
        // Keep the other two sections as they read; one the file lacks is
        // written empty, one that fails to read stops the write.
        for (int other = 0; other < Tessaro::kSectionCount; ++other) {
            if (other == n) continue;
            const Tessaro::SectionIndex index = static_cast<Tessaro::SectionIndex>(other);
            if (ReadSectionOf(g_settingsFilePath, index, file.Buffer(index)) == Tessaro::SectionReadResult::Failed) {
                return false;
            }
        }
    }
    // Save puts the caller's buffer in place of section n and writes all three sections.
    return file.Save(Tessaro::MaskOf(written), buffer);
}

bool SetCurrentSessionFile(const std::string& path) {
    if (!IsStorablePath(path)) return false;
    g_currentSessionFile = path;
    return true;
}

const std::string& GetCurrentSessionFile() { return g_currentSessionFile; }

bool LoadCurrentSessionSettings(int n, void* buffer) {
    return LoadCurrentSessionSection(n, buffer) == Tessaro::SectionReadResult::Read;
}

Tessaro::SectionReadResult LoadCurrentSessionSection(int n, void* buffer) {
    // The current session file becomes the global settings path; a path too long to store gives
    // Failed.
    if (!SetSettingsFilePath(g_currentSessionFile)) return Tessaro::SectionReadResult::Failed;
    return ReadSettingsSectionResult(n, buffer);
}

bool SaveCurrentSessionSettings(int n, const void* buffer) {
    return SetSettingsFilePath(g_currentSessionFile) && WriteSettingsSection(n, buffer);
}

// Index 2 is the key-binding slot, as in Save's buffer order.
bool LoadKeyBindings() { return LoadCurrentSessionSettings(2, GetKeyBindingTable()); }

bool SaveKeyBindings() { return SaveCurrentSessionSettings(2, GetKeyBindingTable()); }
