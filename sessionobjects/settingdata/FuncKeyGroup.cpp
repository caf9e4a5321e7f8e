/*
 * Parses and writes single groups of the function-key file, and converts them to and from a
 * KeyBindingTable. ReadGroup runs ReadComments, ReadName and ReadKeys in that order on one stream.
 * CHeadComments supplies its own reads, taking C-style comments only, and CFuncKeySettingHandler
 * reads nothing and formats keys with other brackets, spacing and indented line ends, so one
 * writer serves three layouts. Key values are held as escaped text: EscapeKeyBytes makes it from
 * raw bytes and DecodeKeyValue turns it back. Syntax errors throw std::runtime_error, with the
 * offending line attached by WithPosition.
 */
#include "sessionobjects/settingdata/FuncKeyGroup.h"

#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "platform/Gbk.h"
#include "sessionobjects/settingdata/HotkeyNames.h"
#include "Utility/StringHelpers.h"

namespace Tessaro {
namespace {

// Opening and closing brackets need not match: "(F1]" is accepted.
bool IsKeyOpenBracket(char c) { return c == '[' || c == '<' || c == '('; }
bool IsKeyCloseBracket(char c) { return c == ']' || c == '>' || c == ')'; }

bool StartsLineComment(const std::string& line) {
    return !line.empty() && (line[0] == '#' || line.compare(0, 2, "//") == 0);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lower-case hex without a prefix: 0x1B gives "1b".
std::string HexText(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

// Reads one line; false at the end of the input. hadLineEnd tells whether
// the line was ended by "\n" (false for a last line without one).
bool ReadRawLine(std::istream& in, std::string& line, bool& hadLineEnd) {
    if (!std::getline(in, line)) return false;
    // getline sets eofbit only when the input ended before a "\n", so a last line without one
    // reports no line end.
    hadLineEnd = !in.eof();
    return true;
}

}  // namespace

CFuncKeys::CFuncKeys() { BuildHotkeyMap(); }

CFuncKeys::~CFuncKeys() = default;

bool CFuncKeys::ReadGroup(std::istream& in) {
    if (!in.good()) return false;
    ReadComments(in);
    if (!ReadName(in)) return false;
    return ReadKeys(in);
}

bool CFuncKeys::WriteGroup(std::ostream& out) const {
    if (!out.good() || !WriteComments(out)) return false;
    // A head, whose reads never set a name or keys, writes only its comments.
    if (name_.empty() && keys_.empty()) return true;
    // All three parts are written even after one fails; the result reports any failure.
    bool named = WriteName(out);
    bool keysWritten = WriteKeys(out);
    bool ended = WriteEnd(out);
    return named && keysWritten && ended;
}

bool CFuncKeys::ReadComments(std::istream& in) { return ReadCommentLines(in, false); }

bool CFuncKeys::ReadCommentLines(std::istream& in, bool headOnly) {
    if (!in.good()) throw std::runtime_error("读取注释时不能获取数据流");
    for (;;) {
        // The start is saved so that a line belonging to the next group can be given back.
        std::streampos lineStart = in.tellg();
        std::string raw;
        bool hadLineEnd = false;
        if (!ReadRawLine(in, raw, hadLineEnd)) return true;
        std::string line = Trim(raw);
        if (line.empty()) continue;

        bool groupHeader = line[0] == '[';
        // For the head, line comments also end the read, so they become the first group's
        // comments.
        if (groupHeader || (headOnly && StartsLineComment(line))) {
            // Leave the line for the group that it starts.
            in.clear();
            in.seekg(lineStart);
            return true;
        }
        if (StartsLineComment(line)) {
            comments_.push_back(line);
            continue;
        }
        // Any other non-empty line must open a C-style comment; a single stray character and
        // several get different messages.
        if (line.size() == 1) throw std::runtime_error("注释行首出现单个非法字符");
        if (line.compare(0, 2, "/*") != 0) throw std::runtime_error("注释行首出现多个非法字符");

        int balance = CountCommentBalance(line);
        if (balance < 0) throw std::runtime_error("C风格注释首尾不能匹配");
        if (balance == 0) {
            comments_.push_back(line);
            continue;
        }
        // A block over several lines is kept as it stands in the file, line
        // breaks included.
        std::string block = raw + (hadLineEnd ? "\n" : "");
        while (balance > 0) {
            // Reaching the end of input inside an open block is an error.
            if (!ReadRawLine(in, raw, hadLineEnd)) throw std::runtime_error("C风格注释不能正确结束");
            balance += CountCommentBalance(raw);
            if (balance < 0) throw std::runtime_error("C风格注释首尾不能匹配，结束符过多");
            block += raw;
            if (hadLineEnd) block += "\n";
        }
        comments_.push_back(block);
    }
}

bool CFuncKeys::ReadName(std::istream& in) {
    if (!in.good()) return false;
    std::string raw;
    // This is the line ReadCommentLines left in place, starting with '['.
    if (!std::getline(in, raw)) throw std::runtime_error("功能键配置名称之后读取流失败");
    std::string line = Trim(raw);
    std::size_t close = kelvara::platform::GbkFindLast(line, ']');
    if (close == std::string::npos || close == 0) throw std::runtime_error("功能键配置名称没有结束标志");
    // The name is everything between the leading '[' and the last ']', so "[a]b]{" names "a]b".
    name_ = line.substr(1, close - 1);
    // When '{' is not on the name line, input is skipped up to the next '{' wherever it stands.
    if (line.find('{', close + 1) == std::string::npos) {
        in.ignore(std::numeric_limits<std::streamsize>::max(), '{');
        if (!in.good()) throw std::runtime_error("无法找到功能键配置的开始标识'{'");
    }
    return true;
}

bool CFuncKeys::ReadKeys(std::istream& in) {
    if (!in.good()) return false;
    while (in.good()) {
        std::string raw;
        bool hadLineEnd = false;
        if (!ReadRawLine(in, raw, hadLineEnd)) throw std::runtime_error("读取功能键键值时不能获取数据流");
        std::string line = Trim(raw);
        if (line.empty()) continue;
        // Only a line starting with '}' ends the group; any text after it on that line is ignored.
        if (line[0] == '}') return true;

        // The first '=' splits key from value, so a value may itself contain '='.
        std::size_t separator = kelvara::platform::GbkFind(line, '=');
        if (separator == std::string::npos) ThrowWithPosition("无法找到等号分隔符", line);
        std::string keyName = Trim(line.substr(0, separator));
        std::string value = Trim(line.substr(separator + 1));
        // Three characters is the shortest bracketed name: one character between two brackets.
        if (keyName.size() < 3) ThrowWithPosition("功能键名称长度不足", line);
        if (!IsKeyOpenBracket(keyName.front()) || !IsKeyCloseBracket(keyName.back())) {
            ThrowWithPosition("功能键键名的标识符号不完整", line);
        }
        std::string bareName = Trim(keyName.substr(1, keyName.size() - 2));
        if (bareName.empty()) ThrowWithPosition("功能键键名为空", line);

        std::uint16_t keyWord = HotkeyNameToCode(bareName);
        // A code of 0 is treated as an unknown name.
        if (keyWord == 0) ThrowWithPosition("无效的功能键键名", line);
        // A key word defined twice in one group is refused, so keys_ holds one value per key word.
        if (keys_.count(keyWord) != 0) {
            throw std::runtime_error("找到重复定义的功能键键名: \"" + bareName + "\" (" + HexText(keyWord) +
                                     ")");
        }
        keys_.emplace(keyWord, value);
    }
    // The stream ended before any line starting with '}'.
    throw std::runtime_error("此组功能键设置没有结束符号");
}

bool CFuncKeys::WriteComments(std::ostream& out) const {
    // Comments separated by line ends, then one line end: a group without
    // comments is preceded by an empty line.
    for (std::size_t i = 0; i < comments_.size(); ++i) out << (i > 0 ? LineEnd() : std::string()) << comments_[i];
    out << LineEnd();
    return out.good();
}

bool CFuncKeys::WriteName(std::ostream& out) const {
    // The group brackets are "[" and "]" whatever the key brackets are.
    out << "[" << WithoutControlBytes(name_) << "]{" << LineEnd();
    return out.good();
}

bool CFuncKeys::WriteKeys(std::ostream& out) const {
    bool allNamed = true;
    for (const auto& [keyWord, value] : keys_) {
        std::string keyName = HotkeyCodeToName(keyWord);
        // A key word without a name could not be read back, so it is left out and the group
        // reports failure.
        if (keyName.empty()) {
            allNamed = false;
            continue;
        }
        // The base layout writes "<F1>=value\r\n"; the handler's brackets and spacing give "[F1] =
        // value".
        out << FormatKeyName(keyName) << Spacing() << Separator() << Spacing() << value << LineEnd();
    }
    return allNamed && out.good();
}

bool CFuncKeys::WriteEnd(std::ostream& out) const {
    out << "}" << LineEnd();
    return out.good();
}

std::string CFuncKeys::KeyOpen() const { return "<"; }
std::string CFuncKeys::KeyClose() const { return ">"; }
std::string CFuncKeys::Separator() const { return "="; }
std::string CFuncKeys::LineEnd() const { return "\r\n"; }
std::string CFuncKeys::Spacing() const { return std::string(); }
std::string CFuncKeys::FormatKeyName(const std::string& name) const { return KeyOpen() + name + KeyClose(); }

bool CFuncKeys::FillBindingTable(KeyBindingTable* table) const {
    if (table == nullptr || HotkeyMapSize() == 0) return false;
    *table = KeyBindingTable{};
    bool allStored = true;
    std::size_t next = 0;
    for (const auto& [keyWord, value] : keys_) {
        // Keys beyond the table's kRecordCount records are dropped and reported as a failure.
        if (keyWord == 0 || next >= KeyBindingTable::kRecordCount) {
            allStored = false;
            continue;
        }
        FuncKeyRecord& record = table->records[next];
        int length = DecodeKeyValue(value, record.bytes, FuncKeyRecord::kMaxSequence);
        if (length < 0) {
            // A value that does not decode leaves its slot cleared, and next is not advanced, so
            // the following key reuses the slot.
            record = FuncKeyRecord{};
            allStored = false;
            continue;
        }
        record.key = keyWord;
        record.length = static_cast<std::uint8_t>(length);
        ++next;
    }
    return allStored;
}

bool CFuncKeys::ReadBindingTable(const KeyBindingTable* table) {
    if (table == nullptr || HotkeyMapSize() == 0) return false;
    bool allNamed = true;
    std::map<std::string, std::uint16_t> keyOfName;
    for (const FuncKeyRecord& record : table->records) {
        if (record.key == 0) continue;
        const std::string name = HotkeyCodeToName(record.key);
        // The same name met again with the same key word does not count as a clash.
        const auto named = keyOfName.emplace(name, record.key);
        // Two key words with one name would be two lines the reader refuses.
        if (name.empty() || (!named.second && named.first->second != record.key)) {
            allNamed = false;
            continue;
        }
        // Lengths above kMaxSequence are cut to it, so the escape reads only stored bytes.
        std::size_t length = record.length <= FuncKeyRecord::kMaxSequence ? record.length
                                                                             : FuncKeyRecord::kMaxSequence;
        keys_.emplace(record.key, EscapeKeyBytes(record.bytes, length));
    }
    return allNamed;
}

bool CHeadComments::ReadComments(std::istream& in) { return ReadCommentLines(in, true); }
// The head has no name or key lines, so these reads succeed without consuming input.
bool CHeadComments::ReadName(std::istream&) { return true; }
bool CHeadComments::ReadKeys(std::istream&) { return true; }

CFuncKeySettingHandler::~CFuncKeySettingHandler() = default;
// Nothing is read for this type; it only changes how groups are written.
bool CFuncKeySettingHandler::ReadComments(std::istream&) { return true; }
bool CFuncKeySettingHandler::ReadName(std::istream&) { return true; }
bool CFuncKeySettingHandler::ReadKeys(std::istream&) { return true; }
std::string CFuncKeySettingHandler::KeyOpen() const { return "["; }
std::string CFuncKeySettingHandler::KeyClose() const { return "]"; }
std::string CFuncKeySettingHandler::LineEnd() const { return lineEnd_; }
std::string CFuncKeySettingHandler::Spacing() const { return " "; }

void CFuncKeySettingHandler::SetLineDepth(int depth) {
    // Depth 2 gives "\r\n\t\t"; a depth of 0 or below gives a plain "\r\n".
    lineEnd_ = "\r\n" + std::string(depth > 0 ? static_cast<std::size_t>(depth) : 0u, '\t');
}

std::string FindUnwritableBinding(const KeyBindingTable& table) {
    BuildHotkeyMap();
    std::map<std::string, std::uint16_t> keyOfName;
    for (const FuncKeyRecord& record : table.records) {
        if (record.key == 0) continue;
        const std::string name = HotkeyCodeToName(record.key);
        // The first problem found is returned; an empty string means every used record can be
        // written.
        if (name.empty()) return "键码 " + HexText(record.key) + " 没有键名，不能保存";
        const auto named = keyOfName.emplace(name, record.key);
        if (!named.second && named.first->second != record.key) {
            return "功能键 \"" + name + "\" 被定义了两次 (" + HexText(named.first->second) + ", " +
                   HexText(record.key) + ")，不能保存";
        }
    }
    return {};
}

std::string EscapeKeyBytes(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    if (bytes == nullptr) return text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t byte = bytes[i];
        // Bytes up to 0x20 and the backslash are escaped. A leading or trailing space would be
        // lost to Trim on reading, and the backslash starts an escape. ESC (0x1B) becomes "\x1b".
        if (byte <= 0x20 || byte == 0x5C) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

int DecodeKeyValue(const std::string& text, std::uint8_t* output, std::size_t capacity) {
    std::size_t produced = 0;
    auto emit = [&](std::uint8_t byte) {
        if (output == nullptr || produced >= capacity) return false;
        output[produced++] = byte;
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        std::uint8_t byte;
        if (c != '\\') {
            byte = static_cast<std::uint8_t>(c);
            i += 1;
        } else {
            // A lone backslash at the end is an error.
            if (i + 1 >= text.size()) return -1;
            char kind = text[i + 1];
            if (kind == 'x' || kind == 'X') {
                // "\x" needs two more characters after it, so "\x1" at the end fails.
                if (i + 3 >= text.size()) return -1;
                int high = HexDigitValue(text[i + 2]);
                int low = HexDigitValue(text[i + 3]);
                byte = static_cast<std::uint8_t>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
                i += 4;
            } else {
                // \n, \r and \t give their control bytes; any other escaped character stands for
                // itself, so "\\" gives 0x5C.
                byte = kind == 'n' ? 0x0A : kind == 'r' ? 0x0D : kind == 't' ? 0x09 : static_cast<std::uint8_t>(kind);
                i += 2;
            }
        }
        // Too many bytes for capacity, or a null output with any text, gives -1. For example,
        // "\x1b[A" produces 1B 5B 41 and returns 3.
        if (!emit(byte)) return -1;
    }
    return static_cast<int>(produced);
}

std::string WithPosition(const std::string& message, const std::string& position) {
    return message + "\n\n" + "出错位置为：" + "\n" + "\"" + position + "\"";
}

void ThrowWithPosition(const std::string& message, const std::string& position) {
    throw std::runtime_error(WithPosition(message, position));
}

int CountCommentBalance(const std::string& text) {
    int balance = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t open = text.find("/*", pos);
        std::size_t close = text.find("*/", pos);
        if (open == std::string::npos && close == std::string::npos) return balance;
        if (open < close) {
            ++balance;
            pos = open + 2;
        } else {
            --balance;
            pos = close + 2;
        }
    }
}

std::string WithoutControlBytes(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        // Comparing the unsigned byte keeps GBK bytes from 0x80 up; only bytes below 0x20 are
        // dropped.
        if (static_cast<unsigned char>(c) >= 0x20) clean += c;
    }
    return clean;
}

}  // namespace Tessaro
