// The converter over real files: old binary sessions built here from their
// layout are converted, and the session files it writes are read back with
// the settings library and compared field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Utility/StringHelpers.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "sessionobjects/settingdata/SettingConstants.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "tools/converter/OldSessionFileBuilder.h"
#include "tools/converter/SessionSettingConverter.h"

namespace Tessaro {
namespace {

using kelvara::testing::CraftCfgBlock;
using kelvara::testing::CraftIndexRecord;

// One old task: its index number and name, the record to write, the raw key block, and how many
// record bytes go into block 1, so a record can be written short.
struct OldTask {
    std::int32_t number;
    std::string taskName;
    SessionParams record;
    std::string keyBlock;           // the data of block 2; empty: no block
    std::size_t recordBytes = kOldSessionRecordSize;
};

// A file whose last bytes are missing.
std::string Truncated(const std::string& bytes) { return bytes.substr(0, bytes.size() - 10); }

// Copies the first count bytes of the record as they lie in memory; a count below
// sizeof(SessionParams) writes a cut record.
std::string RecordBytes(const SessionParams& record, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(&record), count);
}

// length is stored separately from the bytes, so a caller can claim more bytes than the array
// holds; the copy itself is capped at the array's size.
std::string KeyRecord(std::uint16_t key, const std::string& bytes, std::uint8_t length) {
    FuncKeyRecord record{};
    record.key = key;
    record.length = length;
    std::memcpy(record.bytes, bytes.data(), std::min(bytes.size(), sizeof record.bytes));
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The length is the text's own size; every caller passes at most 41 bytes, which fits the uint8_t.
std::string KeyRecord(std::uint16_t key, const std::string& bytes) {
    return KeyRecord(key, bytes, static_cast<std::uint8_t>(bytes.size()));
}

// Pads with zeros up to the table's size, so any record not filled has key 0, which ExpectSameKeys
// treats as unbound. More records than the table holds are kept as given and make the block
// longer.
std::string KeyBlock(const std::vector<std::string>& records) {
    std::string block;
    for (const std::string& r : records) block += r;
    block.resize(std::max(block.size(), sizeof(KeyBindingTable)), '\0');
    return block;
}

// Starts from the settings defaults, so every field a test does not set holds a defined value.
SessionParams DefaultRecord() {
    SessionParams record;
    SetSessionRecordDefaults(&record);
    return record;
}

// Zero-fills the whole field and copies at most size-1 bytes, so the text always ends in a NUL. A
// value that fills its field completely must be written with memcpy or memset instead, as the
// cut-text test does.
void SetText(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}
// sizeof needs the array itself, so the macro passes the field to both arguments.
#define SET_TEXT(field, text) SetText(field, sizeof field, text)

SessionParams TelnetRecord() {
    SessionParams r = DefaultRecord();
    r.CommunicationMode = 1;
    SET_TEXT(r.HostName, "192.0.2.10");
    r.HostPort = 2323;
    r.WindowNumber = 3;
    r.AutoLogin = 1;
    SET_TEXT(r.LoginHint, "login:");
    SET_TEXT(r.PasswordHint, "Password:");
    SET_TEXT(r.UserName, "teller");
    SET_TEXT(r.UserPassword, "s3cret");
    r.EmulationType = kEmuVt220;
    r.ForegroundColor = 0x00C0C0C0;
    r.BackgroundColor = 0x00800000;
    SET_TEXT(r.AcknowledgeMessage, "TERM-07");
    SET_TEXT(r.DisplayFonts, "Courier New");
    return r;
}

// Built on TelnetRecord, so only the protocol, port, user name and emulation differ from the
// telnet task.
SessionParams SshRecord() {
    SessionParams r = TelnetRecord();
    r.ConnectionProtocol = 1;
    r.HostPort = 22;
    SET_TEXT(r.UserName, "branch");
    r.EmulationType = kEmuAnsi;
    return r;
}

SessionParams SerialRecord() {
    SessionParams r = DefaultRecord();
    r.CommunicationMode = 0;
    r.ComPorts[0] = ComPortBlock{1, 1, 1, 7, 2, 2};
    r.AuxPorts[1] = AuxPortBlock{2, 1};
    r.PrinterPort = 1;
    r.EmulationType = kEmuTvi925;
    // The length of 3 matches the three command bytes copied below.
    r.UserInitPort.Length = 3;
    r.UserInitPort.Port = 1;
    std::memcpy(r.UserInitPort.CommandBuffer, "ATZ", 3);
    return r;
}

// The size of a catalogue entry's field in the record.
std::size_t FieldSize(const CParamInfo& entry) {
    // A text entry spans its m_max bytes; any kind not listed is taken as 4 bytes.
    switch (entry.m_kind) {
    case PARAM_TEXT: return static_cast<std::size_t>(entry.m_max);
    case PARAM_BOOL:
    case PARAM_BYTE: return 1;
    case PARAM_WORD: return 2;
    case PARAM_COM_BLOCK: return sizeof(ComPortBlock);
    case PARAM_AUX_BLOCK: return sizeof(AuxPortBlock);
    case PARAM_INIT_PORT_BLOCK: return sizeof(UserInitPortBlock);
    default: return 4;
    }
}

// The same keys bound to the same bytes; the records may stand in another
// order.
void ExpectSameKeys(KeyBindingTable& actual, const KeyBindingTable& expected, const std::string& what) {
    // Each key bound in the expected table must be found by its key and hold the same bytes up to
    // its length. Counting the bound records on both sides then catches any extra key in actual.
    std::size_t bound = 0;
    for (const FuncKeyRecord& record : expected.records) {
        if (record.key == 0) continue;
        ++bound;
        const FuncKeyRecord* found = FindKeyBinding(actual, record.key);
        ASSERT_NE(found, nullptr) << what << ": key " << record.key;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(found->bytes), found->length),
                  std::string(reinterpret_cast<const char*>(record.bytes), record.length))
            << what << ": key " << record.key;
    }
    std::size_t actualBound = 0;
    for (const FuncKeyRecord& record : actual.records) actualBound += record.key != 0;
    EXPECT_EQ(actualBound, bound) << what;
}

class ConverterTest : public ::testing::Test {
protected:
    // The manual clock pins time to a fixed second, so any time the converter reads is repeatable.
    // The destructor removes both the clock and any rewrite fault hook a test installed, since
    // both are global settings.
    ConverterTest() : scopedSink_(&sink_) {
        clock_.unixSeconds = 1700000000;
        kelvara::platform::SetClock(&clock_);
    }
    ~ConverterTest() override {
        kelvara::platform::SetClock(nullptr);
        kelvara::platform::SetRewriteFaultHook(nullptr);
    }

    std::string Source() const { return folder_.Path() + "/old"; }
    std::string Destination() const { return folder_.Path() + "/new/"; }
    std::string List() const { return folder_.Path() + "/sessions.lst"; }

    // RewriteFile is used here as well, so a failing hook would also break test setup; the one
    // test that installs a hook does so after writing its files.
    void WriteBytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(kelvara::platform::RewriteFile(path, bytes));
    }
    static std::string ReadBytes(const std::string& path) {
        std::string bytes;
        kelvara::platform::ReadWholeFile(path, bytes);
        return bytes;
    }

    // The name goes in block 0 and the record in block 1; block 2 is added only when there is key
    // data.
    void WriteOldTask(const OldTask& task) {
        std::string file = CraftCfgBlock(0, task.taskName) + CraftCfgBlock(1, RecordBytes(task.record, task.recordBytes));
        if (!task.keyBlock.empty()) file += CraftCfgBlock(2, task.keyBlock);
        WriteBytes(Source() + "/" + std::to_string(task.number) + ".cfg", file);
    }
    void WriteOldInstallation(const std::vector<OldTask>& tasks) {
        std::string index;
        for (const OldTask& task : tasks) {
            index += CraftIndexRecord(task.number, task.taskName);
            WriteOldTask(task);
        }
        WriteBytes(Source() + "/taskname", index);
    }

    // Each call builds a new converter that writes into the shared out_, so the output of several
    // runs within one test accumulates.
    bool Convert(const std::string& list, const std::string& destination) {
        CSessionSettingConverter converter(list, destination, out_);
        return converter.Run(Source());
    }
    bool Convert() { return Convert(List(), Destination()); }

    // The "key | path" lines of a list file.
    static std::vector<std::pair<std::string, std::string>> ListLines(const std::string& listFile) {
        // Each line is trimmed before it is split at " | "; lines without that separator are
        // skipped.
        std::vector<std::pair<std::string, std::string>> lines;
        const std::string list = ReadBytes(listFile);
        for (std::string_view line : SplitLines(list)) {
            const std::string text = Trim(line);
            const std::size_t bar = text.find(" | ");
            if (bar != std::string::npos) lines.emplace_back(text.substr(0, bar), text.substr(bar + 3));
        }
        return lines;
    }

    // A failed load is recorded as a test failure, but the session is still returned, so callers
    // go on to compare and report field by field.
    static CSessionSetting LoadWritten(const std::string& path) {
        CSessionSetting session;
        session.SetPath(path);
        EXPECT_TRUE(session.Load(SectionMask::All)) << path;
        return session;
    }

    // The written session holds every field of the old record, the name
    // and the keys of the task.
    void ExpectConverted(const std::string& path, const OldTask& task, const KeyBindingTable& keys) {
        // Compares raw bytes at each catalogue entry's offset, for entries 0 through
        // kOldFormLastIndex. Only the fields of the older form are checked, and padding between
        // fields is not compared.
        CSessionSetting written = LoadWritten(path);
        EXPECT_EQ(written.TaskName(), task.taskName);
        const CSettingConstants& catalogue = CGlobalObjects::Instance().GetSettingConstants();
        const auto* expected = reinterpret_cast<const std::uint8_t*>(&task.record);
        const auto* actual = reinterpret_cast<const std::uint8_t*>(&written.Params());
        for (std::size_t i = 0; i <= CSettingConstants::kOldFormLastIndex; ++i) {
            const CParamInfo& entry = catalogue.GetParam(i);
            EXPECT_EQ(0, std::memcmp(expected + entry.m_offset, actual + entry.m_offset, FieldSize(entry)))
                << task.taskName << ": " << entry.m_name;
        }
        ExpectSameKeys(written.KeyBindings(), keys, task.taskName);
    }

    kelvara::testing::TempFolder folder_;
    kelvara::platform::ManualClock clock_;
    kelvara::platform::RecordingMessageSink sink_;
    std::ostringstream out_;

private:
    kelvara::platform::ScopedMessageSink scopedSink_;
};

// A short or empty block leaves the rest of the table zero, meaning no key is bound there.
KeyBindingTable KeysOf(const std::string& block) {
    KeyBindingTable keys{};
    std::memcpy(&keys, block.data(), std::min(block.size(), sizeof keys));
    return keys;
}

// Task -1 checks that a negative number reaches the .cfg path as "-1". The list follows the tasks'
// order, each path is the destination plus the key plus ".conf", and the keys differ. A 41-byte
// binding on key 0x8C is accepted, so 41 is within the limit.
TEST_F(ConverterTest, EachKindOfTaskIsWrittenWholeAndListed) {
    const std::string telnetKeys = KeyBlock({KeyRecord(0x81, "\x1bOP"), KeyRecord(0x95, "menu\r")});
    const std::vector<OldTask> tasks = {
        {1, "Telnet branch", TelnetRecord(), telnetKeys},
        {2, "SSH host", SshRecord(), KeyBlock({KeyRecord(0x8C, std::string(41, 'x'))})},
        {-1, "Serial line", SerialRecord(), ""},
    };
    WriteOldInstallation(tasks);
    ASSERT_TRUE(Convert());

    const auto lines = ListLines(List());
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(lines[i].second, Destination() + lines[i].first + ".conf");
        ExpectConverted(lines[i].second, tasks[i], KeysOf(tasks[i].keyBlock));
    }
    EXPECT_NE(lines[0].first, lines[1].first);
    EXPECT_NE(lines[1].first, lines[2].first);
    EXPECT_NE(out_.str().find("Setting file path is : \n\t" + Source() + "/-1.cfg\n"), std::string::npos);
    EXPECT_NE(out_.str().find("Session \"SSH host\" has been converted successfully.\n"), std::string::npos);
    EXPECT_NE(out_.str().find("\nTotal converted session count is: 3\n\n"), std::string::npos);
    // A clean run must raise no message box.
    EXPECT_EQ(sink_.Boxes().size(), 0u);
}

// The written text must hold a section of the older form, lack one of the newer form, and still
// have the function keys when there is no key block.
TEST_F(ConverterTest, TheParameterSectionIsTheOlderSeventyNineEntryForm) {
    WriteOldInstallation({{5, "Old form", TelnetRecord(), ""}});
    ASSERT_TRUE(Convert());
    const std::string text = ReadBytes(ListLines(List()).at(0).second);
    EXPECT_NE(text.find("[Display Fonts Chinese]"), std::string::npos);
    EXPECT_EQ(text.find("[Select Color Mode]"), std::string::npos);
    EXPECT_NE(text.find("[Function Keys]"), std::string::npos);
}

TEST_F(ConverterTest, NothingOfOneTaskReachesTheNext) {
    // The second task's record stops before the user fields, and it has no
    // key block: user, password and keys must not be the first task's.
    OldTask second{9, "No user", SerialRecord(), "", offsetof(SessionParams, UserName)};
    WriteOldInstallation({{8, "With user", TelnetRecord(), KeyBlock({KeyRecord(0x81, "F1!")})}, second});
    ASSERT_TRUE(Convert());
    const auto lines = ListLines(List());
    ASSERT_EQ(lines.size(), 2u);
    CSessionSetting written = LoadWritten(lines[1].second);
    // The record was cut at UserName, so the user, password and key fields were never written for
    // this task. They must read empty or default rather than the first task's values.
    EXPECT_STREQ(written.Params().UserName, "");
    EXPECT_STREQ(written.Params().UserPassword, "");
    EXPECT_EQ(written.Params().CommunicationMode, 0);
    EXPECT_EQ(written.Params().EmulationType, DefaultRecord().EmulationType);
    EXPECT_EQ(FindKeyBinding(written.KeyBindings(), 0x81), nullptr);
    EXPECT_EQ(written.TaskName(), "No user");
}

// An empty list and destination fall back to sessions.lst and a sessions folder inside the source.
TEST_F(ConverterTest, DefaultListAndDestinationLieInTheSourceFolder) {
    WriteOldInstallation({{1, "Defaults", TelnetRecord(), ""}});
    ASSERT_TRUE(Convert("", ""));
    const auto lines = ListLines(Source() + "/sessions.lst");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, Source() + "/sessions/" + lines[0].first + ".conf");
    EXPECT_TRUE(std::filesystem::exists(lines[0].second));
}

// With no taskname file, the run succeeds with zero sessions and writes no list.
TEST_F(ConverterTest, NoIndexFileIsAnEmptyInstallation) {
    std::filesystem::create_directories(Source());
    EXPECT_TRUE(Convert());
    EXPECT_NE(out_.str().find("\nTotal session count is 0\n\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(List()));
}

// A folder named taskname exists but cannot be read as a file; that fails the whole run instead of
// counting as an empty installation.
TEST_F(ConverterTest, AnUnreadableIndexFailsTheRun) {
    std::filesystem::create_directories(Source() + "/taskname");
    EXPECT_FALSE(Convert());
}

TEST_F(ConverterTest, AFailedTaskIsReportedAndTheNextOneStillConverted) {
    const std::vector<OldTask> tasks = {{1, "Broken", TelnetRecord(), ""}, {2, "Fine", SshRecord(), ""}};
    WriteOldInstallation(tasks);
    // Task 1's record block carries a wrong sum.
    WriteBytes(Source() + "/1.cfg", CraftCfgBlock(0, "Broken") + CraftCfgBlock(1, RecordBytes(TelnetRecord(), 368), 1, 0));
    // Task 1 fails its check and is reported under its path, task 2 is still listed, and the run
    // as a whole succeeds.
    ASSERT_TRUE(Convert());
    EXPECT_NE(out_.str().find("\t" + Source() + "/1.cfg\nFailed to read the setting file.\n"), std::string::npos);
    EXPECT_EQ(ListLines(List()).size(), 1u);

    // With no task left that converts, the run fails.
    WriteBytes(Source() + "/2.cfg", Truncated(CraftCfgBlock(0, "Fine") + CraftCfgBlock(1, RecordBytes(SshRecord(), 368))));
    // Task 2's file has now lost its last 10 bytes, so no task converts and Convert returns false.
    EXPECT_FALSE(Convert());
}

TEST_F(ConverterTest, OldFilesWithoutAUsableNameOrRecordAreRefused) {
    struct Case {
        const char* what;
        std::string file;
    };
    // The full 368-byte telnet record, reused by every case.
    const std::string record = RecordBytes(TelnetRecord(), 368);
    const Case cases[] = {
        {"no name block", CraftCfgBlock(1, record)},
        {"an empty name", CraftCfgBlock(0, "") + CraftCfgBlock(1, record)},
        {"a name of 260 bytes", CraftCfgBlock(0, std::string(260, 'n')) + CraftCfgBlock(1, record)},
        {"no record block", CraftCfgBlock(0, "name")},
        {"a record longer than 368 bytes", CraftCfgBlock(0, "name") + CraftCfgBlock(1, record + "x")},
        {"a record cut short", (CraftCfgBlock(0, "name") + CraftCfgBlock(1, record)).substr(0, 200)},
    };
    // One converter loads every case into its own session, and each case overwrites 3.cfg.
    CSessionSettingConverter converter(List(), Destination(), out_);
    for (const Case& c : cases) {
        WriteBytes(Source() + "/3.cfg", c.file);
        EXPECT_FALSE(converter.LoadSessionFile(Source() + "/3.cfg", converter.Session())) << c.what;
    }
    // A 259-byte name is accepted where 260 was refused above, and the upper-case extension is
    // still read.
    WriteBytes(Source() + "/4.CFG", CraftCfgBlock(0, std::string(259, 'n')) + CraftCfgBlock(1, record));
    EXPECT_TRUE(converter.LoadSessionFile(Source() + "/4.CFG", converter.Session())) << "upper-case extension";
    EXPECT_EQ(converter.Session().TaskName(), std::string(259, 'n'));
}

// Key 0x82 claims 200 bytes, beyond the 41 allowed, and 0x7777 has no key name. Both are dropped,
// while the records on either side are kept.
TEST_F(ConverterTest, KeysThatCannotBeWrittenAreLeftOutWithAWarning) {
    const std::string keys = KeyBlock({KeyRecord(0x81, "ok"), KeyRecord(0x82, std::string(41, 'y'), 200),
                                       KeyRecord(0x7777, "no name"), KeyRecord(0x83, "also ok")});
    WriteOldInstallation({{1, "Keys", TelnetRecord(), keys}});
    ASSERT_TRUE(Convert());
    // The expected table is the block itself with records 1 and 2, the two dropped keys, cleared.
    KeyBindingTable expected = KeysOf(keys);
    expected.records[1] = FuncKeyRecord{};
    expected.records[2] = FuncKeyRecord{};
    ExpectConverted(ListLines(List()).at(0).second, {1, "Keys", TelnetRecord(), keys}, expected);
    EXPECT_NE(out_.str().find("Warning: the function key 0x0082 is longer than 41 bytes"), std::string::npos);
    EXPECT_NE(out_.str().find("Warning: the function key 0x7777 has no key name"), std::string::npos);
}

// The old record's text fields may be full to their last byte, where the
// text format keeps one byte for the end: such a value is converted cut,
// and the task and the field are named (a cut host name is another host).
TEST_F(ConverterTest, ATextCutToFitItsFieldIsReportedAndTheTaskStillConverted) {
    const std::string host40 = "host-0123456789.branch.example.internal0";
    struct Case {
        const char* what;
        std::function<void(SessionParams&)> fill;
        std::string warning;  // empty: none
        std::string writtenHost;
    };
    // In the GBK case, the 40 bytes end in a two-byte GBK character. Cutting at 39 would split it,
    // so 38 bytes are kept.
    const Case cases[] = {
        {"a Host Name of 40 bytes", [&](SessionParams& r) { std::memcpy(r.HostName, host40.data(), 40); },
         "Warning: the task \"Cut\": the value of \"Host Name\" has 40 bytes and only 39 fit its field; it is "
         "converted cut.\n",
         host40.substr(0, 39)},
        {"a Host Name of 39 bytes fits", [&](SessionParams& r) { SET_TEXT(r.HostName, host40.substr(0, 39).c_str()); },
         "", host40.substr(0, 39)},
        {"a Host Name ending in a GBK character is cut before it",
         [&](SessionParams& r) { std::memcpy(r.HostName, (std::string(38, 'h') + "\xD6\xD0").data(), 40); },
         "Warning: the task \"Cut\": the value of \"Host Name\" has 40 bytes and only 38 fit its field; it is "
         "converted cut.\n",
         std::string(38, 'h')},
        {"an answerback filling its 40 bytes",
         [&](SessionParams& r) { std::memset(r.AcknowledgeMessage, 'a', sizeof r.AcknowledgeMessage); },
         "Warning: the task \"Cut\": the value of \"Acknowledge Message\" has 40 bytes and only 39 fit its field; it is "
         "converted cut.\n",
         "192.0.2.10"},
        {"a password filling its 16 bytes", [&](SessionParams& r) { std::memset(r.UserPassword, 'p', 16); },
         "Warning: the task \"Cut\": the value of \"User Password\" has 16 bytes and only 15 fit its field; it is "
         "converted cut.\n",
         "192.0.2.10"},
    };
    // Each case starts from an empty folder and cleared output, so warnings and list lines from
    // earlier cases don't count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_.Path());
        std::filesystem::create_directories(folder_.Path());
        out_.str("");
        SessionParams record = TelnetRecord();
        c.fill(record);
        WriteOldInstallation({{1, "Cut", record, ""}});
        ASSERT_TRUE(Convert());
        const std::string output = out_.str();
        if (c.warning.empty()) {
            EXPECT_EQ(output.find("Warning:"), std::string::npos) << output;
        } else {
            // The warning must follow the file's path line directly, which ties it to that file.
            EXPECT_NE(output.find("\t" + Source() + "/1.cfg\n" + c.warning), std::string::npos) << output;
        }
        EXPECT_NE(output.find("Session \"Cut\" has been converted successfully."), std::string::npos);
        const auto lines = ListLines(List());
        ASSERT_EQ(lines.size(), 1u);
        // Only the host name is compared. In the answerback and password cases it stays the normal
        // host, showing that each cut touched only its own field.
        EXPECT_EQ(std::string(LoadWritten(lines[0].second).Params().HostName), c.writtenHost);
    }
}

// One record more than kRecordCount makes the block longer than the table. The task still
// converts, but with no keys at all.
TEST_F(ConverterTest, AKeyBlockWithMoreKeysThanTheTableHoldsIsRefused) {
    std::vector<std::string> records(KeyBindingTable::kRecordCount + 1, KeyRecord(0x81, "x"));
    WriteOldInstallation({{1, "Too many keys", TelnetRecord(), KeyBlock(records)}});
    ASSERT_TRUE(Convert());
    ExpectConverted(ListLines(List()).at(0).second, {1, "Too many keys", TelnetRecord(), ""}, KeyBindingTable{});
}

// With 120 tasks, the generated list keys must all differ, and the last task must still be written
// under its own name.
TEST_F(ConverterTest, ManyTasksGetKeysOfTheirOwn) {
    std::vector<OldTask> tasks;
    for (int n = 0; n < 120; ++n) tasks.push_back({n, "Task " + std::to_string(n), TelnetRecord(), ""});
    WriteOldInstallation(tasks);
    ASSERT_TRUE(Convert());
    const auto lines = ListLines(List());
    ASSERT_EQ(lines.size(), tasks.size());
    std::set<std::string> keys;
    for (const auto& line : lines) keys.insert(line.first);
    EXPECT_EQ(keys.size(), tasks.size());
    EXPECT_EQ(LoadWritten(lines.back().second).TaskName(), "Task 119");
}

// The existing list's last line lacks a line end. The run adds CR LF to it and appends the new
// line, leaving the earlier bytes unchanged.
TEST_F(ConverterTest, TheListKeepsItsLinesAndGainsALineEndWhereItLacksOne) {
    WriteOldInstallation({{1, "Appended", TelnetRecord(), ""}});
    WriteBytes(List(), "qz00000001 | /x/a.conf\r\nqz00000002 | /x/b.conf");
    ASSERT_TRUE(Convert());
    const std::string list = ReadBytes(List());
    const auto lines = ListLines(List());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(list, "qz00000001 | /x/a.conf\r\nqz00000002 | /x/b.conf\r\n" + lines[2].first + " | " + lines[2].second + "\r\n");
}

// The folder at the list's path makes the list step fail; the destination must then be empty, so
// no session file is left without a list entry.
TEST_F(ConverterTest, ASessionThatCannotBeListedLeavesNoFileBehind) {
    WriteOldInstallation({{1, "Unlisted", TelnetRecord(), ""}});
    std::filesystem::create_directories(List());  // a folder: the list cannot be read or replaced
    EXPECT_FALSE(Convert());
    EXPECT_NE(out_.str().find("Failed to save the session list."), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(Destination()));
}

// The hook fails the rename step of each rewrite, so the session file never appears and no list is
// written.
TEST_F(ConverterTest, ASessionFileThatCannotBeWrittenLeavesNothing) {
    WriteOldInstallation({{1, "Unwritten", TelnetRecord(), ""}});
    kelvara::platform::SetRewriteFaultHook([](std::string_view step) { return step == "rename"; });
    EXPECT_FALSE(Convert());
    EXPECT_NE(out_.str().find("Failed to write the text formatted setting file."), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(Destination()));
    EXPECT_FALSE(std::filesystem::exists(List()));
}

// A file sits where the destination's parent folder should be, so the folder cannot be made.
TEST_F(ConverterTest, ADestinationThatCannotBeMadeFailsEveryTask) {
    WriteOldInstallation({{1, "Nowhere", TelnetRecord(), ""}});
    WriteBytes(folder_.File("blocked"), "a file, not a folder");
    EXPECT_FALSE(Convert(List(), folder_.File("blocked") + "/sessions/"));
    EXPECT_NE(out_.str().find("The destination folder path is invalid.\n"), std::string::npos);
}

// Saving keeps the unrelated block 7 in place, replaces block 0, and appends blocks 1 and 2: the
// 368-byte record and the whole key table.
TEST_F(ConverterTest, OldFilesAreWrittenBackBlockByBlock) {
    CSessionSettingConverter converter(List(), Destination(), out_);
    CSessionSetting session;
    session.TaskName() = "Round trip";
    session.Params() = SerialRecord();
    ASSERT_TRUE(SetKeyBinding(session.KeyBindings(), 0x81, 3, "abc"));
    std::filesystem::create_directories(Source());
    WriteBytes(Source() + "/6.cfg", CraftCfgBlock(7, "kept") + CraftCfgBlock(0, "old name"));
    ASSERT_TRUE(converter.SaveSessionFile(Source() + "/6.cfg", session));

    const std::string expected = CraftCfgBlock(7, "kept") + CraftCfgBlock(0, "Round trip") +
                                 CraftCfgBlock(1, RecordBytes(SerialRecord(), 368)) +
                                 CraftCfgBlock(2, std::string(reinterpret_cast<const char*>(&session.KeyBindings()),
                                                              sizeof(KeyBindingTable)));
    EXPECT_EQ(ReadBytes(Source() + "/6.cfg"), expected);
    EXPECT_EQ(converter.WriteCfgBlock(3, "", 0), 0u);  // an empty block reports failure
}

}  // namespace
}  // namespace Tessaro
