// The keywords of the host parameter protocol: applying a host's records to
// the live record and dumping the record as name=value lines. Every keyword
// that reads a word from a fixed list is one table row, so the dump prints
// exactly the words the apply side reads back.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SettingConstants.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/HostParameters.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/core/TerminalNames.h"

namespace kelvara::engine {
namespace {

// Each kind picks how ApplyRecord parses a value and how DumpKeyword writes it back, so both sides
// of a row always use the same kind.
enum class Kind : std::uint8_t {
    Ignored,     // read and dropped, never dumped
    Refused,     // ends the list and fails
    Text,        // a text field; as long as the session file keeps, none below 0x20
    Port,        // decimal 0..65535
    Window,      // decimal 0..8 (0: no window number)
    Colour,      // decimal, 32 bits
    Choice,      // a word of the row's list
    LeaderCode,  // one character, or \xNN
    Emulation,   // a parameter-protocol terminal name
    ComSpec,     // "comD p d s speed"
    UserKey,     // "[s_|c_|a_]name=value"
};

// One word a host may send and the byte a Choice row stores for it.
struct Word {
    const char* word;
    std::uint8_t value;
};

// What an unknown word does to a choice field.
constexpr int kUnknownLeaves = -1;
// The two markers are negative so they can never clash with a real stored value, which is always a
// byte (0..255).
constexpr int kUnknownFails = -2;

// With unknown set to a value, an unlisted word stores that value; with kUnknownLeaves it changes
// nothing but still succeeds; with kUnknownFails the record fails. With boolean set, AutoLogin
// holding 5 is dumped as "enable", the word of 1.
struct Choices {
    const Word* words;
    int count;
    int unknown;   // kUnknownLeaves, kUnknownFails or the value to store
    bool boolean;  // the dump prints the word of 1 for any non-zero value
};

// Takes the count from the array's own size, so a row's count cannot drift from its word list.
template <std::size_t N>
constexpr Choices Of(const Word (&words)[N], int unknown, bool boolean) {
    return Choices{words, static_cast<int>(N), unknown, boolean};
}

// statedisable, lockdigit and termfont read like every other flag: "enable"
// (termfont: "terminal") is the field's own value 1 ("the status line is
// disabled", "the keypad is locked", "the printer uses the terminal's
// fonts"), on both sides.
constexpr Word kEnableWords[] = {{"enable", 1}, {"disable", 0}};
// Inverted on purpose: "disable" stores 1 in CursorHide, and a hidden caret dumps as "disable".
constexpr Word kShownWords[] = {{"disable", 1}, {"enable", 0}};  // dispcursor: CursorHide
constexpr Word kLinkWords[] = {{"com", 0}, {"net", 1}};
constexpr Word kRowWords[] = {{"24", 0}, {"25", 1}};
constexpr Word kCursorShapeWords[] = {{"line", 1}, {"block", 0}};
constexpr Word kCursorBlinkWords[] = {{"flash", 1}, {"stable", 0}};
constexpr Word kCodeWords[] = {{"gb", 0}, {"no", 1}, {"idcode", 2}, {"cnc", 3}};
constexpr Word kLocalModeWords[] = {{"online", 0}, {"local", 1}, {"offline", 2}};
constexpr Word kPrintPortWords[] = {{"lpt", 0}, {"aux1", 1}, {"aux2", 2}, {"aux3", 3}, {"aux4", 4}};
constexpr Word kPrinterTypeWords[] = {
    {"lq1600", kPrinterLq1600}, {"oki5530", kPrinterOki5330}, {"pr40", kPrinterPr40}, {"pr50", kPrinterPr50}};
constexpr Word kPinpadStyleWords[] = {
    {"standsec", 0}, {"bp8901sec", 1}, {"ttl", 2}, {"lir20", 3}, {"cmdfromhost", 4}};
constexpr Word kPinpadPortWords[] = {{"aux1", 0}, {"aux2", 1}, {"aux3", 2}, {"aux4", 3}, {"black", 4}};
constexpr Word kFontWords[] = {{"terminal", 1}, {"printer", 0}};
constexpr Word kPrintSizeWords[] = {{"24", 0}, {"16", 1}};
constexpr Word kCursorKeyWords[] = {{"appcursor", 1}, {"cursor", 0}};
constexpr Word kDigitKeyWords[] = {{"appdigit", 1}, {"digit", 0}};
constexpr Word kBackspaceWords[] = {{"backspace", 0}, {"del", 1}};

// An unlisted word leaves the flag as it was.
constexpr Choices kFlag = Of(kEnableWords, kUnknownLeaves, true);
// "yes" or any other word stores 1; only "disable" stores 0.
constexpr Choices kFlagUnlessDisable = Of(kEnableWords, 1, true);  // any word but "disable" sets it

// offset and size locate the row's field inside SessionParams. Rows that touch no field keep
// offset 0 and size 0, and their kinds never read them.
struct Keyword {
    const char* name;
    Kind kind;
    std::size_t offset;
    std::size_t size;
    Choices choices;
};

// Expands to two initialisers, offset then size, filling those two members of Keyword in order.
#define FIELD(name) offsetof(SessionParams, name), sizeof(SessionParams::name)
// An empty list with count 0, used by rows whose kind never reads choices.
constexpr Choices kNone{};

// Indexed by keyword id; entry 0 is the placeholder of the id table.
const Keyword kKeywords[kHostKeywordCount + 1] = {
    {"inavalidTA", Kind::Refused, 0, 0, kNone},
    {"commmode", Kind::Choice, FIELD(CommunicationMode), Of(kLinkWords, kUnknownLeaves, true)},
    {"host", Kind::Text, FIELD(HostName), kNone},
    {"port", Kind::Port, FIELD(HostPort), kNone},
    {"windownumber", Kind::Window, FIELD(WindowNumber), kNone},
    {"ipnumber", Kind::Refused, FIELD(LocalBindingNumber), kNone},
    {"autologin", Kind::Choice, FIELD(AutoLogin), kFlag},
    {"loginhint", Kind::Text, FIELD(LoginHint), kNone},
    {"passwordhint", Kind::Text, FIELD(PasswordHint), kNone},
    {"username", Kind::Text, FIELD(UserName), kNone},
    {"userpassword", Kind::Text, FIELD(UserPassword), kNone},
    {"userversion", Kind::Ignored, FIELD(UserVersion), kNone},
    {"gbkenable", Kind::Choice, FIELD(SupportGbk), kFlag},
    {"emulate", Kind::Emulation, FIELD(EmulationType), kNone},
    {"monitor", Kind::Choice, FIELD(MonitorControl), kFlagUnlessDisable},
    {"linefeed", Kind::Choice, FIELD(LineFeed), kFlag},
    {"insertmode", Kind::Choice, FIELD(InsertState), kFlag},
    {"statedisable", Kind::Choice, FIELD(DisableStatusLine), kFlag},
    {"editline", Kind::Choice, FIELD(EditLines25), Of(kRowWords, kUnknownLeaves, true)},
    {"backcolor", Kind::Colour, FIELD(BackgroundColor), kNone},
    {"forecolor", Kind::Colour, FIELD(ForegroundColor), kNone},
    {"color", Kind::Ignored, FIELD(ColorMode), kNone},
    {"cursormode", Kind::Choice, FIELD(CursorLineShape), Of(kCursorShapeWords, 0, true)},
    {"cursorstable", Kind::Choice, FIELD(CursorStable), Of(kCursorBlinkWords, 0, true)},
    {"dispcursor", Kind::Choice, FIELD(CursorHide), Of(kShownWords, 0, true)},
    {"chinesecol", Kind::Choice, FIELD(ChineseIn3Columns), kFlagUnlessDisable},
    {"autoadjust", Kind::Choice, FIELD(ChineseAutoAdjust), kFlagUnlessDisable},
    {"chinesevram", Kind::Choice, FIELD(ChineseUseVram), kFlagUnlessDisable},
    {"commucationcode", Kind::Choice, FIELD(ChineseCommunicationCode), Of(kCodeWords, kUnknownFails, false)},
    {"leadercode", Kind::LeaderCode, FIELD(ChineseLeadingCode), kNone},
    {"localmode", Kind::Choice, FIELD(LocalMode), Of(kLocalModeWords, 0, false)},
    {"crlf", Kind::Choice, FIELD(Crlf), kFlagUnlessDisable},
    {"prnlist", Kind::Choice, FIELD(PrinterContentDisplay), kFlagUnlessDisable},
    {"autoanswer", Kind::Choice, FIELD(AutoAnswer), kFlagUnlessDisable},
    {"ackmessage", Kind::Text, FIELD(AcknowledgeMessage), kNone},
    {"commode", Kind::ComSpec, FIELD(ComPorts), kNone},
    {"com1map", Kind::Ignored, 0, 0, kNone},
    {"bpmode", Kind::Choice, FIELD(SupportBp8901), kFlag},
    {"printport", Kind::Choice, FIELD(PrinterPort), Of(kPrintPortWords, kUnknownLeaves, false)},
    {"printtype", Kind::Choice, FIELD(PrinterType), Of(kPrinterTypeWords, kUnknownLeaves, false)},
    {"pintype", Kind::Choice, FIELD(PinpadStyle), Of(kPinpadStyleWords, kUnknownLeaves, false)},
    {"pininterface", Kind::Choice, FIELD(PinpadInterface), Of(kPinpadPortWords, kUnknownLeaves, false)},
    {"termfont", Kind::Choice, FIELD(PrinterUseTerminalFonts), Of(kFontWords, kUnknownLeaves, true)},
    {"gbkprint", Kind::Choice, FIELD(PrinterGbkDirect), kFlag},
    {"printsize", Kind::Choice, FIELD(PrinterFontSize), Of(kPrintSizeWords, kUnknownLeaves, true)},
    {"printhjj", Kind::Ignored, 0, 0, kNone},
    {"printword", Kind::Ignored, 0, 0, kNone},
    {"newline", Kind::Choice, FIELD(PinpadNewline), kFlag},
    {"break", Kind::Choice, FIELD(PinpadBreakKey), kFlag},
    {"lockuserdef", Kind::Ignored, 0, 0, kNone},
    {"lockdigit", Kind::Choice, FIELD(PinpadLockAuxDigital), kFlag},
    {"cursorkey", Kind::Choice, FIELD(PinpadCursorKey), Of(kCursorKeyWords, kUnknownLeaves, true)},
    {"digitkey", Kind::Choice, FIELD(PinpadAuxDigital), Of(kDigitKeyWords, kUnknownLeaves, true)},
    {"backspace", Kind::Choice, FIELD(PinpadDelKey), Of(kBackspaceWords, kUnknownLeaves, true)},
    {"userdefinekey", Kind::UserKey, 0, 0, kNone},
};
#undef FIELD

// Byte address of the row's field. It is valid only because each row's offset comes from FIELD on
// the same struct.
std::uint8_t* FieldOf(SessionParams& record, const Keyword& keyword) {
    return reinterpret_cast<std::uint8_t*>(&record) + keyword.offset;
}
const std::uint8_t* FieldOf(const SessionParams& record, const Keyword& keyword) {
    return reinterpret_cast<const std::uint8_t*>(&record) + keyword.offset;
}

// A whole decimal number in [0, limit]; false for anything else.
bool ParseDecimal(const char* text, unsigned long long limit, unsigned long long& value) {
    // An empty value, a sign, spaces or any non-digit fail the whole number.
    if (*text == '\0') return false;
    value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + static_cast<unsigned>(*text - '0');
        // Checked after every digit, so the value never grows past limit times ten and cannot
        // overflow. With limit 65535, "65536" fails on its last digit.
        if (value > limit) return false;
    }
    return true;
}

// The longest text the session file keeps for a field: its catalogue entry's
// length less the NUL, which may be shorter than the record's array.
std::size_t StoredTextLimit(const Keyword& keyword) {
    // Text rows are char arrays, so size is at least 1 and one byte is kept for the terminating
    // NUL.
    const std::size_t recordLimit = keyword.size - 1;  // the field holds the NUL too
    // Finds the text entry of the global settings catalogue whose offset matches this field. A
    // field with no such entry is limited only by its array.
    for (const Tessaro::CParamInfo& entry : Tessaro::CGlobalObjects::Instance().GetSettingConstants()) {
        if (entry.m_kind == Tessaro::PARAM_TEXT && entry.m_offset == keyword.offset) {
            return std::min(entry.MaxTextLength(), recordLimit);
        }
    }
    return recordLimit;
}

bool ApplyText(SessionParams& record, const Keyword& keyword, const char* value) {
    const std::size_t length = std::strlen(value);
    // A value that is too long fails the record and leaves the field as it was.
    if (length > StoredTextLimit(keyword)) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(value[i]) < 0x20) return false;  // would break the session file
    }
    std::uint8_t* field = FieldOf(record, keyword);
    // Clears the whole field first, so a shorter new text leaves nothing of the old one. Because
    // length is at most size-1, the field stays NUL-terminated.
    std::memset(field, 0, keyword.size);
    std::memcpy(field, value, length);
    return true;
}

// Matching is exact and case-sensitive. The first listed word that matches wins.
bool ApplyChoice(SessionParams& record, const Keyword& keyword, const char* value) {
    const Choices& choices = keyword.choices;
    for (int i = 0; i < choices.count; ++i) {
        if (std::strcmp(choices.words[i].word, value) == 0) {
            *FieldOf(record, keyword) = choices.words[i].value;
            return true;
        }
    }
    // For example, cursormode "underline" matches no word and its unknown value is 0, so it stores
    // 0, the value of "block".
    if (choices.unknown == kUnknownFails) return false;
    if (choices.unknown != kUnknownLeaves) *FieldOf(record, keyword) = static_cast<std::uint8_t>(choices.unknown);
    return true;
}

// Accepts both cases of a through f and returns -1 for anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One character, or "\xNN" as the dump writes a code outside 0x21..0x7E.
void ApplyLeaderCode(SessionParams& record, const char* value) {
    // Only exactly four characters are read this way. For example, "\x1b" stores 0x1B.
    if (value[0] == '\\' && value[1] == 'x' && HexDigit(value[2]) >= 0 && HexDigit(value[3]) >= 0 &&
        value[4] == '\0') {
        record.ChineseLeadingCode = static_cast<std::uint8_t>(HexDigit(value[2]) * 16 + HexDigit(value[3]));
        return;
    }
    // Any other value stores its first byte and ignores the rest, so "ab" stores 'a'.
    record.ChineseLeadingCode = static_cast<std::uint8_t>(value[0]);
}

// "comD p d s speed", read by fixed columns. False for a value too short to
// hold the columns; another port digit skips the record.
bool ApplyComSpec(SessionParams& record, const char* value) {
    // Positions in the text "com2 e 7 2 19200": the port digit at 3, parity at 5, data bits at 7,
    // stop bits at 9, and the speed from 11 onward.
    constexpr std::size_t kDigit = 3, kParity = 5, kDataBits = 7, kStopBits = 9, kSpeed = 11;
    // The value needs at least one character in the speed column.
    if (std::strlen(value) <= kSpeed) return false;
    const char digit = value[kDigit];
    // A digit outside 1..4 still counts as success; no port block changes.
    if (digit < '1' || digit > '4') return true;
    ComPortBlock& block = record.ComPorts[digit - '1'];
    // A parity letter other than n, o or e leaves CheckMode unchanged, and so do unexpected data
    // or stop bit characters below.
    switch (value[kParity]) {
    case 'n': block.CheckMode = 0; break;
    case 'o': block.CheckMode = 1; break;
    case 'e': block.CheckMode = 2; break;
    default: break;
    }
    if (value[kDataBits] == '8') block.DataBit = 0;
    if (value[kDataBits] == '7') block.DataBit = 1;
    if (value[kStopBits] == '1') block.StopBit = 0;
    if (value[kStopBits] == '2') block.StopBit = 1;
    // The codes match the order of FormatComSpec's speed table, where index 0 is 9600. So "com2 e
    // 7 2 19200" gives ComPorts[1] CheckMode 2, DataBit 1, StopBit 1 and ComSpeed 4.
    struct Speed { long baud; std::uint8_t code; };
    static const Speed kSpeeds[] = {{1200, 1}, {2400, 2}, {4800, 3}, {9600, 0},
                                    {19200, 4}, {38400, 5}, {57600, 6}, {115200, 7}};
    // strtol stops at the first non-digit. A speed not in the table leaves ComSpeed as it was.
    const long baud = std::strtol(value + kSpeed, nullptr, 10);
    for (const Speed& speed : kSpeeds) {
        if (speed.baud == baud) block.ComSpeed = speed.code;
    }
    return true;
}

// "[s_|c_|a_]name=value": the value must fit one binding record.
bool ApplyUserKey(Engine& engine, const char* value, HostApplyResult& result) {
    // Only the part after the first '=' is measured against one binding record's sequence limit.
    // ParseUserKeyDefinition receives the whole text, prefix included, and must return 1.
    const char* equals = std::strchr(value, '=');
    if (equals == nullptr || std::strlen(equals + 1) > FuncKeyRecord::kMaxSequence) return false;
    if (ParseUserKeyDefinition(engine, value) != 1) return false;
    // The set step saves the key-binding section only when this flag is set.
    result.userKeysSet = true;
    return true;
}

// Writes straight into the live record from Params. A false result makes ApplyHostParams mark the
// whole set as failed, but the fields already written stay.
bool ApplyRecord(Engine& engine, const Keyword& keyword, const char* value, HostApplyResult& result) {
    SessionParams& record = Params(engine);
    unsigned long long number = 0;
    switch (keyword.kind) {
    // Refused never reaches this point in practice, because ApplyHostParams stops on it first.
    case Kind::Ignored:
    case Kind::Refused:
        return true;
    case Kind::Text:
        return ApplyText(record, keyword, value);
    case Kind::Port:
        if (!ParseDecimal(value, 65535, number)) return false;
        // The Port and Window cases write their fields by name instead of through the row's
        // offset.
        record.HostPort = static_cast<std::uint16_t>(number);
        return true;
    case Kind::Window:
        if (!ParseDecimal(value, 8, number)) return false;
        record.WindowNumber = static_cast<std::uint8_t>(number);
        return true;
    case Kind::Colour: {
        // Accepts the full 32-bit range. memcpy through the offset lets one case serve both the
        // backcolor and forecolor rows.
        if (!ParseDecimal(value, 0xFFFFFFFFull, number)) return false;
        const std::uint32_t colour = static_cast<std::uint32_t>(number);
        std::memcpy(FieldOf(record, keyword), &colour, sizeof colour);
        return true;
    }
    case Kind::Choice:
        return ApplyChoice(record, keyword, value);
    case Kind::LeaderCode:
        ApplyLeaderCode(record, value);
        return true;
    case Kind::Emulation: {
        const int type = FindTerminalName(1, value);
        // Any result not below kTerminalNameCount stores 0 instead of an index past the names.
        record.EmulationType = static_cast<std::uint8_t>(type < kTerminalNameCount ? type : 0);
        return true;
    }
    case Kind::ComSpec:
        return ApplyComSpec(record, value);
    case Kind::UserKey:
        return ApplyUserKey(engine, value, result);
    }
    // Reached only for a kind value outside the enum.
    return false;
}

// Produces one "name=value" line ending in a newline.
void AppendLine(std::string& text, const char* name, const std::string& value) {
    text += name;
    text += '=';
    text += value;
    text += '\n';
}

// The word of a choice field's value; null when no word names it.
const char* ChoiceWord(const Choices& choices, std::uint8_t value) {
    // Collapses any non-zero value to 1 before the lookup. For a non-boolean row, a value that has
    // no word returns null, and the dump then skips that row.
    if (choices.boolean) value = value != 0 ? 1 : 0;
    for (int i = 0; i < choices.count; ++i) {
        if (choices.words[i].value == value) return choices.words[i].word;
    }
    return nullptr;
}

std::string TextOf(const SessionParams& record, const Keyword& keyword) {
    const char* field = reinterpret_cast<const char*>(FieldOf(record, keyword));
    // strnlen stays within the field, so a field with no NUL cannot read past it.
    return std::string(field, strnlen(field, keyword.size));
}

std::string LeaderCodeText(std::uint8_t code) {
    // Printable characters other than space are written as themselves. Everything else becomes
    // lowercase "\xNN", so a space dumps as "\x20", which ApplyLeaderCode reads back as 0x20.
    if (code >= 0x21 && code <= 0x7E) return std::string(1, static_cast<char>(code));
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", code);
    return text;
}

// A null table writes no lines. Bindings with key 0, or whose name FormatUserKeyName cannot
// format, are skipped.
void DumpUserKeys(std::string& text, const Keyword& keyword, const KeyBindingTable* keys) {
    if (keys == nullptr) return;
    for (const FuncKeyRecord& binding : keys->records) {
        std::string name;
        if (binding.key == 0 || !FormatUserKeyName(binding.key, name)) continue;
        // Clamps the stored length, so a corrupt length cannot read past the binding's bytes.
        const std::size_t length = std::min<std::size_t>(binding.length, FuncKeyRecord::kMaxSequence);
        AppendLine(text, keyword.name, name + "=" + std::string(reinterpret_cast<const char*>(binding.bytes), length));
    }
}

void DumpKeyword(std::string& text, const Keyword& keyword, const SessionParams& record, const KeyBindingTable* keys) {
    switch (keyword.kind) {
    case Kind::Ignored:
    case Kind::Refused:
        return;
    case Kind::Text:
        AppendLine(text, keyword.name, TextOf(record, keyword));
        return;
    case Kind::Port:
        AppendLine(text, keyword.name, std::to_string(record.HostPort));
        return;
    case Kind::Window:
        AppendLine(text, keyword.name, std::to_string(record.WindowNumber));
        return;
    case Kind::Colour: {
        std::uint32_t colour = 0;
        std::memcpy(&colour, FieldOf(record, keyword), sizeof colour);
        AppendLine(text, keyword.name, std::to_string(colour));
        return;
    }
    case Kind::Choice:
        // A value with no word writes no line, so the host never sees a word it could not send
        // back.
        if (const char* word = ChoiceWord(keyword.choices, *FieldOf(record, keyword))) {
            AppendLine(text, keyword.name, word);
        }
        return;
    case Kind::LeaderCode:
        AppendLine(text, keyword.name, LeaderCodeText(record.ChineseLeadingCode));
        return;
    case Kind::Emulation:
        // An out-of-range type writes no line at all rather than a wrong name.
        if (record.EmulationType < kTerminalNameCount) {
            AppendLine(text, keyword.name, GetTerminalName(record.EmulationType, 1));
        }
        return;
    case Kind::ComSpec:
        // Writes one line for each of the four ports. FormatComSpec already ends each line with a
        // newline, which is why AppendLine is not used here.
        for (int port = 0; port < 4; ++port) {
            text += keyword.name;
            text += '=';
            text += FormatComSpec(record.ComPorts[port], static_cast<char>('1' + port));
        }
        return;
    case Kind::UserKey:
        DumpUserKeys(text, keyword, keys);
        return;
    }
}

}  // namespace

// Fills a fixed template whose columns are the same ones ApplyComSpec reads. Parity codes other
// than 1 and 2 print 'n', and data or stop bits other than 1 print 8 and 1.
std::string FormatComSpec(const ComPortBlock& block, char portDigit) {
    static const char* const kSpeeds[] = {"9600", "1200", "2400", "4800", "19200", "38400", "57600", "115200"};
    std::string text = "com1 n 8 1 ";
    text[3] = portDigit;
    text[5] = block.CheckMode == 1 ? 'o' : block.CheckMode == 2 ? 'e' : 'n';
    text[7] = block.DataBit == 1 ? '7' : '8';
    text[9] = block.StopBit == 1 ? '2' : '1';
    // A speed code outside the table leaves the speed column empty.
    if (block.ComSpeed < std::size(kSpeeds)) text += kSpeeds[block.ComSpeed];
    text += '\n';
    return text;
}

// Reads fixed-size HostRecords one after another. A partial record at the end is ignored, and a
// null body or a length below one record returns the result unchanged.
HostApplyResult ApplyHostParams(Engine& engine, const std::uint8_t* body, int length) {
    HostApplyResult result;
    for (int offset = 0; body != nullptr && offset + static_cast<int>(sizeof(HostRecord)) <= length;
         offset += static_cast<int>(sizeof(HostRecord))) {
        HostRecord record;
        // Copies the record out of the body first, so the body bytes need no particular alignment.
        std::memcpy(&record, body + offset, sizeof record);
        // Type 0 ends the list normally.
        if (record.type == 0) break;
        // An unknown or Refused type fails the set and stops at once. Records before it have
        // already been written into the live record.
        if (record.type > kHostKeywordCount || kKeywords[record.type].kind == Kind::Refused) {
            result.ok = false;
            break;
        }
        // A value without its NUL inside the record is refused.
        if (std::memchr(record.value, '\0', sizeof record.value) == nullptr) {
            // Unlike a bad type, a value with no NUL inside the record only fails that record; the
            // loop goes on to the next one.
            result.ok = false;
            continue;
        }
        if (!ApplyRecord(engine, kKeywords[record.type], record.value, result)) result.ok = false;
    }
    return result;
}

// Starts at 1 so the placeholder row can never match. A return of 0 means the name is unknown or
// null.
int HostKeywordId(const char* name) {
    for (int id = 1; id <= kHostKeywordCount; ++id) {
        if (name != nullptr && std::strcmp(kKeywords[id].name, name) == 0) return id;
    }
    return 0;
}

// Writes the rows in id order. Ignored and Refused rows, and choices with no word, add nothing.
std::string DumpHostParams(const SessionParams& record, const KeyBindingTable* keys) {
    std::string text;
    for (int id = 1; id <= kHostKeywordCount; ++id) DumpKeyword(text, kKeywords[id], record, keys);
    return text;
}

}  // namespace kelvara::engine
