/*
 * Checks ApplyProfileDefaults, which takes a record, a profile number, a KeyBindingTable and a
 * save callback. For each profile the test starts from a junk-filled record and an empty table. It
 * compares the result field by field with SetSessionRecordDefaults' record, using the
 * CSettingConstants catalogue of names, offsets and kinds, lists the bindings by name and counts
 * calls to the callback. The tests that turn bindings into names with HotkeyCodeToName call
 * BuildHotkeyMap first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/HotkeyNames.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SettingConstants.h"

namespace {

using Tessaro::CParamInfo;
using Tessaro::CSettingConstants;

// Copies width bytes into the low addresses of a zeroed 32-bit value, so on a little-endian host a
// 1-, 2- or 4-byte field reads as its number.
std::uint32_t ReadNumber(const unsigned char* at, std::size_t width) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, width);
    return value;
}

// Word fields span 2 bytes, and int and colour fields span 4; every other kind that reaches this
// switch is treated as one byte.
std::size_t WidthOf(const CParamInfo& entry) {
    switch (entry.m_kind) {
    case Tessaro::PARAM_WORD: return 2;
    case Tessaro::PARAM_INT:
    case Tessaro::PARAM_COLOR: return 4;
    default: return 1;
    }
}

// "Name=value" for every numeric field and block sub-field that differs
// between the two records, named through the catalogue.
std::vector<std::string> Differences(const SessionParams& a, const SessionParams& b) {
    // The catalogue is built once and kept for later calls.
    static const CSettingConstants catalogue;
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    std::vector<std::string> out;
    // On a byte difference the value reported is the one in the second record. Called as
    // Differences(defaults, record), it therefore prints the profile's value, e.g. "Pinpad
    // Style=4".
    auto compare = [&](const std::string& name, std::size_t offset, std::size_t width) {
        if (std::memcmp(pa + offset, pb + offset, width) != 0) {
            out.push_back(name + "=" + std::to_string(ReadNumber(pb + offset, width)));
        }
    };
    for (const CParamInfo& entry : catalogue) {
        switch (entry.m_kind) {
        // Text fields are compared over their whole m_max bytes and reported by name only, with no
        // value.
        case Tessaro::PARAM_TEXT:
            if (std::memcmp(pa + entry.m_offset, pb + entry.m_offset, entry.m_max) != 0)
                out.push_back(entry.m_name + " text");
            break;
        case Tessaro::PARAM_COM_BLOCK:
            // A COM block holds six one-byte sub-fields at consecutive offsets, named by
            // BlockParams entries 0 to 5. This is how "COM4/COM Speed=1" is formed.
            for (std::size_t i = 0; i < 6; ++i)
                compare(entry.m_name + "/" + catalogue.BlockParams()[i].m_name, entry.m_offset + i, 1);
            break;
        case Tessaro::PARAM_AUX_BLOCK:
            // An Aux block holds two one-byte sub-fields, named by BlockParams entries 6 and 7.
            for (std::size_t i = 0; i < 2; ++i)
                compare(entry.m_name + "/" + catalogue.BlockParams()[6 + i].m_name, entry.m_offset + i, 1);
            break;
        case Tessaro::PARAM_INIT_PORT_BLOCK:
            compare(entry.m_name, entry.m_offset, sizeof(UserInitPortBlock));
            break;
        default:
            compare(entry.m_name, entry.m_offset, WidthOf(entry));
        }
    }
    return out;
}

// Lists each used record (key not 0) in table order as "Name=bytes". ESC bytes are shown as '^',
// so ESC [ 1 7 ~ reads "F1=^[17~".
std::vector<std::string> Bindings(const KeyBindingTable& table) {
    std::vector<std::string> out;
    for (const FuncKeyRecord& r : table.records) {
        if (r.key == 0) continue;
        std::string bytes(reinterpret_cast<const char*>(r.bytes), r.length);
        for (char& c : bytes) if (c == '\x1b') c = '^';
        out.push_back(HotkeyCodeToName(r.key) + "=" + bytes);
    }
    return out;
}

struct ProfileCase {
    std::uint32_t profile;
    std::vector<std::string> fields;    // besides "User Verion"
    std::vector<std::string> bindings;  // in table order
    bool saved;
};

// kSetA and kSetB are two different sets of sequences for F1 to F12, shared by several profiles
// below.
const std::vector<std::string> kSetA = {"F1=^[17~", "F2=^[18~", "F3=^[19~", "F4=^[20~", "F5=^[21~", "F6=^[24~",
                                        "F7=^[25~", "F8=^[26~", "F9=^[31~", "F10=^[32~", "F11=^[33~", "F12=^[34~"};
const std::vector<std::string> kSetB = {"F1=^[11~", "F2=^[12~", "F3=^[13~", "F4=^[14~", "F5=^[15~", "F6=^[17~",
                                        "F7=^[18~", "F8=^[19~", "F9=^[20~", "F10=^[21~", "F11=^[23~", "F12=^[24~"};

// a is taken by value and returned with b's strings appended, so both arguments stay as they were.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Profile 0 leaves every field at its default, "User Verion" included. Profile 25 still sets "User
// Verion" to 25 but binds nothing and does not save.
const std::vector<ProfileCase>& Cases() {
    static const std::vector<ProfileCase> cases = {
        {0, {}, kSetA, false},
        {1, {}, {}, false},
        {2, {"COM4/COM Speed=1", "COM Parameter Lock=1", "Support BP8901=1", "Pinpad Style=4", "Pinpad Interface=2"},
         {"Ctrl_Slash=\x1c"}, true},
        {3, {}, {"NmLock=^OP", "PADAdd=^OS"}, true},
        {4, {"Emulation Type=2", "COM1/COM Speed=4", "COM3/COM Speed=1"}, {"F3=^[O", "F4=^[P"}, true},
        {5, {}, kSetA, true},
        {6, {"Emulation Type=7", "COM2/COM Protocol=1", "Printer Port=1"}, {}, false},
        {7, {"Printer Type=2"}, {}, false},
        {8, {}, Join({"Insert=^[1~", "Home=^[2~", "PgUp=^[3~", "Delete=^[4~", "End=^[5~", "PgDn=^[6~",
                      "PADDiv=^OQ", "PADMul=^OR", "PADSub=^OS", "PADAdd=-"}, kSetA), true},
        {9, {"Emulation Type=2", "COM3/Stop Bit=1", "COM3/COM Speed=1", "Pinpad Style=2"},
         {"PADAdd=-", "Alt_Esc=^", "Alt_F1=^", "Alt_F2=^Or", "Alt_F3=^Os", "Alt_F4=^Ot", "Alt_F5=^Ou",
          "Alt_F6=^Ov", "Alt_F7=^Ow", "Alt_F8=^Ox", "Alt_F9=^Oy", "Alt_F10=^Op", "Alt_F11=^Om", "Alt_F12=^Oc",
          "Shift_F11=^Oa", "Shift_F12=^Ob"}, true},
        {10, {}, Join(kSetB, {"Insert=^[2~", "Home=^[1~", "PgUp=^[5~", "Delete=^[3~", "End=^[4~", "PgDn=^[6~"}),
         true},
        {11, {"Emulation Type=7", "Edit Lines 25=1", "Color Mode=1", "Cursor Line Shape=1", "Printer Type=5",
              "Pinpad Style=2", "Pinpad Interface=0"}, {}, false},
        {12, {"Emulation Type=7", "Edit Lines 25=1", "Color Mode=1", "Cursor Line Shape=1", "Printer Type=5",
              "Pinpad Style=2", "Pinpad Interface=0"}, {}, false},
        {13, {"Emulation Type=7", "Edit Lines 25=1", "Null Char=1"}, {}, false},
        {14, {"Emulation Type=2", "Line Feed=0", "Edit Lines 25=1", "COM1/COM Speed=4", "COM1/COM Protocol=2"},
         Join(kSetB, {"Home=^[1~", "Insert=^[2~", "Delete=\x7f", "End=^[4~", "PgUp=^[5~", "PgDn=^[6~",
                      "Shift_F1=^[11;2~", "Shift_F2=^[12;2~", "Shift_F3=^[12;2~", "Shift_F4=^[14;2~",
                      "Shift_F5=^[15;2~", "Shift_F6=^[17;2~", "Shift_F7=^[17;2~", "Shift_F8=^[18;2~",
                      "Shift_F9=^[19;2~", "Shift_F10=^[20;2~", "Shift_F11=^[21;2~", "Shift_Print=^[24;2~"}),
         true},
        {15, {"Cursor Line Shape=1", "Printer Port=4", "Printer Type=5"}, {}, false},
        {16, {}, {}, false},
        // Profile 17 also sets Pinpad Interface 1, which is already the default.
        {17, {"COM3/COM Speed=1", "Support BP8901=1", "Pinpad Style=4"}, {}, false},
        {18, {"Cursor Line Shape=1", "COM3/COM Protocol=1", "Printer Port=2", "Printer Type=5",
              "Pinpad Interface=0", "Printer Use Terminal Fonts=1"}, {}, false},
        {19, {"COM1/COM Protocol=0", "COM4/COM Speed=1", "Aux2/Physical COM=3", "Aux3/Physical COM=1",
              "Aux4/Physical COM=2", "Printer Port=2", "Printer Type=5", "Pinpad Style=4", "Pinpad Interface=3"},
         {}, false},
        {25, {}, {}, false},
    };
    return cases;
}

TEST(ProfileDefaults, EachProfileChangesItsFieldsBindsItsKeysAndSavesWhenItShould) {
    BuildHotkeyMap();
    SessionParams defaults;
    SetSessionRecordDefaults(&defaults);
    for (const ProfileCase& c : Cases()) {
        SCOPED_TRACE("profile " + std::to_string(c.profile));
        KeyBindingTable table{};
        SessionParams record;
        // Because of the 0x5A filling, every catalogue field the profile does not write differs
        // from the defaults. The comparison therefore also shows that the whole record is reset
        // before the profile's own changes.
        std::memset(&record, 0x5A, sizeof(record));
        int saves = 0;
        // The callback counts its calls and reports success.
        ApplyProfileDefaults(&record, c.profile, table, [&] { ++saves; return true; });

        std::vector<std::string> expectedFields;
        // "User Verion" is expected to hold the profile number for every profile except 0.
        if (c.profile != 0) expectedFields.push_back("User Verion=" + std::to_string(c.profile));
        std::vector<std::string> fields = Differences(defaults, record);
        std::vector<std::string> sortedExpected = Join(expectedFields, c.fields);
        // Both lists are sorted because the catalogue's order need not match the order in which a
        // case lists its fields.
        std::sort(fields.begin(), fields.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(fields, sortedExpected);
        EXPECT_EQ(Bindings(table), c.bindings);
        // A profile that saves must call the callback exactly once; the others must not call it at
        // all.
        EXPECT_EQ(saves, c.saved ? 1 : 0);
    }
}

// Profile 9 and then profile 1 are applied to the same table. Profile 1 binds nothing itself, so
// only the preset-range clearing changes what profile 9 left.
TEST(ProfileDefaults, StepThreeFreesOnlyThePresetKeysOfAnEarlierProfile) {
    BuildHotkeyMap();
    KeyBindingTable table{};
    SessionParams record;
    // A null save callback is accepted, even for profile 9, which saves.
    ApplyProfileDefaults(&record, 9, table, nullptr);
    ApplyProfileDefaults(&record, 1, table, nullptr);
    // Alt+F6..Alt+F12, Alt+Esc, Shift+F11/F12 and PADAdd survive; Alt+F1..F5 do not.
    EXPECT_EQ(Bindings(table), (std::vector<std::string>{"PADAdd=-", "Alt_Esc=^", "Alt_F6=^Ov", "Alt_F7=^Ow",
                                                         "Alt_F8=^Ox", "Alt_F9=^Oy", "Alt_F10=^Op", "Alt_F11=^Om",
                                                         "Alt_F12=^Oc", "Shift_F11=^Oa", "Shift_F12=^Ob"}));
}

// A callback that reports failure does not stop profile 4: its emulation type is set and F3 is
// still bound.
TEST(ProfileDefaults, AFailedSaveLetsTheProfileGoOn) {
    KeyBindingTable table{};
    SessionParams record;
    ApplyProfileDefaults(&record, 4, table, [] { return false; });
    EXPECT_EQ(record.EmulationType, kEmuVt400Bit7);
    EXPECT_NE(FindKeyBinding(table, KEY_F3), nullptr);
}

}  // namespace
