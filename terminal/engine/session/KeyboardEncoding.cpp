/*
 * Turns key words from the window into bytes for the host. TranslateKeyToHost takes each key
 * through a fixed order: wide and already-typed characters first, then profile silencing,
 * serial-line shortcuts, the print toggle, local hot keys, the keyboard lock, host-defined
 * bindings, the built-in key map, and finally letters and the US layout, whose single byte passes
 * SendFinalByte. BuildKeyMap fills engine.keyMap, which FindHotkey and FindKeyMapNode read; until
 * it has run, no hot key or map row is found. ParseUserKeyDefinition and FormatUserKeyName convert
 * between names such as "s_f1" and the key words of the binding table.
 */
#include "terminal/engine/session/KeyboardEncoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/KeyWords.h"
#include "terminal/engine/core/Actions.h"
#include "terminal/engine/core/ControlBytes.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/StatusLine.h"
#include "terminal/engine/core/Profiles.h"

namespace kelvara::engine {
namespace {

// Emulations a key-map row serves: bit n = EmulationType n.
enum EmulationBits : std::uint16_t {
    kVt100 = 0x01, kVt220 = 0x02, kVt400Bit7 = 0x04, kCt100 = 0x08,
    kXenix = 0x10, kVt400Bit8 = 0x20, kTvi925 = 0x40, kAnsi = 0x80,
    // Combined masks for rows shared by several emulations. A row matches when the session's
    // emulation bit is among these bits, so one row such as F1 with kVt220Vt400 serves all three
    // VT220/VT400 types.
    kVt220Vt400 = kVt220 | kVt400Bit7 | kVt400Bit8,            // 0x26
    kXenixAnsi = kXenix | kAnsi,                               // 0x90
    kAllButTvi925 = 0xFF & ~kTvi925,                           // 0xBF
    kAllButVt400 = 0xFF & ~(kVt400Bit7 | kVt400Bit8),          // 0xDB
    kVt400 = kVt400Bit7 | kVt400Bit8,                          // 0x24
    kVt100Ct100XenixAnsi = kVt100 | kCt100 | kXenix | kAnsi,   // 0x99
    kAllEmulations = 0xFF,
};
// The keypad or cursor mode a row needs (high byte of its mask).
constexpr std::uint16_t kModeKeypad = 0x100;
// A row's high byte must equal the wanted mode bits exactly, so a cursor key needs one row without
// kModeCursor for normal mode and one with it for application mode.
constexpr std::uint16_t kModeCursor = 0x200;


// Source form of a KeyMapNode; BuildKeyMap copies at most 14 bytes of `bytes`, so a longer string
// would be cut.
struct KeyMapRow {
    std::uint16_t key;
    std::uint16_t modeMask;
    const char* bytes;  // as stored: a leading SS3 / CSI is folded when sent
};

// The 8-bit SS3 and CSI prefixes. SendUserKeyString turns a leading byte 0x81..0x9F into ESC plus
// the byte minus 0x40 unless the emulation is kEmuVt400Bit8, so CS "A" goes out as ESC [ A and S3
// "P" as ESC O P.
#define S3 "\x8F"
#define CS "\x9B"
// Built-in key map, in the order that decides the first match.
const KeyMapRow kBuiltInKeyMap[] = {
    // F1..F12
    {KEY_F1, kVt100, S3 "P"}, {KEY_F2, kVt100, S3 "Q"}, {KEY_F3, kVt100, S3 "R"}, {KEY_F4, kVt100, S3 "S"},
    {KEY_F5, kVt100, S3 "t"}, {KEY_F6, kVt100, S3 "u"}, {KEY_F7, kVt100, S3 "v"}, {KEY_F8, kVt100, S3 "l"},
    {KEY_F9, kVt100, S3 "w"}, {KEY_F10, kVt100, S3 "x"}, {KEY_F11, kVt100, S3 "y"}, {KEY_F12, kVt100, S3 "z"},
    {KEY_F1, kCt100, "\x1b "}, {KEY_F2, kCt100, "\x1b!"}, {KEY_F3, kCt100, "\x1b\""}, {KEY_F4, kCt100, "\x1b#"},
    {KEY_F5, kCt100, "\x1b$"}, {KEY_F6, kCt100, "\x1b%"}, {KEY_F7, kCt100, "\x1b&"}, {KEY_F8, kCt100, "\x1b'"},
    {KEY_F9, kCt100, "\x1b("}, {KEY_F10, kCt100, "\x1b)"}, {KEY_F11, kCt100, "\x1bG"}, {KEY_F12, kCt100, "\x1bH"},
    {KEY_F1, kVt220Vt400, CS "17~"}, {KEY_F2, kVt220Vt400, CS "18~"}, {KEY_F3, kVt220Vt400, CS "19~"},
    {KEY_F4, kVt220Vt400, CS "20~"}, {KEY_F5, kVt220Vt400, CS "21~"}, {KEY_F6, kVt220Vt400, CS "23~"},
    {KEY_F7, kVt220Vt400, CS "24~"}, {KEY_F8, kVt220Vt400, CS "25~"}, {KEY_F9, kVt220Vt400, CS "26~"},
    {KEY_F10, kVt220Vt400, CS "28~"}, {KEY_F11, kVt220Vt400, CS "29~"}, {KEY_F12, kVt220Vt400, CS "31~"},
    {KEY_ALT | KEY_F1, kVt220Vt400, CS "32~"}, {KEY_ALT | KEY_F2, kVt220Vt400, CS "33~"},
    {KEY_ALT | KEY_F3, kVt220Vt400, CS "34~"},
    {KEY_F1, kXenixAnsi, CS "M"}, {KEY_F2, kXenixAnsi, CS "N"}, {KEY_F3, kXenixAnsi, CS "O"},
    {KEY_F4, kXenixAnsi, CS "P"}, {KEY_F5, kXenixAnsi, CS "Q"}, {KEY_F6, kXenixAnsi, CS "R"},
    {KEY_F7, kXenixAnsi, CS "S"}, {KEY_F8, kXenixAnsi, CS "T"}, {KEY_F9, kXenixAnsi, CS "U"},
    {KEY_F10, kXenixAnsi, CS "V"}, {KEY_F11, kXenixAnsi, CS "W"}, {KEY_F12, kXenixAnsi, CS "X"},
    // Cursor keys
    {KEY_UP, kAllButTvi925, CS "A"}, {KEY_DOWN, kAllButTvi925, CS "B"},
    {KEY_LEFT, kAllButTvi925, CS "D"}, {KEY_RIGHT, kAllButTvi925, CS "C"},
    {KEY_UP, kAllButTvi925 | kModeCursor, S3 "A"}, {KEY_DOWN, kAllButTvi925 | kModeCursor, S3 "B"},
    {KEY_LEFT, kAllButTvi925 | kModeCursor, S3 "D"}, {KEY_RIGHT, kAllButTvi925 | kModeCursor, S3 "C"},
    {KEY_UP, kTvi925, "\x0b"}, {KEY_DOWN, kTvi925, "\x16"}, {KEY_LEFT, kTvi925, "\x08"}, {KEY_RIGHT, kTvi925, "\x0c"},
    // Numeric keypad
    {KEY_PAD0, kAllEmulations, "0"}, {KEY_PAD1, kAllEmulations, "1"}, {KEY_PAD2, kAllEmulations, "2"},
    {KEY_PAD3, kAllEmulations, "3"}, {KEY_PAD4, kAllEmulations, "4"}, {KEY_PAD5, kAllEmulations, "5"},
    {KEY_PAD6, kAllEmulations, "6"}, {KEY_PAD7, kAllEmulations, "7"}, {KEY_PAD8, kAllEmulations, "8"},
    {KEY_PAD9, kAllEmulations, "9"}, {KEY_PAD_DEL, kAllEmulations, "."}, {KEY_PAD_ADD, kAllEmulations, "+"},
    {KEY_PAD_SUB, kAllButVt400, "-"}, {KEY_PAD_MUL, kAllButVt400, "*"}, {KEY_PAD_DIV, kAllButVt400, "/"},
    {KEY_PAD_ENTER, kAllEmulations, "\r"},
    {KEY_PAD_SUB, kVt400, S3 "S"}, {KEY_PAD_MUL, kVt400, S3 "R"}, {KEY_PAD_DIV, kVt400, S3 "Q"},
    {KEY_NUM_LOCK, kVt400, S3 "P"},
    // Application keypad
    {KEY_PAD0, kAllEmulations | kModeKeypad, S3 "p"}, {KEY_PAD1, kAllEmulations | kModeKeypad, S3 "q"},
    {KEY_PAD2, kAllEmulations | kModeKeypad, S3 "r"}, {KEY_PAD3, kAllEmulations | kModeKeypad, S3 "s"},
    {KEY_PAD4, kAllEmulations | kModeKeypad, S3 "t"}, {KEY_PAD5, kAllEmulations | kModeKeypad, S3 "u"},
    {KEY_PAD6, kAllEmulations | kModeKeypad, S3 "v"}, {KEY_PAD7, kAllEmulations | kModeKeypad, S3 "w"},
    {KEY_PAD8, kAllEmulations | kModeKeypad, S3 "x"}, {KEY_PAD9, kAllEmulations | kModeKeypad, S3 "y"},
    {KEY_PAD_ADD, kAllEmulations | kModeKeypad, S3 "l"}, {KEY_PAD_SUB, kAllEmulations | kModeKeypad, S3 "S"},
    {KEY_PAD_DEL, kAllEmulations | kModeKeypad, S3 "n"}, {KEY_PAD_MUL, kAllEmulations | kModeKeypad, S3 "R"},
    {KEY_PAD_DIV, kAllEmulations | kModeKeypad, S3 "Q"}, {KEY_NUM_LOCK, kAllEmulations | kModeKeypad, S3 "P"},
    {KEY_PAD_ENTER, kAllEmulations | kModeKeypad, S3 "M"},
    // Editing keys
    {KEY_INSERT, kVt220Vt400, CS "1~"}, {KEY_HOME, kVt220Vt400, CS "2~"}, {KEY_PGUP, kVt220Vt400, CS "3~"},
    {KEY_DELETE, kVt220Vt400, CS "4~"}, {KEY_END, kVt220Vt400, CS "5~"}, {KEY_PGDN, kVt220Vt400, CS "6~"},
    {KEY_INSERT, kVt100Ct100XenixAnsi, CS "L"}, {KEY_HOME, kVt100Ct100XenixAnsi, CS "H"},
    {KEY_PGUP, kVt100Ct100XenixAnsi, CS "I"}, {KEY_DELETE, kVt100Ct100XenixAnsi, "\x7f"},
    {KEY_END, kVt100Ct100XenixAnsi, CS "F"}, {KEY_PGDN, kVt100Ct100XenixAnsi, CS "G"},
};
#undef S3
#undef CS

// Local hot keys: handled here, never sent.
const HotkeyBinding kHotkeys[kHotkeyCount] = {
    {KEY_ALT | 'J', HotkeyAction::kOpenCalculator},
    {KEY_SCROLL, HotkeyAction::kToggleScrollPause},   // F14
    {KEY_PRINT, HotkeyAction::kPrintScreen},          // F13
    {KEY_CTRL | KEY_PAUSE, HotkeyAction::kSwallow},   // Ctrl+F15
};

// Key names of user key definitions from the host.
struct UserKeyName {
    const char* name;
    std::uint8_t code;
};
// Looked up by name in ParseUserKeyDefinition and by code in FormatUserKeyName. Names must stay
// lowercase, because only the input text is lowered before comparing.
const UserKeyName kUserKeyNames[] = {
    {"f1", 0x81}, {"f2", 0x82}, {"f3", 0x83}, {"f4", 0x84}, {"f5", 0x85}, {"f6", 0x86}, {"f7", 0x87},
    {"f8", 0x88}, {"f9", 0x89}, {"f10", 0x8A}, {"f11", 0x8B}, {"f12", 0x8C}, {"f13", 0x8D}, {"f14", 0x8E},
    {"f15", 0x8F}, {"f16", 0x90}, {"f17", 0x91}, {"f18", 0x92}, {"f19", 0x93}, {"f20", 0x94},
    {"insert", KEY_INSERT}, {"home", KEY_HOME}, {"pageup", KEY_PGUP}, {"del", KEY_DELETE},
    {"end", KEY_END}, {"pagedown", KEY_PGDN}, {"numlock", KEY_NUM_LOCK}, {"padd", KEY_PAD_ADD},
    {"psub", KEY_PAD_SUB}, {"pmul", KEY_PAD_MUL}, {"pdiv", KEY_PAD_DIV},
};

// Serial-line shortcuts: Alt + key -> SOH, letter, CR.
struct AltShortcut {
    std::uint8_t key;
    std::uint8_t letter;
};
// Searched in order for the first matching key. Two keys may share a letter: Alt+'2' and Alt+'B'
// both send 0x01 'a' CR.
const AltShortcut kSerialAltShortcuts[] = {
    {'1', '`'}, {'A', '`'}, {'2', 'a'}, {'B', 'a'}, {'C', 'b'}, {'D', 'c'}, {'E', 'd'}, {'Q', 'h'}, {'X', 'i'},
};

// Negative, so it cannot clash with a real byte such as the 0x00 that Ctrl+'2' and Ctrl+Space
// send.
constexpr int kNothing = -1;  // a key that sends nothing

// US layout: plain, Shift and Ctrl bytes of the printable keys.
struct LayoutRow {
    std::uint8_t key;
    int plain, shift, ctrl;
};
// The first row with the key decides. Modifier sets other than none, Shift alone or Ctrl alone
// give kNothing.
const LayoutRow kUsLayout[] = {
    {'0', '0', ')', kNothing}, {'1', '1', '!', kNothing}, {'2', '2', '@', 0x00}, {'3', '3', '#', 0x1B},
    {'4', '4', '$', 0x1C}, {'5', '5', '%', 0x1D}, {'6', '6', '^', 0x1E}, {'7', '7', '&', 0x1F},
    {'8', '8', '*', 0x7F}, {'9', '9', '(', kNothing},
    {'`', '`', '~', 0x1E}, {'-', '-', '_', 0x1F}, {'=', '=', '+', kNothing},
    {'[', '[', '{', 0x1B}, {']', ']', '}', 0x1D}, {'\\', '\\', '|', 0x1C},
    {';', ';', ':', kNothing}, {'\'', '\'', '"', kNothing}, {',', ',', '<', kNothing},
    {'.', '.', '>', kNothing}, {'/', '/', '?', 0x1F},
    {' ', ' ', ' ', 0x00},
    {'\t', '\t', kNothing, kNothing}, {0x1B, 0x1B, kNothing, kNothing}, {'\r', '\r', kNothing, kNothing},
    {0x08, 0x08, DEL, kNothing},
};

// CapsLock is left out, so the letter and hot-key tests treat it apart from these three.
constexpr std::uint16_t kModifierMask = KEY_SHIFT | KEY_CTRL | KEY_ALT;

// The host profiles that change keys.

int Send(Engine& engine, const std::uint8_t* bytes, int length) {
    return SendToHost(engine, bytes, length);
}

int SendBytes(Engine& engine, std::initializer_list<std::uint8_t> bytes) {
    return Send(engine, bytes.begin(), static_cast<int>(bytes.size()));
}

// CommunicationMode 0 is the mode in which the serial shortcuts apply.
bool IsSerial(const Engine& engine) { return Params(engine).CommunicationMode == 0; }

// Step: serial-line shortcuts (Shift+F5..F12 and the Alt letters). Returns
// true when the key was one of them.
bool SendSerialShortcut(Engine& engine, std::uint16_t key, int& result) {
    const std::uint16_t modifiers = key & kModifierMask;
    const std::uint8_t code = key & KEY_CODE_MASK;
    // Only Shift alone qualifies. The third byte is the digit for the key's distance from F5, so
    // Shift+F5 sends ESC w 0.
    if (modifiers == KEY_SHIFT && code >= KEY_F5 && code <= KEY_F12) {
        result = SendBytes(engine, {ESC, 'w', static_cast<std::uint8_t>('0' + (code - KEY_F5))});
        return true;
    }
    if (modifiers == KEY_ALT) {
        for (const AltShortcut& shortcut : kSerialAltShortcuts) {
            if (shortcut.key == code) {
                result = SendBytes(engine, {0x01, shortcut.letter, '\r'});
                return true;
            }
        }
    }
    return false;
}

// A missing frame makes the calculator and print actions do nothing. kSwallow does nothing, but
// the caller still returns 0, so the key is consumed.
void RunHotkey(Engine& engine, HotkeyAction action) {
    switch (action) {
    case HotkeyAction::kOpenCalculator:
        if (engine.host.frame) engine.host.frame->OpenCalculator();
        break;
    case HotkeyAction::kToggleScrollPause:
        engine.status.ScrollPaused = engine.status.ScrollPaused ? 0 : 1;
        RefreshStatusLine(engine);
        break;
    case HotkeyAction::kPrintScreen:
        if (engine.host.frame) engine.host.frame->PrintScreen();
        break;
    case HotkeyAction::kSwallow:
        break;
    }
}

// The match is on the whole key word, modifiers included; the caller has already stripped
// CapsLock.
const HotkeyBinding* FindHotkey(const Engine& engine, std::uint16_t key) {
    const KeyMapState& map = engine.keyMap;
    for (int i = 0; i < map.hotkeyCount; ++i) {
        if (map.hotkeys[i].key == key) return &map.hotkeys[i];
    }
    return nullptr;
}

const FuncKeyRecord* FindUserBinding(Engine& engine, std::uint16_t key) {
    if (key == 0 || !engine.keyBindings) return nullptr;  // 0 would find a free record
    return FindKeyBinding(*engine.keyBindings, key);
}

int SendUserBinding(Engine& engine, const FuncKeyRecord& record) {
    // A record holds at most 41 bytes whatever its length byte claims.
    const int length = std::min<int>(record.length, FuncKeyRecord::kMaxSequence);
    return SendUserKeyString(engine, record.bytes, length);
}

bool IsCursorKey(std::uint8_t code) { return code >= KEY_UP && code <= KEY_RIGHT; }
bool IsKeypadKey(std::uint8_t code) { return code >= KEY_PAD0 && code <= KEY_NUM_LOCK; }

// Finds the first built-in row for this key under the current emulation and modes. Keypad rows ask
// for kModeKeypad only while the application keypad is on and not locked, and cursor rows ask for
// kModeCursor only while cursor-key mode is on.
const KeyMapNode* FindKeyMapNode(const Engine& engine, std::uint16_t key) {
    const SessionParams& record = Params(engine);
    // Masked to 0..7 so the bit always lands in the low byte, which holds the emulation bits.
    const std::uint16_t emulationBit = static_cast<std::uint16_t>(1u << (record.EmulationType & 7));
    const std::uint8_t code = key & KEY_CODE_MASK;
    std::uint16_t wanted = emulationBit;
    if (IsKeypadKey(code) && record.PinpadAuxDigital && !record.PinpadLockAuxDigital) wanted |= kModeKeypad;
    // tvi925 has one set of arrow codes, whatever the cursor-key mode.
    if (IsCursorKey(code) && record.PinpadCursorKey && !IsTvi925(record)) wanted |= kModeCursor;
    for (const KeyMapNode& node : engine.keyMap.nodes) {
        // Other emulations' bits are masked away, so the high byte must match exactly. Example: a
        // VT220 session (bit 0x02) with F1 skips the kVt100 row (0x01 & 0xFF02 = 0 ≠ 0x02) and
        // matches kVt220Vt400 (0x26 & 0xFF02 = 0x02), sending CSI 17~.
        if (node.key == key && (node.modeMask & (emulationBit | 0xFF00)) == wanted) return &node;
    }
    return nullptr;
}

// A locked keyboard, or a host that switched screen output off, takes no keys.
bool KeyboardAcceptsKeys(const Engine& engine) {
    // Both must hold: no lock, and routing bit 0x0001 still set.
    return !engine.status.KeyboardLocked && (engine.routing.RoutingFlags & 0x0001);
}

// Letters: case by Shift and CapsLock, control codes with Ctrl.
int LetterByte(std::uint16_t key) {
    const std::uint8_t letter = key & KEY_CODE_MASK;
    const std::uint16_t modifiers = key & (kModifierMask | KEY_CAPS_LOCK);
    switch (modifiers) {
    case 0:
    case KEY_SHIFT | KEY_CAPS_LOCK:
        return letter - 'A' + 'a';
    case KEY_SHIFT:
    case KEY_CAPS_LOCK:
        return letter;
    case KEY_CTRL:
    case KEY_CTRL | KEY_CAPS_LOCK:
        return letter - 'A' + 1;
    default:
        return kNothing;
    }
}

int LayoutByte(std::uint16_t key) {
    const std::uint8_t code = key & KEY_CODE_MASK;
    const std::uint16_t modifiers = key & kModifierMask;
    for (const LayoutRow& row : kUsLayout) {
        if (row.key != code) continue;
        if (modifiers == 0) return row.plain;
        if (modifiers == KEY_SHIFT) return row.shift;
        if (modifiers == KEY_CTRL) return row.ctrl;
        return kNothing;
    }
    return kNothing;
}

// The last rules for the resulting byte: BS, CR and ESC by the session.
int SendFinalByte(Engine& engine, std::uint8_t b) {
    const SessionParams& record = Params(engine);
    if (b == 0x08 || b == ESC) {
        if (const FuncKeyRecord* binding = FindUserBinding(engine, b)) return SendUserBinding(engine, *binding);
    }
    if (b < 0x08) return SendBytes(engine, {b});
    if (b == 0x08) return SendBytes(engine, {static_cast<std::uint8_t>(record.PinpadDelKey == 1 ? DEL : 0x08)});
    if (b == '\r') {
        if (record.PinpadNewline == 1) return SendBytes(engine, {'\r', '\n'});
        return SendBytes(engine, {'\r'});
    }
    if (b == ESC) {
        if (ProfileEscKeySendsF11(record)) {
            return SendBytes(engine, {ESC, '[', '2', '3', '~'});
        }
        return SendBytes(engine, {ESC});
    }
    if (b == 0xFF) return 0;
    return SendBytes(engine, {b});
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The length test comes first, so "f1" does not match the text "f10". The comparison ignores the
// case of the text.
bool NameEquals(const char* name, const char* text, std::size_t length) {
    if (std::strlen(name) != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] != LowerAscii(text[i])) return false;
    }
    return true;
}

// Maps 0..19 to 'G'..'Z' and 20..39 to 'g'..'z'. EncodeWideChar only passes values below 40.
char CncLetter(int value) { return static_cast<char>(value < 20 ? 'G' + value : 'g' + (value - 20)); }

}  // namespace

// Asserts the UI thread, optionally reloads the host key bindings, then rebuilds the hot keys and
// all map nodes from the built-in tables. Calling it again replaces rather than appends.
void BuildKeyMap(Engine& engine, bool loadBindings) {
    AssertOnUiThread(engine);
    if (loadBindings && engine.host.session) engine.host.session->LoadCurrentSessionSettings(kSettingsKeyBindings);
    KeyMapState& map = engine.keyMap;
    std::copy(std::begin(kHotkeys), std::end(kHotkeys), map.hotkeys);
    map.hotkeyCount = kHotkeyCount;
    map.nodes.clear();
    map.nodes.reserve(std::size(kBuiltInKeyMap));
    for (const KeyMapRow& row : kBuiltInKeyMap) {
        KeyMapNode node{};
        node.key = row.key;
        node.modeMask = row.modeMask;
        const std::size_t length = std::min(std::strlen(row.bytes), sizeof(node.bytes));
        node.length = static_cast<std::uint16_t>(length);
        std::memcpy(node.bytes, row.bytes, length);
        map.nodes.push_back(node);
    }
}

// Null or empty input sends nothing and returns 0. Only the first byte is folded from C1 to ESC
// form; the rest is copied unchanged.
int SendUserKeyString(Engine& engine, const std::uint8_t* bytes, int length) {
    if (!bytes || length <= 0) return 0;
    std::uint8_t buffer[kKeySendBufferSize];
    int used = 0;
    int next = 0;
    if (bytes[0] >= 0x81 && bytes[0] <= 0x9F && Params(engine).EmulationType != kEmuVt400Bit8) {
        buffer[used++] = ESC;
        buffer[used++] = static_cast<std::uint8_t>(bytes[0] - 0x40);
        next = 1;
    }
    // A value longer than the send buffer is cut to what fits.
    const int copied = std::min(length - next, kKeySendBufferSize - used);
    std::memcpy(buffer + used, bytes + next, static_cast<std::size_t>(copied));
    used += copied;
    return SendToHost(engine, buffer, used);
}

// The raw key word is traced before any filtering, so keys that end up dropped still appear in the
// trace.
int TranslateKeyToHost(Engine& engine, std::uint16_t key) {
    AssertOnUiThread(engine);
    const std::uint8_t keyBytes[2] = {static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8)};
    TraceTraffic(engine, "KBPRO", keyBytes, 2);

    // A double-byte character. A length of 1 or less, including the -1 of an unknown code or an
    // out-of-range cnc position, sends nothing.
    if (key & KEY_NO_NAME) {
        if (!KeyboardAcceptsKeys(engine)) return 0;
        std::uint8_t encoded[kWideCharMaxBytes];
        const int length = EncodeWideChar(engine, key, encoded);
        return length > 1 ? Send(engine, encoded, length) : 0;
    }
    if (key & KEY_TYPED_CHAR) {
        // The low byte is already the character: only the last rules apply.
        return KeyboardAcceptsKeys(engine) ? SendFinalByte(engine, key & KEY_CODE_MASK) : 0;
    }

    // CapsLock is a state, not a modifier: keys are looked up without it,
    // and only the letters read it.
    const std::uint16_t pressed = key & ~KEY_CAPS_LOCK;
    const std::uint8_t code = key & KEY_CODE_MASK;
    const SessionParams& record = Params(engine);
    // Only the key code is tested, so F10 and F11 are silenced with any modifiers.
    if (ProfileSilencesF10F11(record) && (code == KEY_F10 || code == KEY_F11)) return 0;

    const bool printToggle = ProfileTogglesPrintWithShiftF12(record) && pressed == (KEY_SHIFT | KEY_F12);
    int result = 0;
    // On a serial line with the print toggle, Shift+F12 first sends its serial shortcut (ESC w
    // plus a digit) and then falls through to toggle PrintMode. Without a serial line, result
    // stays 0.
    if (IsSerial(engine) && SendSerialShortcut(engine, pressed, result) && !printToggle) return result;
    if (printToggle) {
        engine.status.PrintMode = engine.status.PrintMode == 0 ? 1 : 0;
        RefreshStatusLine(engine);
        return result;  // sent only as the serial shortcut
    }
    // Hot keys are checked before the keyboard lock, so they work even while keys are refused.
    if (const HotkeyBinding* hotkey = FindHotkey(engine, pressed)) {
        RunHotkey(engine, hotkey->action);
        return 0;
    }
    if (!KeyboardAcceptsKeys(engine)) return 0;

    // A host-defined binding overrides the built-in map for the same key word.
    if (const FuncKeyRecord* binding = FindUserBinding(engine, pressed)) return SendUserBinding(engine, *binding);
    if (const KeyMapNode* node = FindKeyMapNode(engine, pressed)) {
        return SendUserKeyString(engine, node->bytes, node->length);
    }
    // Letters get the full key so they can read CapsLock. Other keys use the CapsLock-free word.
    const int b = (code >= 'A' && code <= 'Z') ? LetterByte(key) : LayoutByte(pressed);
    return b == kNothing ? 0 : SendFinalByte(engine, static_cast<std::uint8_t>(b));
}

// Accepts "[s_|c_|a_]name=value", with the prefix and name in any case. Returns 1 when the binding
// was stored, and 0 for no table, no '=', a key part under two characters, an unknown prefix or
// name, or an empty value. Example: "S_F1=abc" stores "abc" under KEY_SHIFT | 0x81.
int ParseUserKeyDefinition(Engine& engine, const char* text) {
    AssertOnUiThread(engine);
    if (!text || !engine.keyBindings) return 0;
    const char* equals = std::strchr(text, '=');
    if (!equals) return 0;
    const std::size_t keyLength = static_cast<std::size_t>(equals - text);
    if (keyLength < 2) return 0;

    std::uint16_t modifier = 0;
    const char* name = text;
    // A prefix is read only when the key part is longer than two characters, so a bare
    // two-character name is never mistaken for one.
    if (keyLength > 2 && text[1] == '_') {
        switch (LowerAscii(text[0])) {
        case 's': modifier = KEY_SHIFT; break;
        case 'c': modifier = KEY_CTRL; break;
        case 'a': modifier = KEY_ALT; break;
        default: return 0;
        }
        name = text + 2;
    }
    const std::size_t nameLength = static_cast<std::size_t>(equals - name);
    for (const UserKeyName& entry : kUserKeyNames) {
        if (!NameEquals(entry.name, name, nameLength)) continue;
        const char* value = equals + 1;
        // A binding record holds 41 bytes; a longer value is cut to them.
        const std::size_t valueLength = std::min(std::strlen(value), FuncKeyRecord::kMaxSequence);
        if (valueLength == 0) return 0;
        return SetKeyBinding(*engine.keyBindings, static_cast<std::uint16_t>(entry.code | modifier), valueLength,
                             value)
                   ? 1
                   : 0;
    }
    return 0;
}

// Writes at most one prefix, Shift before Ctrl before Alt, so a key with several modifiers loses
// all but one. An unknown code returns false and leaves `out` untouched.
bool FormatUserKeyName(std::uint16_t key, std::string& out) {
    const std::uint8_t code = key & KEY_CODE_MASK;
    for (const UserKeyName& entry : kUserKeyNames) {
        if (entry.code != code) continue;
        out.clear();
        if (key & KEY_SHIFT) out = "s_";
        else if (key & KEY_CTRL) out = "c_";
        else if (key & KEY_ALT) out = "a_";
        out += entry.name;
        return true;
    }
    return false;
}

// Encodes by ChineseCommunicationCode. Codes 0 and 1 send lead and trail as they are, and code 2
// sends the session's leading code plus both bytes with bit 7 cleared. Any other code returns -1.
int EncodeWideChar(const Engine& engine, std::uint16_t key, std::uint8_t* out) {
    const SessionParams& record = Params(engine);
    const std::uint8_t lead = static_cast<std::uint8_t>(key >> 8);
    const std::uint8_t trail = static_cast<std::uint8_t>(key & 0xFF);
    switch (record.ChineseCommunicationCode) {
    case 0:  // gb
    case 1:  // no
        out[0] = lead;
        out[1] = trail;
        return 2;
    case 2:  // idcode
        out[0] = record.ChineseLeadingCode;
        out[1] = lead & 0x7F;
        out[2] = trail & 0x7F;
        return 3;
    case 3: {  // cnc: the character's position in the 94 x 94 set, in three letters and a digit
        const int row = (lead & 0x7F) - 0x21;
        const int column = (trail & 0x7F) - 0x21;
        if (row < 0 || row >= 94 || column < 0 || column >= 94) return -1;
        // Example: lead 0xB0, trail 0xA1 give row 15 and column 0, so position 1410 and
        // withinBlock 1410. That yields out[0] = CncLetter(10) = 'Q', out[1] = '0' and out[2] =
        // CncLetter(35) = 'v'. The largest position, 8835, gives the digit '5'.
        const int position = row * 94 + column;
        const int withinBlock = position % 1600;
        out[0] = static_cast<std::uint8_t>(CncLetter(withinBlock % 40));
        out[1] = static_cast<std::uint8_t>('0' + position / 1600);
        out[2] = static_cast<std::uint8_t>(CncLetter(withinBlock / 40));
        return 3;
    }
    default:
        return -1;
    }
}

}  // namespace kelvara::engine
