// The session-file reader: the "Global Parameters" grammar (items in any
// order and letter case, comments, blocks), the values it takes and
// refuses, the task-name and function-key sections, and each error text
// with its position.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionFileFormat.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace {

using kelvara::testing::SettingsFileTest;
using kelvara::testing::WriteFileBytes;

// kSuffix comes before the quoted offending line in messages that give a position. kReadFailed
// starts the text of every box a failed read shows.
const std::string kSuffix = std::string("\n\n") + "出错位置为：" + "\n";
const std::string kReadFailed = std::string("读取失败") + ":\n";

// Reading section 1 starts from these defaults, so each expected record is the defaults plus the
// fields the case changes.
SessionParams Defaults() {
    SessionParams record;
    SetSessionRecordDefaults(&record);
    return record;
}

// Wraps a body in a VersionInfo section and a "Global Parameters" section with CRLF line ends, the
// layout the reader meets in written files.
std::string ParameterFile(const std::string& body) {
    return "[VersionInfo]\r\n{\r\n\t[Version] = \"\"\r\n}\r\n\r\n[Global Parameters]\r\n{\r\n" + body + "\r\n}\r\n";
}

// Builds depth "[Foo]" blocks each opened inside the last and then closes them all; 2000 levels
// must be passed over before the item that follows.
std::string DeeplyNested(int depth) {
    std::string nested;
    for (int i = 0; i < depth; ++i) nested += "[Foo]\n{\n";
    for (int i = 0; i < depth; ++i) nested += "}\n";
    return nested;
}

// An empty expect lambda means the body must leave every field at its default.
struct ParameterCase {
    const char* what;
    std::string body;
    std::function<void(SessionParams&)> expect;  // applied to the defaults
};

// Refused values leave the field at its default and show no box. The 32-bit case is chosen so that
// wrapping would look valid: 4294969619 is 4294967296 + 2323, which a truncating parse would take
// as port 2323.
const ParameterCase kParameterCases[] = {
    {"items in any order and letter case", "[host port] = 2323\n[HOST   name] = \"h\"\n[Window Number]=3",
     [](SessionParams& r) {
         r.HostPort = 2323;
         std::strcpy(r.HostName, "h");
         r.WindowNumber = 3;
     }},
    {"a later item overwrites an earlier one", "[Host Port] = 1\n[Host Port] = 2", [](SessionParams& r) { r.HostPort = 2; }},
    {"comment lines are skipped", "# [Host Port] = 1\n  // [Host Port] = 2\n[Host Port] = 3",
     [](SessionParams& r) { r.HostPort = 3; }},
    {"a trailing comment makes a number unusable", "[Host Port] = 99 // port", [](SessionParams&) {}},
    {"decimal only", "[Host Port] = 0x17", [](SessionParams&) {}},
    {"trailing garbage", "[Host Port] = 23x", [](SessionParams&) {}},
    {"beyond 32 bits does not wrap to a port", "[Host Port] = 4294969619", [](SessionParams&) {}},
    {"far beyond 64 bits", "[Close Hotkey] = 99999999999999999999999", [](SessionParams&) {}},
    {"negative number refused", "[Window Number] = -1", [](SessionParams&) {}},
    {"int at its maximum", "[Close Hotkey] = 2147483647", [](SessionParams& r) { r.CloseHotkey = 0x7FFFFFFF; }},
    {"int above its maximum", "[Close Hotkey] = 2147483648", [](SessionParams&) {}},
    {"byte above 255", "[Host Label] = 256", [](SessionParams&) {}},
    {"byte above its range", "[Emulation Type] = 8", [](SessionParams&) {}},
    {"word above 65535", "[Host Port] = 65536", [](SessionParams&) {}},
    {"colour without prefix", "[Background Color] = C0C0C0", [](SessionParams& r) { r.BackgroundColor = 0xC0C0C0; }},
    {"colour with prefix", "[Background Color] = 0x123abc", [](SessionParams& r) { r.BackgroundColor = 0x123ABC; }},
    {"truth values", "[Auto Login] = TRUE\n[Disable Status Line] = 2\n[Edit Lines 25] = yes",
     [](SessionParams& r) {
         r.AutoLogin = 1;
         r.DisableStatusLine = 1;
     }},
    {"false after true", "[Auto Login] = true\n[Auto Login] = False", [](SessionParams&) {}},
    {"$(null) empties a text", "[Host Name] = \"x\"\n[Host Name] = $(null)", [](SessionParams&) {}},
    {"other quote characters", "[Host Name] = 'abc\"", [](SessionParams& r) { std::strcpy(r.HostName, "abc"); }},
    {"unquoted text refused", "[Host Name] = abc", [](SessionParams&) {}},
    {"empty value refused", "[Host Name] =", [](SessionParams&) {}},
    {"value may hold =", "[Host Name] = \"a=b\"", [](SessionParams& r) { std::strcpy(r.HostName, "a=b"); }},
    {"value may hold a bracket and =", "[User Name] = \"]=[\"", [](SessionParams& r) { std::strcpy(r.UserName, "]=["); }},
    {"39-character host name taken", "[Host Name] = \"" + std::string(39, 'h') + "\"",
     [](SessionParams& r) { std::memset(r.HostName, 'h', 39); }},
    {"40-character host name refused", "[Host Name] = \"" + std::string(40, 'h') + "\"", [](SessionParams&) {}},
    {"16-character login hint refused", "[Login Hint] = \"" + std::string(16, 'l') + "\"", [](SessionParams&) {}},
    {"empty font refused", "[Display Fonts] = \"\"", [](SessionParams&) {}},
    {"GBK text", "[Acknowledge Message] = \"新宋体\"",
     [](SessionParams& r) { std::strcpy(r.AcknowledgeMessage, "新宋体"); }},
    {"unknown names and malformed lines skipped", "[No Such Item] = 1\nHost Port = 5\n[] = 1\n= 3\n[Host Port] 7",
     [](SessionParams&) {}},
    {"port block", "[COM2]\n{\n[COM Speed] = 5\n[check MODE] = 2\n}",
     [](SessionParams& r) {
         // Block names are one-based, so COM2 fills ComPorts[1]. Sub-item names ignore letter case
         // ("check MODE"). Aux1's Physical COM is stored one lower (3 becomes 2), and a written 0
         // is refused.
         r.ComPorts[1].ComSpeed = 5;
         r.ComPorts[1].CheckMode = 2;
     }},
    {"block brace on the header line", "[COM3] {\n[COM Speed] = 4\n}\n[Host Port] = 8",
     [](SessionParams& r) {
         // A "{" on the header line opens the block too, and the item after the block's "}"
         // belongs to the section again.
         r.ComPorts[2].ComSpeed = 4;
         r.HostPort = 8;
     }},
    {"item after the block brace", "[COM1]\n{ [Data Bit] = 1\n}", [](SessionParams& r) { r.ComPorts[0].DataBit = 1; }},
    {"sub-item range", "[COM1]\n{\n[COM Speed] = 8\n}", [](SessionParams&) {}},
    {"physical COM is written one higher", "[Aux1]\n{\n[Physical COM] = 3\n}\n[Aux2]\n{\n[Physical COM] = 0\n}",
     [](SessionParams& r) { r.AuxPorts[0].PhysicalCom = 2; }},
    {"a block takes only its own sub-items", "[COM1]\n{\n[Physical COM] = 3\n[Host Port] = 9\n[Length] = 4\n}",
     [](SessionParams&) {}},
    {"sub-items outside a block are unknown", "[Data Bit] = 1\n[Physical COM] = 2", [](SessionParams&) {}},
    {"a block item is not a value", "[COM1] = 5", [](SessionParams&) {}},
    {"init-port block", "[User Init Port]\n{\n[Length] = 3\n[Port] = 2\n[Command Buffer] = \"abc\"\n}",
     [](SessionParams& r) {
         r.UserInitPort.Length = 3;
         r.UserInitPort.Port = 2;
         std::strcpy(r.UserInitPort.CommandBuffer, "abc");
     }},
    {"unknown block skipped whole", "[Foo]\n{\n[Host Port] = 1\n{\n}\n}\n[Host Port] = 2",
     [](SessionParams& r) { r.HostPort = 2; }},
    {"a field is not a block", "[Host Name]\n{\n[Data Bit] = 1\n[Host Port] = 1\n}\n[Host Port] = 7",
     [](SessionParams& r) { r.HostPort = 7; }},
    {"a block inside a block is skipped", "[COM1]\n{\n[COM2]\n{\n[COM Speed] = 3\n}\n[COM Speed] = 4\n}",
     [](SessionParams& r) { r.ComPorts[0].ComSpeed = 4; }},
    {"unpaired header brackets open no block", "[COM1)\n{\n[COM Speed] = 3\n}\n[Host Port] = 6",
     [](SessionParams& r) { r.HostPort = 6; }},
    {"deep nesting is skipped", DeeplyNested(2000) + "[Host Port] = 5",
     [](SessionParams& r) { r.HostPort = 5; }},
};

class ParameterSectionTest : public SettingsFileTest {};

// Each case is written to one file and read back into a record filled with 0x5A. The whole record
// must then equal the defaults with the case's changes, with no message box.
TEST_F(ParameterSectionTest, CaseTable) {
    for (const ParameterCase& c : kParameterCases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("case.conf");
        WriteFileBytes(path, ParameterFile(c.body));
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record;
        std::memset(&record, 0x5A, sizeof record);
        // Section 1 is read into a SessionParams; section 0 takes a std::string and section 2 a
        // KeyBindingTable.
        EXPECT_TRUE(ReadSettingsSection(1, &record));
        SessionParams expected = Defaults();
        c.expect(expected);
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
        EXPECT_EQ(BoxCount(), 0u);
    }
}

TEST_F(ParameterSectionTest, HeaderSpellings) {
    // The section header may differ in letter case and blanks, and may use angle or mixed
    // brackets. A task-name section before it is passed over, and a blank line may stand between
    // the header and its "{".
    for (const char* header : {"[ global   PARAMETERS ]", "<Global Parameters>", "[Global Parameters)", "(global parameters]"}) {
        SCOPED_TRACE(header);
        const std::string path = File("header.conf");
        WriteFileBytes(path, std::string("[Task Name Setting]\n{\n[TaskName] = \"t\"\n}\n") + header +
                                 "\n\n{\n[Host Port] = 2323\n}\n");
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record{};
        ASSERT_TRUE(ReadSettingsSection(1, &record));
        SessionParams expected = Defaults();
        expected.HostPort = 2323;
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    }
}

TEST_F(ParameterSectionTest, FileEndingInsideTheSectionKeepsWhatWasRead) {
    const std::string path = File("short.conf");
    // The file stops inside an open COM1 block: the read fails with a box, yet Host Port and
    // COM1's speed are kept.
    WriteFileBytes(path, "[Global Parameters]\n{\n[Host Port] = 2323\n[COM1]\n{\n[COM Speed] = 2\n");
    ASSERT_TRUE(SetSettingsFilePath(path));
    SessionParams record{};
    EXPECT_FALSE(ReadSettingsSection(1, &record));
    EXPECT_EQ(LastBoxText(), kReadFailed + "文件内容不完整");
    EXPECT_EQ(LastBoxCaption(), "读取配置");
    SessionParams expected = Defaults();
    expected.HostPort = 2323;
    expected.ComPorts[0].ComSpeed = 2;
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
}

// Where a "{" is expected, the box quotes the offending line's first word up to a blank ("[Host").
// A comment line in that place is an error too, quoted as "#".
TEST_F(ParameterSectionTest, BlockStartErrors) {
    struct {
        const char* what;
        std::string file;
        std::string box;
    } cases[] = {
        {"no brace after the section", "[Global Parameters]\n[Host Port] = 1\n}\n",
         kReadFailed + "错误的参数项起始标志: \"[Host\""},
        {"comment before the brace", "[Global Parameters]\n# c\n{\n}\n", kReadFailed + "错误的参数项起始标志: \"#\""},
        {"no brace after a port block", "[Global Parameters]\n{\n[COM1]\n[Data Bit] = 1\n}\n}\n",
         kReadFailed + "错误的参数项起始标志: \"[Data\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("brace.conf");
        WriteFileBytes(path, c.file);
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record{};
        EXPECT_FALSE(ReadSettingsSection(1, &record));
        EXPECT_EQ(LastBoxText(), c.box);
    }
}

// A missing file, or a file that lacks the requested section, makes the read fail without any box.
TEST_F(ParameterSectionTest, MissingSectionOrFileIsSilent) {
    SessionParams record{};
    ASSERT_TRUE(SetSettingsFilePath(File("absent.conf")));
    EXPECT_FALSE(ReadSettingsSection(1, &record));
    const std::string path = File("names.conf");
    WriteFileBytes(path, "[Task Name Setting]\n{\n[TaskName] = \"t\"\n}\n");
    ASSERT_TRUE(SetSettingsFilePath(path));
    EXPECT_FALSE(ReadSettingsSection(1, &record));
    SessionParams expected = Defaults();
    // The record is reset to the defaults even though the section was not found.
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);  // reset before the look-up
    KeyBindingTable table{};
    EXPECT_FALSE(ReadSettingsSection(2, &table));
    EXPECT_EQ(BoxCount(), 0u);
}

// A bad brace is one bad line: it is skipped, and the items before and
// after it are read. A block that lacks its closing brace ends at the
// section's end, or, in an indented file, where the indentation comes back
// to the block's own level.
const ParameterCase kBadBraceCases[] = {
    {"a stray { line", "[Host Port] = 2323\n{\n[Window Number] = 3",
     [](SessionParams& r) {
         // A lone "{" is a bad line on its own; the items on either side of it are still read.
         r.HostPort = 2323;
         r.WindowNumber = 3;
     }},
    {"a stray { with text after it", "[Host Port] = 2323\n{ [Host Name] = \"h\"\n[Window Number] = 3",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.WindowNumber = 3;
     }},
    {"an unquoted value ending in {", "[Host Port] = 2323\n[Host Name] = abc{\n[Window Number] = 3",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.WindowNumber = 3;
     }},
    {"a stray } between items", "[Host Port] = 2323\n}\n[Window Number] = 3",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.WindowNumber = 3;
     }},
    {"an unknown block without its }", "[Host Port] = 2323\n[Foo]\n{\n[Bar] = 1\n[Window Number] = 3",
     [](SessionParams& r) {
         // With the unknown block never closed, "[Window Number] = 3" after "[Bar]" still reaches
         // the record in this unindented file.
         r.HostPort = 2323;
         r.WindowNumber = 3;
     }},
    {"a port block without its }", "[Host Port] = 2323\n[COM1]\n{\n[COM Speed] = 2\n[Window Number] = 3",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.ComPorts[0].ComSpeed = 2;
         r.WindowNumber = 3;
     }},
    {"a port block without its } before the next block", "[COM1]\n{\n[COM Speed] = 2\n[COM2]\n{\n[COM Speed] = 3\n}",
     [](SessionParams& r) {
         r.ComPorts[0].ComSpeed = 2;
         r.ComPorts[1].ComSpeed = 3;
     }},
    {"an indented port block without its }",
     "\t[Host Port] = 2323\n\t[COM1]\n\t{\n\t\t[COM Speed] = 2\n\t\n\t[COM2]\n\t{\n\t\t[COM Speed] = 3\n\t}\n"
     "\t[Window Number] = 3",
     [](SessionParams& r) {
         // The tab-only line inside COM1 counts as blank. "\t[COM2]" returns to COM1's own
         // indentation and ends COM1, so COM2 and Window Number are read in their places.
         r.HostPort = 2323;
         r.ComPorts[0].ComSpeed = 2;
         r.ComPorts[1].ComSpeed = 3;
         r.WindowNumber = 3;
     }},
    {"an indented unknown block without its }", "\t[Foo]\n\t{\n\t\t[Host Port] = 1\n\t[Window Number] = 3",
     [](SessionParams& r) { r.WindowNumber = 3; }},
    {"an unindented block keeps items at its own level", "[COM1]\n{\n[COM Speed] = 2\n[Host Port] = 1\n}\n[Window Number] = 3",
     [](SessionParams& r) {
         // With its "}" in place, COM1 refuses "[Host Port]" as a sub-item it does not have, so
         // Host Port keeps its default.
         r.ComPorts[0].ComSpeed = 2;
         r.WindowNumber = 3;
     }},
};

// Each case is followed by a Function Keys section. Section 1 must still succeed, and section 2
// must still find F1 (0x81), so a bad brace neither swallows nor is swallowed by the function
// keys.
TEST_F(ParameterSectionTest, BadBracesAreSkippedAndReadingGoesOn) {
    for (const ParameterCase& c : kBadBraceCases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("brace.conf");
        // The function keys follow, as in every file the programs write:
        // nothing of them may be taken for the parameters' end.
        WriteFileBytes(path, ParameterFile(c.body) + "\r\n[Function Keys]\r\n{\r\n\t[F1] = \\x1bOP\r\n}\r\n");
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record{};
        EXPECT_TRUE(ReadSettingsSection(1, &record));
        SessionParams expected = Defaults();
        c.expect(expected);
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
        KeyBindingTable table{};
        EXPECT_TRUE(ReadSettingsSection(2, &table));
        EXPECT_NE(FindKeyBinding(table, 0x81), nullptr);
        EXPECT_EQ(BoxCount(), 0u) << LastBoxText();
    }
}

// Neither the section nor the unknown block is closed; the "[Function Keys]" header ends both, and
// the read succeeds with Host Port 2323.
TEST_F(ParameterSectionTest, SectionWithoutItsCloseEndsAtTheNextSection) {
    const std::string path = File("open.conf");
    WriteFileBytes(path, "[Global Parameters]\n{\n[Host Port] = 2323\n[Foo]\n{\n"
                         "[Function Keys]\n{\n[F1] = x\n}\n");
    ASSERT_TRUE(SetSettingsFilePath(path));
    SessionParams record{};
    EXPECT_TRUE(ReadSettingsSection(1, &record));
    EXPECT_EQ(record.HostPort, 2323);
    EXPECT_EQ(BoxCount(), 0u) << LastBoxText();
}

// A section whose own "}" is missing. Braces pair by balance: the "}" of a
// block closes that block, never the section. The section then runs to the
// next section, whose header ends it, or to the end of the file, which fails
// the read; either way every item up to there is read.
struct UnclosedCase {
    const char* what;
    std::string body;  // the lines after the section's "{"
    std::string next;  // the section that follows; empty: the file ends
    std::function<void(SessionParams&)> expect;
};

// The programs' function-key section, with CRLF and tabs. In the file the value is the text
// "\x1bOP", which the reader stores as the ESC byte followed by "OP".
const std::string kKeysAfter = "\r\n[Function Keys]\r\n{\r\n\t[F1] = \\x1bOP\r\n}\r\n";
const std::string kTaskNameAfter = "[Task Name Setting]\n{\n[TaskName] = \"t\"\n}\n";
const std::string kItemAfterPortBlock = "[COM1]\n{\n[COM Speed] = 2\n}\n[Host Port] = 2323\n";
// The same items with the tabs and tab-only lines that the programs write.
const std::string kIndentedItemAfterPortBlock =
    "\t[COM1]\r\n\t{\r\n\t\t[COM Speed] = 2\r\n\t\t\r\n\t}\r\n\t\r\n\t[Host Port] = 2323\r\n\t\r\n";

// The expected changes for the cases that set COM1's speed to 2 and then Host Port to 2323 after
// the block.
void PortAfterComBlock(SessionParams& r) {
    r.ComPorts[0].ComSpeed = 2;
    r.HostPort = 2323;
}

const UnclosedCase kUnclosedCases[] = {
    {"an item after a port block, the file ends", kItemAfterPortBlock, "", PortAfterComBlock},
    {"the same as the programs indent it", kIndentedItemAfterPortBlock, "", PortAfterComBlock},
    {"no line end at the end of the file", "[COM1]\n{\n[COM Speed] = 2\n}\n[Host Port] = 2323", "", PortAfterComBlock},
    {"an item after an unknown block", "[Foo]\n{\n[Host Port] = 1\n}\n[Host Port] = 2323\n", "",
     [](SessionParams& r) { r.HostPort = 2323; }},
    {"items after blocks of each shape", "[COM1] {\n[COM Speed] = 2\n}\n[Aux1]\n{\n[Physical COM] = 3\n}\n[Window Number] = 3\n",
     "",
     [](SessionParams& r) {
         r.ComPorts[0].ComSpeed = 2;
         r.AuxPorts[0].PhysicalCom = 2;
         r.WindowNumber = 3;
     }},
    {"an item after a port block, the function keys follow", kItemAfterPortBlock, kKeysAfter, PortAfterComBlock},
    {"the same as the programs indent it, the function keys follow", kIndentedItemAfterPortBlock, kKeysAfter,
     PortAfterComBlock},
    {"the items after the last port block of the record",
     "[User Init Port]\n{\n[Length] = 3\n}\n[Debug Type] = 1\n[Start Hotkey] = 75\n[Additional Data] = \"bpv:1.3;\"\n",
     kKeysAfter,
     [](SessionParams& r) {
         r.UserInitPort.Length = 3;
         r.DebugType = 1;
         r.StartHotkey = 75;
         std::strcpy(r.AdditionalData, "bpv:1.3;");
     }},
    {"the task name follows", kItemAfterPortBlock, kTaskNameAfter, PortAfterComBlock},
};

// sink_.Clear resets the box count for each case. The read must succeed exactly when another
// section follows, and fail with one box when the file ends inside the section.
TEST_F(ParameterSectionTest, ASectionWithoutItsCloseIsReadToTheNextSectionOrFailsAtTheEnd) {
    for (const UnclosedCase& c : kUnclosedCases) {
        SCOPED_TRACE(c.what);
        sink_.Clear();
        const std::string path = File("unclosed.conf");
        WriteFileBytes(path, "[VersionInfo]\r\n{\r\n\t[Version] = \"\"\r\n}\r\n\r\n[Global Parameters]\r\n{\r\n" +
                                 c.body + c.next);
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record;
        std::memset(&record, 0x5A, sizeof record);
        const bool endsInside = c.next.empty();
        EXPECT_EQ(ReadSettingsSection(1, &record), !endsInside);
        SessionParams expected = Defaults();
        c.expect(expected);
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
        if (endsInside) {
            EXPECT_EQ(LastBoxText(), kReadFailed + "文件内容不完整");
            EXPECT_EQ(BoxCount(), 1u);
        } else {
            EXPECT_EQ(BoxCount(), 0u) << LastBoxText();
        }
    }
}

// Lines after the section's "}" are no part of the section: the read fails
// and names the first of them. Where one stray "}" stands at the level of
// a section that lost its own, that brace is taken for the section's
// close; with a section after it the read names the line after it, and
// where the file ends and the lines after it are the section's own items,
// the section lacks its close: the read fails as incomplete, holding every
// item of the file.
struct TrailingLinesCase {
    const char* what;
    std::string body;  // the lines after the section's "{"
    std::string next;  // the section that follows; empty: the file ends
    std::string box;
    std::function<void(SessionParams&)> expect;  // applied to the defaults
};

// COM1's "}" appears twice. With a section after it, the read names "[COM2]" as the first trailing
// line and keeps only Host Port and COM1's speed. When the file ends instead, all five items are
// read and the read fails as incomplete.
const std::string kDoubledBlockBrace =
    "\t[Host Port] = 2323\r\n\t[COM1]\r\n\t{\r\n\t\t[COM Speed] = 2\r\n\t\t\r\n\t}\r\n\t}\r\n\t\r\n"
    "\t[COM2]\r\n\t{\r\n\t\t[COM Speed] = 3\r\n\t\t\r\n\t}\r\n\t\r\n"
    "\t[Server Type] = 77\r\n\t[Start Hotkey] = 81359\r\n\t\r\n\r\n";

// The expected changes when every item of the doubled-brace body is read.
void PortBlocksAndTheItemsAfterThem(SessionParams& r) {
    r.HostPort = 2323;
    r.ComPorts[0].ComSpeed = 2;
    r.ComPorts[1].ComSpeed = 3;
    r.ServerType = 77;
    r.StartHotkey = 81359;
}

// After a stray "}", the comment and blank lines are passed over, so the box names "[Window
// Number] = 3". A header with an extra byte matches no known section and counts as a trailing
// line.
const TrailingLinesCase kTrailingLinesCases[] = {
    {"a port block's } doubled, the function keys follow", kDoubledBlockBrace, kKeysAfter,
     kReadFailed + "参数项结束标志之后还有内容" + kSuffix + "\"[COM2]\"",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.ComPorts[0].ComSpeed = 2;
     }},
    {"a port block's } doubled, the task name follows", kDoubledBlockBrace, kTaskNameAfter,
     kReadFailed + "参数项结束标志之后还有内容" + kSuffix + "\"[COM2]\"",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.ComPorts[0].ComSpeed = 2;
     }},
    {"a port block's } doubled, the file ends", kDoubledBlockBrace, "", kReadFailed + "文件内容不完整",
     PortBlocksAndTheItemsAfterThem},
    {"a stray } between items, the function keys follow", "[Host Port] = 2323\n}\n# c\n\n[Window Number] = 3\n",
     kKeysAfter, kReadFailed + "参数项结束标志之后还有内容" + kSuffix + "\"[Window Number] = 3\"",
     [](SessionParams& r) { r.HostPort = 2323; }},
    {"an unknown header after the section, the file ends",
     "[Host Port] = 2323\r\n}\r\n\r\n[Function Keys]\x80\r\n{\r\n\t[F1] = \\x1bOP\r\n}\r\n", "",
     kReadFailed + "参数项结束标志之后还有内容" + kSuffix + "\"[Function Keys]\x80\"",
     [](SessionParams& r) { r.HostPort = 2323; }},
    {"a stray } between items, the file ends", "[Host Port] = 2323\n}\n[Window Number] = 3\n", "",
     kReadFailed + "文件内容不完整",
     [](SessionParams& r) {
         r.HostPort = 2323;
         r.WindowNumber = 3;
     }},
};

// Each case must fail with exactly one box, whose text matches, while the record keeps what the
// case lists.
TEST_F(ParameterSectionTest, LinesAfterTheSectionsCloseFailTheRead) {
    for (const TrailingLinesCase& c : kTrailingLinesCases) {
        SCOPED_TRACE(c.what);
        sink_.Clear();
        const std::string path = File("trailing.conf");
        WriteFileBytes(path, "[VersionInfo]\r\n{\r\n\t[Version] = \"\"\r\n}\r\n\r\n[Global Parameters]\r\n{\r\n" +
                                 c.body + c.next);
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record;
        std::memset(&record, 0x5A, sizeof record);
        EXPECT_FALSE(ReadSettingsSection(1, &record));
        EXPECT_EQ(BoxCount(), 1u);
        EXPECT_EQ(LastBoxText(), c.box);
        SessionParams expected = Defaults();
        c.expect(expected);
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    }
}

// A FIFO or a device in a session file's place is refused unread: nothing
// blocks and nothing endless is read.
TEST_F(ParameterSectionTest, WhatIsNotARegularFileIsRefusedUnread) {
    // mkfifo makes a FIFO, and /dev/zero is a device that never ends. Both must be refused before
    // any read, with a box that names the path.
    const std::string fifo = File("fifo.conf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(SetSettingsFilePath(path));
        SessionParams record{};
        EXPECT_FALSE(ReadSettingsSection(1, &record));
        EXPECT_EQ(LastBoxText(), kReadFailed + "配置文件: \"" + path + "\" 不是普通文件");
    }
}

// Only section numbers 0, 1 and 2 are accepted, for reading and for writing. A null record is
// refused. An empty path is accepted by SetSettingsFilePath, yet reads and writes then fail, and
// none of these refusals shows a box.
TEST_F(ParameterSectionTest, SectionNumbersOutsideTheThreeAreRefused) {
    const std::string path = File("any.conf");
    WriteFileBytes(path, ParameterFile("[Host Port] = 1"));
    ASSERT_TRUE(SetSettingsFilePath(path));
    SessionParams record{};
    for (int n : {-1, 3, 31, 32, 1000}) {
        EXPECT_FALSE(ReadSettingsSection(n, &record)) << n;
        EXPECT_FALSE(WriteSettingsSection(n, &record)) << n;
    }
    EXPECT_FALSE(ReadSettingsSection(1, nullptr));
    ASSERT_TRUE(SetSettingsFilePath(""));
    EXPECT_FALSE(ReadSettingsSection(1, &record));
    EXPECT_FALSE(WriteSettingsSection(1, &record));
    EXPECT_EQ(BoxCount(), 0u);
}

// read is the expected result of reading section 0, name is the text expected when it succeeds,
// and box is what LastBoxText must give afterwards.
struct TaskNameCase {
    const char* what;
    std::string section;  // the lines after the section header
    bool read;
    std::string name;
    std::string box;
};

// The value's outer quotes are removed and inner ones kept, so "a="b" gives a="b. Errors with a
// position end with kSuffix and the quoted line. For a missing "}", the box names the next line,
// or "" when the file ends after the item.
const TaskNameCase kTaskNameCases[] = {
    {"quoted name", "{\n[TaskName] = \"Bank 1\"\n}\n", true, "Bank 1", ""},
    {"letter case and blanks around the item name", "{\n[  taskNAME ] = \"x\"\n}\n", true, "x", ""},
    {"$(null)", "{\n[TaskName] = $(null)\n}\n", true, "", ""},
    {"comment inside the block", "{\n# c\n[TaskName] = \"x\"\n}\n", true, "x", ""},
    {"value with = and quotes", "{\n[TaskName] = \"a=\"b\"\n}\n", true, "a=\"b", ""},
    {"no separator", "{\n[TaskName] \"x\"\n}\n", false, "",
     kReadFailed + "此参数项中未包含分隔符 \"=\"" + kSuffix + "\"[TaskName] \"x\"\""},
    {"nothing before =", "{\n= \"x\"\n}\n", false, "", kReadFailed + "参数项为空" + kSuffix + "\"= \"x\"\""},
    {"name without brackets", "{\nTaskName = \"x\"\n}\n", false, "",
     kReadFailed + "参数名称的格式不正确" + kSuffix + "\"TaskName = \"x\"\""},
    {"empty name", "{\n[ ] = \"x\"\n}\n", false, "", kReadFailed + "参数名称为空" + kSuffix + "\"[ ] = \"x\"\""},
    {"empty value", "{\n[TaskName] =\n}\n", false, "", kReadFailed + "参数项的值为空" + kSuffix + "\"[TaskName] =\""},
    {"other item name", "{\n[Name] = \"x\"\n}\n", false, "",
     kReadFailed + "参数名称与预定义的名称不匹配:\n\"Name\"\n\"TaskName\"\n"},
    {"unquoted value", "{\n[TaskName] = abc\n}\n", false, "",
     kReadFailed + "文本类型参数的值不正确:\n\"abc\"\n" + kSuffix + "\"TaskName\""},
    {"no closing brace", "{\n[TaskName] = \"x\"\n[Other] = 1\n", false, "",
     kReadFailed + "错误的参数项结束标志: \"[Other]\""},
    {"end of file after the item", "{\n[TaskName] = \"x\"\n", false, "", kReadFailed + "错误的参数项结束标志: \"\""},
    {"end of file in the block", "{\n", false, "", kReadFailed + "文件内容不完整"},
};

class TaskNameSectionTest : public SettingsFileTest {};

TEST_F(TaskNameSectionTest, CaseTable) {
    for (const TaskNameCase& c : kTaskNameCases) {
        SCOPED_TRACE(c.what);
        sink_.Clear();
        const std::string path = File("task.conf");
        WriteFileBytes(path, "[Task Name Setting]\n" + c.section);
        ASSERT_TRUE(SetSettingsFilePath(path));
        // Starting from "old" shows that a failed read leaves the name unchanged.
        std::string name = "old";
        EXPECT_EQ(ReadSettingsSection(0, &name), c.read);
        EXPECT_EQ(name, c.read ? c.name : "old");
        EXPECT_EQ(LastBoxText(), c.box);
    }
}

class FunctionKeySectionTest : public SettingsFileTest {};

// Comments with "#" and "//" are skipped, and a name in angle brackets is accepted. <Ctrl_F2> is
// 0x200 | 0x82 = 0x282, and its unquoted value "a b" keeps its blank, giving length 3.
TEST_F(FunctionKeySectionTest, ReadsKeysWithCommentsAndBraces) {
    const std::string path = File("keys.conf");
    WriteFileBytes(path,
                   "[Function Keys]\r\n{\r\n\t# the bank keys\r\n\t[F1] = \\x1bOP\r\n\t// more\r\n"
                   "\t<Ctrl_F2>=a b\r\n\t\r\n}\r\n");
    ASSERT_TRUE(SetSettingsFilePath(path));
    KeyBindingTable table{};
    ASSERT_TRUE(ReadSettingsSection(2, &table));
    ASSERT_NE(FindKeyBinding(table, 0x81), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(FindKeyBinding(table, 0x81)->bytes), 3), "\x1bOP");
    ASSERT_NE(FindKeyBinding(table, 0x282), nullptr);
    EXPECT_EQ(FindKeyBinding(table, 0x282)->length, 3);
    EXPECT_EQ(BoxCount(), 0u);
}

// When the file ends before the section's "}", the box text depends on whether the last line had a
// line end. A duplicate key is named with its code in hexadecimal, "(81)" for F1.
TEST_F(FunctionKeySectionTest, ErrorsAreShown) {
    struct {
        const char* what;
        std::string section;
        std::string box;
    } cases[] = {
        {"no brace", "[F1] = x\n}\n", kReadFailed + "错误的参数项起始标志: \"[F1]\""},
        // The file ends before the section's "}": the last line read with
        // or without its line end.
        {"no closing brace", "{\n[F1] = x\n", kReadFailed + "读取功能键键值时不能获取数据流"},
        {"no closing brace, CRLF", "{\r\n[F1] = x\r\n", kReadFailed + "读取功能键键值时不能获取数据流"},
        {"no closing brace, a comment last", "{\n[F1] = x\n# end\n", kReadFailed + "读取功能键键值时不能获取数据流"},
        {"no closing brace and no last line end", "{\n[F1] = x", kReadFailed + "此组功能键设置没有结束符号"},
        {"no last line end after a comment", "{\n[F1] = x\n# end", kReadFailed + "此组功能键设置没有结束符号"},
        {"no last line end after blanks", "{\n[F1] = x\n  ", kReadFailed + "此组功能键设置没有结束符号"},
        {"the file ends after the brace", "{\n", kReadFailed + "读取功能键键值时不能获取数据流"},
        {"the file ends at the brace", "{", kReadFailed + "此组功能键设置没有结束符号"},
        {"bad key name", "{\n[Nope] = x\n}\n", kReadFailed + "无效的功能键键名" + kSuffix + "\"[Nope] = x\""},
        {"duplicate key", "{\n[F1] = x\n[F1] = y\n}\n", kReadFailed + "找到重复定义的功能键键名: \"F1\" (81)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("keys.conf");
        WriteFileBytes(path, "[Function Keys]\n" + c.section);
        ASSERT_TRUE(SetSettingsFilePath(path));
        KeyBindingTable table{};
        EXPECT_FALSE(ReadSettingsSection(2, &table));
        EXPECT_EQ(LastBoxText(), c.box);
    }
}

// F1's 42-byte value and F2's "\x1" are left out without a box, while the read succeeds and F3 is
// stored.
TEST_F(FunctionKeySectionTest, ValuesThatDoNotFitARecordAreLeftOut) {
    const std::string path = File("keys.conf");
    WriteFileBytes(path, "[Function Keys]\n{\n[F1] = " + std::string(42, 'a') + "\n[F2] = \\x1\n[F3] = ok\n}\n");
    ASSERT_TRUE(SetSettingsFilePath(path));
    KeyBindingTable table{};
    ASSERT_TRUE(ReadSettingsSection(2, &table));
    EXPECT_EQ(FindKeyBinding(table, 0x81), nullptr);
    EXPECT_EQ(FindKeyBinding(table, 0x82), nullptr);
    ASSERT_NE(FindKeyBinding(table, 0x83), nullptr);
}

// The format's pieces on their own.
TEST(SessionFileText, Numbers) {
    // ParseDecimal accepts a sign and a leading blank. "-1" wraps to 0xFFFFFFFF, and 4294967295 is
    // the largest value taken. 4294967296, -2147483649, trailing letters, a "0x" prefix and empty
    // text are refused.
    struct {
        const char* text;
        bool decimal;
        std::uint32_t value;
    } decimals[] = {
        {"23", true, 23},      {"+23", true, 23},          {"-1", true, 0xFFFFFFFFu}, {"4294967295", true, 0xFFFFFFFFu},
        {"4294967296", false, 0}, {"-2147483649", false, 0}, {"23x", false, 0},       {"0x17", false, 0},
        {"", false, 0},        {" 1", true, 1},
    };
    for (const auto& c : decimals) {
        std::uint32_t value = 0;
        EXPECT_EQ(Tessaro::ParseDecimal(c.text, value), c.decimal) << c.text;
        if (c.decimal) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::uint32_t hex = 0;
    // ParseHex reads digits in either letter case, with or without "0x". Nine digits ("100000000")
    // exceed 32 bits and are refused.
    for (const char* text : {"c0c0c0", "C0C0C0", "0xc0c0c0"}) {
        ASSERT_TRUE(Tessaro::ParseHex(text, hex)) << text;
        EXPECT_EQ(hex, 0xC0C0C0u);
    }
    EXPECT_FALSE(Tessaro::ParseHex("100000000", hex));
    // The hexadecimal switch does not stay behind in the shared stream.
    std::uint32_t after = 0;
    ASSERT_TRUE(Tessaro::ParseDecimal("10", after));
    EXPECT_EQ(after, 10u);

    // truth starts at 9 so that each successful parse visibly overwrites it. Surrounding blanks
    // and letter case are ignored for "TRUE", "0" reads as false, and "yes", "-1" and empty text
    // are refused.
    std::uint32_t truth = 9;
    EXPECT_TRUE(Tessaro::ParseBool(" TRUE ", truth));
    EXPECT_EQ(truth, 1u);
    EXPECT_TRUE(Tessaro::ParseBool("0", truth));
    EXPECT_EQ(truth, 0u);
    EXPECT_FALSE(Tessaro::ParseBool("yes", truth));
    EXPECT_FALSE(Tessaro::ParseBool("-1", truth));
    EXPECT_FALSE(Tessaro::ParseBool("", truth));
}

TEST(SessionFileText, LineShapes) {
    // A comment line is blanks followed by "#" or "//"; a single "/" does not make one.
    EXPECT_TRUE(Tessaro::IsCommentLine("  # x"));
    EXPECT_TRUE(Tessaro::IsCommentLine("\t// x"));
    EXPECT_FALSE(Tessaro::IsCommentLine("/ x"));
    // Blank lines may hold spaces, tabs, CR, VT and FF.
    EXPECT_TRUE(Tessaro::IsBlankLine(" \t\r\v\f"));
    EXPECT_TRUE(Tessaro::IsBracketedName("[a]"));
    EXPECT_FALSE(Tessaro::IsBracketedName("[a)"));
    // Brackets must pair, and an empty name between them does not count.
    EXPECT_FALSE(Tessaro::IsBracketedName("[]"));
    // A GBK character whose trail byte is "}" or "]" does not end a block
    // or a name.
    EXPECT_FALSE(Tessaro::IsBlockEnd("a\x81}"));
    EXPECT_TRUE(Tessaro::IsBlockEnd("a}"));
    EXPECT_FALSE(Tessaro::IsBracketedName("[a\x81]"));

    std::string name, value;
    // The split is made at the "=" after the name's "]", so an "=" inside the value stays in it.
    // Blanks are trimmed around the name and runs of them inside it become one: "[ Host   Name ]"
    // gives "Host Name".
    ASSERT_TRUE(Tessaro::SplitItemLine("[Host Name] = \"a=b\"", name, value, false));
    EXPECT_EQ(name, "Host Name");
    EXPECT_EQ(value, "\"a=b\"");
    ASSERT_TRUE(Tessaro::SplitItemLine("[ Host   Name ]=x", name, value, false));
    EXPECT_EQ(name, "Host Name");

    // The results match taking the highest of bits 0 to 2: 6 gives 2, 3 gives 1 and 1 gives 0,
    // while 8, which has none of those bits, gives -1.
    EXPECT_EQ(Tessaro::SectionIndexFromMask(Tessaro::SectionMask{6}), 2);
    EXPECT_EQ(Tessaro::SectionIndexFromMask(Tessaro::SectionMask{3}), 1);
    EXPECT_EQ(Tessaro::SectionIndexFromMask(Tessaro::SectionMask{1}), 0);
    EXPECT_EQ(Tessaro::SectionIndexFromMask(Tessaro::SectionMask{8}), -1);
    // A mask with two bits set, 3, yields no reader.
    EXPECT_EQ(Tessaro::CreateTextReader(Tessaro::SectionMask{3}), nullptr);
}

}  // namespace
