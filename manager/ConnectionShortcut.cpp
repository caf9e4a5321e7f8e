#include "manager/ConnectionShortcut.h"

#include <sys/stat.h>

#include <string_view>

#include "Utility/FileHelpers.h"
#include "Utility/FileNameRules.h"
#include "Utility/Shortcuts.h"
#include "Utility/StringHelpers.h"
#include "manager/TerminalLauncher.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"

namespace kelvara::manager {
namespace {

constexpr std::string_view kKeyEntry = "X-Kelvara-Key";
constexpr std::string_view kShortcutExtension = ".desktop";
constexpr mode_t kLauncherMode = 0700;  // the owner may start it

// A key goes into the entry as it is; one that would need escaping (a
// backslash, a control byte) is not one the suite makes, and gets no
// shortcut rather than one we could not recognise later.
bool IsPlainKey(const std::string& key) {
    if (key.empty()) return false;
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    }
    return true;
}

std::string VersionComment() {
    unsigned major = 0, minor = 0, build = 0, revision = 0;
    if (!Tessaro::GetFileVersionNumbers("kelvmgr", major, minor, build, revision)) return {};
    return "v" + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
           std::to_string(revision);
}

// The shortcut writer knows no connection keys: the entry is added to the
// file it wrote (one group, so the end of the file is inside it).
bool AddKeyEntry(const std::string& path, const std::string& key) {
    std::string contents;
    if (!platform::ReadWholeFile(path, contents)) return false;
    if (!contents.empty() && contents.back() != '\n') contents += '\n';
    contents += std::string(kKeyEntry) + "=" + key + "\n";
    if (!platform::RewriteFile(path, contents)) return false;
    ::chmod(platform::ToSystemPath(path).c_str(), kLauncherMode);
    return true;
}

// A task name read from a file may hold anything; only a name that can be
// a file name makes a shortcut file, so none can reach another folder.
bool IsUsableName(const std::string& name) {
    std::string offending;
    return Tessaro::CheckFileName(name, offending);
}

}  // namespace

std::string ShortcutFilePath(const std::string& linkFolder, const std::string& name) {
    return platform::ToSlashes(linkFolder) + "/" + name + std::string(kShortcutExtension);
}

std::string ShortcutConnectionKey(const std::string& path) {
    std::string contents;
    if (!platform::ReadWholeFile(path, contents)) return {};
    bool inEntryGroup = false;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        const std::string line = Tessaro::Trim(std::string_view(contents).substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntryGroup || equals == std::string::npos) continue;
        if (Tessaro::Trim(std::string_view(line).substr(0, equals)) == kKeyEntry) {
            return Tessaro::Trim(std::string_view(line).substr(equals + 1));
        }
    }
    return {};
}

int WriteConnectionShortcut(const ShortcutTarget& target) {
    if (!IsPlainKey(target.key) || !IsUsableName(target.name) || target.linkFolder.empty()) return -1;
    const std::string path = ShortcutFilePath(target.linkFolder, target.name);
    if (Tessaro::PathExists(path.c_str()) && ShortcutConnectionKey(path) != target.key) return -1;

    Tessaro::DesktopShortcut shortcut;
    shortcut.name = target.name;
    shortcut.program = TerminalProgramPath(target.programFolder);
    shortcut.key = target.key;
    shortcut.workingFolder = target.programFolder;
    shortcut.comment = VersionComment();
    shortcut.icon = SuiteIconPath(target.programFolder);
    if (target.startHotkey != 0) {
        shortcut.hotkey = static_cast<std::uint16_t>(Tessaro::kHotkeyControl | (target.startHotkey & 0xFF));
    }
    if (!Tessaro::WriteDesktopShortcut(path.c_str(), shortcut)) return -1;
    if (!AddKeyEntry(path, target.key)) {
        // Without its key the file could never be told from a user's own.
        Tessaro::DeleteFileIfExists(path.c_str());
        return -1;
    }
    return 0;
}

bool DeleteConnectionShortcut(const std::string& linkFolder, const std::string& name, const std::string& key) {
    const std::string path = ShortcutFilePath(linkFolder, name);
    if (key.empty() || !IsUsableName(name) || !Tessaro::PathExists(path.c_str()) || ShortcutConnectionKey(path) != key) return true;
    return Tessaro::DeleteShortcut(path.c_str());
}

}  // namespace kelvara::manager
