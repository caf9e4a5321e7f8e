#include "sessionobjects/settingdata/ParameterSectionReader.h"

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Utility/StringHelpers.h"
#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "sessionobjects/settingdata/SessionFileFormat.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace Tessaro {
namespace {

namespace Text = SessionFileText;

// The port blocks of the record: a block opens only for these kinds, and
// holds only its own sub-items.
struct BlockLayout {
    std::uint32_t kind;
    std::size_t size;
    std::size_t firstSubEntry;
    std::size_t subEntryCount;
};

constexpr BlockLayout kBlockLayouts[] = {
    {PARAM_COM_BLOCK, sizeof(ComPortBlock), 0, 6},
    {PARAM_AUX_BLOCK, sizeof(AuxPortBlock), 6, 2},
    {PARAM_INIT_PORT_BLOCK, sizeof(UserInitPortBlock), 8, 3},
};

const BlockLayout* LayoutOfKind(std::uint32_t kind) {
    for (const BlockLayout& layout : kBlockLayouts) {
        if (layout.kind == kind) return &layout;
    }
    return nullptr;
}

bool HasSeparator(const std::string& line) { return line.find(Text::kSeparator) != std::string::npos; }

// "[COM1]", "<Foo)": a block's name on a line of its own. ("=" is never a
// trail byte of a double-byte character.)
bool IsHeaderLine(const std::string& line) {
    std::string name = line;
    return !HasSeparator(line) && StripBrackets(name);
}

// "[COM1] {": the header and the opening brace on one line; the header is
// stored in header.
bool IsHeaderWithBrace(const std::string& line, std::string& header) {
    if (LastSingleByte(line) != '{') return false;
    std::string before = Trim(std::string_view(line).substr(0, line.size() - 1));
    if (!IsHeaderLine(before)) return false;
    header = before;
    return true;
}

bool StartsWithBrace(const std::string& line) { return !line.empty() && line.front() == '{'; }

// The first whitespace-delimited word of a line.
std::string FirstWord(const std::string& line) {
    return line.substr(0, line.find_first_of(kWhitespace));
}

// "{", "{ [Data Bit] = 1", "[COM1] {": a line that opens a block.
bool OpensBlock(const std::string& line) {
    std::string header;
    return StartsWithBrace(line) || IsHeaderWithBrace(line, header);
}

// How a line changes the nesting of a block that is being skipped.
int NestingChange(const std::string& line) { return (OpensBlock(line) ? 1 : 0) - (IsBlockEnd(line) ? 1 : 0); }

// A port block of the catalogue by its header; null for any other name.
const CParamInfo* PortBlockEntry(const CSettingConstants& constants, const std::string& header) {
    if (!IsBracketedName(header)) return nullptr;
    std::string name = CollapseBlanks(header);
    if (!StripBrackets(name)) return nullptr;
    const CParamInfo& entry = constants.FindParam(Trim(name));
    const BlockLayout* layout = LayoutOfKind(entry.m_kind);
    if (entry.IsEmpty() || layout == nullptr || entry.m_offset > sizeof(SessionParams) ||
        layout->size > sizeof(SessionParams) - entry.m_offset) {
        return nullptr;
    }
    return &entry;
}

// A line that can only stand at the section's own level: an item of the
// record, or a port block's name.
bool BelongsToTopLevel(const CSettingConstants& constants, const std::string& line) {
    std::string header = line;
    if (IsHeaderLine(line) || IsHeaderWithBrace(line, header)) return PortBlockEntry(constants, header) != nullptr;
    std::string name, value;
    if (!SplitItemLine(line, name, value, false)) return false;
    const CParamInfo& entry = constants.FindParam(name);
    return !entry.IsEmpty() && LayoutOfKind(entry.m_kind) == nullptr;
}

// Where the section's own "}" stands among its lines. Braces pair by
// balance: a "}" that closes a block opened inside the section is that
// block's, never the section's. Of the closing braces that are left at the
// section's level, the last one is the section's own (any before it are
// stray); none left means that the section lacks its "}".
std::optional<std::size_t> FindSectionClose(const std::vector<SectionLine>& lines) {
    std::optional<std::size_t> close;
    std::size_t openBlocks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (OpensBlock(lines[i].text)) ++openBlocks;
        if (!IsBlockEnd(lines[i].text)) continue;
        if (openBlocks > 0) {
            --openBlocks;
        } else {
            close = i;
        }
    }
    return close;
}

}  // namespace

namespace {

class ParameterSectionReader {
public:
    // closed: the section's own "}" stood after the lines; without it the
    // section is itself a block that lacks its close.
    ParameterSectionReader(const CSettingConstants& constants, SessionParams& record, std::vector<SectionLine> lines,
                           bool closed)
        : constants_(constants),
          record_(reinterpret_cast<std::uint8_t*>(&record)),
          lines_(std::move(lines)),
          closed_(closed),
          closeMissing_(!closed || CountsMoreOpensThanCloses(lines_)) {}

    void Read() {
        while (next_ < lines_.size()) ReadTopLevelLine(lines_[next_++]);
    }

private:
    void ReadTopLevelLine(const SectionLine& line) {
        const std::string& text = line.text;
        std::string header;
        // A close or an open brace that belongs to no block is a bad line.
        if (IsBlockEnd(text) || StartsWithBrace(text)) return;
        if (IsHeaderWithBrace(text, header)) {
            OpenBlock(header, line.indent, "");
        } else if (IsHeaderLine(text)) {
            std::string rest;
            if (TakeBlockStart(rest)) {
                OpenBlock(text, line.indent, rest);
            } else if (PortBlockEntry(constants_, text) != nullptr) {
                // A port block's name must be followed by its "{".
                throw std::runtime_error("错误的参数项起始标志: " + QuoteText(NextWord()));
            }
        } else {
            std::string name, value;
            if (SplitItemLine(text, name, value, false)) {
                ReadParamValue(constants_.FindParam(name), record_, sizeof(SessionParams), value);
            }
        }
    }

    // When the next line begins with the word "{", takes it; what follows
    // the brace on its line goes to rest.
    bool TakeBlockStart(std::string& rest) {
        if (next_ >= lines_.size() || FirstWord(lines_[next_].text) != Text::kBlockStart) return false;
        rest = Trim(std::string_view(lines_[next_].text).substr(1));
        ++next_;
        return true;
    }

    // The word a brace was expected in place of: the next line's, the
    // section's close, or nothing at the end of the file.
    std::string NextWord() const {
        if (next_ < lines_.size()) return FirstWord(lines_[next_].text);
        return closed_ ? Text::kBlockEnd : "";
    }

    void OpenBlock(const std::string& header, std::size_t headerIndent, const std::string& firstLine) {
        if (const CParamInfo* entry = PortBlockEntry(constants_, header)) {
            ReadPortBlock(*entry, headerIndent, firstLine);
        } else {
            SkipBlock(headerIndent, firstLine);
        }
    }

    // A block whose first line is indented deeper than its header ends,
    // should its "}" be missing, at the first line that comes back to the
    // header's level; that line belongs to the enclosing level.
    bool IsIndentedBlock(std::size_t headerIndent) const {
        return next_ < lines_.size() && lines_[next_].indent > headerIndent;
    }
    // Where a block whose "}" is missing ends: in an indented file, at the
    // first line back at the header's level; in a section with fewer
    // closing braces than blocks, at the first line that can only stand at
    // the top level (an item of the record, a port block's name).
    bool LeavesBlock(bool indented, std::size_t headerIndent) const {
        const SectionLine& line = lines_[next_];
        if (IsBlockEnd(line.text)) return false;
        if (indented) return line.indent <= headerIndent;
        return closeMissing_ && BelongsToTopLevel(constants_, line.text);
    }

    static bool CountsMoreOpensThanCloses(const std::vector<SectionLine>& lines) {
        long long balance = 0;
        for (const SectionLine& line : lines) balance += NestingChange(line.text);
        return balance > 0;
    }

    void ReadPortBlock(const CParamInfo& blockEntry, std::size_t headerIndent, const std::string& firstLine) {
        const BlockLayout& layout = *LayoutOfKind(blockEntry.m_kind);
        std::uint8_t* area = record_ + blockEntry.m_offset;
        if (!firstLine.empty()) {
            if (IsBlockEnd(firstLine)) return;
            ReadBlockItem(layout, area, firstLine);
        }
        const bool indented = IsIndentedBlock(headerIndent);
        while (next_ < lines_.size() && !LeavesBlock(indented, headerIndent)) {
            const SectionLine& line = lines_[next_++];
            std::string header, rest;
            if (IsBlockEnd(line.text)) return;
            if (StartsWithBrace(line.text)) continue;
            if (IsHeaderWithBrace(line.text, header)) {
                SkipBlock(line.indent, "");
            } else if (IsHeaderLine(line.text)) {
                if (TakeBlockStart(rest)) SkipBlock(line.indent, rest);
            } else {
                ReadBlockItem(layout, area, line.text);
            }
        }
    }

    void ReadBlockItem(const BlockLayout& layout, std::uint8_t* area, const std::string& line) {
        std::string name, value;
        if (!SplitItemLine(line, name, value, false)) return;
        const CParamInfo& entry = constants_.FindBlockParam(name);
        if (!BelongsTo(layout, entry)) return;
        if (ReadParamValue(entry, area, layout.size, value) && IsPhysicalCom(entry)) {
            // Written as the port number, held 0-based.
            std::uint8_t& port = area[entry.m_offset];
            if (port > 0) --port;
        }
    }

    bool BelongsTo(const BlockLayout& layout, const CParamInfo& entry) const {
        const std::vector<CParamInfo>& subEntries = constants_.BlockParams();
        for (std::size_t i = 0; i < layout.subEntryCount; ++i) {
            std::size_t index = layout.firstSubEntry + i;
            if (index < subEntries.size() && &subEntries[index] == &entry) return true;
        }
        return false;
    }

    bool IsPhysicalCom(const CParamInfo& entry) const { return entry.m_name == constants_.m_physicalCom; }

    // Skips a block that is not read, nested blocks included, to its
    // closing brace; its "{" has been taken, firstLine is what followed it.
    void SkipBlock(std::size_t headerIndent, const std::string& firstLine) {
        long long depth = 1 + NestingChange(firstLine);
        if (depth <= 0) return;
        const bool indented = IsIndentedBlock(headerIndent);
        while (next_ < lines_.size() && !LeavesBlock(indented, headerIndent)) {
            depth += NestingChange(lines_[next_++].text);
            if (depth <= 0) return;
        }
    }

    const CSettingConstants& constants_;
    std::uint8_t* record_;
    std::vector<SectionLine> lines_;
    bool closed_;
    bool closeMissing_;
    std::size_t next_ = 0;
};

}  // namespace

ParameterSectionLines TakeParameterSectionLines(std::istream& in, const CSettingConstants& constants) {
    ParameterSectionLines section;
    std::vector<SectionLine>& lines = section.lines;
    std::string raw;
    while (std::getline(in, raw)) {
        std::string text = Trim(raw);
        if (text.empty() || IsCommentLine(text)) continue;
        if (SectionOfHeader(text) != SectionHeader::None) {
            section.nextHeader = std::move(text);
            break;
        }
        std::size_t indent = raw.find_first_not_of(kWhitespace);
        lines.push_back({std::move(text), indent});
    }
    const std::optional<std::size_t> close = FindSectionClose(lines);
    if (!close) return section;
    const std::size_t afterClose = *close + 1;
    if (afterClose < lines.size()) {
        if (!section.nextHeader && BelongsToTopLevel(constants, lines[afterClose].text)) return section;
        section.afterClose = lines[afterClose].text;
    }
    lines.resize(*close);
    section.closed = true;
    return section;
}

void ReadParameterSection(CSettingReader& reader, SessionParams& record) {
    reader.ExpectBlockStart();
    ParameterSectionLines section = TakeParameterSectionLines(reader.Stream(), reader.Constants());
    const bool endsAtNextSection = section.nextHeader.has_value();
    ParameterSectionReader(reader.Constants(), record, std::move(section.lines), section.closed).Read();
    if (section.afterClose) ThrowWithPosition("参数项结束标志之后还有内容", *section.afterClose);
    // A section without its "}" holds every line up to the next section; at
    // the end of the file it is incomplete, and what was read is kept.
    if (!section.closed && !endsAtNextSection) throw std::runtime_error("文件内容不完整");
}

}  // namespace Tessaro
