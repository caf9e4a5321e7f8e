// The session object and its sections: the exact bytes of a whole file,
// section replacement that keeps the rest, a failed rewrite that keeps the
// old file, and a write-then-read round trip of every catalogue field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SettingsFileTestSupport.h"
#include "platform/FileSizeLimit.h"
#include "platform/Gbk.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/HotkeyNames.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace {

using kelvara::testing::ReadFileBytes;
using kelvara::testing::SettingsFileTest;
using kelvara::testing::WriteFileBytes;
using Tessaro::CSessionSetting;
using Tessaro::SectionMask;

// Rooted at KELVARA_SOURCE_DIR, so the reference files are read from the source tree rather than
// from the directory the tests run in.
const std::string kDataDir = std::string(KELVARA_SOURCE_DIR) + "/tests/sessionobjects/settingdata/data/";

// Gives the baseline record that SetSessionRecordDefaults fills. A load of a file with no
// parameter section is expected to produce exactly this record, as AMissingSectionIsWrittenEmpty
// checks.
SessionParams Defaults() {
    SessionParams record;
    SetSessionRecordDefaults(&record);
    return record;
}

// Compares every byte, including the gaps that no catalogue field covers. It only holds when both
// sides zero those gaps the same way, as the defaults and the reader are expected to do.
bool SameRecord(const SessionParams& a, const SessionParams& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Replaces only the first match. When the pattern is absent, the text comes back unchanged, so a
// damage case whose pattern no longer occurs would leave the file as the programs wrote it.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Adds one helper on top of the settings-file fixture: it builds a complete three-section file
// through CSessionSetting. Most tests then damage that file, rewrite one of its sections, or read
// it back.
class SessionFileTest : public SettingsFileTest {
protected:
    // A file with all three sections: task "Bank", port 2323, F1 bound.
    std::string MakeFullFile(const std::string& name) {
        CSessionSetting session;
        session.SetPath(File(name));
        session.TaskName() = "Bank";
        session.Params() = Defaults();
        session.Params().HostPort = 2323;
        EXPECT_TRUE(SetKeyBinding(session.KeyBindings(), 0x81, 3, "\x1bOP"));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function. A failed
        // save is still reported, and the path is returned anyway.
        EXPECT_TRUE(session.Save(SectionMask::All));
        return session.Path();
    }
};

#if KELVARA_EXEC_CHARSET_GBK
// Runs only when the execution charset is GBK, because the record's default font names are
// character literals whose bytes depend on that charset, and the golden file holds GBK bytes.
TEST_F(SessionFileTest, WholeFileMatchesTheGoldenBytes) {
    CSessionSetting session;
    session.SetPath(File("golden.conf"));
    session.Params() = Defaults();
    // Two fields moved off their defaults, so the golden bytes pin more than what
    // SetSessionRecordDefaults alone produces.
    session.Params().CommunicationMode = 1;
    session.Params().ComPorts[0].ComProtocol = 0;
    ASSERT_TRUE(SetKeyBinding(session.KeyBindings(), 0x81, 3, "\x1bOP"));
    ASSERT_TRUE(session.Save(SectionMask::All));

    std::string golden = ReadFileBytes(kDataDir + "golden_session.conf");
    ASSERT_FALSE(golden.empty());
    // The golden file carries the placeholder @VERSION@ where the version text goes. The
    // comparison therefore holds whatever version the build reports, including an empty one.
    golden = Replace(golden, "@VERSION@", Tessaro::SessionFileVersionText());
    EXPECT_EQ(ReadFileBytes(session.Path()), golden);

    CSessionSetting back;
    back.SetPath(session.Path());
    ASSERT_TRUE(back.Load(SectionMask::All));
    EXPECT_TRUE(SameRecord(back.Params(), session.Params()));
    // The task name was never set, so an empty task name must round-trip as an empty string.
    EXPECT_EQ(back.TaskName(), "");
    // A raw memcmp of the whole table: the loaded bindings must land in the same record slots and
    // leave the unused bytes zero.
    EXPECT_EQ(std::memcmp(&back.KeyBindings(), &session.KeyBindings(), sizeof(KeyBindingTable)), 0);
}
#endif

TEST_F(SessionFileTest, VersionStampIsTheProgramVersionOrEmpty) {
    std::string version = Tessaro::SessionFileVersionText();
    if (!version.empty()) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "v%d.%d.%d.0", KELVARA_VERSION_MAJOR, KELVARA_VERSION_MINOR,
                      KELVARA_VERSION_PATCH);
        EXPECT_EQ(version, expected);
    }
    const std::string path = MakeFullFile("version.conf");
    // The stamp is a tab-indented, quoted, CRLF-ended line. With an empty version it reads
    // \t[Version] = "" followed by CRLF.
    EXPECT_NE(ReadFileBytes(path).find("\t[Version] = \"" + version + "\"\r\n"), std::string::npos);
}

// Section numbers used by WriteSettingsSection and ReadSettingsSection are 0 for the task name, 1
// for the parameters and 2 for the function keys. Each section's pointer argument has the matching
// type.
TEST_F(SessionFileTest, WritingOneSectionOfANewFileCreatesTheOthersEmpty) {
    const std::string path = File("new.conf");
    ASSERT_TRUE(SetSettingsFilePath(path));
    const std::string name = "新建";
    ASSERT_TRUE(WriteSettingsSection(0, &name));
    const std::string bytes = ReadFileBytes(path);
    // The file opens with the 15 bytes "[VersionInfo]\r\n".
    EXPECT_EQ(bytes.compare(0, 15, "[VersionInfo]\r\n"), 0);
    EXPECT_NE(bytes.find("[Task Name Setting]\r\n{\r\n\t[TaskName] = \"" + name + "\"\r\n\t\r\n}\r\n\r\n"),
              std::string::npos);
    // The sections not supplied are written from an all-zero record, so Host Port is 0 here and
    // not the default 23.
    EXPECT_NE(bytes.find("\t[Host Port] = 0\r\n"), std::string::npos);  // a zero record
    const std::string emptyKeys = "[Function Keys]\r\n{\r\n\t\r\n}\r\n\r\n";
    ASSERT_GT(bytes.size(), emptyKeys.size());
    // The function keys section is written last, and when empty it holds only a blank tab line
    // between its braces.
    EXPECT_EQ(bytes.substr(bytes.size() - emptyKeys.size()), emptyKeys);

    std::string back;
    // Reads the name back through the same settings path, so the file is readable by the section
    // reader and not only by CSessionSetting.
    ASSERT_TRUE(ReadSettingsSection(0, &back));
    EXPECT_EQ(back, name);
}

TEST_F(SessionFileTest, ReplacingOneSectionKeepsTheOthers) {
    const std::string path = MakeFullFile("keep.conf");
    ASSERT_TRUE(SetSettingsFilePath(path));
    SessionParams record = Defaults();
    record.WindowNumber = 4;
    // Replaces only the parameter section of a file that has all three sections. The task name and
    // the binding of key 0x81 must come through unchanged.
    ASSERT_TRUE(WriteSettingsSection(1, &record));

    CSessionSetting back;
    back.SetPath(path);
    ASSERT_TRUE(back.Load(SectionMask::All));
    EXPECT_EQ(back.TaskName(), "Bank");
    EXPECT_TRUE(SameRecord(back.Params(), record));
    ASSERT_NE(FindKeyBinding(back.KeyBindings(), 0x81), nullptr);
    EXPECT_EQ(GetSettingsFilePath(), path);  // not the name of any temporary file
}

TEST_F(SessionFileTest, AMissingSectionIsWrittenEmpty) {
    const std::string path = File("partial.conf");
    // LF line ends, no indentation, and no parameter or key section at all. Writing keys must
    // still succeed silently, and a later load fills the missing parameters with the defaults.
    WriteFileBytes(path, "[Task Name Setting]\n{\n[TaskName] = \"Post\"\n}\n");
    ASSERT_TRUE(SetSettingsFilePath(path));
    KeyBindingTable keys{};
    ASSERT_TRUE(SetKeyBinding(keys, 0x82, 1, "x"));
    ASSERT_TRUE(WriteSettingsSection(2, &keys));
    EXPECT_EQ(BoxCount(), 0u);

    CSessionSetting back;
    back.SetPath(path);
    ASSERT_TRUE(back.Load(SectionMask::All));
    EXPECT_EQ(back.TaskName(), "Post");
    EXPECT_TRUE(SameRecord(back.Params(), Defaults()));
    ASSERT_NE(FindKeyBinding(back.KeyBindings(), 0x82), nullptr);
}

TEST_F(SessionFileTest, AnUnreadableSectionStopsTheWrite) {
    const std::string path = File("broken.conf");
    // The unquoted value leaves the task name section unreadable. Writing a different section must
    // then be refused, with the file left as it was and at least one box shown.
    const std::string broken = "[Task Name Setting]\n{\n[TaskName] = unquoted\n}\n[Global Parameters]\n{\n}\n";
    WriteFileBytes(path, broken);
    ASSERT_TRUE(SetSettingsFilePath(path));
    KeyBindingTable keys{};
    EXPECT_FALSE(WriteSettingsSection(2, &keys));
    EXPECT_EQ(ReadFileBytes(path), broken);
    EXPECT_GE(BoxCount(), 1u);
}

TEST_F(SessionFileTest, AFailedRewriteKeepsTheOldFileByteForByte) {
    const std::string path = MakeFullFile("faults.conf");
    const std::string before = ReadFileBytes(path);
    ASSERT_TRUE(SetSettingsFilePath(path));
    // The box names the step that failed and its cause (an injected fault
    // fails with EIO).
    const std::string quoted = "\"" + path + "\"";
    // One expected box text per injected step. The open failure names only the file, while every
    // later step appends the cause text for EIO. The rename step uses a different verb from the
    // write-side steps.
    const std::pair<const char*, std::string> steps[] = {
        {"open", "无法打开配置文件: " + quoted},
        {"write", "无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"chmod", "无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"fsync", "无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"link", "无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"close", "无法写入配置文件: " + quoted + "\n读写设备出错"},
        {"rename", "无法替换配置文件: " + quoted + "\n读写设备出错"},
    };
    for (const auto& [step, text] : steps) {
        // The link step is skipped where UnnamedTemporaryFilesWork reports false for the test
        // folder.
        if (std::string(step) == "link" && !kelvara::platform::UnnamedTemporaryFilesWork(folder_.Path())) continue;
        SCOPED_TRACE(step);
        // The sink is cleared so that LastBoxText reflects only this step's failure.
        sink_.Clear();
        FailRewriteAt(step);
        const std::string name = "changed";
        EXPECT_FALSE(WriteSettingsSection(0, &name));
        // Whatever step failed, the target file must still hold its old bytes.
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_EQ(LastBoxText(), std::string("保存失败") + ":\n" + text);
        EXPECT_EQ(LastBoxCaption(), "保存配置");
    }
    // With the hook removed, the same write succeeds. This shows that the failures came only from
    // the hook and left nothing behind that blocks a later rewrite.
    kelvara::platform::SetRewriteFaultHook(nullptr);
    const std::string name = "changed";
    EXPECT_TRUE(WriteSettingsSection(0, &name));
}

// A real failure, not an injected one: a file size limit makes the write
// fail with EFBIG, and the box names that cause.
TEST_F(SessionFileTest, ARealWriteFailureNamesItsCause) {
    const std::string path = MakeFullFile("limited.conf");
    const std::string before = ReadFileBytes(path);
    // The lambda runs under a 1024-byte file size limit, which the full file is expected to
    // exceed, so the rewrite must fail. Its exit code reports the result: 0 for the expected box,
    // 1 for another text, 2 for no failure, and kNoLimit when no limit could be set.
    const int code = kelvara::testing::ExitCodeUnderFileSizeLimit(1024, [&] {
        const std::string name = "changed";
        if (!SetSettingsFilePath(path) || WriteSettingsSection(0, &name)) return 2;
        return LastBoxText() == "保存失败:\n无法写入配置文件: \"" + path + "\"\n文件超过允许的大小" ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "1: another box text, 2: the save did not fail, " << kelvara::testing::kNoLimit << ": no limit";
    // After the limited run, the file on disk must still hold the bytes it had before.
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(SessionFileTest, ControlBytesCannotPlantLinesOrSections) {
    const std::string path = File("inject.conf");
    CSessionSetting session;
    session.SetPath(path);
    // Tries to close the task name section and plant a function keys section with a binding.
    session.TaskName() = "a\"\r\n}\r\n[Function Keys]\r\n{\r\n[F1] = evil\r\n}";
    session.Params() = Defaults();
    // The text fits HostName's 41 bytes. It tries to end the parameter section and plant a second
    // Host Port item.
    std::strcpy(session.Params().HostName, "h\n}\n[Host Port]=1");
    ASSERT_TRUE(session.Save(SectionMask::All));

    CSessionSetting back;
    back.SetPath(path);
    ASSERT_TRUE(back.Load(SectionMask::All));
    // CR and LF are dropped on write, while the quote and the braces stay inside the value. So
    // "a\"\r\n}\r\n[Function Keys]..." reads back as one line of text.
    EXPECT_EQ(back.TaskName(), "a\"}[Function Keys]{[F1] = evil}");
    EXPECT_STREQ(back.Params().HostName, "h}[Host Port]=1");
    // The planted "[Host Port]=1" did not take effect, so the port keeps its default of 23.
    EXPECT_EQ(back.Params().HostPort, 23);
    EXPECT_EQ(FindKeyBinding(back.KeyBindings(), 0x81), nullptr);
}

TEST_F(SessionFileTest, LongPathsAreRefusedNotCut) {
    // A 260-character path is refused by both setters. A 259-character path is accepted and kept
    // whole, so the limit is 259 with no silent truncation.
    const std::string longPath = "/" + std::string(259, 'p');
    EXPECT_FALSE(SetSettingsFilePath(longPath));
    EXPECT_FALSE(SetCurrentSessionFile(longPath));
    EXPECT_TRUE(SetSettingsFilePath(longPath.substr(0, 259)));
    EXPECT_EQ(GetSettingsFilePath().size(), 259u);
}

TEST_F(SessionFileTest, CurrentSessionAccessorsAndKeyBindings) {
    const std::string path = MakeFullFile("current.conf");
    ASSERT_TRUE(SetCurrentSessionFile(path));
    // Moving the settings path elsewhere must not move the current session file, which
    // LoadCurrentSessionSettings keeps reading.
    ASSERT_TRUE(SetSettingsFilePath(File("elsewhere.conf")));
    SessionParams record{};
    ASSERT_TRUE(LoadCurrentSessionSettings(1, &record));
    EXPECT_EQ(record.HostPort, 2323);

    // The global binding table is copied and then cleared, so that the binding LoadKeyBindings
    // finds can only have come from the file. The copy is restored afterwards, so later tests see
    // the table unchanged.
    KeyBindingTable saved = *GetKeyBindingTable();
    *GetKeyBindingTable() = KeyBindingTable{};
    ASSERT_TRUE(LoadKeyBindings());
    ASSERT_NE(FindKeyBinding(0x81), nullptr);
    ASSERT_TRUE(SetKeyBinding(0x8C, 2, "zz"));
    ASSERT_TRUE(SaveKeyBindings());
    KeyBindingTable back{};
    ASSERT_TRUE(LoadCurrentSessionSettings(2, &back));
    ASSERT_NE(FindKeyBinding(back, 0x8C), nullptr);
    *GetKeyBindingTable() = saved;

    std::string name;
    ASSERT_TRUE(LoadCurrentSessionSettings(0, &name));
    EXPECT_EQ(name, "Bank");
    // Section numbers outside 0 to 2, here 3 and -1, are refused both on load and on save.
    EXPECT_FALSE(LoadCurrentSessionSettings(3, &name));
    EXPECT_FALSE(SaveCurrentSessionSettings(-1, &name));
}

TEST_F(SessionFileTest, LoadRefusesMasksBeyondTheThreeSections) {
    const std::string path = MakeFullFile("mask.conf");
    CSessionSetting session;
    session.SetPath(path);
    // A mask holding a bit beyond the three section bits is refused, even when a valid bit is also
    // set, as in 9.
    EXPECT_FALSE(session.Load(SectionMask{8}));
    EXPECT_FALSE(session.Load(SectionMask{9}));
    // Mask 5 holds only known bits. The task name comes back, so one of them selects the task name
    // section.
    EXPECT_TRUE(session.Load(SectionMask{5}));
    EXPECT_EQ(session.TaskName(), "Bank");
    EXPECT_FALSE(session.Save(SectionMask{8}, &path));
    // Without SetPath there is no file to use, so both Load and Save fail.
    CSessionSetting unnamed;
    EXPECT_FALSE(unnamed.Load(SectionMask::All));
    EXPECT_FALSE(unnamed.Save(SectionMask::All));
}

// A file of the programs whose parameter section lost its last "}": the
// port blocks' braces must not be taken for it. Every item after the last
// port block (as the record stands below, all of them away from their
// defaults) must survive the rewrite of another section and a save of the
// parameters read. Where the file ends inside the section, the read fails
// and no rewrite touches the file.
SessionParams RecordWithItemsAfterThePortBlocks() {
    SessionParams record = Defaults();
    record.HostPort = 2323;
    record.ComPorts[0].ComSpeed = 2;
    record.UserInitPort.Length = 3;
    record.DebugType = 1;
    record.ServerType = 3;
    record.CloseHotkey = 'Q';
    record.FlagSpecial = 0x101;
    record.StartHotkey = 75;
    record.BackgroundPrint = 1;
    // Zero-filled behind the text, as the reader stores a text.
    std::memset(record.DisplayFonts, 0, sizeof record.DisplayFonts);
    std::strcpy(record.DisplayFonts, "宋体");
    std::memset(record.DisplayFontsChinese, 0, sizeof record.DisplayFontsChinese);
    std::strcpy(record.DisplayFontsChinese, "黑体");
    record.SelectColorMode = 1;
    record.InvertColorMode = 1;
    record.IsAllowBlink = 1;
    record.BlinkBackColor = 0x123456;
    record.BlinkForeColor = 0x654321;
    record.PrintScreenWithFf = 1;
    std::strcpy(record.AdditionalData, "bpv:1.3;");
    return record;
}

// The catalogue names of the fields in which two records differ.
std::string DifferingFields(const SessionParams& a, const SessionParams& b) {
    const Tessaro::CSettingConstants& catalogue = Tessaro::CGlobalObjects::Instance().GetSettingConstants();
    const auto* left = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* right = reinterpret_cast<const std::uint8_t*>(&b);
    std::string names;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const std::size_t begin = catalogue[i].m_offset;
        const std::size_t end = i + 1 < catalogue.size() ? catalogue[i + 1].m_offset : sizeof(SessionParams);
        if (std::memcmp(left + begin, right + begin, end - begin) != 0) names += "[" + catalogue[i].m_name + "] ";
    }
    return names;
}

TEST_F(SessionFileTest, AParameterSectionWithoutItsLastBraceLosesNothingThroughARewrite) {
    const SessionParams written = RecordWithItemsAfterThePortBlocks();
    // This is how the parameter section closes when written: a blank tab line, the brace, then an
    // empty line before the next header.
    const std::string sectionEnd = "\t\r\n}\r\n\r\n";
    const std::string keysHeader = "[Function Keys]\r\n";
    enum class Rewrite { kTaskName, kParameters };
    for (const bool keysFollow : {true, false}) {
        for (const Rewrite rewrite : {Rewrite::kTaskName, Rewrite::kParameters}) {
            SCOPED_TRACE(std::string(keysFollow ? "the function keys follow" : "the file ends in the section") +
                         (rewrite == Rewrite::kTaskName ? ", task name rewritten" : ", parameters saved"));
            sink_.Clear();
            CSessionSetting session;
            session.SetPath(File("unclosed.conf"));
            session.TaskName() = "Bank";
            session.Params() = written;
            ASSERT_TRUE(SetKeyBinding(session.KeyBindings(), 0x81, 3, "\x1bOP"));
            ASSERT_TRUE(session.Save(SectionMask::All));
            std::string bytes = ReadFileBytes(session.Path());
            const std::size_t keys = bytes.find(keysHeader);
            ASSERT_NE(keys, std::string::npos);
            // Checks that the close sits directly in front of the keys header, so the cut below
            // removes exactly the section's "}" line.
            ASSERT_EQ(bytes.compare(keys - sectionEnd.size(), sectionEnd.size(), sectionEnd), 0);
            // Without the section's "}" (and, where the file ends in the
            // section, without the function keys).
            bytes = bytes.substr(0, keys - sectionEnd.size()) + "\t\r\n\r\n" + (keysFollow ? bytes.substr(keys) : "");
            WriteFileBytes(session.Path(), bytes);
            ASSERT_TRUE(SetSettingsFilePath(session.Path()));

            SessionParams read{};
            // The read reports success only when the keys header follows the unclosed section.
            // Even so, the record must be complete in both cases, as the next check shows.
            EXPECT_EQ(ReadSettingsSection(1, &read), keysFollow);
            EXPECT_TRUE(SameRecord(read, written)) << "read differs in " << DifferingFields(read, written);
            bool saved = false;
            if (rewrite == Rewrite::kTaskName) {
                const std::string name = "Renamed";
                saved = WriteSettingsSection(0, &name);
            } else {
                saved = WriteSettingsSection(1, &read);
            }
            if (!keysFollow) {
                // When the file ends inside the section, the reader's box says the content is
                // incomplete.
                EXPECT_EQ(LastBoxText(), std::string("读取失败") + ":\n" + "文件内容不完整");
            }
            // Renaming needs the parameters read whole; a caller that saves
            // what a failed read held still keeps every item.
            const bool refused = !keysFollow && rewrite == Rewrite::kTaskName;
            EXPECT_EQ(saved, !refused);
            if (refused) {
                EXPECT_EQ(ReadFileBytes(session.Path()), bytes);
            }
            CSessionSetting back;
            back.SetPath(session.Path());
            // A refused rewrite leaves the file unclosed, so this load fails, yet it still fills
            // every parameter item.
            EXPECT_EQ(back.Load(SectionMask::Parameters), !refused);
            EXPECT_TRUE(SameRecord(back.Params(), written))
                << "the file now differs in " << DifferingFields(back.Params(), written);
            if (keysFollow) {
                ASSERT_TRUE(back.Load(SectionMask::All));
                EXPECT_EQ(back.TaskName(), rewrite == Rewrite::kTaskName ? "Renamed" : "Bank");
                EXPECT_NE(FindKeyBinding(back.KeyBindings(), 0x81), nullptr);
            }
        }
    }
}

// A file of the programs, damaged so that some of its lines stand where no
// section read takes them: under a header that the reader does not know,
// or after a section's close and before the next header. A rewrite of any
// section must not lose them: it is refused with one box that names the
// file and the first such line, and the file stays byte for byte. A file
// whose lines are all taken (a comment between sections, a section that is
// not there at all) is rewritten as before.
struct DamageCase {
    const char* what;
    std::function<std::string(const std::string&)> damage;  // bytes of the programs -> the damaged file
    std::string untaken;                                     // the first line no read takes; empty: none
};

// The lines around the first port block's end and the section's end.
const std::string kFirstBlockEnd = "\t}\r\n\t\r\n\t[COM2]\r\n";
// This is the parameter section's close followed by the keys header. Replacing it without the "}"
// leaves the section open up to the next header.
const std::string kParametersEnd = "\t\r\n}\r\n\r\n[Function Keys]\r\n";

// Each case damages a file as the programs wrote it. An empty untaken text means the rewrite must
// succeed. Otherwise the rewrite must be refused, with a box quoting that text.
const DamageCase kDamageCases[] = {
    {"as the programs wrote it", [](const std::string& bytes) { return bytes; }, ""},
    {"a stray byte after the function keys' header",
     [](const std::string& bytes) { return Replace(bytes, "[Function Keys]\r\n", "[Function Keys]\x80\r\n"); },
     "[Function Keys]\x80"},
    {"the parameters' header lost its bracket",
     [](const std::string& bytes) { return Replace(bytes, "[Global Parameters]\r\n", "[Global Parameters\r\n"); },
     "[Global Parameters"},
    {"a port block's brace doubled and the section's own brace lost",
     [](const std::string& bytes) {
         // An extra "\t}\r\n" in front of the first port block's end closes the section early,
         // which leaves [COM2] as the first line no section read takes.
         const std::string doubled = Replace(bytes, kFirstBlockEnd, "\t}\r\n" + kFirstBlockEnd);
         return Replace(doubled, kParametersEnd, "\t\r\n\r\n[Function Keys]\r\n");
     },
     "[COM2]"},
    {"an item between two sections",
     [](const std::string& bytes) {
         return Replace(bytes, "[Global Parameters]\r\n", "[Host Port] = 2323\r\n[Global Parameters]\r\n");
     },
     "[Host Port] = 2323"},
    {"a section given twice",
     [](const std::string& bytes) { return bytes + "[Function Keys]\r\n{\r\n\t[F3] = x\r\n}\r\n"; },
     "[Function Keys]"},
    {"a line before the first section", [](const std::string& bytes) { return "Bank\r\n" + bytes; }, "Bank"},
    {"a comment between two sections",
     [](const std::string& bytes) {
         return Replace(bytes, "[Global Parameters]\r\n", "# the bank's host\r\n[Global Parameters]\r\n");
     },
     ""},
    {"no function keys at all",
     [](const std::string& bytes) { return bytes.substr(0, bytes.find("[Function Keys]\r\n")); }, ""},
};

TEST_F(SessionFileTest, ARewriteNeverDropsLinesThatNoSectionReadTakes) {
    SessionParams written = RecordWithItemsAfterThePortBlocks();
    // Two items moved off the values RecordWithItemsAfterThePortBlocks gives, so that the
    // comparison after a rewrite covers them too.
    written.ServerType = 77;
    written.StartHotkey = 81359;
    const std::string path = File("damaged.conf");
    const std::string name = "Renamed";
    KeyBindingTable keys{};
    ASSERT_TRUE(SetKeyBinding(keys, 0x82, 1, "x"));
    // Indexed by section number, this gives the task name string, the parameter record and the key
    // table, which match the argument types WriteSettingsSection takes for sections 0, 1 and 2.
    const void* const newSections[] = {&name, &written, &keys};
    for (const DamageCase& c : kDamageCases) {
        for (int section = 0; section < Tessaro::kSectionCount; ++section) {
            SCOPED_TRACE(std::string(c.what) + ", section " + std::to_string(section) + " rewritten");
            sink_.Clear();
            CSessionSetting session;
            session.SetPath(path);
            session.TaskName() = "Bank";
            session.Params() = written;
            ASSERT_TRUE(SetKeyBinding(session.KeyBindings(), 0x81, 3, "\x1bOP"));
            ASSERT_TRUE(session.Save(SectionMask::All));
            // The file is rebuilt from a fresh full save for every case and section, so each
            // rewrite starts from the same intact bytes.
            const std::string damaged = c.damage(ReadFileBytes(path));
            WriteFileBytes(path, damaged);
            ASSERT_TRUE(SetSettingsFilePath(path));

            const bool saved = WriteSettingsSection(section, newSections[section]);
            if (!c.untaken.empty()) {
                EXPECT_FALSE(saved);
                EXPECT_EQ(ReadFileBytes(path), damaged);
                // Exactly one box is shown, naming the file and the first untaken line. The file
                // itself stays byte for byte.
                EXPECT_EQ(BoxCount(), 1u);
                EXPECT_EQ(LastBoxText(), std::string("保存失败") + ":\n" + "配置文件: \"" + path +
                                             "\" 中有无法识别的内容，保存会使其丢失" + "\n\n" + "出错位置为：" +
                                             "\n\"" + c.untaken + "\"");
                EXPECT_EQ(LastBoxCaption(), "保存配置");
                // A refused rewrite changed nothing, so there is no readback to check.
                continue;
            }
            EXPECT_TRUE(saved);
            EXPECT_EQ(BoxCount(), 0u) << LastBoxText();
            CSessionSetting back;
            back.SetPath(path);
            ASSERT_TRUE(back.Load(SectionMask::All));
            // Only section 0 changes the task name, while the parameters must match for every
            // section rewritten.
            EXPECT_EQ(back.TaskName(), section == 0 ? name : "Bank");
            EXPECT_TRUE(SameRecord(back.Params(), written)) << DifferingFields(back.Params(), written);
        }
    }
}

// ------------------------------------------------------------ round trip

// A text of exactly length bytes that holds what a text value may hold:
// separators, brackets, quotes, comment starters, blanks and GBK.
std::string TextOfLength(std::size_t length) {
    static const std::string kPieces[] = {"a", "=", "\"", "]", "}", "#", "//", " ", "新", "'", "[", "{", "$", "\\"};
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) {
        const std::string& piece = kPieces[i % std::size(kPieces)];
        // A piece that would overshoot is replaced by "z", so the text ends at exactly length
        // bytes even though the Chinese piece is more than one byte. For length 7 the pieces a = "
        // ] } # take 6 bytes, "//" would make 8, so "z" ends it: a="]}#z.
        text += text.size() + piece.size() <= length ? piece : "z";
    }
    return text;
}

enum class Point { Min, Middle, Max };

std::uint32_t NumberAt(std::uint32_t low, std::uint32_t high, Point point) {
    switch (point) {
    case Point::Min: return low;
    case Point::Max: return high;
    // The midpoint is computed as low plus half the span, so high minus low cannot overflow. For
    // example, 1 and 41 give 21.
    default: return low + (high - low) / 2;
    }
}

// Puts the entry's value for the point into area (a record or a block).
void SetField(const Tessaro::CParamInfo& entry, std::uint8_t* area, Point point, std::uint32_t widthLimit) {
    // Both bounds are taken as unsigned, matching how the catalogue compares ranges.
    const auto low = static_cast<std::uint32_t>(entry.m_min);
    auto high = static_cast<std::uint32_t>(entry.m_max);
    switch (entry.m_kind) {
    case Tessaro::PARAM_TEXT: {
        // A text's m_max counts its terminating byte, so the longest text is m_max minus 1.
        // Display Fonts (1 to 20) gets lengths 1, 10 and 19.
        std::string text = TextOfLength(NumberAt(low, high - 1, point));
        // The whole area is zeroed first, so that the bytes behind the text are zero, as the
        // reader leaves them. Without this, SameRecord would fail.
        std::memset(area + entry.m_offset, 0, entry.m_max);
        std::memcpy(area + entry.m_offset, text.data(), text.size());
        return;
    }
    case Tessaro::PARAM_BOOL: area[entry.m_offset] = point == Point::Min ? 0 : 1; return;
    // A no-limit maximum is clamped to widthLimit so that it fits one byte. A word is clamped the
    // same way to 0xFFFF, and other kinds store the full 32-bit value.
    case Tessaro::PARAM_BYTE: area[entry.m_offset] = static_cast<std::uint8_t>(NumberAt(low, std::min(high, widthLimit), point)); return;
    case Tessaro::PARAM_WORD: {
        auto value = static_cast<std::uint16_t>(NumberAt(low, std::min(high, 0xFFFFu), point));
        std::memcpy(area + entry.m_offset, &value, sizeof value);
        return;
    }
    default: {
        std::uint32_t value = NumberAt(low, high, point);
        std::memcpy(area + entry.m_offset, &value, sizeof value);
        return;
    }
    }
}

// All 50 records bound to keys that have names, each to a sequence of the
// point's length (1, 21 or 41 bytes); over the table the sequences hold
// every byte value, "\", blanks and GBK pairs whose trail byte is 0x5C.
KeyBindingTable BindingsAt(Point point) {
    // NumberAt gives 1, 21 or 41 bytes.
    const std::size_t length = NumberAt(1, FuncKeyRecord::kMaxSequence, point);
    KeyBindingTable table{};
    std::size_t bound = 0;
    std::uint8_t next = 0;
    for (const HotkeyNameEntry& row : kHotkeyNameTable) {
        if (bound == KeyBindingTable::kRecordCount) break;
        // Skips rows whose code is 0 or does not fit a byte, and codes already bound, so that each
        // record gets a distinct key.
        if (row.code == 0 || row.code > 0xFF || FindKeyBinding(table, row.code) != nullptr) continue;
        std::uint8_t bytes[FuncKeyRecord::kMaxSequence];
        // next is a byte and wraps from 255 to 0, so longer sequences cycle through the byte
        // values across the table.
        for (std::size_t i = 0; i < length; ++i) bytes[i] = next++;
        if (length > 2) {
            bytes[0] = 0x81;  // a GBK pair with trail byte '\'
            bytes[1] = 0x5C;
        }
        if (length > 1) bytes[length - 1] = ' ';  // a blank at the end
        EXPECT_TRUE(SetKeyBinding(table, row.code, length, bytes));
        ++bound;
    }
    EXPECT_EQ(bound, KeyBindingTable::kRecordCount);
    return table;
}

// The same keys bound to the same bytes, in any record order.
void ExpectSameBindings(KeyBindingTable read, KeyBindingTable written) {
    // Counts the records with a nonzero key. Equal counts plus a match for every written key mean
    // that no extra keys were read.
    auto boundKeys = [](const KeyBindingTable& table) {
        return std::count_if(std::begin(table.records), std::end(table.records),
                             [](const FuncKeyRecord& record) { return record.key != 0; });
    };
    EXPECT_EQ(boundKeys(read), boundKeys(written));
    for (const FuncKeyRecord& record : written.records) {
        if (record.key == 0) continue;
        const FuncKeyRecord* found = FindKeyBinding(read, record.key);
        ASSERT_NE(found, nullptr) << std::hex << record.key;
        ASSERT_EQ(found->length, record.length) << std::hex << record.key;
        EXPECT_EQ(std::memcmp(found->bytes, record.bytes, record.length), 0) << std::hex << record.key;
    }
}

TEST_F(SessionFileTest, EveryCatalogueFieldRoundTripsAtItsMinimumMiddleAndMaximum) {
    const Tessaro::CSettingConstants& catalogue = Tessaro::CGlobalObjects::Instance().GetSettingConstants();
    const std::vector<Tessaro::CParamInfo>& subEntries = catalogue.BlockParams();
    const std::string path = File("roundtrip.conf");
    for (const Tessaro::CParamInfo& entry : catalogue) {
        for (Point point : {Point::Min, Point::Middle, Point::Max}) {
            SCOPED_TRACE(entry.m_name + " at " + std::to_string(static_cast<int>(point)));
            CSessionSetting session;
            session.SetPath(path);
            // A 300-byte task name at the maximum point checks that the task name has no fixed
            // buffer limit, and a 7-byte one otherwise.
            session.TaskName() = TextOfLength(point == Point::Max ? 300 : 7);
            session.Params() = Defaults();
            session.KeyBindings() = BindingsAt(point);
            // Only the entry under test is moved off its defaults. Every other field keeps the
            // value from Defaults().
            auto* record = reinterpret_cast<std::uint8_t*>(&session.Params());
            switch (entry.m_kind) {
            case Tessaro::PARAM_COM_BLOCK:
                // Block sub-entries 0 to 5 are the COM block's items. Their offsets are relative
                // to the block, so the block's address is passed as the area.
                for (std::size_t i = 0; i < 6; ++i) SetField(subEntries[i], record + entry.m_offset, point, 0xFF);
                break;
            case Tessaro::PARAM_AUX_BLOCK: {
                // Held one below the port number that the file carries.
                std::uint8_t* block = record + entry.m_offset;
                // Sub-entry 6 ranges from 1 to 7, so the stored byte runs from 0 (minimum) to 6
                // (maximum). The file carries the value one higher.
                block[0] = static_cast<std::uint8_t>(NumberAt(subEntries[6].m_min, subEntries[6].m_max, point) - 1);
                SetField(subEntries[7], block, point, 0xFF);
                break;
            }
            case Tessaro::PARAM_INIT_PORT_BLOCK:
                // Sub-entries 8 to 10 are the initialisation port block's length, port and command
                // buffer.
                for (std::size_t i = 8; i < 11; ++i) SetField(subEntries[i], record + entry.m_offset, point, 0xFF);
                break;
            default: SetField(entry, record, point, 0xFF);
            }
            ASSERT_TRUE(session.Save(SectionMask::All));

            CSessionSetting back;
            back.SetPath(path);
            ASSERT_TRUE(back.Load(SectionMask::All));
            EXPECT_TRUE(SameRecord(back.Params(), session.Params()));
            EXPECT_EQ(back.TaskName(), session.TaskName());
            ExpectSameBindings(back.KeyBindings(), session.KeyBindings());
        }
    }
    // No box may appear over the whole sweep of entries and points.
    EXPECT_EQ(BoxCount(), 0u);
}

}  // namespace
