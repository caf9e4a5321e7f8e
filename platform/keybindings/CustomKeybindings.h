// Key combinations that start a command wherever the user is on the
// desktop: the custom keybindings of GNOME's settings daemon. They live in
// the settings of its media-keys plugin: the list "custom-keybindings"
// holds one settings path per binding, and each path holds "name",
// "command" and "binding" (an accelerator such as "<Control>F5"). The
// settings go through GSettings, so they reach whatever backend the
// session has (dconf on a desktop, a keyfile where GSETTINGS_BACKEND says
// so).
//
// A binding of ours is known by an id (letters, digits and '-'), and its
// path ends in "kelvara-<id>/"; a path of the list under any other name,
// the user's own bindings among them, is never changed.
//
// Where the schemas are not installed (no GNOME settings daemon), every
// call does nothing and answers false, without a message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::platform {

struct CustomKeybinding {
    std::string name;                   // shown in the desktop's keyboard settings; UTF-8
    std::vector<std::string> command;   // the program and its arguments; UTF-8
    std::string binding;                // e.g. "<Control>F5"
};

// Whether this machine has the schemas the bindings are kept in.
bool CustomKeybindingsAvailable();

// The settings path of the binding with the id; empty for an id that is
// not letters, digits and '-'.
std::string CustomKeybindingPath(std::string_view id);

// Writes the binding under the id and lists it (once); false when the
// schemas are missing, the id or a text cannot be stored, or the settings
// refuse the write.
bool SetCustomKeybinding(std::string_view id, const CustomKeybinding& binding);

// Takes the id's path out of the list and resets its keys; false when the
// schemas are missing, the id cannot be a path, or the write is refused.
// A binding that is not there is removed already (true).
bool RemoveCustomKeybinding(std::string_view id);

// The binding listed under the id; false when the list does not hold it.
bool ReadCustomKeybinding(std::string_view id, CustomKeybinding& binding);

}  // namespace kelvara::platform
