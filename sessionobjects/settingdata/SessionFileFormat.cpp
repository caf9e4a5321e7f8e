/*
 * Reads and writes the text form of a session file, in which named sections each hold a braced
 * list of "[name] = value" items. Low-level helpers split item lines, strip brackets and quotes,
 * and parse numbers, stepping over double-byte GBK characters so that their trail bytes are never
 * read as syntax. CSettingReader and CSettingWriter handle the item syntax. Each
 * CTextReaderSession and CTextWriterSession subclass handles one section (task name, parameters or
 * function keys), reading into or writing from an object given through Bind. FindUntakenLine scans
 * a whole file for a line that no section reader would take, using the same section limits as the
 * readers.
 */
#include "sessionobjects/settingdata/SessionFileFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "Utility/FileFailureText.h"
#include "Utility/FileHelpers.h"
#include "Utility/MessageHelpers.h"
#include "Utility/StringHelpers.h"
#include "platform/Gbk.h"
#include "platform/Paths.h"
#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/ParameterSectionReader.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace Tessaro {

namespace Text = SessionFileText;

namespace {

// The '\0' test is needed because strchr would otherwise match the set's terminator and report a
// hit.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Position of the first single-byte character of set at or after from.
std::size_t FindFirstOf(const std::string& text, const char* set, std::size_t from = 0) {
    // The walk starts at the text's beginning, not at from, so a double-byte character that spans
    // from is stepped over whole.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = kelvara::platform::GbkCharLength(text, pos);
        // A byte counts only when it is a character of its own. A trail byte equal to ']' inside a
        // GBK character is skipped.
        if (pos >= from && length == 1 && IsOneOf(text[pos], set)) return pos;
        pos += length;
    }
    return std::string::npos;
}

// Pairs only these three brackets; any other character gives '\0', which IsBracketedName treats as
// "not bracketed".
char MatchingClose(char open) {
    switch (open) {
    case '[': return ']';
    case '<': return '>';
    case '(': return ')';
    default: return '\0';
    }
}

// The 32-bit range of the record's numbers: signed and unsigned patterns.
constexpr long long kLowest32 = std::numeric_limits<std::int32_t>::min();
// The accepted range runs from the lowest signed to the highest unsigned 32-bit value. Both "-1"
// and "4294967295" therefore pass, and both store 0xFFFFFFFF.
constexpr long long kHighest32 = std::numeric_limits<std::uint32_t>::max();

// Extracts one number from the whole text through the shared stream.
template <typename Number>
bool ExtractWhole(const std::string& text, Number& number, std::ios_base::fmtflags base) {
    // The guard's constructor and destructor reset the shared stream's flags, so the base set
    // below does not carry into the next parse.
    CStringParser<char> guard;
    std::stringstream& stream = guard.Stream();
    // Failure or eof bits left by an earlier parse would otherwise make this extraction fail at
    // once.
    stream.clear();
    stream.str(text);
    stream.setf(base, std::ios_base::basefield);
    // Leading blanks are skipped. A trailing blank leaves the stream short of eof, so "12"
    // succeeds but "12 " fails, and "abc" sets failbit.
    stream >> number;
    // Success only when the number took the whole text.
    return stream.rdstate() == std::ios_base::eofbit;
}

bool ExtractIn32Bits(const std::string& text, std::uint32_t& value, std::ios_base::fmtflags base) {
    long long number = 0;
    if (!ExtractWhole(text, number, base)) return false;
    // For example, "-5" is within range and is stored as 4294967291.
    if (number < kLowest32 || number > kHighest32) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

void ShowFailure(const std::string& text, const char* caption) { ShowInfoMessageText(text, caption); }

// Bounded access to a field of the record as the catalogue places it.
const std::uint8_t* FieldAt(const SessionParams& record, std::uint32_t offset, std::size_t width) {
    // The offset is checked before the subtraction so that it cannot wrap. A 4-byte field at
    // offset sizeof(SessionParams) - 2 is refused.
    if (offset > sizeof(SessionParams) || width > sizeof(SessionParams) - offset) {
        throw std::runtime_error("catalogue entry outside the record");
    }
    return reinterpret_cast<const std::uint8_t*>(&record) + offset;
}

template <typename Value>
Value LoadField(const SessionParams& record, std::uint32_t offset) {
    // The value is copied out with memcpy because catalogue offsets need not be aligned for Value.
    Value value;
    std::memcpy(&value, FieldAt(record, offset, sizeof value), sizeof value);
    return value;
}

template <typename Value>
void StoreNumber(std::uint8_t* area, std::uint32_t offset, std::uint32_t number) {
    // The cast keeps the low bytes only. ReadParamValue checks the byte and word limits before
    // calling this.
    Value value = static_cast<Value>(number);
    std::memcpy(area + offset, &value, sizeof value);
}

}  // namespace

// Returns the last character only when it is a single byte. A line that ends in a double-byte
// character gives '\0', even if its trail byte looks like '}'.
char LastSingleByte(const std::string& text) {
    if (text.empty()) return '\0';
    std::size_t pos = 0;
    std::size_t last = 0;
    while (pos < text.size()) {
        last = pos;
        // Steps character by character from the start; last ends at the offset where the final
        // character begins.
        pos += kelvara::platform::GbkCharLength(text, pos);
    }
    return pos - last == 1 ? text[last] : '\0';
}

// The highest set bit wins. For example, a mask with bits 0 and 2 gives 2, and a mask with no bits
// gives -1.
int SectionIndexFromMask(SectionMask mask) {
    unsigned bits = static_cast<unsigned>(mask);
    for (int index = kSectionCount - 1; index >= 0; --index) {
        if (bits & (1u << index)) return index;
    }
    return -1;
}

bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(kWhitespace) == std::string::npos;
}

bool IsCommentLine(const std::string& line) {
    std::size_t first = line.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return false;
    // Both '#' and "//" start a comment, once leading whitespace is skipped. A blank line is not a
    // comment.
    return line[first] == '#' || line.compare(first, 2, "//") == 0;
}

// Any line whose last character is '}' counts, so "[x] = 1 }" is a block end as well as "}".
bool IsBlockEnd(const std::string& line) { return LastSingleByte(line) == '}'; }

bool IsBracketedName(const std::string& line) {
    // At least three characters, so "[]" is refused and "[x]" is the shortest accepted name.
    if (line.size() < 3) return false;
    // Unlike StripBrackets, the opening and closing brackets must pair, so "[a>" is refused here.
    char close = MatchingClose(line.front());
    return close != '\0' && LastSingleByte(line) == close;
}

bool StripBrackets(std::string& text) {
    // Any opening bracket is accepted with any closing one from the sets, so "<Foo)" passes. "[]"
    // passes too and leaves an empty name.
    if (text.size() < 2 || !IsOneOf(text.front(), Text::kOpenBrackets) ||
        !IsOneOf(LastSingleByte(text), Text::kCloseBrackets)) {
        return false;
    }
    // Removes exactly one byte at each end. The close was checked to be a single-byte character.
    text = text.substr(1, text.size() - 2);
    return true;
}

bool StripQuotes(std::string& text) {
    if (text.size() < 2 || !IsOneOf(text.front(), Text::kOpenQuotes) ||
        !IsOneOf(LastSingleByte(text), Text::kCloseQuotes)) {
        return false;
    }
    text = text.substr(1, text.size() - 2);
    return true;
}

bool ParseTextValue(std::string& text) {
    // The null word stands for empty text. Otherwise the value must be quoted, and anything else
    // is refused.
    if (text == Text::kNullText) {
        text.clear();
        return true;
    }
    return StripQuotes(text);
}

SectionHeader SectionOfHeader(const std::string& line) {
    // The order must match the SectionHeader enumerators, because the index is cast to
    // SectionHeader below.
    static const char* const kNames[kSectionHeaderCount] = {Text::kVersionSection, Text::kTaskNameSection,
                                                           Text::kParameterSection, Text::kFunctionKeySection};
    std::string name = line;
    // A line is a header only when it is bracketed and its inner name matches one of the four
    // section names.
    if (!StripBrackets(name)) return SectionHeader::None;
    for (int index = 0; index < kSectionHeaderCount; ++index) {
        if (NamesMatch(kNames[index], name)) return static_cast<SectionHeader>(index);
    }
    return SectionHeader::None;
}

std::string BracketName(const std::string& name) { return Text::kNameOpen + name + Text::kNameClose; }

std::string ItemPrefix(const std::string& name) {
    // Builds, for example for "Data Bit", the bracketed name, then a blank, the separator and a
    // blank, all taken from the Text constants.
    return BracketName(name) + Text::kSeparatorBlank + Text::kSeparator + Text::kSeparatorBlank;
}

std::string QuoteText(const std::string& text) { return Text::kQuote + text + Text::kQuote; }

bool SplitItemLine(const std::string& line, std::string& name, std::string& value, bool strict) {
    // In strict mode a malformed line throws with its position. Otherwise it returns false so that
    // the caller can skip the line.
    auto refuse = [&](const std::string& message) {
        if (strict) ThrowWithPosition(message, line);
        return false;
    };
    // The name ends at its closing bracket; a value may hold "=" itself.
    std::size_t nameClose = FindFirstOf(line, Text::kCloseBrackets);
    std::size_t separator = std::string::npos;
    // The separator is first searched for after the name's closing bracket, so "[a=b] = c" splits
    // at the second "=".
    if (nameClose != std::string::npos) separator = FindFirstOf(line, Text::kSeparator, nameClose);
    // Falls back to the first separator. For "x = [y]" no separator follows the bracket, so the
    // split is at the first "=", and StripBrackets then refuses the name "x".
    if (separator == std::string::npos) separator = FindFirstOf(line, Text::kSeparator);
    if (separator == std::string::npos) {
        return refuse(std::string("此参数项中未包含分隔符") + " " + QuoteText(Text::kSeparator));
    }
    std::string namePart = Trim(std::string_view(line).substr(0, separator));
    if (namePart.empty()) return refuse("参数项为空");
    std::string valuePart = Trim(std::string_view(line).substr(separator + 1));
    namePart = CollapseBlanks(namePart);
    if (!StripBrackets(namePart)) return refuse("参数名称的格式不正确");
    // Trimmed again after stripping, so "[ Data Bit ]" yields "Data Bit".
    namePart = Trim(namePart);
    if (namePart.empty()) return refuse("参数名称为空");
    if (valuePart.empty()) return refuse("参数项的值为空");
    name = namePart;
    value = valuePart;
    return true;
}

std::stringstream& SharedParseStream() {
    // A single function-local stream for the whole process, built on first use and shared by every
    // CStringParser.
    static std::stringstream stream;
    return stream;
}

// Both the constructor and the destructor restore decimal parsing with whitespace skipping.
CStringParser<char>::CStringParser() { SharedParseStream().flags(std::ios_base::dec | std::ios_base::skipws); }

CStringParser<char>::~CStringParser() { SharedParseStream().flags(std::ios_base::dec | std::ios_base::skipws); }

bool ParseDecimal(const std::string& text, std::uint32_t& value) {
    return ExtractIn32Bits(text, value, std::ios_base::dec);
}

bool ParseHex(const std::string& text, std::uint32_t& value) {
    return ExtractIn32Bits(text, value, std::ios_base::hex);
}

bool ParseUnsigned(const std::string& text, std::uint32_t& value) {
    unsigned long long number = 0;
    if (!ExtractWhole(text, number, std::ios_base::dec)) return false;
    // For example, "4294967296" parses but is refused as wider than 32 bits.
    if (number > static_cast<unsigned long long>(kHighest32)) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

bool ParseBool(const std::string& text, std::uint32_t& value) {
    // "true" and "false" are matched without regard to case. Any unsigned number is also accepted,
    // with nonzero giving 1, so "5" stores 1.
    std::string word = ToLowerCase(Trim(text));
    if (word == Text::kTrue) {
        value = 1;
        return true;
    }
    if (word == Text::kFalse) {
        value = 0;
        return true;
    }
    std::uint32_t number = 0;
    if (!ParseUnsigned(text, number)) return false;
    value = number != 0 ? 1 : 0;
    return true;
}

bool ReadParamValue(const CParamInfo& entry, std::uint8_t* area, std::size_t areaSize, const std::string& value) {
    if (entry.IsEmpty() || area == nullptr) return false;
    // Checks bounds against the area passed in, which is either the whole record or one port
    // block, with the entry's offset relative to that area.
    auto fits = [&](std::size_t width) { return entry.m_offset <= areaSize && width <= areaSize - entry.m_offset; };
    std::uint32_t number = 0;
    switch (entry.m_kind) {
    case PARAM_TEXT: {
        std::string text = value;
        // m_max is the field size including its terminator, so the text may hold at most m_max - 1
        // bytes. With m_max 32, 31 bytes fit and 32 are refused, and text shorter than m_min is
        // refused too.
        if (!ParseTextValue(text) || entry.m_max <= 0) return false;
        std::size_t size = static_cast<std::size_t>(entry.m_max);
        if (!fits(size)) return false;
        if (text.size() < static_cast<std::uint32_t>(entry.m_min) || text.size() > size - 1) return false;
        // The field is zeroed first, so bytes left from a longer earlier value do not remain and
        // the text stays terminated.
        std::memset(area + entry.m_offset, 0, size);
        std::memcpy(area + entry.m_offset, text.data(), text.size());
        return true;
    }
    case PARAM_BOOL:
        if (!ParseBool(value, number) || !entry.AcceptsNumber(number) || !fits(1)) return false;
        StoreNumber<std::uint8_t>(area, entry.m_offset, number);
        return true;
    case PARAM_BYTE:
        // Values are decimal only. "-1" passes ExtractIn32Bits as 0xFFFFFFFF and then fails the
        // 0xFF limit, unless the entry's own check refuses it earlier.
        if (!ParseDecimal(value, number) || !entry.AcceptsNumber(number) || number > 0xFF || !fits(1)) return false;
        StoreNumber<std::uint8_t>(area, entry.m_offset, number);
        return true;
    case PARAM_WORD:
        if (!ParseDecimal(value, number) || !entry.AcceptsNumber(number) || number > 0xFFFF || !fits(2)) return false;
        StoreNumber<std::uint16_t>(area, entry.m_offset, number);
        return true;
    case PARAM_INT:
        if (!ParseDecimal(value, number) || !entry.AcceptsNumber(number) || !fits(4)) return false;
        StoreNumber<std::uint32_t>(area, entry.m_offset, number);
        return true;
    case PARAM_COLOR:
        // Colours are read in hexadecimal, which matches the "0x..." text that WriteColourItem
        // produces.
        if (!ParseHex(value, number) || !entry.AcceptsNumber(number) || !fits(4)) return false;
        StoreNumber<std::uint32_t>(area, entry.m_offset, number);
        return true;
    // Port-block kinds are not single values and are read through their own items.
    default:
        return false;
    }
}

// ---------------------------------------------------------------- reader

CSettingReader::CSettingReader(std::istream& in)
    : in_(in), constants_(CGlobalObjects::Instance().GetSettingConstants()) {}

CSettingReader::~CSettingReader() = default;

// Blank and comment lines are skipped. Reaching the end of the stream throws the "incomplete file"
// error, which the section readers report.
std::string CSettingReader::ReadLine() {
    std::string raw;
    while (std::getline(in_, raw)) {
        std::string line = Trim(raw);
        if (line.empty() || IsCommentLine(line)) continue;
        return line;
    }
    throw std::runtime_error("文件内容不完整");
}

void CSettingReader::ReadItem(std::string& name, std::string& value) {
    // Strict mode, so a malformed line throws instead of being skipped.
    SplitItemLine(ReadLine(), name, value, true);
}

void CSettingReader::ReadNamedItem(const std::string& expectedName, std::string& value) {
    std::string name;
    ReadItem(name, value);
    // Items of a fixed-layout section must appear in the expected order; the first mismatch throws
    // with both names quoted.
    if (!NamesMatch(expectedName, name)) {
        throw std::runtime_error(std::string("参数名称与预定义的名称不匹配") + ":" + "\n" + QuoteText(name) + "\n" +
                                 QuoteText(expectedName) + "\n");
    }
}

void CSettingReader::ReadTextItem(const std::string& expectedName, std::string& text) {
    std::string value;
    ReadNamedItem(expectedName, value);
    std::string parsed = value;
    if (!ParseTextValue(parsed)) {
        // The message quotes the raw value, and the position is given by the expected name.
        ThrowWithPosition(std::string("文本类型参数的值不正确") + ":" + "\n" + QuoteText(value) + "\n", expectedName);
    }
    text = parsed;
}

void CSettingReader::ExpectBlockStart() {
    std::string word;
    // operator>> reads one whitespace-delimited word. "{ [x] = 1" yields "{" and leaves the rest
    // on the line, while "{x" fails.
    in_ >> word;
    if (word != Text::kBlockStart) throw std::runtime_error("错误的参数项起始标志: " + QuoteText(word));
}

void CSettingReader::ExpectBlockEnd() {
    std::string word;
    in_ >> word;
    // Same word-based check for the closing brace.
    if (word != Text::kBlockEnd) throw std::runtime_error("错误的参数项结束标志: " + QuoteText(word));
}

// ---------------------------------------------------------------- writer

CSettingWriter::CSettingWriter(std::ostream& out)
    : out_(out), constants_(CGlobalObjects::Instance().GetSettingConstants()) {}

CSettingWriter::~CSettingWriter() = default;

void CSettingWriter::SetLineDepth(int depth) {
    // The depth is clamped to the range from 0 to kMaxDepth. The tabs go into lineEnd_, so the
    // indentation is written after each line break, in front of the next line.
    if (depth < 0) depth = 0;
    if (depth > Text::kMaxDepth) depth = Text::kMaxDepth;
    lineEnd_ = std::string(Text::kLineEnd) + std::string(static_cast<std::size_t>(depth), '\t');
}

void CSettingWriter::BeginBlock() {
    if (indent_) {
        // The depth changes only when indenting is on. Otherwise lineEnd_ keeps whatever depth was
        // last set.
        depth_ = depth_ < Text::kMaxDepth ? depth_ + 1 : Text::kMaxDepth;
        SetLineDepth(depth_);
    }
    // The raised depth already applies to the line end after "{", so the block's first item starts
    // indented.
    out_ << Text::kBlockStart << lineEnd_;
}

void CSettingWriter::EndBlock() {
    if (indent_) {
        depth_ = depth_ > 0 ? depth_ - 1 : 0;
        SetLineDepth(depth_);
    }
    // The depth is lowered before writing, so "}" lands at the outer level. The final two line
    // ends leave a blank line after the block.
    out_ << lineEnd_ << Text::kBlockEnd << lineEnd_ << lineEnd_;
}

void CSettingWriter::WriteSection(const std::string& name) { out_ << BracketName(name) << lineEnd_; }

void CSettingWriter::WriteItem(const std::string& name, const std::string& value) {
    out_ << ItemPrefix(name) << value << lineEnd_;
}

void CSettingWriter::WriteTextItem(const std::string& name, const std::string& text) {
    // Control bytes are dropped before the text is quoted.
    WriteItem(name, QuoteText(WithoutControlBytes(text)));
}

void CSettingWriter::WriteByteItem(const std::string& name, std::uint8_t value) {
    WriteItem(name, std::to_string(static_cast<unsigned>(value)));
}

void CSettingWriter::WriteWordItem(const std::string& name, std::uint16_t value) {
    WriteItem(name, std::to_string(static_cast<unsigned>(value)));
}

void CSettingWriter::WriteIntItem(const std::string& name, std::uint32_t value) {
    WriteItem(name, std::to_string(value));
}

void CSettingWriter::WriteBoolItem(const std::string& name, bool value) {
    WriteItem(name, value ? Text::kTrue : Text::kFalse);
}

void CSettingWriter::WriteColourItem(const std::string& name, std::uint32_t value) {
    char text[16];
    // Zero is written as "0" and other values as lowercase hexadecimal with "0x", so 0x000080
    // becomes "0x80".
    if (value == 0) {
        std::snprintf(text, sizeof text, "0");
    } else {
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    }
    WriteItem(name, text);
}

std::size_t QuotedItemLength(const char* field, std::size_t fieldSize) {
    if (field == nullptr || fieldSize == 0) return 0;
    // strnlen stops at the field's size, so a field without a terminator is measured only up to
    // its end.
    const std::size_t length = strnlen(field, fieldSize);
    // Text that fits in fieldSize - 1 bytes is kept whole. Longer text is cut to the length
    // GbkCutLength allows within fieldSize - 1 bytes, so that no double-byte character is split.
    if (length <= fieldSize - 1) return length;
    return kelvara::platform::GbkCutLength(std::string_view(field, length), fieldSize - 1);
}

// Lists the text fields among the first entryCount catalogue entries that QuotedItemLength would
// cut, with each field's full and kept lengths.
std::vector<CutTextField> FindCutTextFields(const SessionParams& record, std::size_t entryCount) {
    std::vector<CutTextField> cut;
    const CSettingConstants& constants = CGlobalObjects::Instance().GetSettingConstants();
    for (std::size_t index = 0; index < std::min(entryCount, constants.size()); ++index) {
        const CParamInfo& entry = constants[index];
        if (entry.m_kind != PARAM_TEXT || entry.m_max <= 0) continue;
        const std::size_t size = static_cast<std::size_t>(entry.m_max);
        const char* field = reinterpret_cast<const char*>(FieldAt(record, entry.m_offset, size));
        const std::size_t length = strnlen(field, size);
        const std::size_t kept = QuotedItemLength(field, size);
        // An entry is added only when bytes would actually be lost.
        if (kept < length) cut.push_back({entry.m_name, length, kept});
    }
    return cut;
}

void CSettingWriter::WriteQuotedItem(const std::string& name, const char* field, std::size_t fieldSize) {
    // A null field is written as empty quoted text.
    WriteTextItem(name, std::string(field != nullptr ? field : "", QuotedItemLength(field, fieldSize)));
}

// index_ advances on each call, so the WriteNext calls must follow the catalogue order exactly;
// one skipped call misnames every later item.
std::string CSettingWriter::NextName() { return constants_.GetParamName(index_++); }

void CSettingWriter::WriteNextByteParam(std::uint8_t value) { WriteByteItem(NextName(), value); }
void CSettingWriter::WriteNextWordParam(std::uint16_t value) { WriteWordItem(NextName(), value); }
void CSettingWriter::WriteNextBoolParam(bool value) { WriteBoolItem(NextName(), value); }
void CSettingWriter::WriteNextColourParam(std::uint32_t value) { WriteColourItem(NextName(), value); }
void CSettingWriter::WriteNextIntParam(std::uint32_t value) { WriteIntItem(NextName(), value); }

void CSettingWriter::WriteNextTextParam(const char* field, std::size_t fieldSize) {
    WriteQuotedItem(NextName(), field, fieldSize);
}

void CSettingWriter::WriteComPortBlock(const ComPortBlock& block) {
    // The block's header takes the next catalogue name, while its sub-items use fixed names held
    // in the constants.
    WriteSection(NextName());
    BeginBlock();
    WriteByteItem(constants_.m_dataBit, block.DataBit);
    WriteByteItem(constants_.m_stopBit, block.StopBit);
    WriteByteItem(constants_.m_enableCheck, block.EnableCheck);
    WriteByteItem(constants_.m_comSpeed, block.ComSpeed);
    WriteByteItem(constants_.m_comProtocol, block.ComProtocol);
    WriteByteItem(constants_.m_checkMode, block.CheckMode);
    EndBlock();
}

void CSettingWriter::WriteAuxPortBlock(const AuxPortBlock& block) {
    WriteSection(NextName());
    BeginBlock();
    // Held 0-based, written as the port number.
    WriteByteItem(constants_.m_physicalCom, static_cast<std::uint8_t>(block.PhysicalCom + 1));
    WriteByteItem(constants_.m_extentPort, block.ExtentPort);
    EndBlock();
}

void CSettingWriter::WriteUserInitPortBlock(const UserInitPortBlock& block) {
    WriteSection(NextName());
    BeginBlock();
    WriteByteItem(constants_.m_length, block.Length);
    WriteByteItem(constants_.m_port, block.Port);
    WriteQuotedItem(constants_.m_commandBuffer, block.CommandBuffer, sizeof block.CommandBuffer);
    EndBlock();
}

// ------------------------------------------------------- section readers

CTextReaderSession::CTextReaderSession() = default;
CTextReaderSession::~CTextReaderSession() = default;

// The pointer is stored untyped. Each subclass casts it to its own target: a string, a
// SessionParams record or a KeyBindingTable.
bool CTextReaderSession::Bind(void* target) {
    target_ = target;
    return true;
}

bool CTextReaderSession::Read() { return ReadSection() == SectionReadResult::Read; }

// ResetRecord runs before Open, so for the parameter reader even a missing file or section leaves
// the record at its base defaults. Items stored before an exception are kept.
SectionReadResult CTextReaderSession::ReadSection() {
    const char* caption = "读取配置";
    try {
        ResetRecord();
        Open();
        // A section that is not found gives Missing rather than Failed, and no message is shown
        // for it.
        if (!ReadHeader()) return SectionReadResult::Missing;
        bool read = ReadBody();
        // Runs after a body read that returned, whether true or false, but not after a throw.
        AfterRead();
        return read ? SectionReadResult::Read : SectionReadResult::Failed;
    } catch (const std::runtime_error& error) {
        // Runtime and invalid-argument errors are shown with their own messages; anything else
        // gets a generic message.
        ShowFailure(std::string("读取失败") + ":\n" + error.what(), caption);
    } catch (const std::invalid_argument& error) {
        ShowFailure(std::string("读取失败") + ":\n" + error.what(), caption);
    } catch (...) {
        ShowFailure("读取配置文件时产生未知错误", caption);
    }
    return SectionReadResult::Failed;
}

void CTextReaderSession::Open() {
    const std::string missing = "配置文件: " + QuoteText(path_) + " 不存在";
    // The existence check gives a clear message. If ReadWholeFile still reports the file missing,
    // the same message is used.
    if (!PathExists(path_.c_str())) throw std::runtime_error(missing);
    std::string contents;
    kelvara::platform::FileError failure;
    if (!kelvara::platform::ReadWholeFile(path_, contents, kSessionFileReadLimit, &failure)) {
        throw std::runtime_error(failure.IsMissing() ? missing : ReadFailureText(failure, path_));
    }
    // The whole file is kept in memory so that FindSection can seek back to the start for each
    // section.
    input_ = std::make_unique<std::istringstream>(std::move(contents));
}

bool CTextReaderSession::FindSection(const std::string& name) {
    std::istream& in = Input();
    // Clears any eof or fail state from an earlier read; otherwise the seek and the reads would
    // fail.
    in.clear();
    in.seekg(0);
    std::string raw;
    while (std::getline(in, raw)) {
        std::string line = Trim(raw);
        // Only lines that begin with an opening bracket are tried. The first match wins, so a
        // later header of the same name is never read, and FindUntakenLine reports it.
        if (line.empty() || !IsOneOf(line.front(), Text::kOpenBrackets)) continue;
        if (StripBrackets(line) && NamesMatch(name, line)) return true;
    }
    return false;
}

namespace {

// The next line that is neither blank nor a comment, trimmed.
bool NextMeaningfulLine(std::istream& in, std::string& line) {
    std::string raw;
    while (std::getline(in, raw)) {
        line = Trim(raw);
        if (!line.empty() && !IsCommentLine(line)) return true;
    }
    return false;
}

// Where the scan of one section stopped: at the next section's header, at
// a line that no read takes, or (neither) at the end of the file.
struct SectionScan {
    // The header line that ended the scan, when one was found.
    std::optional<std::string> nextHeader;
    // The first line after a section's close that no reader takes.
    std::optional<std::string> untaken;
};

// The version stamp, the task name and the function keys end at their
// first line that begins with "}", as the function-key reader ends its
// section (the task-name reader fails where another line stands first).
SectionScan ScanBracedSection(std::istream& in) {
    // After the first line that begins with "}", the next meaningful line must be a header. For
    // example, "}" followed by "[x] = 1" returns "[x] = 1" as untaken.
    std::string line;
    bool closed = false;
    while (NextMeaningfulLine(in, line)) {
        if (SectionOfHeader(line) != SectionHeader::None) return {line, std::nullopt};
        if (closed) return {std::nullopt, line};
        // Only the first character is checked, so "} junk" also closes the section.
        closed = line.front() == '}';
    }
    return {};
}

// The parameter section ends where its reader ends it, from the same
// lines: its "{" is taken as the reader takes it, when it is there.
SectionScan ScanParameterSection(std::istream& in) {
    if (in.eof()) return {};
    // The position is saved so that a missing "{" can be undone, letting the scan still reach the
    // sections that follow.
    const std::streampos afterHeader = in.tellg();
    std::string word;
    // A failed read or a different word clears the stream and rewinds it, so the word stays part
    // of the section's lines.
    if (!(in >> word) || word != Text::kBlockStart) {
        in.clear();
        in.seekg(afterHeader);
    }
    ParameterSectionLines section =
        TakeParameterSectionLines(in, CGlobalObjects::Instance().GetSettingConstants());
    return {std::move(section.nextHeader), std::move(section.afterClose)};
}

}  // namespace

// Walks the sections in file order. It returns the first line that no reader would take: a
// non-header where a header is expected, a repeated header, or a line after a section's close. It
// returns nothing when every line fits.
std::optional<std::string> FindUntakenLine(const std::string& contents) {
    std::istringstream in(contents);
    bool seen[kSectionHeaderCount] = {};
    std::string line;
    // The first meaningful line must itself be a header, or it is the line returned.
    bool atHeader = NextMeaningfulLine(in, line);
    while (atHeader) {
        const SectionHeader header = SectionOfHeader(line);
        // Only the first header of a name is read; a later one is lost.
        if (header == SectionHeader::None || seen[static_cast<int>(header)]) return line;
        seen[static_cast<int>(header)] = true;
        SectionScan scan = header == SectionHeader::Parameters ? ScanParameterSection(in) : ScanBracedSection(in);
        if (scan.untaken) return scan.untaken;
        // A scan that reached the end of the file without an untaken line ends the loop.
        atHeader = scan.nextHeader.has_value();
        if (atHeader) line = std::move(*scan.nextHeader);
    }
    return std::nullopt;
}

bool CTextReaderTaskName::ReadHeader() { return FindSection(Text::kTaskNameSection); }

// Expects exactly "{", one text item named by the task-name key, and "}", in that order. Any
// deviation throws and is reported by ReadSection. The target is assigned only after the close has
// been read, so a failed read leaves it unchanged.
bool CTextReaderTaskName::ReadBody() {
    if (target_ == nullptr) return false;
    CSettingReader reader(Input());
    reader.ExpectBlockStart();
    std::string taskName;
    reader.ReadTextItem(Text::kTaskNameKey, taskName);
    reader.ExpectBlockEnd();
    *static_cast<std::string*>(target_) = taskName;
    return true;
}

bool CTextReaderParamSettings::ReadHeader() { return FindSection(Text::kParameterSection); }

bool CTextReaderParamSettings::ReadBody() {
    if (target_ == nullptr) return false;
    CSettingReader reader(Input());
    // ReadParameterSection may throw after storing some items; the record keeps what was read
    // before the throw.
    ReadParameterSection(reader, *static_cast<SessionParams*>(target_));
    return true;
}

// Base defaults are set before reading, so items absent from the file keep them.
bool CTextReaderParamSettings::ResetRecord() {
    if (target_ == nullptr) return false;
    SetSessionRecordDefaults(static_cast<SessionParams*>(target_));
    return true;
}

bool CTextReaderFuncKeys::ReadHeader() { return FindSection(Text::kFunctionKeySection); }

namespace {

// The lines of the function-key section after its "{", up to its closing
// brace, for the group reader. A comment line stays a line, blank, which
// the group reader skips. Where the file ends before the brace, the last
// line keeps its line end or its lack of one: the group reader's messages
// tell the two apart (as for a "{" that ends the file, given as a blank).
std::string KeyLinesOfSection(std::istream& in) {
    std::string keyLines;
    std::string raw;
    while (std::getline(in, raw)) {
        const bool comment = IsCommentLine(raw);
        // A comment line is replaced by one blank rather than dropped, so each file line still
        // yields one line.
        keyLines += comment ? " " : raw;
        // getline sets eof only when the last line has no line break, so a line end is added
        // exactly where the file had one.
        if (!in.eof()) keyLines += '\n';
        const std::string line = Trim(raw);
        // The line that begins with "}" is kept, and the collecting stops after it.
        if (!comment && !line.empty() && line.front() == '}') break;
    }
    // A section with no lines at all, such as a "{" at the very end of the file, becomes one
    // blank.
    return keyLines.empty() ? " " : keyLines;
}

}  // namespace

bool CTextReaderFuncKeys::ReadBody() {
    if (target_ == nullptr) return false;
    CSettingReader reader(Input());
    // The word read by ExpectBlockStart leaves the rest of the "{" line in the stream.
    // KeyLinesOfSection therefore starts with that remainder, which is often empty.
    reader.ExpectBlockStart();
    std::istringstream keys(KeyLinesOfSection(Input()));
    CFuncKeys group;
    group.ReadKeys(keys);
    // A key whose value does not fit its 41-byte record is left out, as an
    // unusable parameter item is.
    group.FillBindingTable(static_cast<KeyBindingTable*>(target_));
    return true;
}

// ------------------------------------------------------- section writers

CTextWriterSession::CTextWriterSession(std::ostream& out) : out_(out), writer_(out) { writer_.SetIndent(true); }

CTextWriterSession::~CTextWriterSession() = default;

bool CTextWriterSession::Bind(const void* source) {
    source_ = source;
    return true;
}

// Writes the header, "{", the body and "}". A false from any step returns before EndBlock, leaving
// a partial section in the stream.
bool CTextWriterSession::Write() {
    const char* caption = "保存配置";
    try {
        if (!out_.good()) return false;
        if (!WriteHeader()) return false;
        writer_.BeginBlock();
        if (!WriteBody()) return false;
        writer_.EndBlock();
        // The result reflects the stream's state after everything has been written.
        return out_.good();
    } catch (const std::runtime_error& error) {
        ShowFailure(std::string("保存失败") + ":\n" + error.what(), caption);
    } catch (...) {
        ShowFailure("保存配置文件时产生未知错误", caption);
    }
    return false;
}

bool CTextWriterTaskName::WriteHeader() {
    if (source_ == nullptr) return false;
    writer_.WriteSection(Text::kTaskNameSection);
    return true;
}

bool CTextWriterTaskName::WriteBody() {
    if (source_ == nullptr) return false;
    writer_.WriteTextItem(Text::kTaskNameKey, *static_cast<const std::string*>(source_));
    return true;
}

bool CTextWriterParamSettings::WriteHeader() {
    if (source_ == nullptr) return false;
    writer_.WriteSection(Text::kParameterSection);
    return true;
}

bool CTextWriterParamSettings::WriteBody() {
    if (source_ == nullptr || !out_.good()) return false;
    const SessionParams& record = *static_cast<const SessionParams*>(source_);
    const CSettingConstants& constants = CGlobalObjects::Instance().GetSettingConstants();
    // Every field in catalogue order; a port block counts as one entry.
    const std::size_t count = std::min(entryCount_, constants.size());
    for (std::size_t index = 0; index < count; ++index) {
        const CParamInfo& entry = constants[index];
        switch (entry.m_kind) {
        case PARAM_TEXT: {
            // A non-positive m_max gives size 0, which QuotedItemLength turns into empty quoted
            // text.
            std::size_t size = entry.m_max > 0 ? static_cast<std::size_t>(entry.m_max) : 0;
            writer_.WriteNextTextParam(reinterpret_cast<const char*>(FieldAt(record, entry.m_offset, size)), size);
            break;
        }
        case PARAM_BOOL: writer_.WriteNextBoolParam(LoadField<std::uint8_t>(record, entry.m_offset) != 0); break;
        case PARAM_BYTE: writer_.WriteNextByteParam(LoadField<std::uint8_t>(record, entry.m_offset)); break;
        case PARAM_WORD: writer_.WriteNextWordParam(LoadField<std::uint16_t>(record, entry.m_offset)); break;
        case PARAM_INT: writer_.WriteNextIntParam(LoadField<std::uint32_t>(record, entry.m_offset)); break;
        case PARAM_COLOR: writer_.WriteNextColourParam(LoadField<std::uint32_t>(record, entry.m_offset)); break;
        case PARAM_COM_BLOCK: writer_.WriteComPortBlock(LoadField<ComPortBlock>(record, entry.m_offset)); break;
        case PARAM_AUX_BLOCK: writer_.WriteAuxPortBlock(LoadField<AuxPortBlock>(record, entry.m_offset)); break;
        case PARAM_INIT_PORT_BLOCK:
            writer_.WriteUserInitPortBlock(LoadField<UserInitPortBlock>(record, entry.m_offset));
            break;
        // Throws for a kind it does not know; Write catches the error and shows its message.
        default: throw std::runtime_error("catalogue entry of an unknown kind: " + entry.m_name);
        }
    }
    return out_.good();
}

bool CTextWriterFuncKeys::WriteHeader() {
    if (source_ == nullptr) return false;
    writer_.WriteSection(Text::kFunctionKeySection);
    return true;
}

bool CTextWriterFuncKeys::WriteBody() {
    if (source_ == nullptr) return false;
    // Refused before a line is written: the section would not read back.
    const std::string unwritable = FindUnwritableBinding(*static_cast<const KeyBindingTable*>(source_));
    if (!unwritable.empty()) throw std::runtime_error(unwritable);
    CFuncKeySettingHandler keys;
    // The key lines are written at the same indentation depth as the section writer's current
    // level.
    keys.SetLineDepth(writer_.Depth());
    if (!keys.ReadBindingTable(static_cast<const KeyBindingTable*>(source_))) return false;
    return keys.WriteKeys(out_);
}

// Any other mask gives null, so callers must check the result before use.
std::unique_ptr<CTextReaderSession> CreateTextReader(SectionMask kind) {
    switch (kind) {
    case SectionMask::TaskName: return std::make_unique<CTextReaderTaskName>();
    case SectionMask::Parameters: return std::make_unique<CTextReaderParamSettings>();
    case SectionMask::FunctionKeys: return std::make_unique<CTextReaderFuncKeys>();
    default: return nullptr;
    }
}

std::unique_ptr<CTextWriterSession> CreateTextWriter(SectionMask kind, std::ostream& out) {
    switch (kind) {
    case SectionMask::TaskName: return std::make_unique<CTextWriterTaskName>(out);
    case SectionMask::Parameters: return std::make_unique<CTextWriterParamSettings>(out);
    case SectionMask::FunctionKeys: return std::make_unique<CTextWriterFuncKeys>(out);
    default: return nullptr;
    }
}

}  // namespace Tessaro
