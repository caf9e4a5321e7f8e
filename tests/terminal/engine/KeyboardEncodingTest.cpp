// Keyboard encoding: key words to host bytes per emulation type and mode,
// byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/KeyWords.h"
#include "terminal/engine/EngineFakes.h"
#include "terminal/engine/core/Actions.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/core/StatusLine.h"

namespace kelvara::engine {
namespace {

using testing::EngineFixture;
using testing::NetworkRecord;
using testing::SerialRecord;

// Modes a case switches on.
enum ModeBits : unsigned {
    // Each bit is copied into one session field by KeyWordsPerEmulationAndMode; kSerial instead
    // chooses the serial record for the fixture. A case can combine bits, as locked keypad does
    // with kAppKeypad | kKeypadLocked.
    kAppCursor = 0x01,
    kAppKeypad = 0x02,
    kKeypadLocked = 0x04,
    kDelKey = 0x08,
    kNewLine = 0x10,
    kSerial = 0x20,
};

// One row of the key table: the emulation, mode bits and host profile to set, the key word to
// press, and the exact bytes expected on the link. An empty string means nothing may be sent.
struct KeyCase {
    const char* what;
    // Holds one of the kEmu values and is written to EmulationType.
    std::uint8_t emulation;
    unsigned modes;
    // Written to UserVersion. Nonzero values pick host profiles such as 5, 8 and 9, which turn Esc
    // into ESC [23~, and 15, which swallows F10 and Shift+F11.
    std::uint8_t profile;
    std::uint16_t key;
    std::string bytes;
};

// ESC is joined to the following literal by string concatenation, so ESC "OP" is the three bytes
// ESC O P. The macro is undefined right after the table.
#define ESC "\x1b"
// The rows show how the emulations differ. vt400 8-bit sends the single bytes 0x9b and 0x8f where
// the 7-bit form sends ESC [ and ESC O. tvi925 cursor keys are single control bytes that
// application cursor mode leaves alone. CapsLock flips only the case of letters, so
// Shift+CapsLock+A gives a. Rows for typed characters send their byte as it is, except that 0xFF
// is dropped and 0x08 becomes DEL under kDelKey.
const KeyCase kKeyCases[] = {
    // Function keys
    {"vt100 F1", kEmuVt100, 0, 0, KEY_F1, ESC "OP"},
    {"vt100 F4", kEmuVt100, 0, 0, KEY_F4, ESC "OS"},
    {"vt100 F5", kEmuVt100, 0, 0, KEY_F5, ESC "Ot"},
    {"vt100 F8", kEmuVt100, 0, 0, KEY_F8, ESC "Ol"},
    {"vt100 F12", kEmuVt100, 0, 0, KEY_F12, ESC "Oz"},
    {"vt220 F1", kEmuVt220, 0, 0, KEY_F1, ESC "[17~"},
    {"vt220 F5", kEmuVt220, 0, 0, KEY_F5, ESC "[21~"},
    {"vt220 F6", kEmuVt220, 0, 0, KEY_F6, ESC "[23~"},
    {"vt220 F10", kEmuVt220, 0, 0, KEY_F10, ESC "[28~"},
    {"vt220 F12", kEmuVt220, 0, 0, KEY_F12, ESC "[31~"},
    {"vt400 7-bit F6", kEmuVt400Bit7, 0, 0, KEY_F6, ESC "[23~"},
    {"vt400 8-bit F6 keeps CSI", kEmuVt400Bit8, 0, 0, KEY_F6, "\x9b" "23~"},
    {"vt400 8-bit F1", kEmuVt400Bit8, 0, 0, KEY_F1, "\x9b" "17~"},
    {"vt220 Alt+F1", kEmuVt220, 0, 0, KEY_ALT | KEY_F1, ESC "[32~"},
    {"vt220 Alt+F3", kEmuVt220, 0, 0, KEY_ALT | KEY_F3, ESC "[34~"},
    {"vt220 Alt+F4 has no row", kEmuVt220, 0, 0, KEY_ALT | KEY_F4, ""},
    {"vt100 Alt+F1 has no row", kEmuVt100, 0, 0, KEY_ALT | KEY_F1, ""},
    {"ct100 F1", kEmuCt100, 0, 0, KEY_F1, ESC " "},
    {"ct100 F8", kEmuCt100, 0, 0, KEY_F8, ESC "'"},
    {"ct100 F11", kEmuCt100, 0, 0, KEY_F11, ESC "G"},
    {"ct100 F12", kEmuCt100, 0, 0, KEY_F12, ESC "H"},
    {"xenix F1", kEmuXenix, 0, 0, KEY_F1, ESC "[M"},
    {"ansi F12", kEmuAnsi, 0, 0, KEY_F12, ESC "[X"},
    {"tvi925 F1 has no row", kEmuTvi925, 0, 0, KEY_F1, ""},
    {"network Shift+F5 sends nothing", kEmuVt220, 0, 0, KEY_SHIFT | KEY_F5, ""},
    // Cursor keys
    {"vt100 up", kEmuVt100, 0, 0, KEY_UP, ESC "[A"},
    {"vt100 down", kEmuVt100, 0, 0, KEY_DOWN, ESC "[B"},
    {"vt100 left", kEmuVt100, 0, 0, KEY_LEFT, ESC "[D"},
    {"vt100 right", kEmuVt100, 0, 0, KEY_RIGHT, ESC "[C"},
    {"vt100 application up", kEmuVt100, kAppCursor, 0, KEY_UP, ESC "OA"},
    {"vt220 application right", kEmuVt220, kAppCursor, 0, KEY_RIGHT, ESC "OC"},
    {"vt400 8-bit application left", kEmuVt400Bit8, kAppCursor, 0, KEY_LEFT, "\x8f" "D"},
    {"ansi up", kEmuAnsi, 0, 0, KEY_UP, ESC "[A"},
    {"tvi925 up", kEmuTvi925, 0, 0, KEY_UP, "\x0b"},
    {"tvi925 down", kEmuTvi925, 0, 0, KEY_DOWN, "\x16"},
    {"tvi925 left", kEmuTvi925, 0, 0, KEY_LEFT, "\x08"},
    {"tvi925 right", kEmuTvi925, 0, 0, KEY_RIGHT, "\x0c"},
    {"tvi925 up with application cursor keys", kEmuTvi925, kAppCursor, 0, KEY_UP, "\x0b"},
    {"tvi925 down with application cursor keys", kEmuTvi925, kAppCursor, 0, KEY_DOWN, "\x16"},
    {"tvi925 left with application cursor keys", kEmuTvi925, kAppCursor, 0, KEY_LEFT, "\x08"},
    {"tvi925 right with application cursor keys", kEmuTvi925, kAppCursor, 0, KEY_RIGHT, "\x0c"},
    {"Shift+up has no row", kEmuVt100, 0, 0, KEY_SHIFT | KEY_UP, ""},
    {"CapsLock does not change cursor keys", kEmuVt100, 0, 0, KEY_CAPS_LOCK | KEY_UP, ESC "[A"},
    {"CapsLock does not change function keys", kEmuVt220, 0, 0, KEY_CAPS_LOCK | KEY_F1, ESC "[17~"},
    {"CapsLock does not change digits", kEmuVt100, 0, 0, KEY_CAPS_LOCK | KEY_SHIFT | '2', "@"},
    // Keypad
    {"keypad 5", kEmuVt100, 0, 0, KEY_PAD5, "5"},
    {"keypad point", kEmuVt100, 0, 0, KEY_PAD_DEL, "."},
    {"keypad plus", kEmuVt220, 0, 0, KEY_PAD_ADD, "+"},
    {"keypad minus", kEmuVt100, 0, 0, KEY_PAD_SUB, "-"},
    {"keypad times", kEmuAnsi, 0, 0, KEY_PAD_MUL, "*"},
    {"keypad divide", kEmuVt220, 0, 0, KEY_PAD_DIV, "/"},
    {"keypad Enter", kEmuVt100, 0, 0, KEY_PAD_ENTER, "\r"},
    {"keypad Enter ignores new-line mode", kEmuVt100, kNewLine, 0, KEY_PAD_ENTER, "\r"},
    {"vt400 keypad minus", kEmuVt400Bit7, 0, 0, KEY_PAD_SUB, ESC "OS"},
    {"vt400 keypad times", kEmuVt400Bit7, 0, 0, KEY_PAD_MUL, ESC "OR"},
    {"vt400 keypad divide", kEmuVt400Bit8, 0, 0, KEY_PAD_DIV, "\x8f" "Q"},
    {"vt400 NumLock", kEmuVt400Bit7, 0, 0, KEY_NUM_LOCK, ESC "OP"},
    {"vt100 NumLock sends nothing", kEmuVt100, 0, 0, KEY_NUM_LOCK, ""},
    {"application keypad 0", kEmuVt100, kAppKeypad, 0, KEY_PAD0, ESC "Op"},
    {"application keypad 9", kEmuVt220, kAppKeypad, 0, KEY_PAD9, ESC "Oy"},
    {"application keypad plus", kEmuVt100, kAppKeypad, 0, KEY_PAD_ADD, ESC "Ol"},
    {"application keypad minus", kEmuVt100, kAppKeypad, 0, KEY_PAD_SUB, ESC "OS"},
    {"application keypad point", kEmuVt100, kAppKeypad, 0, KEY_PAD_DEL, ESC "On"},
    {"application keypad times", kEmuVt100, kAppKeypad, 0, KEY_PAD_MUL, ESC "OR"},
    {"application keypad divide", kEmuVt100, kAppKeypad, 0, KEY_PAD_DIV, ESC "OQ"},
    {"application keypad NumLock", kEmuVt100, kAppKeypad, 0, KEY_NUM_LOCK, ESC "OP"},
    {"application keypad Enter", kEmuVt100, kAppKeypad, 0, KEY_PAD_ENTER, ESC "OM"},
    {"application keypad on tvi925", kEmuTvi925, kAppKeypad, 0, KEY_PAD1, ESC "Oq"},
    {"locked keypad stays numeric", kEmuVt100, kAppKeypad | kKeypadLocked, 0, KEY_PAD5, "5"},
    {"application keypad leaves cursor keys alone", kEmuVt100, kAppKeypad, 0, KEY_UP, ESC "[A"},
    {"application cursor leaves the keypad alone", kEmuVt100, kAppCursor, 0, KEY_PAD5, "5"},
    // Editing keys
    {"vt220 insert", kEmuVt220, 0, 0, KEY_INSERT, ESC "[1~"},
    {"vt220 home", kEmuVt220, 0, 0, KEY_HOME, ESC "[2~"},
    {"vt220 pageup", kEmuVt220, 0, 0, KEY_PGUP, ESC "[3~"},
    {"vt220 del", kEmuVt220, 0, 0, KEY_DELETE, ESC "[4~"},
    {"vt220 end", kEmuVt220, 0, 0, KEY_END, ESC "[5~"},
    {"vt400 pagedown", kEmuVt400Bit7, 0, 0, KEY_PGDN, ESC "[6~"},
    {"vt100 insert", kEmuVt100, 0, 0, KEY_INSERT, ESC "[L"},
    {"vt100 home", kEmuVt100, 0, 0, KEY_HOME, ESC "[H"},
    {"ct100 pageup", kEmuCt100, 0, 0, KEY_PGUP, ESC "[I"},
    {"xenix del", kEmuXenix, 0, 0, KEY_DELETE, "\x7f"},
    {"ansi end", kEmuAnsi, 0, 0, KEY_END, ESC "[F"},
    {"vt100 pagedown", kEmuVt100, 0, 0, KEY_PGDN, ESC "[G"},
    {"tvi925 home has no row", kEmuTvi925, 0, 0, KEY_HOME, ""},
    // Letters
    {"a", kEmuVt100, 0, 0, 'A', "a"},
    {"Shift+A", kEmuVt100, 0, 0, KEY_SHIFT | 'A', "A"},
    {"CapsLock+A", kEmuVt100, 0, 0, KEY_CAPS_LOCK | 'A', "A"},
    {"Shift+CapsLock+A", kEmuVt100, 0, 0, KEY_SHIFT | KEY_CAPS_LOCK | 'A', "a"},
    {"Ctrl+A", kEmuVt100, 0, 0, KEY_CTRL | 'A', "\x01"},
    {"Ctrl+CapsLock+Z", kEmuVt100, 0, 0, KEY_CTRL | KEY_CAPS_LOCK | 'Z', "\x1a"},
    {"Ctrl+H is a backspace", kEmuVt100, kDelKey, 0, KEY_CTRL | 'H', "\x7f"},
    {"Ctrl+M is a carriage return", kEmuVt100, kNewLine, 0, KEY_CTRL | 'M', "\r\n"},
    {"Alt+A on a network link", kEmuVt100, 0, 0, KEY_ALT | 'A', ""},
    {"Ctrl+Shift+A", kEmuVt100, 0, 0, KEY_CTRL | KEY_SHIFT | 'A', ""},
    // US layout
    {"2", kEmuVt100, 0, 0, '2', "2"},
    {"Shift+2", kEmuVt100, 0, 0, KEY_SHIFT | '2', "@"},
    {"Ctrl+2 sends NUL", kEmuVt100, 0, 0, KEY_CTRL | '2', std::string(1, '\0')},
    {"Ctrl+space sends NUL", kEmuVt100, 0, 0, KEY_CTRL | ' ', std::string(1, '\0')},
    {"space", kEmuVt100, 0, 0, ' ', " "},
    {"Shift+space", kEmuVt100, 0, 0, KEY_SHIFT | ' ', " "},
    {"Ctrl+1 sends nothing", kEmuVt100, 0, 0, KEY_CTRL | '1', ""},
    {"Ctrl+3 is ESC", kEmuVt100, 0, 0, KEY_CTRL | '3', ESC},
    {"Ctrl+6", kEmuVt100, 0, 0, KEY_CTRL | '6', "\x1e"},
    {"Ctrl+8 is DEL", kEmuVt100, 0, 0, KEY_CTRL | '8', "\x7f"},
    {"Shift+0", kEmuVt100, 0, 0, KEY_SHIFT | '0', ")"},
    {"Shift+`", kEmuVt100, 0, 0, KEY_SHIFT | '`', "~"},
    {"Ctrl+-", kEmuVt100, 0, 0, KEY_CTRL | '-', "\x1f"},
    {"Ctrl+= sends nothing", kEmuVt100, 0, 0, KEY_CTRL | '=', ""},
    {"Shift+[", kEmuVt100, 0, 0, KEY_SHIFT | '[', "{"},
    {"Ctrl+] ", kEmuVt100, 0, 0, KEY_CTRL | ']', "\x1d"},
    {"Shift+\\", kEmuVt100, 0, 0, KEY_SHIFT | '\\', "|"},
    {"Shift+'", kEmuVt100, 0, 0, KEY_SHIFT | '\'', "\""},
    {"Shift+/", kEmuVt100, 0, 0, KEY_SHIFT | '/', "?"},
    {"Ctrl+/", kEmuVt100, 0, 0, KEY_CTRL | '/', "\x1f"},
    {"Ctrl+; sends nothing", kEmuVt100, 0, 0, KEY_CTRL | ';', ""},
    {"Alt+2 on a network link", kEmuVt100, 0, 0, KEY_ALT | '2', ""},
    {"TAB", kEmuVt100, 0, 0, '\t', "\t"},
    {"Shift+TAB sends nothing", kEmuVt100, 0, 0, KEY_SHIFT | '\t', ""},
    // The last rules: BS, CR, ESC
    {"BS", kEmuVt100, 0, 0, KEY_BACKSPACE, "\x08"},
    {"BS as DEL", kEmuVt100, kDelKey, 0, KEY_BACKSPACE, "\x7f"},
    {"Shift+BS", kEmuVt100, 0, 0, KEY_SHIFT | KEY_BACKSPACE, "\x7f"},
    {"Enter", kEmuVt100, 0, 0, KEY_ENTER, "\r"},
    {"Enter in new-line mode", kEmuVt100, kNewLine, 0, KEY_ENTER, "\r\n"},
    {"Esc", kEmuVt100, 0, 0, KEY_ESC, ESC},
    {"Esc for host profile 5", kEmuVt100, 0, 5, KEY_ESC, ESC "[23~"},
    {"Esc for host profile 8", kEmuVt220, 0, 8, KEY_ESC, ESC "[23~"},
    {"Esc for host profile 9", kEmuVt220, 0, 9, KEY_ESC, ESC "[23~"},
    // Typed characters
    {"typed x", kEmuVt100, 0, 0, KEY_TYPED_CHAR | 'x', "x"},
    {"typed A keeps its case", kEmuVt100, 0, 0, KEY_TYPED_CHAR | 'A', "A"},
    {"typed control byte", kEmuVt100, 0, 0, KEY_TYPED_CHAR | 0x03, "\x03"},
    {"typed 0xFF sends nothing", kEmuVt100, 0, 0, KEY_TYPED_CHAR | 0xFF, ""},
    {"typed BS as DEL", kEmuVt100, kDelKey, 0, KEY_TYPED_CHAR | 0x08, "\x7f"},
    {"typed 0x95 is a character, not a key", kEmuVt220, 0, 0, KEY_TYPED_CHAR | 0x95, "\x95"},
    // Serial-line shortcuts
    {"serial Shift+F5", kEmuVt220, kSerial, 0, KEY_SHIFT | KEY_F5, ESC "w0"},
    {"serial Shift+F12", kEmuVt220, kSerial, 0, KEY_SHIFT | KEY_F12, ESC "w7"},
    {"serial Shift+F4 is no shortcut", kEmuVt220, kSerial, 0, KEY_SHIFT | KEY_F4, ""},
    {"serial Alt+1", kEmuVt100, kSerial, 0, KEY_ALT | '1', "\x01`\r"},
    {"serial Alt+A", kEmuVt100, kSerial, 0, KEY_ALT | 'A', "\x01`\r"},
    {"serial Alt+B", kEmuVt100, kSerial, 0, KEY_ALT | 'B', "\x01" "a\r"},
    {"serial Alt+C", kEmuVt100, kSerial, 0, KEY_ALT | 'C', "\x01" "b\r"},
    {"serial Alt+E", kEmuVt100, kSerial, 0, KEY_ALT | 'E', "\x01" "d\r"},
    {"serial Alt+Q", kEmuVt100, kSerial, 0, KEY_ALT | 'Q', "\x01h\r"},
    {"serial Alt+X", kEmuVt100, kSerial, 0, KEY_ALT | 'X', "\x01i\r"},
    {"serial Ctrl+Alt+A is no shortcut", kEmuVt100, kSerial, 0, KEY_CTRL | KEY_ALT | 'A', ""},
    {"serial F1 as usual", kEmuVt100, kSerial, 0, KEY_F1, ESC "OP"},
    // Host profiles
    {"profile 15 swallows F10", kEmuVt220, 0, 15, KEY_F10, ""},
    {"profile 15 swallows Shift+F11", kEmuVt220, 0, 15, KEY_SHIFT | KEY_F11, ""},
    {"profile 15 keeps F9", kEmuVt220, 0, 15, KEY_F9, ESC "[26~"},
    {"profile 15 keeps a typed 0x8A", kEmuVt220, 0, 15, KEY_TYPED_CHAR | 0x8A, "\x8a"},
    {"profile 14 Shift+F12 is not sent", kEmuVt220, 0, 14, KEY_SHIFT | KEY_F12, ""},
    {"profile 14 serial Shift+F12 went out as the shortcut", kEmuVt220, kSerial, 14, KEY_SHIFT | KEY_F12, ESC "w7"},
};
#undef ESC

// The constructor starts an engine on a network or serial record and clears the serial writes left
// from start-up. Key bytes written afterwards are then the only ones compared.
struct KeyFixture : EngineFixture {
    explicit KeyFixture(bool serial) {
        store.stored = serial ? SerialRecord() : NetworkRecord();
        StartEngine(*engine);
        devices.comWrites.clear();
    }
    // Both links are read into one string, so a case does not need to know which link its bytes
    // went to.
    std::string Sent() { return network.All() + devices.comWrites[0]; }
};

TEST(TranslateKeyToHostTest, KeyWordsPerEmulationAndMode) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case keeps modes, bindings and status from one row out of the next.
        KeyFixture f((c.modes & kSerial) != 0);
        SessionParams& record = f.Live();
        // f.Live() is the running session record, so these writes take effect for the next key
        // without restarting the engine.
        record.EmulationType = c.emulation;
        record.UserVersion = c.profile;
        // Every mode field is written, 0 when its bit is absent, so the record's own defaults
        // never decide a case.
        record.PinpadCursorKey = (c.modes & kAppCursor) ? 1 : 0;
        record.PinpadAuxDigital = (c.modes & kAppKeypad) ? 1 : 0;
        record.PinpadLockAuxDigital = (c.modes & kKeypadLocked) ? 1 : 0;
        record.PinpadDelKey = (c.modes & kDelKey) ? 1 : 0;
        record.PinpadNewline = (c.modes & kNewLine) ? 1 : 0;
        TranslateKeyToHost(*f.engine, c.key);
        EXPECT_EQ(f.Sent(), c.bytes);
    }
}

// The key is logged under KBPRO before it is encoded. The expected run is the word's two bytes,
// 0x41 for A followed by 0x02, the high byte that the Ctrl bit sets.
TEST(TranslateKeyToHostTest, TracesTheKeyWord) {
    KeyFixture f(false);
    f.trace.runs.clear();
    TranslateKeyToHost(*f.engine, KEY_CTRL | 'A');
    ASSERT_FALSE(f.trace.runs.empty());
    EXPECT_EQ(f.trace.runs[0].first, "KBPRO");
    EXPECT_EQ(f.trace.runs[0].second, std::string("\x41\x02", 2));
}

// One user binding: boundKey gets value, then pressed is translated. pressed can differ from
// boundKey, to show which key words a binding serves or does not serve.
struct BindingCase {
    const char* what;
    std::uint8_t emulation;
    std::uint16_t boundKey;
    std::string value;
    std::uint16_t pressed;
    std::string bytes;
};

// The rows show that modifiers must match exactly and that a leading 0x9b is folded to ESC [
// except on vt400 8-bit. A binding for code 8 also answers Ctrl+H, and typed characters never look
// at bindings.
const BindingCase kBindingCases[] = {
    {"a binding overrides the built-in F1", kEmuVt100, KEY_F1, "abc", KEY_F1, "abc"},
    {"the modifier must match", kEmuVt100, KEY_CTRL | KEY_F1, "abc", KEY_F1, "\x1bOP"},
    {"Ctrl+F1 binding", kEmuVt100, KEY_CTRL | KEY_F1, "abc", KEY_CTRL | KEY_F1, "abc"},
    {"a leading CSI is folded", kEmuVt220, KEY_F2, "\x9b" "2~", KEY_F2, "\x1b[2~"},
    {"vt400 8-bit keeps the CSI", kEmuVt400Bit8, KEY_F2, "\x9b" "2~", KEY_F2, "\x9b" "2~"},
    {"a binding for BS overrides DEL", kEmuVt100, KEY_BACKSPACE, "bs", KEY_BACKSPACE, "bs"},
    {"a binding for ESC", kEmuVt100, KEY_ESC, "esc", KEY_ESC, "esc"},
    {"a binding for code 8 also serves Ctrl+H", kEmuVt100, KEY_BACKSPACE, "bs", KEY_CTRL | 'H', "bs"},
    {"a binding for a letter", kEmuVt100, 'Q', "quit", 'Q', "quit"},
    {"a typed character skips bindings", kEmuVt100, 'Q', "quit", KEY_TYPED_CHAR | 'Q', "Q"},
    {"a 41-byte binding is sent whole", kEmuVt100, KEY_F3, std::string(41, 'z'), KEY_F3, std::string(41, 'z')},
};

TEST(TranslateKeyToHostTest, UserBindingsOverrideBuiltInKeys) {
    for (const BindingCase& c : kBindingCases) {
        SCOPED_TRACE(c.what);
        KeyFixture f(false);
        f.Live().EmulationType = c.emulation;
        // DEL mode is on for every row, so the backspace rows show that a binding wins over the
        // DEL the built-in rule would send.
        f.Live().PinpadDelKey = 1;
        ASSERT_TRUE(SetKeyBinding(*f.engine->keyBindings, c.boundKey, c.value.size(), c.value.data()));
        TranslateKeyToHost(*f.engine, c.pressed);
        EXPECT_EQ(f.Sent(), c.bytes);
    }
}

// The binding sits in the stored session's key table before StartEngine, so reaching the network
// proves that start copies that table into the engine.
TEST(TranslateKeyToHostTest, BindingsAreLoadedFromTheSessionAtStart) {
    EngineFixture f;
    f.store.stored = NetworkRecord();
    ASSERT_TRUE(SetKeyBinding(f.store.storedKeys, KEY_F5, 3, "ls\r"));
    StartEngine(*f.engine);
    TranslateKeyToHost(*f.engine, KEY_F5);
    EXPECT_EQ(f.network.All(), "ls\r");
}

// A length of 200 must not read past the record. Only kMaxSequence bytes of q are sent.
TEST(TranslateKeyToHostTest, CorruptBindingLengthIsBoundedByTheRecord) {
    KeyFixture f(false);
    ASSERT_TRUE(SetKeyBinding(*f.engine->keyBindings, KEY_F4, 3, "abc"));
    FuncKeyRecord* record = FindKeyBinding(*f.engine->keyBindings, KEY_F4);
    ASSERT_NE(record, nullptr);
    record->length = 200;  // a damaged table
    std::memset(record->bytes, 'q', FuncKeyRecord::kMaxSequence);
    TranslateKeyToHost(*f.engine, KEY_F4);
    EXPECT_EQ(f.network.All(), std::string(FuncKeyRecord::kMaxSequence, 'q'));
}

// Expected counts after one hot key: calculator openings, screen prints, and the resulting
// ScrollPaused value. Nothing may reach the network.
struct HotkeyCase {
    const char* what;
    std::uint16_t key;
    int calculators;
    int screenPrints;
    std::uint8_t scrollPaused;
};

const HotkeyCase kHotkeyCases[] = {
    {"Alt+J opens the calculator", KEY_ALT | 'J', 1, 0, 0},
    {"Alt+J with CapsLock too", KEY_ALT | KEY_CAPS_LOCK | 'J', 1, 0, 0},
    {"F13 prints the screen", KEY_PRINT, 0, 1, 0},
    {"F14 pauses scrolling", KEY_SCROLL, 0, 0, 1},
    {"Ctrl+F15 is swallowed", KEY_CTRL | KEY_PAUSE, 0, 0, 0},
};

TEST(TranslateKeyToHostTest, HotKeysActLocallyAndSendNothing) {
    for (const HotkeyCase& c : kHotkeyCases) {
        SCOPED_TRACE(c.what);
        KeyFixture f(false);
        f.Live().EmulationType = kEmuVt220;
        f.devices.calls.clear();
        // Hot keys return 0 and act locally. Ctrl+F15 is swallowed: it does nothing visible and
        // sends nothing.
        EXPECT_EQ(TranslateKeyToHost(*f.engine, c.key), 0);
        EXPECT_TRUE(f.network.All().empty());
        EXPECT_EQ(f.frame.calculators, c.calculators);
        EXPECT_EQ(f.frame.screenPrints, c.screenPrints);
        EXPECT_EQ(f.engine->status.ScrollPaused, c.scrollPaused);
    }
}

// The first press pauses scrolling, sets the state pane and ends with a device call carrying 0.
// The second press clears ScrollPaused and the last call carries 1.
TEST(TranslateKeyToHostTest, ScrollPauseKeyTogglesPaneAndGate) {
    KeyFixture f(false);
    f.devices.calls.clear();
    TranslateKeyToHost(*f.engine, KEY_SCROLL);
    EXPECT_EQ(f.screen.panes[kPaneState], "暂停滚动");
    ASSERT_FALSE(f.devices.calls.empty());
    EXPECT_EQ(f.devices.calls.back().data, std::vector<std::uint8_t>{0});
    TranslateKeyToHost(*f.engine, KEY_SCROLL);
    EXPECT_EQ(f.engine->status.ScrollPaused, 0);
    EXPECT_EQ(f.devices.calls.back().data, std::vector<std::uint8_t>{1});
}

// Under profile 14, Shift+F12 flips PrintMode, 0 to 1 and back, and sets the print pane. The table
// rows show it sends nothing on a network link but still sends ESC w7 as the serial shortcut.
TEST(TranslateKeyToHostTest, HostProfile14TogglesAutoPrint) {
    KeyFixture f(false);
    f.Live().UserVersion = 14;
    TranslateKeyToHost(*f.engine, KEY_SHIFT | KEY_F12);
    EXPECT_EQ(f.engine->status.PrintMode, 1);
    EXPECT_EQ(f.screen.panes[kPanePrint], "自动打印");
    TranslateKeyToHost(*f.engine, KEY_SHIFT | KEY_F12);
    EXPECT_EQ(f.engine->status.PrintMode, 0);
}

// A locked keyboard drops both key words and typed characters, yet KEY_SCROLL still pauses
// scrolling.
TEST(TranslateKeyToHostTest, LockedKeyboardOrNoScreenOutputDropsKeys) {
    KeyFixture f(false);
    f.engine->status.KeyboardLocked = 1;
    TranslateKeyToHost(*f.engine, 'A');
    TranslateKeyToHost(*f.engine, KEY_TYPED_CHAR | 'b');
    EXPECT_TRUE(f.network.All().empty());
    TranslateKeyToHost(*f.engine, KEY_SCROLL);  // hot keys still act
    EXPECT_EQ(f.engine->status.ScrollPaused, 1);

    f.engine->status.KeyboardLocked = 0;
    // Bit 0 of RoutingFlags gates key output. While it is clear A is dropped, and once it is set
    // again A goes out as a.
    f.engine->routing.RoutingFlags &= ~1u;
    TranslateKeyToHost(*f.engine, 'A');
    EXPECT_TRUE(f.network.All().empty());
    f.engine->routing.RoutingFlags |= 1u;
    TranslateKeyToHost(*f.engine, 'A');
    EXPECT_EQ(f.network.All(), "a");
}

// One wide-character case: the communication code and leader byte to set, the two-byte key, and
// the expected length and bytes. A length of -1 means the code refuses the key.
struct WideCase {
    const char* what;
    std::uint8_t code;   // ChineseCommunicationCode
    std::uint8_t leader;
    std::uint16_t key;
    int length;
    std::string bytes;
};

// For idcode, 0xB0A1 loses the high bit of each byte, which gives 0x30 and 0x21, "0!", behind the
// ~ leader. The cnc positions count 94 characters to a row from 0x21: row 17, column 2 is 17*94+2
// = 1600, and 0xCA-0xA1 = 41 is position 41 of row 0.
const WideCase kWideCases[] = {
    {"gb sends the two bytes", 0, 0, 0xB0A1, 2, "\xb0\xa1"},
    {"no sends the two bytes", 1, 0, 0xD6D0, 2, "\xd6\xd0"},
    {"idcode: leader and 7-bit halves", 2, '~', 0xB0A1, 3, "~0!"},
    {"cnc first character", 3, 0, 0xA1A1, 3, "G0G"},
    {"cnc position 1600", 3, 0, static_cast<std::uint16_t>(0x8000 | ((0x21 + 17) << 8) | (0x21 + 2)), 3, "G1G"},
    {"cnc position 41", 3, 0, 0xA1CA, 3, "H0H"},
    {"cnc last character", 3, 0, 0xFEFE, 3, "v5g"},
    {"cnc outside the set", 3, 0, 0xA0A1, -1, ""},
    {"unknown code", 4, 0, 0xB0A1, -1, ""},
};

TEST(EncodeWideCharTest, ByCommunicationCode) {
    for (const WideCase& c : kWideCases) {
        SCOPED_TRACE(c.what);
        KeyFixture f(false);
        f.Live().ChineseCommunicationCode = c.code;
        f.Live().ChineseLeadingCode = c.leader;
        // The buffer has the largest size EncodeWideChar may fill and starts zeroed.
        std::uint8_t out[kWideCharMaxBytes] = {};
        const int length = EncodeWideChar(*f.engine, c.key, out);
        ASSERT_EQ(length, c.length);
        // A refused key returns -1 and writes nothing worth comparing, so only positive lengths
        // are checked here.
        if (length > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(length)), c.bytes);
        }
        // Pressing the same key word must send exactly the bytes EncodeWideChar produced, or
        // nothing when it refused.
        TranslateKeyToHost(*f.engine, c.key);
        EXPECT_EQ(f.network.All(), c.bytes);
    }
}

TEST(SendUserKeyStringTest, CutToTheSendBuffer) {
    KeyFixture f(false);
    const std::string plain(60, 'v');
    SendUserKeyString(*f.engine, reinterpret_cast<const std::uint8_t*>(plain.data()), 60);
    // The 60 bytes are cut to kKeySendBufferSize, so the expectation needs that size to be below
    // 60.
    EXPECT_EQ(f.network.All(), std::string(kKeySendBufferSize, 'v'));

    f.network.sends.clear();
    std::string folded = "\x9b" + std::string(59, 'w');
    SendUserKeyString(*f.engine, reinterpret_cast<const std::uint8_t*>(folded.data()), 60);
    // Folding 0x9b into ESC [ adds one byte. The cut still keeps the total at kKeySendBufferSize,
    // so only kKeySendBufferSize-2 w's follow the two-byte prefix.
    EXPECT_EQ(f.network.All(), "\x1b[" + std::string(kKeySendBufferSize - 2, 'w'));

    f.network.sends.clear();
    // A null pointer or a zero length returns 0 and sends nothing.
    EXPECT_EQ(SendUserKeyString(*f.engine, nullptr, 5), 0);
    EXPECT_EQ(SendUserKeyString(*f.engine, reinterpret_cast<const std::uint8_t*>("x"), 0), 0);
    EXPECT_TRUE(f.network.All().empty());
}

struct DefinitionCase {
    const char* text;
    int stored;
    std::uint16_t key;
    std::string value;
};

// A prefix such as C_, c_, s_ or A_ picks one modifier, and x_ is refused. Names run from f1 to
// f20, and f13 is 0x8D, so f20 is 0x8D+7 = 0x94. The value is everything after the first =, so
// pdiv=/= stores "/=". A name with trailing text, an empty name or an empty value stores nothing.
const DefinitionCase kDefinitionCases[] = {
    {"C_f12=abc", 1, KEY_CTRL | KEY_F12, "abc"},
    {"c_f12=abc", 1, KEY_CTRL | KEY_F12, "abc"},
    {"f10=x", 1, KEY_F10, "x"},
    {"f1=y", 1, KEY_F1, "y"},
    {"f20=z", 1, 0x94, "z"},
    {"s_del=\x1b[3~", 1, KEY_SHIFT | KEY_DELETE, "\x1b[3~"},
    {"A_pagedown=pd", 1, KEY_ALT | KEY_PGDN, "pd"},
    {"numlock=n", 1, KEY_NUM_LOCK, "n"},
    {"pdiv=/=", 1, KEY_PAD_DIV, "/="},
    {"insert=LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", 1, KEY_INSERT, std::string(41, 'L')},  // cut to a record
    {"x_f1=a", 0, 0, ""},
    {"f21=a", 0, 0, ""},
    {"s_=a", 0, 0, ""},
    {"f=a", 0, 0, ""},
    {"=abc", 0, 0, ""},
    {"f1", 0, 0, ""},
    {"f1=", 0, 0, ""},
    {"F1x=a", 0, 0, ""},
};

TEST(ParseUserKeyDefinitionTest, PrefixNameAndValue) {
    for (const DefinitionCase& c : kDefinitionCases) {
        SCOPED_TRACE(c.text);
        KeyFixture f(false);
        // Zeroing the table first means records[0] stays empty unless this definition is stored,
        // which is what the else branch checks.
        std::memset(f.engine->keyBindings, 0, sizeof(KeyBindingTable));
        EXPECT_EQ(ParseUserKeyDefinition(*f.engine, c.text), c.stored);
        if (c.stored) {
            const FuncKeyRecord* record = FindKeyBinding(*f.engine->keyBindings, c.key);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->bytes), record->length), c.value);
        } else {
            // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a field
            // of a packed struct.
            const std::uint16_t firstKey = f.engine->keyBindings->records[0].key;  // packed: read by value
            EXPECT_EQ(firstKey, 0) << "nothing stored";
        }
    }
}

// Only keys with a user name format, and the name must parse back to a binding. Letters and cursor
// keys have no name.
TEST(FormatUserKeyNameTest, PrefixAndName) {
    struct Case {
        std::uint16_t key;
        bool named;
        const char* name;
    };
    const Case cases[] = {
        {KEY_CTRL | KEY_F12, true, "c_f12"},
        {KEY_SHIFT | KEY_CTRL | KEY_F1, true, "s_f1"},
        {KEY_ALT | KEY_CTRL | KEY_HOME, true, "c_home"},
        {0x8D, true, "f13"},
        {KEY_PAD_ADD, true, "padd"},
        {KEY_ALT | KEY_PGUP, true, "a_pageup"},
        {'A', false, ""},
        {KEY_UP, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string name = "unchanged";
        EXPECT_EQ(FormatUserKeyName(c.key, name), c.named);
        if (c.named) {
            EXPECT_EQ(name, c.name);
            KeyFixture f(false);
            EXPECT_EQ(ParseUserKeyDefinition(*f.engine, (name + "=v").c_str()), 1) << "the name reads back";
            // Only the first modifier has a prefix.
            const std::uint16_t modifier = (c.key & KEY_SHIFT) ? KEY_SHIFT : (c.key & KEY_CTRL) ? KEY_CTRL : c.key & KEY_ALT;
            EXPECT_NE(FindKeyBinding(*f.engine->keyBindings, static_cast<std::uint16_t>((c.key & 0xFF) | modifier)),
                      nullptr);
        }
    }
}

}  // namespace
}  // namespace kelvara::engine

namespace kelvara::engine {
namespace {

TEST(UserKeysFromHostTest, DefinedKeysAreSentAndClearedByTheHost) {
    testing::EngineFixture f;
    f.store.stored = testing::NetworkRecord();
    f.store.stored.LocalMode = kLinkLocal;  // the definition reaches the parser as local echo
    StartEngine(*f.engine);
    // The host's definition names key numbers 17 and 18 with hex-encoded values. The expected
    // "abcz" shows that they land on F1 and F2.
    const std::string define = "\x1bP1;1|17/616263;18/7a\x1b\\";
    SendToHost(*f.engine, reinterpret_cast<const std::uint8_t*>(define.data()), static_cast<int>(define.size()));
    // Back on line, keys go to the network, where the definitions are compared.
    f.Live().LocalMode = kLinkOnLine;
    TranslateKeyToHost(*f.engine, KEY_F1);
    TranslateKeyToHost(*f.engine, KEY_F2);
    EXPECT_EQ(f.network.All(), "abcz");

    // After the host's definitions are cleared, F1 falls back to its vt100 built-in sequence.
    ClearUserKeys(*f.engine);
    f.network.sends.clear();
    TranslateKeyToHost(*f.engine, KEY_F1);
    EXPECT_EQ(f.network.All(), "\x1bOP") << "the built-in key again";
}

// A 60-byte value is stored as a full record of kMaxSequence bytes. Key 0 and a zero length both
// store nothing, so F4 is absent and the second record stays empty after F3 took the first.
TEST(UserKeysFromHostTest, SetUserKeyKeepsToARecord) {
    testing::EngineFixture f;
    const std::string value(60, 'k');
    SetUserKey(*f.engine, KEY_F3, 60, reinterpret_cast<const std::uint8_t*>(value.data()));
    const FuncKeyRecord* record = FindKeyBinding(*f.engine->keyBindings, KEY_F3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->length, FuncKeyRecord::kMaxSequence);
    SetUserKey(*f.engine, 0, 3, reinterpret_cast<const std::uint8_t*>("abc"));
    SetUserKey(*f.engine, KEY_F4, 0, reinterpret_cast<const std::uint8_t*>("abc"));
    EXPECT_EQ(FindKeyBinding(*f.engine->keyBindings, KEY_F4), nullptr);
    const std::uint16_t secondKey = f.engine->keyBindings->records[1].key;  // packed: read by value
    EXPECT_EQ(secondKey, 0);
}

}  // namespace
}  // namespace kelvara::engine
