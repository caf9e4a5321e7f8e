// The function-key page's text forms: the value of a key as the operator
// sees and types it, the key names of a function-key file as the page's own
// "加载" reader parses them, and that reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace kelvara::manager {

// The bytes a key sends as the page shows them: a byte below 0x20 as
// "\x%02x", a backslash as "\\", a double-byte character as itself (its
// trail byte may be 0x5C), every other byte as itself.
std::string ValueDisplayText(const std::uint8_t* bytes, std::size_t count);

// Typed value text (GBK) into bytes: escapes as in a function-key file
// ("\x1b", "\n", "\r", "\t", a backslash before any other character), a
// double-byte character taken whole. The number of bytes, or -1 for a
// malformed escape or more than capacity bytes.
int DecodeTypedValue(const std::string& text, std::uint8_t* output, std::size_t capacity);

// Every occurrence of from replaced by to (nothing for an empty from).
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// A key name such as Ctrl_Alt_F5: split after each "_" ("Ctrl_", "Alt_",
// "F5"), each token looked up, letter case ignored, in the key-name table,
// the codes found or-ed together. A token of more than 15 characters makes
// the result 0; an unknown token adds nothing.
std::uint16_t ParseHotkeyText(const std::string& name);

// Reads the group of that name (the text between "[" and the last "]" of
// its header, letter case counted) from a function-key file into the table
// (whose keys the caller has cleared): one record per key line
// "<name>=value", the value trimmed at both ends and decoded. Lines are read
// up to 1024 bytes. Returns the messages for the lines that were not
// loaded, in order; *groupFound (when given) is set when the group's
// header was met.
std::vector<std::string> LoadGroupIntoTable(std::istream& in, const std::string& groupName, KeyBindingTable& table,
                                            bool* groupFound = nullptr);

}  // namespace kelvara::manager
