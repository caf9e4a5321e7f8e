// The key page's display of key words: modifier prefixes in a fixed order,
// the six-character names of the keys from 0x80 up, and the low keys.
#include <gtest/gtest.h>

#include <string>

#include "sessionobjects/settingdata/KeyDisplayNames.h"

namespace {

// One display case: a label for failure messages, the key word and the exact text shown for it.
struct DisplayCase {
    const char* what;
    std::uint16_t word;
    std::string shown;
};

// Names for codes from 0x80 up fill six characters with trailing blanks, and prefixes are put in
// front of that padded name: 0x781 = 0x700 | 0x81 shows "Ctrl_Alt_Shift_F1    ". Low keys and
// letters take no padding, and an unnamed code keeps only its prefixes.
const DisplayCase kDisplayCases[] = {
    {"F1 padded to six", 0x81, "F1    "},
    {"F12", 0x8C, "F12   "},
    {"Break", 0x8F, "Break "},
    {"PgDn", 0x9A, "PgDn  "},
    {"up arrow (GBK)", 0x9B, "↑    "},
    {"keypad 8", 0xB8, "PAD8  "},
    {"keypad point", 0xBA, "PAD.  "},
    {"keypad Enter", 0xBB, "PENTER"},
    {"Num Lock", 0xC0, "NmLock"},
    {"right and left Ctrl", 0xC2, "Ctrl  "},
    {"Shift alone", 0xC5, "Shift "},
    {"Caps Lock key", 0xC9, "CAPS  "},
    {"prefixes in the order Ctrl, Alt, Shift", 0x781, "Ctrl_Alt_Shift_F1    "},
    {"Alt and a letter", 0x441, "Alt_A"},
    {"Backspace", 0x08, "BkSpace"},
    {"Enter", 0x0D, "Enter"},
    {"Esc", 0x1B, "Esc"},
    {"Del", 0x7F, "Del"},
    {"a code without a name keeps the prefix", 0x4A0, "Alt_"},
    {"a double-byte character shows nothing", 0x8081, ""},
};

TEST(KeyDisplayName, Table) {
    for (const DisplayCase& c : kDisplayCases) EXPECT_EQ(Tessaro::KeyDisplayName(c.word), c.shown) << c.what;
}

// Every code from 0x80 through 0xFF that has a name must be exactly six bytes long; codes without
// a name give an empty string and are skipped.
TEST(KeyDisplayName, EveryNameIsSixBytes) {
    for (unsigned code = 0x80; code <= 0xFF; ++code) {
        const std::string name = Tessaro::KeyCodeDisplayName(static_cast<std::uint8_t>(code));
        if (!name.empty()) {
            EXPECT_EQ(name.size(), 6u) << code;
        }
    }
}

}  // namespace
