// Function-key groups: the group reader's grammar and messages, the key
// value escapes, and the conversions to and from the key-binding table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "platform/KeyWords.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace {

using Tessaro::CFuncKeys;

// Each test drives Tessaro::CFuncKeys and its helper functions through in-memory streams. The
// reading cases feed group text to ReadGroup and compare the collected comments, the name and the
// key-to-value map. The error cases compare the exact runtime_error text. Key values stay escaped
// text inside a group: DecodeKeyValue and EscapeKeyBytes convert between that text and raw bytes,
// and ReadBindingTable and FillBindingTable move a whole group to and from a KeyBindingTable. One
// round trip chains table, group, written text, read group and table again to show that no byte is
// lost.
const std::string kPositionSuffix = std::string("\n\n") + "出错位置为：" + "\n";

// Builds the text that ThrowWithPosition puts in its exception, as the last test confirms: the
// message, two line breaks, a label, a line break, then the offending text in double quotes.
std::string WithPosition(const std::string& message, const std::string& position) {
    return message + kPositionSuffix + "\"" + position + "\"";
}

// One accepted group. `what` labels the trace, `comments` are the lines collected before the
// header, and `keys` maps each key code to its value text, still escaped as ReadGroup leaves it.
// Here F1 is 0x81 and Ctrl_Alt_F1 is 0x681.
struct GroupCase {
    const char* what;
    std::string text;
    std::vector<std::string> comments;
    std::string name;
    std::map<std::uint16_t, std::string> keys;
};

// Line ends may be CRLF or LF, and key names ignore case. Any of <>, [] or () may enclose a key
// name, even mismatched. Only the first = splits name from value, and blanks around it are
// dropped. A single-line comment is kept without its line end, but a C comment over several lines
// keeps its inner and final CRLF.
const GroupCase kGroupCases[] = {
    {"header and brace on one line", "[Bank]{\r\n<F1>=\\x1bOP\r\n}\r\n", {}, "Bank", {{0x81, "\\x1bOP"}}},
    {"brace on the next line", "[Bank]\r\n{\r\n<F1>=\\x1bOP\r\n}\r\n", {}, "Bank", {{0x81, "\\x1bOP"}}},
    {"lower-case key name, blanks around =", "[Bank]{\n<f1> = \\x1bOP\n}\n", {}, "Bank", {{0x81, "\\x1bOP"}}},
    {"session-file brackets and parentheses", "[B]{\n[F2] = a\n(Ctrl_Alt_F1)=b\n}\n", {}, "B",
     {{0x82, "a"}, {0x681, "b"}}},
    {"mixed brackets are accepted", "[B]{\n<F3]=c\n}\n", {}, "B", {{0x83, "c"}}},
    {"value keeps a further =", "[B]{\n<Equal>=a=b\n}\n", {}, "B", {{0x3D, "a=b"}}},
    {"blank lines inside the group", "[B]{\n\n<F1>=x\n\n}\n", {}, "B", {{0x81, "x"}}},
    {"last line without line end", "[B]{\n<F1>=x\n}", {}, "B", {{0x81, "x"}}},
    {"hash and slash comments before the header", "# one\n// two\n[B]{\n}\n", {"# one", "// two"}, "B", {}},
    {"single-line C comment", "/* one */\n[B]{\n}\n", {"/* one */"}, "B", {}},
    {"C comment over lines kept with its breaks", "/* one\r\n two */\r\n[B]{\r\n}\r\n",
     {"/* one\r\n two */\r\n"}, "B", {}},
};

TEST(FuncKeyGroupRead, AcceptsTheGrammar) {
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        CFuncKeys group;
        ASSERT_TRUE(group.ReadGroup(in));
        EXPECT_EQ(group.Comments(), c.comments);
        EXPECT_EQ(group.Name(), c.name);
        // Keys() is copied into an ordered map so that the comparison holds whatever container it
        // returns.
        const std::map<std::uint16_t, std::string> keys(group.Keys().begin(), group.Keys().end());
        EXPECT_EQ(keys, c.keys);
    }
}

// Each case names the exact exception text; a positioned message ends with the offending line,
// formatted as WithPosition builds it.
struct GroupErrorCase {
    const char* what;
    std::string text;
    std::string message;
};

// Duplicates are found regardless of case, and the message quotes the second spelling as written,
// with its code in hex. A missing closing brace gives a different message depending on whether the
// stream ends mid-line or right after a line end.
const GroupErrorCase kGroupErrors[] = {
    {"duplicate key", "[B]{\n<F1>=a\n<f1>=b\n}\n", "找到重复定义的功能键键名: \"f1\" (81)"},
    {"name without key word", "[B]{\n<Shift>=x\n}\n", WithPosition("无效的功能键键名", "<Shift>=x")},
    {"no separator", "[B]{\n<F1> x\n}\n", WithPosition("无法找到等号分隔符", "<F1> x")},
    {"key name too short", "[B]{\n<>=x\n}\n", WithPosition("功能键名称长度不足", "<>=x")},
    {"key name without brackets", "[B]{\nF12=x\n}\n", WithPosition("功能键键名的标识符号不完整", "F12=x")},
    {"empty key name", "[B]{\n< >=x\n}\n", WithPosition("功能键键名为空", "< >=x")},
    {"group end missing, no line end", "[B]{\n<F1>=x", "此组功能键设置没有结束符号"},
    {"group end missing after a line end", "[B]{\n<F1>=x\n", "读取功能键键值时不能获取数据流"},
    {"no opening brace", "[B]\n<F1>=x\n", "无法找到功能键配置的开始标识'{'"},
    {"single stray character", "x\n[B]{\n}\n", "注释行首出现单个非法字符"},
    {"stray text", "xy\n[B]{\n}\n", "注释行首出现多个非法字符"},
    {"C comment closed too often on its line", "/* a */ */\n[B]{\n}\n", "C风格注释首尾不能匹配"},
    {"C comment closed too often later", "/* a\n b */ */\n[B]{\n}\n", "C风格注释首尾不能匹配，结束符过多"},
    {"C comment never closed", "/* a\n b\n", "C风格注释不能正确结束"},
};

TEST(FuncKeyGroupRead, ThrowsTheMessages) {
    for (const GroupErrorCase& c : kGroupErrors) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        CFuncKeys group;
        // A case passes only if ReadGroup throws; returning normally is recorded as a failure and
        // the loop moves on to the next case.
        try {
            group.ReadGroup(in);
            ADD_FAILURE() << "no error thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// Only the exception type is checked here; the message for a header without ']' is not pinned
// down.
TEST(FuncKeyGroupRead, HeaderWithoutClosingBracketThrows) {
    std::istringstream in("[Bank{\n}\n");
    CFuncKeys group;
    EXPECT_THROW(group.ReadGroup(in), std::runtime_error);
}

// Blank lines and comments with no header give false rather than an exception, marking that no
// further group is in the stream.
TEST(FuncKeyGroupRead, EndOfInputGivesNoGroup) {
    std::istringstream in("\n# trailing comment\n");
    CFuncKeys group;
    EXPECT_FALSE(group.ReadGroup(in));
}

// CHeadComments stops before the '# Bank' comment and leaves it in the stream. The next ReadGroup
// on the same stream then picks it up as that group's own comment.
TEST(FuncKeyGroupRead, HeadCommentsStopAtTheFirstGroupComment) {
    std::istringstream in("/* head */\n# Bank\n[Bank]{\n<F1>=x\n}\n");
    Tessaro::CHeadComments head;
    ASSERT_TRUE(head.ReadGroup(in));
    EXPECT_EQ(head.Comments(), std::vector<std::string>{"/* head */"});
    EXPECT_TRUE(head.Name().empty());
    CFuncKeys group;
    ASSERT_TRUE(group.ReadGroup(in));
    EXPECT_EQ(group.Comments(), std::vector<std::string>{"# Bank"});
    EXPECT_EQ(group.Name(), "Bank");
}

// `result` is DecodeKeyValue's return value: the number of bytes written, 0 for empty text, or -1
// when the text is malformed or does not fit.
struct DecodeCase {
    const char* what;
    std::string text;
    int result;
    std::string bytes;
};

// \x reads exactly two characters, in either case. A character that is not a hex digit counts as 0
// in its half, so \x1g gives 0x10. An unknown escape yields the character itself. The limit
// applies to decoded bytes, not to text: 41 \x1b escapes are 164 characters yet fit, while 42
// plain bytes do not.
const DecodeCase kDecodeCases[] = {
    {"hex escape and plain bytes", "\\x1bOP", 3, "\x1bOP"},
    {"upper-case X and mixed digits", "\\XfF", 1, "\xff"},
    {"named escapes", "\\n\\r\\t", 3, "\n\r\t"},
    {"backslash before another character", "\\q", 1, "q"},
    {"escaped backslash and blank", "\\x5c\\x20", 2, "\\ "},
    {"non-digit high half counts as 0", "\\xg1", 1, "\x01"},
    {"non-digit low half leaves 0", "\\x1g", 1, "\x10"},
    {"empty text", "", 0, ""},
    {"hex escape cut short", "\\x1", -1, ""},
    {"trailing backslash", "ab\\", -1, ""},
    {"exactly a record", std::string(41, 'a'), 41, std::string(41, 'a')},
    {"longer than a record", std::string(42, 'a'), -1, ""},
    {"escapes beyond the old 159-character copy", std::string() + [] {
         std::string text;
         for (int i = 0; i < 41; ++i) text += "\\x1b";
         return text;
     }(), 41, std::string(41, '\x1b')},
};

TEST(FuncKeyValue, DecodeTable) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.what);
        // The capacity passed is sizeof out, one record's worth, so 41 bytes fit exactly and 42
        // fail.
        std::uint8_t out[FuncKeyRecord::kMaxSequence] = {};
        int produced = Tessaro::DecodeKeyValue(c.text, out, sizeof out);
        ASSERT_EQ(produced, c.result);
        // Bytes are compared only when some were produced; on -1 the contents of out are not
        // checked.
        if (produced > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), produced), c.bytes);
        }
    }
}

// EscapeKeyBytes writes control bytes, blanks and the backslash as \x with two lower-case hex
// digits. Printable ASCII and bytes from 0x7F up pass unchanged. Escaping the blanks keeps the
// reader's trimming around = from removing them.
TEST(FuncKeyValue, EscapeTable) {
    struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\x1b[A", "\\x1b[A"},
        {" a ", "\\x20a\\x20"},
        {"\\", "\\x5c"},
        {"\x7f\x80\xfe", "\x7f\x80\xfe"},
        {std::string("\0\x1f", 2), "\\x00\\x1f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tessaro::EscapeKeyBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.text);
    }
}

// Every byte value, in records of 41 bytes, survives table -> group text ->
// written lines -> read lines -> table.
TEST(FuncKeyValue, EveryByteRoundTripsThroughTheText) {
    // Values 0 to 255 are spread over the seven keys in runs of up to kMaxSequence bytes. With 41
    // per record, the first six keys take 246 values and 0x87 gets the last 10.
    KeyBindingTable table{};
    const std::uint16_t keys[] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87};
    int value = 0;
    for (std::uint16_t key : keys) {
        std::uint8_t bytes[FuncKeyRecord::kMaxSequence];
        std::size_t length = 0;
        while (length < sizeof bytes && value < 256) bytes[length++] = static_cast<std::uint8_t>(value++);
        // Every key must get at least one byte before it can be bound.
        ASSERT_GT(length, 0u);
        ASSERT_TRUE(SetKeyBinding(table, key, length, bytes));
    }
    // Blanks at both ends and a GBK character whose trail byte is 0x5C.
    const std::string edgy = std::string(" ") + "\x95\x5c" + "\\ ";
    ASSERT_TRUE(SetKeyBinding(table, 0x88, edgy.size(), edgy.data()));

    // The name is set because an unnamed group is written as a bare line end, with no header for
    // ReadGroup to find.
    CFuncKeys written;
    ASSERT_TRUE(written.ReadBindingTable(&table));
    written.SetName("All");
    std::ostringstream out;
    ASSERT_TRUE(written.WriteGroup(out));

    std::istringstream in(out.str());
    CFuncKeys read;
    ASSERT_TRUE(read.ReadGroup(in));
    KeyBindingTable back{};
    ASSERT_TRUE(read.FillBindingTable(&back));
    // The length and every byte of each record must match, including the edge-case value under
    // 0x88.
    for (std::uint16_t key : {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}) {
        SCOPED_TRACE(key);
        FuncKeyRecord* original = FindKeyBinding(table, key);
        FuncKeyRecord* copy = FindKeyBinding(back, key);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->length, original->length);
        EXPECT_EQ(std::memcmp(copy->bytes, original->bytes, original->length), 0);
    }
}

// The table holds 50 records, and FillBindingTable places keys in ascending code order. Digits
// 0x30-0x39 (10), letters 0x41-0x5A (26) and 0x81-0x8C (12), then 0x9B and 0x9C, make 50. So 0x9D
// is dropped and the call returns false.
TEST(FuncKeyTable, FillKeepsToTheTableAndReportsWhatItLeftOut) {
    CFuncKeys group;
    for (std::uint16_t code = 0x41; code <= 0x5A; ++code) group.Keys()[code] = "x";  // 26 letters
    for (std::uint16_t code = 0x30; code <= 0x39; ++code) group.Keys()[code] = "y";  // 10 digits
    for (std::uint16_t code = 0x81; code <= 0x8C; ++code) group.Keys()[code] = "z";  // 12 keys
    group.Keys()[0x9B] = "u";
    group.Keys()[0x9C] = "d";
    group.Keys()[0x9D] = "l";  // 51 keys in all
    KeyBindingTable table{};
    // Filling every byte with 0xAB shows that the fill sets the records itself rather than relying
    // on their earlier contents.
    std::memset(&table, 0xAB, sizeof table);
    EXPECT_FALSE(group.FillBindingTable(&table));
    int used = 0;
    for (const FuncKeyRecord& record : table.records) used += record.key != 0;
    EXPECT_EQ(used, 50);
    EXPECT_EQ(FindKeyBinding(table, 0x9D), nullptr);  // the 51st in key order is left out

    CFuncKeys tooLong;
    tooLong.Keys()[0x81] = std::string(42, 'a');
    tooLong.Keys()[0x82] = "ok";
    tooLong.Keys()[0x83] = "\\x1";
    // A value over 41 bytes and a cut-short escape are both refused, while the valid key is still
    // bound. 0x81 and 0x83 were bound by the first fill, so their absence shows the table is
    // cleared before filling.
    EXPECT_FALSE(tooLong.FillBindingTable(&table));
    EXPECT_EQ(FindKeyBinding(table, 0x81), nullptr);
    EXPECT_EQ(FindKeyBinding(table, 0x83), nullptr);
    ASSERT_NE(FindKeyBinding(table, 0x82), nullptr);
    EXPECT_EQ(FindKeyBinding(table, 0x82)->length, 2);
    // A null table makes FillBindingTable return false.
    EXPECT_FALSE(tooLong.FillBindingTable(nullptr));
}

// ReadBindingTable skips a record whose code has no key name. It cuts a length beyond the record's
// byte array down to that array's size, 41 here. It keeps the other keys and still returns false
// for the table as a whole.
TEST(FuncKeyTable, ReadSkipsUnnamedKeysAndBoundsTheLength) {
    KeyBindingTable table{};
    ASSERT_TRUE(SetKeyBinding(table, 0x81, 1, "a"));
    ASSERT_TRUE(SetKeyBinding(table, 0x0A, 1, "b"));  // no name
    table.records[2].key = 0x82;
    table.records[2].length = 200;  // a corrupt length
    std::memset(table.records[2].bytes, 'c', sizeof table.records[2].bytes);

    CFuncKeys group;
    EXPECT_FALSE(group.ReadBindingTable(&table));
    EXPECT_EQ(group.Keys().at(0x81), "a");
    EXPECT_EQ(group.Keys().count(0x0A), 0u);
    EXPECT_EQ(group.Keys().at(0x82), std::string(41, 'c'));
}

// An unnamed group with no comments or keys writes only a line end. A named group writes its
// comments, the [Name]{ header, one <Name>=value line per key and the closing brace, each line
// ending in CRLF. The handler's WriteKeys uses the session-file form [Name] = value and follows
// each CRLF with one tab per line depth.
TEST(FuncKeyWrite, GroupShapes) {
    CFuncKeys empty;
    std::ostringstream emptyOut;
    EXPECT_TRUE(empty.WriteGroup(emptyOut));
    EXPECT_EQ(emptyOut.str(), "\r\n");

    CFuncKeys bank;
    bank.SetName("Bank");
    bank.Comments().push_back("# Bank");
    bank.Keys()[0x81] = "\\x1bOP";
    std::ostringstream bankOut;
    EXPECT_TRUE(bank.WriteGroup(bankOut));
    EXPECT_EQ(bankOut.str(), "# Bank\r\n[Bank]{\r\n<F1>=\\x1bOP\r\n}\r\n");

    Tessaro::CFuncKeySettingHandler section;
    section.SetLineDepth(1);
    section.Keys()[0x681] = "x";
    std::ostringstream sectionOut;
    EXPECT_TRUE(section.WriteKeys(sectionOut));
    EXPECT_EQ(sectionOut.str(), "[Ctrl_Alt_F1] = x\r\n\t");

    Tessaro::CFuncKeySettingHandler noDepth;  // lines still end
    noDepth.Keys()[0x81] = "a";
    noDepth.Keys()[0x82] = "b";
    std::ostringstream noDepthOut;
    EXPECT_TRUE(noDepth.WriteKeys(noDepthOut));
    EXPECT_EQ(noDepthOut.str(), "[F1] = a\r\n[F2] = b\r\n");
}

// The CR and LF in the name are dropped, so the brackets inside it stay on the single header line
// instead of starting a line of their own.
TEST(FuncKeyWrite, ControlBytesInTheNameCannotBreakTheHeader) {
    CFuncKeys group;
    group.SetName("a\r\n[Function Keys]");
    std::ostringstream out;
    ASSERT_TRUE(group.WriteGroup(out));
    EXPECT_EQ(out.str(), "\r\n[a[Function Keys]]{\r\n}\r\n");
}

TEST(FuncKeyText, CommentBalanceAndPosition) {
    struct {
        const char* text;
        int balance;
    } cases[] = {{"", 0}, {"/* a */", 0}, {"/* /* a */", 1}, {"*/ /*", 0}, {"a */", -1}, {"/*/", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Tessaro::CountCommentBalance(c.text), c.balance) << c.text;
    }

    // The thrown text must equal what WithPosition builds, which keeps the positioned messages
    // expected above in step with the code.
    try {
        Tessaro::ThrowWithPosition("M", "P");
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), WithPosition("M", "P"));
    }
}

}  // namespace
