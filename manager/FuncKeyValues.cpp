/*
 * Converts between a key's byte sequence and the text the function-key page shows and accepts, and
 * reads one named group of a function-key file into a binding table. ValueDisplayText and
 * DecodeTypedValue work in opposite directions: control bytes become "\x" escapes and double-byte
 * GBK characters pass whole, so a trail byte equal to a backslash is never taken as an escape.
 * LoadGroupIntoTable scans for the group header and hands each key line to LoadKeyLine, which
 * parses the name with ParseHotkeyText and decodes the value. It gathers a message for each line
 * that could not be stored.
 */
#include "manager/FuncKeyValues.h"

#include <cstdio>
#include <cstring>
#include <istream>

#include "Utility/StringHelpers.h"
#include "platform/Gbk.h"
#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "sessionobjects/settingdata/HotkeyNames.h"

namespace kelvara::manager {
namespace {

// Longer lines are cut to this length before parsing.
constexpr std::size_t kMaxLineBytes = 1024;
constexpr std::size_t kMaxTokenLength = 15;

// The length of the escape that starts at text[i] (a backslash): 4 for
// "\x" and two characters, 2 for any other; 0 when the text ends first.
std::size_t EscapeLength(const std::string& text, std::size_t i) {
    if (i + 1 >= text.size()) return 0;
    const char kind = text[i + 1];
    if (kind != 'x' && kind != 'X') return 2;
    // In "\x1bA" at i 0, i + 3 is 3 and lies inside the text, giving 4; in "\x1" it does not,
    // giving 0, and the decode then fails.
    return i + 3 < text.size() ? 4 : 0;
}

// A lead byte at the very end has no trail and is treated as a single byte.
bool HasTrailByte(const std::string& text, std::size_t i) {
    return platform::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
}

std::string NotLoadedMessage(const std::string& name, std::uint16_t word, const std::string& value) {
    char wordText[16];
    // The key word is printed as four hex digits after "\x", or 0000 when the name did not parse.
    std::snprintf(wordText, sizeof wordText, "%04x", word);
    return name + " (\\x" + wordText + ") = " + value + " is not correctly defined and not loaded, please contact with your IT";
}

// One key line of the group: the message when it is not loaded.
std::string LoadKeyLine(const std::string& line, KeyBindingTable& table) {
    // The caller passes only lines starting with '<', so the name runs from index 1 to the first
    // '>'; a line lacking '>' or a later '=' yields no message.
    const std::size_t close = line.find('>');
    const std::size_t equals = close == std::string::npos ? std::string::npos : line.find('=', close);
    if (equals == std::string::npos) return {};  // not a key line: skipped
    const std::string name = line.substr(1, close - 1);
    const std::string value = Tessaro::Trim(line.substr(equals + 1));
    const std::uint16_t word = ParseHotkeyText(name);
    // A name whose tokens are all unknown parses to 0 and is reported.
    if (word == 0) return NotLoadedMessage(name, word, value);
    FuncKeyRecord* record = FindKeyBinding(table, word);
    // A key that is already bound is overwritten; otherwise the first free record is used.
    if (record == nullptr) record = FindKeyBinding(table, 0);
    if (record == nullptr) return "The count of the function keys are too many to be defined more";
    std::uint8_t bytes[FuncKeyRecord::kMaxSequence];
    // Decoded into a local buffer first, so a bad value leaves the record untouched.
    const int length = Tessaro::DecodeKeyValue(value, bytes, sizeof bytes);
    if (length < 0) return NotLoadedMessage(name, word, value);
    record->key = word;
    record->length = static_cast<std::uint8_t>(length);
    std::memcpy(record->bytes, bytes, static_cast<std::size_t>(length));
    return {};
}

// The group name of a header line "[name]", or false when the line is none.
bool GroupHeaderName(const std::string& line, std::string& name) {
    if (line.empty() || line[0] != '[') return false;
    const std::size_t close = line.rfind(']');
    if (close == std::string::npos || close == 0) return false;
    name = line.substr(1, close - 1);
    return true;
}

}  // namespace

// Double-byte characters are copied as a pair before the other cases, so a trail byte 0x5C is not
// doubled; a lead byte as the last byte falls through to the single-byte cases. Example: bytes 1B
// 41 5C give "\x1bA\\".
std::string ValueDisplayText(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (platform::IsGbkLeadByte(byte) && i + 1 < count) {
            text += static_cast<char>(byte);
            text += static_cast<char>(bytes[++i]);
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else if (byte == '\\') {
            text += "\\\\";
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

// Walks the text one unit at a time: a GBK pair, a backslash escape or a single byte. Escapes are
// decoded by DecodeKeyValue into the remaining space, and other units are copied only when they
// fit, so text longer than capacity returns -1.
int DecodeTypedValue(const std::string& text, std::uint8_t* output, std::size_t capacity) {
    std::size_t produced = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        if (HasTrailByte(text, i)) {
            length = 2;
        } else if (text[i] == '\\') {
            length = EscapeLength(text, i);
            if (length == 0) return -1;
            const int decoded = Tessaro::DecodeKeyValue(text.substr(i, length), output + produced, capacity - produced);
            if (decoded < 0) return -1;
            produced += static_cast<std::size_t>(decoded);
            i += length;
            continue;
        }
        if (produced + length > capacity) return -1;
        std::memcpy(output + produced, text.data() + i, length);
        produced += length;
        i += length;
    }
    return static_cast<int>(produced);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::uint16_t ParseHotkeyText(const std::string& name) {
    std::uint16_t word = 0;
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t underscore = name.find('_', start);
        // Each token ends just after an underscore, or at the end of the name.
        const std::size_t end = underscore == std::string::npos ? name.size() : underscore + 1;
        const std::string token = name.substr(start, end - start);
        if (token.size() > kMaxTokenLength) return 0;
        for (const HotkeyNameEntry& row : kHotkeyNameTable) {
            // The first matching table row wins.
            if (Tessaro::EqualsIgnoreCase(token, row.name)) {
                word |= row.code;
                break;
            }
        }
        start = end;
    }
    return word;
}

std::vector<std::string> LoadGroupIntoTable(std::istream& in, const std::string& groupName, KeyBindingTable& table,
                                            bool* groupFound) {
    std::vector<std::string> messages;
    bool inGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
        std::string header;
        if (!inGroup) {
            // Lines before the wanted header are skipped, and the header line itself is not read
            // as a key line.
            inGroup = GroupHeaderName(line, header) && header == groupName;
            if (inGroup && groupFound != nullptr) *groupFound = true;
            continue;
        }
        // Inside the group only a line starting with '}' ends reading; lines that do not start
        // with '<' are skipped.
        if (!line.empty() && line[0] == '}') break;
        if (line.empty() || line[0] != '<') continue;
        std::string message = LoadKeyLine(line, table);
        if (!message.empty()) messages.push_back(std::move(message));
    }
    return messages;
}

}  // namespace kelvara::manager
