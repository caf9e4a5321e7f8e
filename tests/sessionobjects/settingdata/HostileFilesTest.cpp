// Hostile session and function-key files: deep nesting, huge numbers, long
// lines, missing braces, NUL bytes, truncated GBK and block confusion. Every
// reader must stay inside its buffers (run under ASan/UBSan: the buffers
// are heap objects of their exact size) and keep the record's invariants.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SettingsFileTestSupport.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace {

using kelvara::testing::ReadFileBytes;
using kelvara::testing::WriteFileBytes;

// Each test copies or generates a settings file in the test folder and passes it through
// ReadEverything. That helper runs the section readers for the name, the SessionParams record and
// the key-binding table, then loads the file as function-key settings, checking the invariants of
// each output. The readers' return values are not checked there; only the state they leave is. The
// corpus test also writes default settings back into each file and requires either an unchanged
// file or one that reads back byte for byte.
const std::string kHostileDir = std::string(KELVARA_SOURCE_DIR) + "/tests/sessionobjects/settingdata/data/hostile";

// Bytes of the record that no field covers.
bool UncoveredBytesAreZero(const SessionParams& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    const std::pair<std::size_t, std::size_t> gaps[] = {{121, 124}, {297, 300}, {312, 327}, {371, 372}, {509, 512}};
    for (auto [from, to] : gaps) {
        for (std::size_t i = from; i < to; ++i) {
            if (bytes[i] != 0) return false;
        }
    }
    return true;
}

// Each text field must hold a NUL within its declared size, so reading it as a C string stays
// inside the field.
bool TextFieldsEnd(const SessionParams& record) {
    auto ends = [](const char* field, std::size_t size) { return std::memchr(field, 0, size) != nullptr; };
    return ends(record.HostName, 40) && ends(record.LoginHint, 16) && ends(record.UserName, 16) &&
           ends(record.AcknowledgeMessage, 40) && ends(record.DisplayFonts, 20) && ends(record.AdditionalData, 128) &&
           ends(record.UserInitPort.CommandBuffer, 40);
}

class HostileFilesTest : public kelvara::testing::SettingsFileTest {
protected:
    // Runs every reader over the file; the record read is handed back.
    std::unique_ptr<SessionParams> ReadEverything(const std::string& path) {
        EXPECT_TRUE(SetSettingsFilePath(path));
        auto name = std::make_unique<std::string>();
        ReadSettingsSection(0, name.get());

        auto record = std::make_unique<SessionParams>();
        ReadSettingsSection(1, record.get());
        EXPECT_TRUE(UncoveredBytesAreZero(*record));
        EXPECT_TRUE(TextFieldsEnd(*record));

        auto table = std::make_unique<KeyBindingTable>();
        ReadSettingsSection(2, table.get());
        // No key length may exceed one record's byte capacity, whatever the file claimed.
        for (const FuncKeyRecord& key : table->records) EXPECT_LE(key.length, FuncKeyRecord::kMaxSequence);

        Tessaro::CFuncKeySettings keys(path);
        keys.Load();
        return record;
    }
};

TEST_F(HostileFilesTest, Corpus) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kHostileDir)) {
        SCOPED_TRACE(entry.path().filename().string());
        // Each corpus file is copied first so that the write below never touches the source tree.
        const std::string copy = File(entry.path().filename().string());
        WriteFileBytes(copy, ReadFileBytes(entry.path().string()));
        ReadEverything(copy);
        // Replacing a section of such a file either fails and leaves it as
        // it was, or leaves a file that reads back.
        SessionParams defaults;
        SetSessionRecordDefaults(&defaults);
        const std::string before = ReadFileBytes(copy);
        // Writing defaults over section 1 must not leave a half-written file. A refusal keeps the
        // bytes unchanged, and a success must read back equal over the whole record, gaps
        // included.
        if (!WriteSettingsSection(1, &defaults)) {
            EXPECT_EQ(ReadFileBytes(copy), before);
        } else {
            SessionParams back{};
            EXPECT_TRUE(ReadSettingsSection(1, &back));
            EXPECT_EQ(std::memcmp(&back, &defaults, sizeof back), 0);
        }
        ++files;
    }
    // A non-zero count shows that the corpus folder held at least one file.
    EXPECT_GT(files, 0);
}

TEST_F(HostileFilesTest, HugeNumbersAreAllRefused) {
    const std::string copy = File("huge.conf");
    WriteFileBytes(copy, ReadFileBytes(kHostileDir + "/huge_numbers.conf"));
    std::unique_ptr<SessionParams> record = ReadEverything(copy);
    SessionParams defaults;
    SetSessionRecordDefaults(&defaults);
    // Every number in the file is refused, so the record read must equal the defaults byte for
    // byte.
    EXPECT_EQ(std::memcmp(record.get(), &defaults, sizeof defaults), 0);
}

TEST_F(HostileFilesTest, BlocksOnlyTakeTheirOwnItems) {
    const std::string copy = File("blocks.conf");
    WriteFileBytes(copy, ReadFileBytes(kHostileDir + "/block_confusion.conf"));
    std::unique_ptr<SessionParams> record = ReadEverything(copy);
    // Items inside a block set only that block's fields. The port of 255 is kept but the length
    // falls to 0, and the command buffer keeps 39 characters plus its NUL within its 40 bytes.
    EXPECT_EQ(record->AuxPorts[0].PhysicalCom, 6);
    EXPECT_EQ(record->ComPorts[0].DataBit, 0);
    EXPECT_EQ(record->UserInitPort.Port, 255);
    EXPECT_EQ(record->UserInitPort.Length, 0);  // 255 is beyond the 40-byte buffer
    EXPECT_EQ(std::string(record->UserInitPort.CommandBuffer), std::string(39, 'd'));
    EXPECT_EQ(record->HostPort, 17);  // stray braces are skipped, the item after them is read
}

TEST_F(HostileFilesTest, GeneratedExtremes) {
    // Each generated file pushes one limit: 100000 unclosed braces, a 2 MiB host name, and 1 MiB
    // lines of = and of backslashes. Others hold 50000 repeats of one item, 104 function keys, and
    // key names carrying 100000 Ctrl_ prefixes (500000 characters).
    std::string deep = "[Global Parameters]\n{\n";
    for (int i = 0; i < 100000; ++i) deep += "{\n";
    deep += "}\n";
    const std::string longLine = "[Global Parameters]\n{\n[Host Name] = \"" + std::string(2 << 20, 'x') + "\"\n" +
                                 std::string(1 << 20, '=') + "\n}\n[Function Keys]\n{\n[F1] = " +
                                 std::string(1 << 20, '\\') + "\n}\n";
    std::string manyItems = "[Global Parameters]\n{\n";
    for (int i = 0; i < 50000; ++i) manyItems += "[Host Port] = " + std::to_string(i) + "\n";
    manyItems += "}\n";
    std::string manyKeys = "[Function Keys]\n{\n";
    for (int code = 0x41; code <= 0x5A; ++code) {
        for (const char* prefix : {"", "Shift_", "Ctrl_", "Alt_"}) manyKeys += std::string("[") + prefix + char(code) + "] = k\n";
    }
    manyKeys += "}\n";
    std::string endlessPrefixes;
    for (int i = 0; i < 100000; ++i) endlessPrefixes += "Ctrl_";
    const std::string prefixedKey = "[Function Keys]\n{\n[" + endlessPrefixes + "F1] = k\n}\n[Group]{\n<" +
                                    endlessPrefixes + "F2>=k\n}\n";

    const std::pair<const char*, std::string> inputs[] = {
        {"deep.conf", deep}, {"long.conf", longLine}, {"many.conf", manyItems}, {"keys.conf", manyKeys},
        {"prefixes.conf", prefixedKey}};
    for (const auto& [name, contents] : inputs) {
        SCOPED_TRACE(name);
        WriteFileBytes(File(name), contents);
        ReadEverything(File(name));
    }
    std::unique_ptr<SessionParams> record = ReadEverything(File("many.conf"));
    // Repeated items overwrite each other, so the last value read, 49999, is kept.
    EXPECT_EQ(record->HostPort, 49999);

    auto table = std::make_unique<KeyBindingTable>();
    ASSERT_TRUE(SetSettingsFilePath(File("keys.conf")));
    ASSERT_TRUE(ReadSettingsSection(2, table.get()));
    int bound = 0;
    for (const FuncKeyRecord& key : table->records) bound += key.key != 0;
    EXPECT_EQ(bound, 50);  // 104 keys in the section, 50 records in the table

    ASSERT_TRUE(SetSettingsFilePath(File("prefixes.conf")));
    // The table is reused without clearing. The prefixed F1 must land in the first record with a
    // single modifier, however many Ctrl_ prefixes precede it.
    ASSERT_TRUE(ReadSettingsSection(2, table.get()));
    EXPECT_EQ(table->records[0].key, 0x281);  // any number of "Ctrl_" is Ctrl
}

// Files stitched together at random from the format's own pieces.
TEST_F(HostileFilesTest, RandomlyStitchedFiles) {
    // The pieces include half-items, lone brackets and quotes, a lone GBK lead byte, a NUL, a bare
    // CR, a value one past the 32-bit unsigned range and a section name with odd case and blanks.
    const std::vector<std::string> pieces = {
        "[Global Parameters]", "[Task Name Setting]", "[Function Keys]", "[COM1]", "[Aux2]", "[User Init Port]",
        "{", "}", "{{", "}}", "[Host Port] = 2323", "[Host Name] = \"h=h\"", "[TaskName] = \"t\"",
        "[Physical COM] = 3", "[Command Buffer] = \"cmd\"", "[F1] = \\x1bOP", "<F2>=\\", "# c", "// c", "/*", "*/",
        "=", "[", "]", "\"", "\x81", "\xd0\xc2", std::string(1, '\0'), "\r", "[Length] = 41", "[Foo]",
        "[Close Hotkey] = 4294967296", "$(null)", "[ global parameters ]"};
    // A fixed seed makes the 300 files the same on every run, so a failure can be reproduced.
    std::mt19937 random(20261212);
    for (int file = 0; file < 300; ++file) {
        std::string contents;
        // Each file has 0 to 59 lines. Each line holds one piece and, two times in three, a
        // second, and ends in LF or CRLF at random.
        const int lines = static_cast<int>(random() % 60);
        for (int line = 0; line < lines; ++line) {
            contents += pieces[random() % pieces.size()];
            if (random() % 3 != 0) contents += pieces[random() % pieces.size()];
            contents += random() % 2 ? "\n" : "\r\n";
        }
        // The trace carries the whole file, and the loop stops at the first failure so that one
        // bad input is not reported over and over.
        SCOPED_TRACE(contents);
        WriteFileBytes(File("random.conf"), contents);
        ReadEverything(File("random.conf"));
        if (HasFailure()) break;
    }
}

}  // namespace
