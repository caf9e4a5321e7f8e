#include "manager/ConnectionShortcut.h"

#include <sys/stat.h>

#include <string_view>

#include "Utility/FileHelpers.h"
#include "Utility/FileNameRules.h"
#include "Utility/Shortcuts.h"
#include "Utility/StringHelpers.h"
#include "manager/TerminalLauncher.h"
#include "platform/Gbk.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"
#include "platform/keybindings/CustomKeybindings.h"

namespace kelvara::manager {
namespace {

constexpr std::string_view kKeyEntry = "X-Kelvara-Key";
constexpr std::string_view kShortcutExtension = ".desktop";
constexpr mode_t kLauncherMode = 0700;  // the owner may start it
// The binding's name in the desktop's keyboard settings: the terminal
// window's own name.
constexpr char kBindingNameSuffix[] = " - Kelvara";
constexpr std::uint8_t kVirtualKeyF1 = 0x70;
constexpr std::uint8_t kVirtualKeyF24 = 0x87;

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

// The connection's binding: the terminal started as the shortcut starts it
// (program, key, working folder) by Ctrl and the start hot key; removed
// when the shortcut is not written or has no hot key. The desktop's answer
// is not ours to report: a desktop without the bindings has the file.
void UpdateDesktopBinding(const ShortcutTarget& target, bool shortcutWritten) {
    const std::string accelerator = shortcutWritten ? StartHotkeyAccelerator(target.startHotkey) : std::string();
    if (accelerator.empty()) {
        platform::RemoveCustomKeybinding(target.key);
        return;
    }
    platform::CustomKeybinding binding;
    binding.name = platform::GbkToUtf8(target.name + kBindingNameSuffix);
    binding.command = {"env", "-C", platform::ToSystemPath(platform::ToSlashes(target.programFolder)),
                       platform::ToSystemPath(platform::ToSlashes(TerminalProgramPath(target.programFolder))),
                       platform::GbkToUtf8(target.key)};
    binding.binding = accelerator;
    platform::SetCustomKeybinding(target.key, binding);
}

int WriteShortcutFile(const ShortcutTarget& target) {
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

}  // namespace

std::string StartHotkeyAccelerator(std::int32_t startHotkey) {
    const auto key = static_cast<std::uint8_t>(startHotkey & 0xFF);
    std::string name;
    if (key >= '0' && key <= '9') name = std::string(1, static_cast<char>(key));
    if (key >= 'A' && key <= 'Z') name = std::string(1, static_cast<char>(key - 'A' + 'a'));
    if (key >= kVirtualKeyF1 && key <= kVirtualKeyF24) name = "F" + std::to_string(key - kVirtualKeyF1 + 1);
    return name.empty() ? std::string() : "<Control>" + name;
}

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
    const int written = WriteShortcutFile(target);
    UpdateDesktopBinding(target, written == 0);
    return written;
}

bool DeleteConnectionShortcut(const std::string& linkFolder, const std::string& name, const std::string& key) {
    platform::RemoveCustomKeybinding(key);
    const std::string path = ShortcutFilePath(linkFolder, name);
    if (key.empty() || !IsUsableName(name) || !Tessaro::PathExists(path.c_str()) || ShortcutConnectionKey(path) != key) return true;
    return Tessaro::DeleteShortcut(path.c_str());
}

}  // namespace kelvara::manager
