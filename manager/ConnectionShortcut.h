// The desktop shortcut of one connection: "<link folder>/<name>.desktop",
// starting the program folder's terminal with the connection key, with the
// suite's icon. Each file the manager writes names its connection in an
// "X-Kelvara-Key" entry, and the manager replaces or deletes only files
// that carry that key: a launcher of the user's own with the same name is
// never touched.
//
// The shortcut's start hot key (Ctrl and the key) goes to the desktop as a
// custom keybinding of the connection (platform/keybindings), which starts
// the terminal the same way: it is set while the connection's shortcut
// stands with a hot key and removed with the shortcut. Desktops that do not
// read those bindings (no GNOME settings schemas) get the file alone.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara::manager {

struct ShortcutTarget {
    std::string linkFolder;     // where the shortcut goes
    std::string name;           // the connection's task name
    std::string key;            // the connection key
    std::string programFolder;  // holds the terminal program
    std::int32_t startHotkey = 0;  // the record's StartHotkey (virtual-key code), 0 none
};

std::string ShortcutFilePath(const std::string& linkFolder, const std::string& name);

// The connection key a shortcut file names; empty when it names none or
// cannot be read.
std::string ShortcutConnectionKey(const std::string& path);

// Writes the shortcut and sets the connection's desktop binding (removes it
// when there is no hot key). 0 on success; -1 when it cannot be written, or
// when a file of that name exists that belongs to no connection or to
// another; the connection then has no binding either.
int WriteConnectionShortcut(const ShortcutTarget& target);

// Removes the connection's desktop binding and deletes the shortcut of that
// name when it carries the key; false only when such a file exists and
// cannot be deleted.
bool DeleteConnectionShortcut(const std::string& linkFolder, const std::string& name, const std::string& key);

// The start hot key (a virtual-key code: a digit, a letter or F1..F24) as
// the desktop's accelerator with Ctrl, e.g. "<Control>F5"; empty for none
// and for a key the desktop has no name for.
std::string StartHotkeyAccelerator(std::int32_t startHotkey);

}  // namespace kelvara::manager
