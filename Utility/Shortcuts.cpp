#include "Utility/Shortcuts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "Utility/PathHelpers.h"
#include "Utility/StringHelpers.h"
#include "platform/Gbk.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"

namespace Tessaro {
namespace {

namespace platform = kelvara::platform;

constexpr std::string_view kEntryGroup = "[Desktop Entry]";
constexpr std::string_view kHotkeyKey = "X-Kelvara-Hotkey";
constexpr mode_t kLauncherMode = 0700;

std::string SlashedPath(const char* path) { return platform::ToSlashes(path); }

// A string value: backslash, line ends and tabs escaped, and a leading
// blank kept visible.
std::string EscapeValue(std::string_view utf8) {
    std::string escaped;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            case ' ': escaped += i == 0 ? "\\s" : " "; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// One argument of the Exec line: quoted, with the characters that are
// special inside quotes escaped, and '%' doubled (it starts field codes).
std::string QuoteExecArgument(std::string_view utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool IsGroupHeader(const std::string& line) { return !line.empty() && line.front() == '['; }

// The lines of a desktop entry file, or false when the file cannot be read
// or its first group is not the desktop entry.
bool LoadEntry(const char* path, std::vector<std::string>& lines) {
    if (path == nullptr || *path == '\0') return false;
    std::string contents;
    if (!platform::ReadWholeFile(SlashedPath(path), contents)) return false;
    const std::vector<std::string_view> read = SplitLines(contents);
    lines.assign(read.begin(), read.end());
    for (const std::string& line : lines) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        return trimmed == kEntryGroup;
    }
    return false;
}

// Index range [first, end) of the desktop entry group's lines.
void FindEntryGroup(const std::vector<std::string>& lines, std::size_t& first, std::size_t& end) {
    first = 0;
    while (first < lines.size() && Trim(lines[first]) != kEntryGroup) ++first;
    end = first + 1;
    while (end < lines.size() && !IsGroupHeader(lines[end])) ++end;
}

bool IsHotkeyLine(const std::string& line) {
    const std::size_t equals = line.find('=');
    return equals != std::string::npos && Trim(line.substr(0, equals)) == kHotkeyKey;
}

bool SaveEntry(const char* path, const std::vector<std::string>& lines) {
    std::string contents;
    for (const std::string& line : lines) contents += line + "\n";
    const std::string slashed = SlashedPath(path);
    struct stat info {};
    const bool hadMode = ::stat(platform::ToSystemPath(slashed).c_str(), &info) == 0;
    if (!platform::RewriteFile(slashed, contents)) return false;
    ::chmod(platform::ToSystemPath(slashed).c_str(), hadMode ? (info.st_mode & 07777) : kLauncherMode);
    return true;
}

}  // namespace

bool WriteDesktopShortcut(const char* path, const DesktopShortcut& shortcut) {
    if (path == nullptr || *path == '\0' || Trim(shortcut.name).empty() || shortcut.program.empty()) return false;
    const std::string program = platform::ToSystemPath(platform::ToSlashes(shortcut.program));
    std::string exec = QuoteExecArgument(program);
    if (!shortcut.key.empty()) exec += " " + QuoteExecArgument(platform::GbkToUtf8(shortcut.key));

    std::vector<std::string> lines = {
        std::string(kEntryGroup),
        "Type=Application",
        "Version=1.4",
        "Name=" + EscapeValue(platform::GbkToUtf8(shortcut.name)),
    };
    if (!shortcut.comment.empty()) lines.push_back("Comment=" + EscapeValue(platform::GbkToUtf8(shortcut.comment)));
    if (!shortcut.icon.empty()) {
        lines.push_back("Icon=" + EscapeValue(platform::ToSystemPath(platform::ToSlashes(shortcut.icon))));
    }
    lines.push_back("Exec=" + EscapeValue(exec));
    if (!shortcut.workingFolder.empty()) {
        lines.push_back("Path=" + EscapeValue(platform::ToSystemPath(platform::ToSlashes(shortcut.workingFolder))));
    }
    lines.push_back("Terminal=false");
    if (shortcut.hotkey != 0) lines.push_back(std::string(kHotkeyKey) + "=" + std::to_string(shortcut.hotkey));

    // A new launcher is the owner's to start; a replaced one keeps its mode.
    return SaveEntry(path, lines);
}

bool ReadShortcutHotkey(const char* path, std::uint16_t& hotkey) {
    std::vector<std::string> lines;
    if (!LoadEntry(path, lines)) return false;
    std::size_t first = 0, end = 0;
    FindEntryGroup(lines, first, end);
    hotkey = 0;
    for (std::size_t i = first + 1; i < end; ++i) {
        if (!IsHotkeyLine(lines[i])) continue;
        const std::string value = Trim(lines[i].substr(lines[i].find('=') + 1));
        unsigned long number = 0;
        bool digits = !value.empty() && value.size() <= 5;
        for (char c : value) {
            if (c < '0' || c > '9') digits = false;
            else number = number * 10 + static_cast<unsigned long>(c - '0');
        }
        hotkey = (digits && number <= 0xFFFF) ? static_cast<std::uint16_t>(number) : 0;
    }
    return true;
}

bool SetShortcutHotkey(const char* path, std::uint16_t hotkey) {
    std::vector<std::string> lines;
    if (!LoadEntry(path, lines)) return false;
    std::size_t first = 0, end = 0;
    FindEntryGroup(lines, first, end);
    std::vector<std::string> updated(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first + 1));
    for (std::size_t i = first + 1; i < end; ++i) {
        if (!IsHotkeyLine(lines[i])) updated.push_back(lines[i]);
    }
    // The new entry goes after the group's last line that is not blank.
    std::size_t insertAt = updated.size();
    while (insertAt > first + 1 && Trim(updated[insertAt - 1]).empty()) --insertAt;
    if (hotkey != 0) {
        updated.insert(updated.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       std::string(kHotkeyKey) + "=" + std::to_string(hotkey));
    }
    updated.insert(updated.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
    return SaveEntry(path, updated);
}

bool ClearShortcutHotkey(const char* path) { return SetShortcutHotkey(path, 0); }

bool NotifyShellPathChange(long event, const char* path) {
    (void)event;  // file managers here watch folders, whatever changed in them
    if (path == nullptr || *path == '\0') return false;
    std::string parent = path;
    if (!GetParentFolder(parent)) return false;
    // A touch of the folder wakes file managers that poll its time.
    ::utimensat(AT_FDCWD, platform::ToSystemPath(platform::ToSlashes(parent)).c_str(), nullptr, 0);
    return true;
}

bool DeleteShortcut(const char* path) {
    std::vector<std::string> lines;
    if (!LoadEntry(path, lines)) return false;
    // The file's own hot key goes with it; the desktop's binding of the key
    // is the manager's to remove.
    if (::unlink(platform::ToSystemPath(SlashedPath(path)).c_str()) != 0) return false;
    NotifyShellPathChange(kShellChangeDelete, path);
    return true;
}

}  // namespace Tessaro
