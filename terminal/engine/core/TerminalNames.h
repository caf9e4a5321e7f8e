// The names of the eight emulation types as the host sees them: list 0 is
// what the telnet terminal-type answer and the SSH pty request send, list 1
// what the host parameter protocol reads and writes.
#pragma once

namespace kelvara::engine {

constexpr int kTerminalNameCount = 8;

// List 0 or 1: its eight names followed by a null entry. Any other list: null.
const char* const* GetTerminalNameList(int list);

// Index of the first name of `list` equal to `name`, or kTerminalNameCount
// when the name (or the list) is unknown.
int FindTerminalName(int list, const char* name);

// The name of emulation type `type` in `list`; type 8 gives the list's null
// end entry. A type outside 0..8 or an unknown list gives null: callers fall
// back to list 0's first name.
const char* GetTerminalName(int type, int list);

}  // namespace kelvara::engine
