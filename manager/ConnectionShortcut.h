// The desktop shortcut of one connection: "<link folder>/<name>.desktop",
// starting the program folder's terminal with the connection key, with the
// suite's icon. Each file the manager writes names its connection in an
// "X-Kelvara-Key" entry, and the manager replaces or deletes only files
// that carry that key: a launcher of the user's own with the same name is
// never touched.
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

// Writes the shortcut. 0 on success; -1 when it cannot be written, or when
// a file of that name exists that belongs to no connection or to another.
int WriteConnectionShortcut(const ShortcutTarget& target);

// Deletes the shortcut of that name when it carries the key; false only when
// such a file exists and cannot be deleted.
bool DeleteConnectionShortcut(const std::string& linkFolder, const std::string& name, const std::string& key);

}  // namespace kelvara::manager
