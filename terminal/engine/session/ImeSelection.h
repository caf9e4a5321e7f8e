// Input-method selection by host command: ESC ^ followed by a letter or
// digit switches the window's input method. The methods are named by
// letters in the IME list file (configured path IME_FILE), read on first
// use. Results stay inside the terminal; the host is never answered.
//
// IME list file: plain text, lines of at most 780 bytes. Leading blanks are
// skipped; empty lines and lines starting with '#' are comments;
// "default : X" (any case) names the default letter; "X : name" gives
// letter X ('B'..'[') the IME file name (one word, at most 32 characters).
// A later line for a letter replaces an earlier one.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara::engine {

struct TerminalCore;
struct Engine;

constexpr int kImeSelected = 0;
constexpr int kImeListUnreadable = -1;  // no list, or a list without entries
constexpr int kImeNoMethod = -2;        // no method for that letter
constexpr int kImeNotActivated = -3;    // the window could not switch to it
constexpr int kImeBadLetter = -9;       // outside 'B'..'['

constexpr int kImeSlotCount = 26;       // letters 'B'..'['
constexpr int kImeNameLimit = 32;

struct ImeSelectionState {
    std::string names[kImeSlotCount];  // empty: no method for the letter
    char defaultLetter = 0;
    char currentLetter = 0;
    bool listRead = false;             // read with at least one entry
};

int SelectImeByLetter(Engine& engine, char letter);
int SelectDefaultIme(Engine& engine);
int ReselectCurrentIme(Engine& engine);
// The window's US-layout activation: 0 or -1.
int SelectUsKeyboard(Engine& engine);

// The byte after ESC ^ (the core's hook; the core ends the sequence): the
// selection it names.
void SelectByCaretByte(TerminalCore& core, std::uint8_t byte);

}  // namespace kelvara::engine
