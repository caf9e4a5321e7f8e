// The text format of session files: the grammar the reader accepts, the
// exact bytes the writer produces, and the section readers and writers that
// the session object drives.
//
// A file is a "VersionInfo" block followed by up to three sections, each a
// bracketed name line and a braced block:
//
//   [Global Parameters]\r\n
//   {\r\n
//   \t[Host Port] = 23\r\n
//   \t[COM1]\r\n
//   \t{\r\n
//   \t\t[Data Bit] = 0\r\n
//   ...
//
// Lines are split at "\n" and trimmed, so "\r\n" and "\n" read alike. Whole
// lines starting with "#" or "//" are comments. Errors are thrown as
// std::runtime_error with GBK texts; Read and Write catch them, show an
// information box and return false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/SettingConstants.h"

struct SessionParams;
struct KeyBindingTable;
struct ComPortBlock;
struct AuxPortBlock;
struct UserInitPortBlock;

namespace Tessaro {

// The literals of the format, shared by every reader and writer.
namespace SessionFileText {
inline constexpr const char* kNameOpen = "[";
inline constexpr const char* kNameClose = "]";
inline constexpr const char* kSeparator = "=";
inline constexpr const char* kSeparatorBlank = " ";
inline constexpr const char* kIndent = "\t";
inline constexpr const char* kBlockStart = "{";
inline constexpr const char* kBlockEnd = "}";
inline constexpr const char* kLineEnd = "\r\n";
inline constexpr const char* kQuote = "\"";
inline constexpr const char* kNullText = "$(null)";
inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";
inline constexpr const char* kVersionSection = "VersionInfo";
inline constexpr const char* kVersionKey = "Version";
inline constexpr const char* kTaskNameSection = "Task Name Setting";
inline constexpr const char* kTaskNameKey = "TaskName";
inline constexpr const char* kParameterSection = "Global Parameters";
inline constexpr const char* kFunctionKeySection = "Function Keys";
inline constexpr const char* kOpenBrackets = "[<(";
inline constexpr const char* kCloseBrackets = "]>)";
inline constexpr const char* kOpenQuotes = "\"'[<(";
inline constexpr const char* kCloseQuotes = "\"']>)";
// Deepest block nesting the writer indents.
inline constexpr int kMaxDepth = 10;
}  // namespace SessionFileText

// The largest session file the reader takes: a written file is some ten
// kilobytes; hand-edited ones with comments stay far below this.
inline constexpr std::size_t kSessionFileReadLimit = std::size_t{8} << 20;

// Sections of a session file. A section is named by its index (the slot of
// its buffer) or by its mask bit; the two are different types so that one
// can never be passed for the other.
enum class SectionIndex : int { TaskName = 0, Parameters = 1, FunctionKeys = 2 };
enum class SectionMask : unsigned { None = 0, TaskName = 1, Parameters = 2, FunctionKeys = 4, All = 7 };
inline constexpr int kSectionCount = 3;

constexpr SectionMask operator|(SectionMask a, SectionMask b) {
    return static_cast<SectionMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasSection(SectionMask mask, SectionMask bit) {
    return (static_cast<unsigned>(mask) & static_cast<unsigned>(bit)) != 0;
}
constexpr SectionMask MaskOf(SectionIndex index) {
    return static_cast<SectionMask>(1u << static_cast<int>(index));
}
// True for 0, 1 and 2: the only numbers that name a section.
constexpr bool IsSectionIndex(int number) { return number >= 0 && number < kSectionCount; }
// The highest section bit among the low three (1 -> 0, 2 -> 1, 4 -> 2,
// 3 -> 1, 7 -> 2); -1 when none of them is set.
int SectionIndexFromMask(SectionMask mask);

// The last character of text when it is a single-byte character (not the
// trail byte of a double-byte one); '\0' otherwise.
char LastSingleByte(const std::string& text);

// Whitespace, bracket and quote tests on trimmed lines.
bool IsBlankLine(const std::string& line);
bool IsCommentLine(const std::string& line);
bool IsBlockEnd(const std::string& line);
bool IsBracketedName(const std::string& line);
bool StripBrackets(std::string& text);
bool StripQuotes(std::string& text);
bool ParseTextValue(std::string& text);
std::string BracketName(const std::string& name);
std::string ItemPrefix(const std::string& name);
std::string QuoteText(const std::string& text);

// The sections a file may hold, as their header lines name them: the
// version stamp and the three sections of the mask.
enum class SectionHeader : int { None = -1, Version = 0, TaskName, Parameters, FunctionKeys };
inline constexpr int kSectionHeaderCount = 4;
// Which section a trimmed line begins, as the section finder matches
// headers (brackets of any kind, names in any letter case and spacing);
// None for any other line.
SectionHeader SectionOfHeader(const std::string& line);

// A rewrite replaces the whole file, so every meaningful line of it must
// be one that a section read takes (or the version stamp, written anew).
// The first line that is not, trimmed: a line outside every section, a
// header that names no section or one already given, a line after a
// section's close and before the next header. Blank and comment lines are
// skipped wherever they stand, as the readers skip them.
std::optional<std::string> FindUntakenLine(const std::string& contents);

// Splits an item line into its name (without brackets) and value. The
// separator is the first "=" after the name's closing bracket, so a value
// may itself hold "=". The strict form throws the format's messages with
// the line as position; the lenient form returns false.
bool SplitItemLine(const std::string& line, std::string& name, std::string& value, bool strict);

// Numbers and truth values, parsed through the shared parse stream. Every
// number is read into 64 bits and refused outside the 32-bit range, before
// any range check of the catalogue; the value handed back is its 32-bit
// pattern (a negative number becomes a large unsigned one).
bool ParseDecimal(const std::string& text, std::uint32_t& value);
bool ParseUnsigned(const std::string& text, std::uint32_t& value);
bool ParseHex(const std::string& text, std::uint32_t& value);
bool ParseBool(const std::string& text, std::uint32_t& value);

// The process-wide stream through which session-file numbers are parsed.
std::stringstream& SharedParseStream();

// Scoped guard over the shared parse stream: construction and destruction
// both reset it to decimal with leading whitespace skipped.
template <typename CharT>
class CStringParser;

template <>
class CStringParser<char> {
public:
    CStringParser();
    virtual ~CStringParser();
    CStringParser(const CStringParser&) = delete;
    CStringParser& operator=(const CStringParser&) = delete;
    std::stringstream& Stream() { return SharedParseStream(); }
};

// Stores one item's value into a record or port block (area of areaSize
// bytes) after the catalogue entry's checks; false when refused (unknown
// entry, unparsable or out-of-range value, unused kind, or a field that
// would not lie inside the area).
bool ReadParamValue(const CParamInfo& entry, std::uint8_t* area, std::size_t areaSize, const std::string& value);

// The bytes of a text field of fieldSize bytes that its item holds: up to
// the field's zero, at most fieldSize - 1 (the longest the reader takes
// back), cut on a GBK character boundary.
std::size_t QuotedItemLength(const char* field, std::size_t fieldSize);

// A text field whose value is longer than its item holds: it is written cut.
struct CutTextField {
    std::string name;    // the catalogue name, "Host Name"
    std::size_t length;  // the value's bytes in the record
    std::size_t kept;    // the bytes written
};
// The text fields among the first entryCount catalogue entries that a
// write of the record cuts.
std::vector<CutTextField> FindCutTextFields(const SessionParams& record, std::size_t entryCount);

// Reads items from a stream.
class CSettingReader {
public:
    explicit CSettingReader(std::istream& in);
    virtual ~CSettingReader();

    // The next line that is neither blank nor a comment, trimmed; throws
    // "文件内容不完整" at the end of the stream.
    std::string ReadLine();
    void ReadItem(std::string& name, std::string& value);
    void ReadNamedItem(const std::string& expectedName, std::string& value);
    void ReadTextItem(const std::string& expectedName, std::string& text);
    // The next whitespace-delimited word must be "{" (resp. "}").
    void ExpectBlockStart();
    void ExpectBlockEnd();

    std::istream& Stream() { return in_; }
    const CSettingConstants& Constants() const { return constants_; }

private:
    std::istream& in_;
    const CSettingConstants& constants_;
};

// Writes sections, items and blocks to a stream.
class CSettingWriter {
public:
    explicit CSettingWriter(std::ostream& out);
    virtual ~CSettingWriter();

    void SetIndent(bool indent) { indent_ = indent; }
    void SetLineDepth(int depth);
    int Depth() const { return depth_; }
    void BeginBlock();
    void EndBlock();

    void WriteSection(const std::string& name);
    // Text values are written between double quotes with their control
    // bytes (below 0x20) left out: no value can break its line, close a
    // block or start a section of its own.
    void WriteTextItem(const std::string& name, const std::string& text);
    void WriteByteItem(const std::string& name, std::uint8_t value);
    void WriteWordItem(const std::string& name, std::uint16_t value);
    void WriteIntItem(const std::string& name, std::uint32_t value);
    void WriteBoolItem(const std::string& name, bool value);
    void WriteColourItem(const std::string& name, std::uint32_t value);
    // A text field of fieldSize bytes, read up to its zero (at most
    // fieldSize - 1 bytes, the longest the reader takes back).
    void WriteQuotedItem(const std::string& name, const char* field, std::size_t fieldSize);

    // The same under the next catalogue name; the running index advances.
    void WriteNextByteParam(std::uint8_t value);
    void WriteNextWordParam(std::uint16_t value);
    void WriteNextBoolParam(bool value);
    void WriteNextTextParam(const char* field, std::size_t fieldSize);
    void WriteNextColourParam(std::uint32_t value);
    void WriteNextIntParam(std::uint32_t value);
    void WriteComPortBlock(const ComPortBlock& block);
    void WriteAuxPortBlock(const AuxPortBlock& block);
    void WriteUserInitPortBlock(const UserInitPortBlock& block);

    std::ostream& Stream() { return out_; }
    const std::string& CurrentLineEnd() const { return lineEnd_; }

private:
    std::string NextName();
    void WriteItem(const std::string& name, const std::string& value);

    std::ostream& out_;
    const CSettingConstants& constants_;
    unsigned index_ = 0;
    bool indent_ = false;
    int depth_ = 0;
    std::string lineEnd_ = SessionFileText::kLineEnd;
};

// What a section read came to: the section read, the section not in the
// file (no message), or a failure (already shown to the user).
enum class SectionReadResult { Read, Missing, Failed };

class ITextReader {
public:
    virtual bool Read() = 0;
    virtual ~ITextReader() = default;
    virtual bool Bind(void* target) = 0;
    virtual bool ReadHeader() = 0;
    virtual bool ReadBody() = 0;
    virtual bool ResetRecord() = 0;
    virtual bool AfterRead() = 0;
};

class CTextReaderSession : public ITextReader {
public:
    CTextReaderSession();
    ~CTextReaderSession() override;

    // The section's buffer: std::string (task name), SessionParams
    // (parameters) or KeyBindingTable (function keys).
    bool Bind(void* target) override;
    bool Read() override;
    // Read, telling a missing section apart from a failure.
    SectionReadResult ReadSection();
    bool ReadHeader() override { return false; }
    bool ReadBody() override { return false; }
    bool ResetRecord() override { return false; }
    bool AfterRead() override { return false; }

    void SetPath(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }

protected:
    void Open();
    // From the start of the file: the first bracketed line whose name
    // matches; false at the end of the file.
    bool FindSection(const std::string& name);
    std::istream& Input() { return *input_; }

    std::unique_ptr<std::istream> input_;
    std::string path_;
    void* target_ = nullptr;
};

class CTextReaderTaskName : public CTextReaderSession {
public:
    bool ReadHeader() override;
    bool ReadBody() override;
};

class CTextReaderParamSettings : public CTextReaderSession {
public:
    bool ReadHeader() override;
    bool ReadBody() override;
    bool ResetRecord() override;
};

class CTextReaderFuncKeys : public CTextReaderSession {
public:
    bool ReadHeader() override;
    bool ReadBody() override;
};

class ITextWriter {
public:
    virtual bool Write() = 0;
    virtual ~ITextWriter() = default;
    virtual bool Bind(const void* source) = 0;
    virtual bool WriteHeader() = 0;
    virtual bool WriteBody() = 0;
};

class CTextWriterSession : public ITextWriter {
public:
    explicit CTextWriterSession(std::ostream& out);
    ~CTextWriterSession() override;

    // The section's buffer, of the same types as for the readers.
    bool Bind(const void* source) override;
    bool Write() override;
    bool WriteHeader() override { return false; }
    bool WriteBody() override { return false; }

protected:
    std::ostream& out_;
    CSettingWriter writer_;
    const void* source_ = nullptr;
};

class CTextWriterTaskName : public CTextWriterSession {
public:
    using CTextWriterSession::CTextWriterSession;
    bool WriteHeader() override;
    bool WriteBody() override;
};

class CTextWriterParamSettings : public CTextWriterSession {
public:
    using CTextWriterSession::CTextWriterSession;
    bool WriteHeader() override;
    bool WriteBody() override;
    // Writes only the first count catalogue entries (every entry unless
    // set): the older form of the section ends after "Display Fonts
    // Chinese", and readers keep the defaults of the fields it lacks.
    void LimitEntries(std::size_t count) { entryCount_ = count; }

private:
    std::size_t entryCount_ = CSettingConstants::kMainEntryCount;
};

class CTextWriterFuncKeys : public CTextWriterSession {
public:
    using CTextWriterSession::CTextWriterSession;
    bool WriteHeader() override;
    bool WriteBody() override;
};

// The reader or writer of one section (mask 1, 2 or 4); null for any other
// mask. The caller owns the object.
std::unique_ptr<CTextReaderSession> CreateTextReader(SectionMask kind);
std::unique_ptr<CTextWriterSession> CreateTextWriter(SectionMask kind, std::ostream& out);

}  // namespace Tessaro
