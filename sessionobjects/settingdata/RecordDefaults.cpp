/*
 * Fills a SessionParams record with its starting values and, for a numbered host profile, changes
 * some fields and presets key bindings. SetSessionRecordDefaults zeroes the record and sets the
 * base values. ApplyProfileDefaults runs it, stores the profile number, clears the function keys
 * of the binding table, and then lets ApplyProfile write the profile's fields and bindings through
 * a ProfileWriter that holds both the record and the table. The save callback runs only for the
 * profiles whose case returns true.
 */
#include "sessionobjects/settingdata/RecordDefaults.h"

#include <cstring>
#include <string_view>

#include "Utility/StringHelpers.h"
#include "platform/KeyWords.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace {

// Copied into both display-font fields. CopyTextToField is given each field's own size, so the
// copy is bounded by the field.
constexpr const char kDefaultFont[] = "新宋体";

// Function-key sequences, ESC as \x1b.
constexpr std::string_view kSetA[12] = {
    "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[24~",
    "\x1b[25~", "\x1b[26~", "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~",
};
// The second set of twelve, used by profiles 10 and 14. As with kSetA, entry i is bound to the
// i-th function key by BindFunctionKeys.
constexpr std::string_view kSetB[12] = {
    "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~",
    "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
};

// One key word and the bytes it sends, for the list form of Bind.
struct Binding {
    std::uint16_t key;
    std::string_view bytes;
};

// Holds references to the record and the table, so it must not outlive either of them.
// ApplyProfile reaches the record through record() and the table only through Bind.
class ProfileWriter {
public:
    ProfileWriter(SessionParams& record, KeyBindingTable& table) : record_(record), table_(table) {}

    void Bind(std::uint16_t key, std::string_view bytes) {
        // The length comes from the view, not from a terminator, so each sequence is passed with
        // its exact byte count; "\x1b" passes one byte.
        SetKeyBinding(table_, key, bytes.size(), bytes.data());
    }
    // Binds the entries one at a time, in the order they are listed.
    void Bind(std::initializer_list<Binding> bindings) {
        for (const Binding& b : bindings) Bind(b.key, b.bytes);
    }
    void BindFunctionKeys(const std::string_view (&set)[12]) {
        // Takes the twelve function keys as consecutive codes from KEY_F1. For example, i = 11
        // binds KEY_F1 + 11 to set[11].
        for (std::uint16_t i = 0; i < 12; ++i) Bind(static_cast<std::uint16_t>(KEY_F1 + i), set[i]);
    }
    SessionParams& record() { return record_; }

private:
    SessionParams& record_;
    KeyBindingTable& table_;
};

// Applies the fields and bindings of one profile, in the order the profile
// lists them; true when the profile keeps its bindings in the session file.
bool ApplyProfile(ProfileWriter& w, std::uint32_t profile) {
    SessionParams& r = w.record();
    // Profiles 0, 5 and 8 use kSetA for F1 to F12, and profiles 10 and 14 use kSetB. The other
    // profiles leave the function keys as ClearFunctionKeys left them, apart from their own
    // explicit bindings.
    switch (profile) {
    // Profile 0 sets SupportBp8901 to zero, which the memset has already done, so it differs from
    // the base defaults only by the kSetA keys. It does not ask for a save.
    case 0:
        r.SupportBp8901 = 0;
        w.BindFunctionKeys(kSetA);
        return false;
    case 2:
        w.Bind(KEY_CTRL | 0x2F, "\x1c");
        r.SupportBp8901 = 1;
        r.PinpadInterface = 2;
        r.ComParameterLock = 1;
        r.ComPorts[3].ComSpeed = 1;
        r.PinpadStyle = 4;
        return true;
    case 3:
        w.Bind({{KEY_NUM_LOCK, "\x1bOP"}, {KEY_PAD_ADD, "\x1bOS"}});
        return true;
    case 4:
        w.Bind({{KEY_F3, "\x1b[O"}, {KEY_F4, "\x1b[P"}});
        r.EmulationType = kEmuVt400Bit7;
        r.ComPorts[0].ComSpeed = 4;
        r.ComPorts[2].ComSpeed = 1;
        return true;
    case 5:
        w.BindFunctionKeys(kSetA);
        return true;
    case 6:
        r.PrinterPort = 1;
        r.ComPorts[1].ComProtocol = 1;
        r.EmulationType = kEmuAnsi;
        return false;
    case 7:
        r.PrinterType = kPrinterOki5330;
        return false;
    case 8:
        w.Bind({{KEY_INSERT, "\x1b[1~"}, {KEY_HOME, "\x1b[2~"}, {KEY_PGUP, "\x1b[3~"},
                {KEY_DELETE, "\x1b[4~"}, {KEY_END, "\x1b[5~"}, {KEY_PGDN, "\x1b[6~"},
                {KEY_PAD_DIV, "\x1bOQ"}, {KEY_PAD_MUL, "\x1bOR"}, {KEY_PAD_SUB, "\x1bOS"},
                {KEY_PAD_ADD, "-"}});
        w.BindFunctionKeys(kSetA);
        return true;
    case 9:
        r.EmulationType = kEmuVt400Bit7;
        r.PinpadStyle = 2;
        r.ComPorts[2].ComSpeed = 1;
        r.ComPorts[2].StopBit = 1;
        w.Bind({{KEY_PAD_ADD, "-"}, {KEY_ALT | KEY_ESC, "\x1b"}, {KEY_ALT | KEY_F1, "\x1b"},
                {KEY_ALT | KEY_F2, "\x1bOr"}, {KEY_ALT | KEY_F3, "\x1bOs"}, {KEY_ALT | KEY_F4, "\x1bOt"},
                {KEY_ALT | KEY_F5, "\x1bOu"}, {KEY_ALT | KEY_F6, "\x1bOv"}, {KEY_ALT | KEY_F7, "\x1bOw"},
                {KEY_ALT | KEY_F8, "\x1bOx"}, {KEY_ALT | KEY_F9, "\x1bOy"}, {KEY_ALT | KEY_F10, "\x1bOp"},
                {KEY_ALT | KEY_F11, "\x1bOm"}, {KEY_ALT | KEY_F12, "\x1bOc"},
                {KEY_SHIFT | KEY_F11, "\x1bOa"}, {KEY_SHIFT | KEY_F12, "\x1bOb"}});
        return true;
    case 10:
        w.BindFunctionKeys(kSetB);
        w.Bind({{KEY_INSERT, "\x1b[2~"}, {KEY_HOME, "\x1b[1~"}, {KEY_PGUP, "\x1b[5~"},
                {KEY_DELETE, "\x1b[3~"}, {KEY_END, "\x1b[4~"}, {KEY_PGDN, "\x1b[6~"}});
        return true;
    // Profiles 11 and 12 share exactly the same settings and bind no keys.
    case 11:
    case 12:
        r.ColorMode = 1;
        r.CursorLineShape = 1;
        r.EditLines25 = 1;
        r.EmulationType = kEmuAnsi;
        r.PinpadInterface = 0;
        r.PrinterType = kPrinterPr50;
        r.PinpadStyle = 2;
        return false;
    case 13:
        r.EditLines25 = 1;
        r.NullChar = 1;
        r.EmulationType = kEmuAnsi;
        return false;
    case 14:
        r.EditLines25 = 1;
        r.EmulationType = kEmuVt400Bit7;
        r.LineFeed = 0;
        r.ComPorts[0].ComSpeed = 4;
        r.ComPorts[0].ComProtocol = 2;
        w.BindFunctionKeys(kSetB);
        // Shift+F3 repeats Shift+F2 and Shift+F7 repeats Shift+F6, as the
        // hosts of this profile expect.
        w.Bind({{KEY_HOME, "\x1b[1~"}, {KEY_INSERT, "\x1b[2~"}, {KEY_DELETE, "\x7f"},
                {KEY_END, "\x1b[4~"}, {KEY_PGUP, "\x1b[5~"}, {KEY_PGDN, "\x1b[6~"},
                {KEY_SHIFT | KEY_F1, "\x1b[11;2~"}, {KEY_SHIFT | KEY_F2, "\x1b[12;2~"},
                {KEY_SHIFT | KEY_F3, "\x1b[12;2~"}, {KEY_SHIFT | KEY_F4, "\x1b[14;2~"},
                {KEY_SHIFT | KEY_F5, "\x1b[15;2~"}, {KEY_SHIFT | KEY_F6, "\x1b[17;2~"},
                {KEY_SHIFT | KEY_F7, "\x1b[17;2~"}, {KEY_SHIFT | KEY_F8, "\x1b[18;2~"},
                {KEY_SHIFT | KEY_F9, "\x1b[19;2~"}, {KEY_SHIFT | KEY_F10, "\x1b[20;2~"},
                {KEY_SHIFT | KEY_F11, "\x1b[21;2~"}, {KEY_SHIFT | KEY_PRINT, "\x1b[24;2~"}});
        return true;
    case 15:
        r.PrinterPort = 4;
        r.PrinterType = kPrinterPr50;
        r.CursorLineShape = 1;
        return false;
    case 17:
        r.PinpadInterface = 1;
        r.ComPorts[2].ComSpeed = 1;
        r.SupportBp8901 = 1;
        r.PinpadStyle = 4;
        return false;
    case 18:
        r.CursorLineShape = 1;
        r.PrinterUseTerminalFonts = 1;
        r.ComPorts[2].ComProtocol = 1;
        r.PrinterPort = 2;
        r.PrinterType = kPrinterPr50;
        r.PinpadInterface = 0;
        return false;
    case 19:
        r.ComPorts[0].ComProtocol = 0;
        // PhysicalCom is held 0-based, so the aux ports point at physical ports 0, 3, 1 and 2. The
        // writer adds one, so the file shows them as 1, 4, 2 and 3.
        r.AuxPorts[0].PhysicalCom = 0;
        r.AuxPorts[1].PhysicalCom = 3;
        r.AuxPorts[2].PhysicalCom = 1;
        r.AuxPorts[3].PhysicalCom = 2;
        r.PrinterPort = 2;
        r.PrinterType = kPrinterPr50;
        r.PinpadInterface = 3;
        r.ComPorts[3].ComSpeed = 1;
        r.PinpadStyle = 4;
        return false;
    default:  // 1, 16 and 20 or more: the base defaults only
        return false;
    }
}

}  // namespace

void SetSessionRecordDefaults(SessionParams* record) {
    if (record == nullptr) return;
    // Every field not set below, including the other port blocks and text fields, starts at zero.
    // Nothing reads the record's previous contents.
    std::memset(record, 0, sizeof(*record));
    record->HostPort = 23;
    record->SupportGbk = 1;
    record->LineFeed = 1;
    record->ForegroundColor = 0xC0C0C0;
    record->ChineseUseVram = 1;
    record->ChineseLeadingCode = 0x60;
    record->AutoAnswer = 1;
    record->ComPorts[0].ComProtocol = 1;
    // Aux port i maps to physical port i (0-based), which the file shows as ports 1 to 4.
    for (std::uint8_t i = 0; i < 4; ++i) record->AuxPorts[i].PhysicalCom = i;
    record->PinpadInterface = 1;
    record->PinpadLockAuxDigital = 1;
    // Both font fields get the same default face.
    Tessaro::CopyTextToField(kDefaultFont, record->DisplayFonts, sizeof(record->DisplayFonts));
    Tessaro::CopyTextToField(kDefaultFont, record->DisplayFontsChinese, sizeof(record->DisplayFontsChinese));
    record->BlinkForeColor = 0x000080;
}

void ApplyProfileDefaults(SessionParams* record, std::uint32_t profile, KeyBindingTable& table,
                          const SaveKeyBindingsFn& save) {
    if (record == nullptr) return;
    SetSessionRecordDefaults(record);
    // The profile number is cut to 8 bits for UserVersion. For example, profile 256 is stored as
    // 0, while the switch still sees 256 and applies the base defaults only.
    record->UserVersion = static_cast<std::uint8_t>(profile);
    // The keys are cleared before the profile is applied, so a profile without bindings leaves the
    // function keys empty instead of keeping those of an earlier session.
    ClearFunctionKeys(table);
    ProfileWriter writer(*record, table);
    // A failed save has already shown its message; the profile goes on.
    if (ApplyProfile(writer, profile) && save) save();
}

void ApplyProfileDefaults(SessionParams* record, std::uint32_t profile, const SaveKeyBindingsFn& save) {
    // Forwards to the overload above with the table returned by GetKeyBindingTable.
    ApplyProfileDefaults(record, profile, *GetKeyBindingTable(), save);
}
