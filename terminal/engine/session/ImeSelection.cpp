#include "terminal/engine/session/ImeSelection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/core/Parser.h"

namespace kelvara::engine {
namespace {

constexpr char kFirstLetter = 'B';
constexpr char kLastLetter = '[';
constexpr std::size_t kLineLimit = 780;
// 24 letters of a few dozen bytes each, with comments, stay far below it.
constexpr std::size_t kListReadLimit = 64 * 1024;

bool IsImeLetter(char letter) { return letter >= kFirstLetter && letter <= kLastLetter; }

bool StartsWithDefault(const char* line) {
    static const char kWord[] = "default";
    for (std::size_t i = 0; i + 1 < sizeof kWord; ++i) {
        const char c = line[i];
        if (c == '\0' || (c | 0x20) != kWord[i]) return false;
    }
    return true;
}

// One line of the list, its leading blanks already skipped. Returns true
// when the line gave a letter its method.
bool ReadListLine(ImeSelectionState& state, const char* line) {
    if (*line == '\0' || *line == '#') return false;
    if (StartsWithDefault(line)) {
        char letter = 0;
        if (std::sscanf(line + 7, " : %c", &letter) == 1) state.defaultLetter = letter;
        return false;
    }
    char letter = 0;
    char name[kImeNameLimit + 1] = {};
    if (std::sscanf(line, "%c : %32s", &letter, name) != 2 || !IsImeLetter(letter)) return false;
    state.names[letter - kFirstLetter] = name;
    return true;
}

// Reads the list unless it has been read with an entry; a list without
// one is read again next time. The list is read on the UI thread when the
// host asks: a FIFO, a device or a huge file at its path is refused unread.
bool EnsureListRead(ImeSelectionState& state) {
    if (state.listRead) return true;
    const char* path = GetConfiguredPath(IME_FILE);
    if (path == nullptr) return false;
    std::string contents;
    if (!platform::ReadWholeFile(path, contents, kListReadLimit)) return false;
    bool anyEntry = false;
    for (std::size_t lineStart = 0; lineStart < contents.size();) {
        const std::size_t newline = contents.find('\n', lineStart);
        const std::size_t lineEnd = newline == std::string::npos ? contents.size() : newline;
        const std::string line = contents.substr(lineStart, std::min(lineEnd - lineStart, kLineLimit));
        lineStart = lineEnd + 1;
        const std::size_t start = line.find_first_not_of(" \t\n\v\r");
        if (start == std::string::npos) continue;
        anyEntry = ReadListLine(state, line.c_str() + start) || anyEntry;
    }
    state.listRead = anyEntry;
    return anyEntry;
}

void RunCaretSelection(Engine& engine, std::uint8_t byte) {
    if (byte == '0' || byte == 'A') {
        SelectUsKeyboard(engine);
    } else if (byte == '1') {
        SelectDefaultIme(engine);
    } else if (byte == '2') {
        ReselectCurrentIme(engine);
    } else if (byte >= 'B' && byte <= 'Z') {
        SelectImeByLetter(engine, static_cast<char>(byte));
    }
}

}  // namespace

int SelectImeByLetter(Engine& engine, char letter) {
    ImeSelectionState& state = engine.imeSelection;
    if (!EnsureListRead(state)) return kImeListUnreadable;
    if (!IsImeLetter(letter)) return kImeBadLetter;
    const std::string& name = state.names[letter - kFirstLetter];
    if (name.empty()) return kImeNoMethod;
    IKeyboardUnit* keyboard = engine.host.keyboard;
    if (keyboard == nullptr || keyboard->ActivateImeByFileName(name.c_str()) != 0) return kImeNotActivated;
    state.currentLetter = letter;
    return kImeSelected;
}

int SelectDefaultIme(Engine& engine) {
    ImeSelectionState& state = engine.imeSelection;
    if (!EnsureListRead(state)) return kImeListUnreadable;
    return SelectImeByLetter(engine, state.defaultLetter);
}

int ReselectCurrentIme(Engine& engine) {
    ImeSelectionState& state = engine.imeSelection;
    if (!EnsureListRead(state)) return kImeListUnreadable;
    return SelectImeByLetter(engine, state.currentLetter);
}

int SelectUsKeyboard(Engine& engine) {
    IKeyboardUnit* keyboard = engine.host.keyboard;
    return keyboard != nullptr ? keyboard->ActivateUsKeyboardLayout() : -1;
}

// ESC ^ x: x names the input method (or the US keyboard).
void SelectByCaretByte(TerminalCore& core, std::uint8_t byte) { RunCaretSelection(EngineOf(core), byte); }

}  // namespace kelvara::engine
