// The reader of the "Global Parameters" section body: items looked up by
// name in the catalogue, the port blocks, and everything else skipped one
// bad line at a time, never past the section's end.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct SessionParams;

namespace Tessaro {

class CSettingConstants;
class CSettingReader;

// One meaningful line of the section, trimmed, with the count of blanks
// that led it in the file.
struct SectionLine {
    std::string text;
    std::size_t indent;
};

// The parameter section as the file holds it, from its "{" to the next
// section's header or the end of the file. Braces pair by balance: a
// block's "}" closes the block, never the section, and the section's own
// "}" is the last one left at its level (any before it are stray). What
// stands after that "}" is no part of the section, with one exception:
// where the file ends and the first line after it is one of the section's
// own (an item of the record, a port block's name), that "}" was a stray
// one too, and the section lacks its own.
struct ParameterSectionLines {
    std::vector<SectionLine> lines;         // up to the section's own "}"; all of them without one
    bool closed = false;                    // the section's own "}" stood after the lines
    std::optional<std::string> afterClose;  // the first line after that "}", which no read takes
    std::optional<std::string> nextHeader;  // the header that ended the section; none at the end of the file
};

// Takes the section's lines from the stream, which stands after the
// section's "{"; the stream is left after the next section's header.
ParameterSectionLines TakeParameterSectionLines(std::istream& in, const CSettingConstants& constants);

// Reads the section from its "{" on into the record. Unknown names,
// malformed lines, bad values and stray braces are skipped. A section
// without its "}" runs to the next section; when the file ends first, the
// items read are kept and "文件内容不完整" is thrown. A line after the
// section's "}" fails the read, naming the line, once the items before
// that "}" are read. A block that lacks its "}" ends, in an indented file,
// where the indentation returns to the block's own level; in a section with
// fewer closing braces than blocks (the section counted), at the first line
// that belongs to the top level (an item of the record, a port block's
// name); else at the section's end.
void ReadParameterSection(CSettingReader& reader, SessionParams& record);

}  // namespace Tessaro
