// The binary readers of the old installation's files, on bytes built here
// from the layout (not by the code under test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/converter/OldSessionFormat.h"
#include "tools/converter/OldSessionFileBuilder.h"

namespace Tessaro {
namespace {

using kelvara::testing::CraftCfgBlock;
using kelvara::testing::CraftIndexRecord;

// Records sit 24 bytes apart. Each name is bounded by its own 20-byte field, and the number is
// read as signed, so -1 comes back as -1.
TEST(TaskIndexTest, NamesAreReadWithinTheirTwentyBytes) {
    std::string index = CraftIndexRecord(7, "host seven") + CraftIndexRecord(-1, "minus one");
    // A name that fills its field has no NUL: the next record's number must
    // not become part of it.
    index += CraftIndexRecord(0x41424344, std::string(20, 'N'));
    index += CraftIndexRecord(3, "third");
    // Eleven bytes remain after four whole records; only whole 24-byte records are read, so the
    // count must stay 4.
    index += std::string("\x09\x00\x00\x00partial", 11);  // not a whole record

    const std::vector<TaskIndexRecord> records = ParseTaskIndex(index);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].number, 7);
    EXPECT_EQ(records[0].name, "host seven");
    EXPECT_EQ(records[1].number, -1);
    EXPECT_EQ(records[2].number, 0x41424344);
    EXPECT_EQ(records[2].name, std::string(20, 'N'));
    EXPECT_EQ(records[3].name, "third");
}

// 23 bytes is one short of a record, so both inputs yield no record.
TEST(TaskIndexTest, AShortFileHoldsNoRecord) {
    EXPECT_TRUE(ParseTaskIndex("").empty());
    EXPECT_TRUE(ParseTaskIndex(std::string(23, 'x')).empty());
}

// bufferSize is the capacity handed to ReadCfgBlock; expected is both the length returned and the
// bytes the buffer must start with.
struct CfgReadCase {
    const char* what;
    std::string file;
    std::uint8_t id;
    std::size_t bufferSize;
    std::string expected;  // empty: the read fails (0)
};

// drop must not exceed the size. Every caller drops fewer bytes than its block holds: 2 or 8 from
// a 12-byte block, and 1 from a 10-byte one.
std::string Truncated(std::string bytes, std::size_t drop) { return bytes.substr(0, bytes.size() - drop); }

const std::vector<CfgReadCase>& CfgReadCases() {
    // Static, so the table is built once. The cases show that a failing check or a cut anywhere
    // ends the search with 0 instead of moving on, and that a block exactly the buffer's size
    // still reads while one byte more fails.
    static const std::vector<CfgReadCase> cases = {
        {"the only block", CraftCfgBlock(1, "record"), 1, 16, "record"},
        {"blocks of other ids are skipped", CraftCfgBlock(0, "name") + CraftCfgBlock(2, "keys") + CraftCfgBlock(1, "rec"),
         1, 16, "rec"},
        {"the first block of the id wins", CraftCfgBlock(1, "first") + CraftCfgBlock(1, "second"), 1, 16, "first"},
        {"a block as long as the buffer", CraftCfgBlock(0, "12345678"), 0, 8, "12345678"},
        {"a block longer than the buffer", CraftCfgBlock(0, "123456789"), 0, 8, ""},
        {"a wrong sum", CraftCfgBlock(1, "record", 1, 0), 1, 16, ""},
        {"a wrong XOR", CraftCfgBlock(1, "record", 0, 1), 1, 16, ""},
        {"a wrong first block stops the search", CraftCfgBlock(1, "bad", 1, 0) + CraftCfgBlock(1, "good"), 1, 16, ""},
        {"data cut short", Truncated(CraftCfgBlock(1, "record"), 2), 1, 16, ""},
        {"a header cut short", Truncated(CraftCfgBlock(1, "record"), 8), 1, 16, ""},
        {"a skipped block cut short hides what follows",
         Truncated(CraftCfgBlock(2, "keys"), 1) + CraftCfgBlock(1, "rec"), 1, 16, ""},
        {"an empty block", CraftCfgBlock(0, ""), 0, 16, ""},
        {"no block of the id", CraftCfgBlock(2, "keys"), 1, 16, ""},
        {"an empty file", "", 1, 16, ""},
        {"bytes above 0x7f in the sums", CraftCfgBlock(1, "\xff\xfe\x80\x81"), 1, 16, "\xff\xfe\x80\x81"},
    };
    return cases;
}

TEST(CfgBlockTest, ReadsTheFirstBlockOfItsIdWhenItChecks) {
    for (const CfgReadCase& c : CfgReadCases()) {
        // Four '#' guard bytes past the capacity show whether anything was written beyond
        // bufferSize.
        std::vector<char> buffer(c.bufferSize + 4, '#');
        const std::size_t length = ReadCfgBlock(c.file, c.id, buffer.data(), c.bufferSize);
        EXPECT_EQ(length, c.expected.size()) << c.what;
        EXPECT_EQ(std::string(buffer.data(), length), c.expected) << c.what;
        // Nothing is written past the buffer's size.
        EXPECT_EQ(std::string(buffer.data() + c.bufferSize, 4), "####") << c.what;
    }
}

// 300 bytes exercises the length's high byte: 300 is 0x012C, so the header begins 0x2C, 0x01.
TEST(CfgBlockTest, AWrittenBlockReadsBackAndReplacesTheOldOnes) {
    const std::string data(300, '\x5a');
    EXPECT_EQ(MakeCfgBlock(1, data), CraftCfgBlock(1, data));

    std::string file = CraftCfgBlock(0, "name") + CraftCfgBlock(1, "old") + CraftCfgBlock(2, "keys") +
                       CraftCfgBlock(1, "older");
    // Both old id-1 blocks are removed and the new one is appended at the end, while the other
    // blocks keep their order.
    file = ReplaceCfgBlock(file, 1, "new record");
    EXPECT_EQ(file, CraftCfgBlock(0, "name") + CraftCfgBlock(2, "keys") + CraftCfgBlock(1, "new record"));

    // A block of another id keeps its stored sums, even wrong ones.
    const std::string wrong = CraftCfgBlock(2, "keys", 3, 0);
    // The stored sum is 3 off. Replacing id 0 copies this block as it is, without recomputing it,
    // and appends the new block.
    EXPECT_EQ(ReplaceCfgBlock(wrong, 0, "n"), wrong + CraftCfgBlock(0, "n"));
}

}  // namespace
}  // namespace Tessaro
