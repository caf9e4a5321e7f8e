// The IME lister: appends to the IME list file beside the program
// ("conf/IMEs.conf") a block of comment lines naming the input methods
// installed here (IME file name and description), for an administrator to
// copy entries from, and then starts the program named by its first
// argument in its own place, with the list's path as that program's one
// argument (no shell is involved).
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "platform/InputMethods.h"

namespace Tessaro {

// The appended block, lines ending in CR LF: a blank line, the heading, the
// time (asctime form), the reminder, and one "#-- name : description" line
// per input method, from the last method to the first, between dash lines.
// Plain keyboard layouts (and methods without a file name) get no line: a
// stock IBus daemon offers some nine hundred of them, some 45 KB of lines
// that would bury the input methods and, at the second run, swell the list
// past the 64 KiB the terminal reads. Names and descriptions are cut to 259
// bytes (never inside a double-byte character) and control bytes become
// blanks, so every line stays one comment line.
std::string MakeImeListBlock(const std::vector<kelvara::platform::InputMethod>& methods, const std::tm& time);

// The whole run. programFile is this program's path (GBK). Returns the
// number of input methods and keyboard layouts offered (254 at most, so
// that it never reads as a failure), or -1: no argument or an unusable
// program path (silently), none offered ("Error: Could not get keyboard
// layout list 1"), or a list file that cannot be written ("Error: Could not
// open the file %s"), with the message on errors. The list file keeps its
// content byte for byte and gains the block whole or not at all.
int RunImeLister(int argc, const char* const argv[], const std::string& programFile,
                 kelvara::platform::IInputMethods& inputMethods, std::ostream& errors);

}  // namespace Tessaro
