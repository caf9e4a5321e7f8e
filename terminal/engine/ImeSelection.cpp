/*
 * Reads an input-method list file into a table of letter slots ('B' through '[') plus a default
 * letter, and activates methods through the keyboard unit. EnsureListRead parses the file and
 * keeps it only once it yields an entry. Selecting by letter, the default letter or the current
 * letter all end in SelectImeByLetter. The ESC ^ x escape returns the parser to ground state and
 * then dispatches on x.
 */
#include "terminal/engine/ImeSelection.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "terminal/engine/DeviceActions.h"
#include "terminal/engine/Engine.h"
#include "terminal/engine/Parser.h"

namespace kelvara::engine {
namespace {

constexpr char kFirstLetter = 'B';
constexpr char kLastLetter = '[';
constexpr std::size_t kLineLimit = 780;

// The range is inclusive, and slots are indexed by letter - kFirstLetter, so 'C' is slot 1.
bool IsImeLetter(char letter) { return letter >= kFirstLetter && letter <= kLastLetter; }

bool StartsWithDefault(const char* line) {
    static const char kWord[] = "default";
    for (std::size_t i = 0; i + 1 < sizeof kWord; ++i) {
        const char c = line[i];
        // OR-ing 0x20 folds ASCII capitals to lower case, so "DEFAULT" also matches; a NUL before
        // the seventh letter ends the match.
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
        // Skipping seven bytes passes "default"; " : %c" allows blanks around the colon. The
        // letter is not range-checked here, so SelectImeByLetter rejects a bad default later.
        if (std::sscanf(line + 7, " : %c", &letter) == 1) state.defaultLetter = letter;
        return false;
    }
    char letter = 0;
    char name[kImeNameLimit + 1] = {};
    // The name is one blank-free word; "C : abc" stores "abc" in slot 1.
    if (std::sscanf(line, "%c : %32s", &letter, name) != 2 || !IsImeLetter(letter)) return false;
    state.names[letter - kFirstLetter] = name;
    return true;
}

// Reads the list unless it has been read with an entry; a list without
// one is read again next time.
bool EnsureListRead(ImeSelectionState& state) {
    if (state.listRead) return true;
    const char* path = GetConfiguredPath(IME_FILE);
    if (path == nullptr) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bool anyEntry = false;
    std::string line;
    while (std::getline(file, line)) {
        // Overlong lines are cut to 780 bytes before parsing.
        if (line.size() > kLineLimit) line.resize(kLineLimit);
        const std::size_t start = line.find_first_not_of(" \t\n\v\r");
        if (start == std::string::npos) continue;
        anyEntry = ReadListLine(state, line.c_str() + start) || anyEntry;
    }
    // A file holding only comments or a default line leaves listRead false, so it is read again on
    // the next call.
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
    // The current letter changes only after activation succeeds, so ReselectCurrentIme goes back
    // to the last method that worked.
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

// ESC ^ x: x names the input method (or the US keyboard); the sequence ends
// with x whatever it names.
void EscCaretState(Engine& engine, std::uint8_t byte) {
    // Ground state is set first, so the sequence ends even when the byte names nothing or
    // selection fails.
    SetEscapeState(engine, GroundState);
    RunCaretSelection(engine, byte);
}

}  // namespace kelvara::engine
