// The reader of the "Global Parameters" section body: items looked up by
// name in the catalogue, the port blocks, and everything else skipped one
// bad line at a time, never past the section's end.
#pragma once

struct SessionParams;

namespace Tessaro {

class CSettingReader;

// Reads the section from its "{" on into the record. Unknown names,
// malformed lines, bad values and stray braces are skipped. Braces pair by
// balance: a block's "}" closes the block, never the section, and the
// section ends at the last "}" left at its own level before the next
// section of the file. A section without its "}" runs to the next section;
// when the file ends first, the items read are kept and "文件内容不完整" is
// thrown. A block that lacks its "}" ends, in an indented file, where the
// indentation returns to the block's own level; in a section with fewer
// closing braces than blocks (the section counted), at the first line that
// belongs to the top level (an item of the record, a port block's name);
// else at the section's end.
void ReadParameterSection(CSettingReader& reader, SessionParams& record);

}  // namespace Tessaro
