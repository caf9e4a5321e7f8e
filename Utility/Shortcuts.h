// Desktop shortcuts: freedesktop desktop entries (".desktop" files) that
// start the terminal program with a connection key. Such files cannot carry
// a global hot key, so the suite keeps it in the entry "X-Kelvara-Hotkey"
// (the key word: virtual-key code in the low byte, modifier flags in the
// high byte, written in decimal); the manager gives the desktop the key
// itself, as a keybinding of its own.
#pragma once

#include <cstdint>
#include <string>

namespace Tessaro {

// Events for NotifyShellPathChange.
inline constexpr long kShellChangeCreate = 0x2;
inline constexpr long kShellChangeDelete = 0x4;
inline constexpr long kShellChangeUpdateItem = 0x2000;

// Modifier flag of a hot key word (high byte).
inline constexpr std::uint16_t kHotkeyControl = 0x0200;

// What a shortcut starts. Texts are GBK; the file holds them as UTF-8.
struct DesktopShortcut {
    std::string name;           // shown under the icon
    std::string program;        // the terminal program's file
    std::string key;            // the connection key, its only argument
    std::string workingFolder;  // the program's folder
    std::string comment;        // e.g. the version; left out when empty
    std::string icon;           // the icon's file (absolute); left out when empty
    std::uint16_t hotkey = 0;   // 0: none
};

// Writes (or replaces) the shortcut file; false when the name or program is
// empty or the file cannot be written. The file may be launched by its
// owner (mode 0700).
bool WriteDesktopShortcut(const char* path, const DesktopShortcut& shortcut);

// The hot key stored in a shortcut (0 when it has none); false when the
// file is absent or not a desktop entry.
bool ReadShortcutHotkey(const char* path, std::uint16_t& hotkey);

// Loads the shortcut, sets its hot key (0 removes it) and saves it; false at
// the first step that fails.
bool SetShortcutHotkey(const char* path, std::uint16_t hotkey);
bool ClearShortcutHotkey(const char* path);

// Tells file managers watching the folder that path changed; false when the
// path is null or has no parent folder.
bool NotifyShellPathChange(long event, const char* path);

// Deletes a shortcut file; false when the path is null, absent, not a
// desktop entry, or the file cannot be deleted.
bool DeleteShortcut(const char* path);

}  // namespace Tessaro
