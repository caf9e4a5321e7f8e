/*
 * Checks the settings catalogue against a hand-written table of the session record: each field's
 * name, offset, kind and range in record order, and the exact bytes that no field covers. Further
 * tests pin the port blocks' sub-entries, the boundary of the shorter old record form, and lookup
 * by name without regard to case. They also pin the shared empty entry returned past the end,
 * range checks that compare unsigned, and the values SetSessionRecordDefaults writes, including
 * zeroed gaps.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SettingConstants.h"

namespace Tessaro {
namespace {

// Short alias so the rows below stay on one line.
constexpr std::int32_t N = kParamNoLimit;

// Field width is not in the catalogue. It is kept here only to check that fields neither overlap
// nor leave unexpected gaps.
struct FieldRow {
    const char* key;
    std::uint32_t offset;
    std::uint32_t width;
    std::uint32_t kind;
    std::int32_t min;
    std::int32_t max;
};

// The record layout, one row per field, in record order.
const FieldRow kFields[] = {
    {"Communication Mode", 0, 1, PARAM_BYTE, 0, 1},
    {"Host Name", 1, 41, PARAM_TEXT, 0, 40},
    {"Host Port", 42, 2, PARAM_WORD, 0, N},
    {"Window Number", 44, 1, PARAM_BYTE, 0, 8},
    {"Local Binding Number", 45, 1, PARAM_BYTE, 0, 2},
    {"Auto Login", 46, 1, PARAM_BOOL, 0, N},
    {"Login Hint", 47, 16, PARAM_TEXT, 0, 16},
    {"Password Hint", 63, 16, PARAM_TEXT, 0, 16},
    {"User Name", 79, 16, PARAM_TEXT, 0, 16},
    {"User Password", 95, 16, PARAM_TEXT, 0, 16},
    {"Connection Protocol", 111, 1, PARAM_BYTE, 0, 1},
    {"Host Label", 112, 1, PARAM_BYTE, 0, N},
    {"Support GBK", 113, 1, PARAM_BYTE, 0, N},
    {"Emulation Type", 114, 1, PARAM_BYTE, 0, 7},
    {"Monitor Control", 115, 1, PARAM_BYTE, 0, N},
    {"Line Feed", 116, 1, PARAM_BYTE, 0, N},
    {"Insert State", 117, 1, PARAM_BYTE, 0, N},
    {"User Verion", 118, 1, PARAM_BYTE, 0, N},
    {"Disable Status Line", 119, 1, PARAM_BOOL, 0, N},
    {"Edit Lines 25", 120, 1, PARAM_BOOL, 0, N},
    {"Background Color", 124, 4, PARAM_COLOR, 0, N},
    {"Foreground Color", 128, 4, PARAM_COLOR, 0, N},
    {"Color Mode", 132, 1, PARAM_BYTE, 0, 1},
    {"Cursor Line Shape", 133, 1, PARAM_BOOL, 0, N},
    {"Cursor Stable", 134, 1, PARAM_BOOL, 0, N},
    {"Cursor Hide", 135, 1, PARAM_BOOL, 0, N},
    {"Chinese In 3 Columns", 136, 1, PARAM_BYTE, 0, N},
    {"Chinese Auto Adjust", 137, 1, PARAM_BYTE, 0, N},
    {"Chinese Use VRAM", 138, 1, PARAM_BYTE, 0, N},
    {"Chinese Communication Code", 139, 1, PARAM_BYTE, 0, 3},
    {"Chinese Leading Code", 140, 1, PARAM_BYTE, 0, N},
    {"Local", 141, 1, PARAM_BYTE, 0, 2},
    {"CRLF", 142, 1, PARAM_BYTE, 0, N},
    {"Null Char", 143, 1, PARAM_BYTE, 0, N},
    {"Auto Answer", 144, 1, PARAM_BYTE, 0, N},
    {"Acknowledge Message", 145, 40, PARAM_TEXT, 0, 40},
    {"COM1", 185, 6, PARAM_COM_BLOCK, 0, N},
    {"COM2", 191, 6, PARAM_COM_BLOCK, 0, N},
    {"COM3", 197, 6, PARAM_COM_BLOCK, 0, N},
    {"COM4", 203, 6, PARAM_COM_BLOCK, 0, N},
    {"COM5", 209, 6, PARAM_COM_BLOCK, 0, N},
    {"COM6", 215, 6, PARAM_COM_BLOCK, 0, N},
    {"COM Parameter Lock", 221, 1, PARAM_BOOL, 0, N},
    {"Aux1", 222, 2, PARAM_AUX_BLOCK, 0, N},
    {"Aux2", 224, 2, PARAM_AUX_BLOCK, 0, N},
    {"Aux3", 226, 2, PARAM_AUX_BLOCK, 0, N},
    {"Aux4", 228, 2, PARAM_AUX_BLOCK, 0, N},
    {"Support BP8901", 230, 1, PARAM_BYTE, 0, 1},
    {"Printer Select", 231, 1, PARAM_BYTE, 0, 1},
    {"Printer Net", 232, 1, PARAM_BYTE, 0, N},
    {"Printer Port", 233, 1, PARAM_BYTE, 0, 5},
    {"Printer Type", 234, 1, PARAM_BYTE, 0, 6},
    {"Pinpad Style", 235, 1, PARAM_BYTE, 0, 4},
    {"Pinpad Interface", 236, 1, PARAM_BYTE, 0, 4},
    {"Printer Use Terminal Fonts", 237, 1, PARAM_BYTE, 0, N},
    {"Printer GBK Direct", 238, 1, PARAM_BYTE, 0, N},
    {"Printer Font Size", 239, 1, PARAM_BYTE, 0, N},
    {"Printer Line Space", 240, 1, PARAM_BYTE, 0, N},
    {"Printer Word Space", 241, 1, PARAM_BYTE, 0, N},
    {"Printer Content Display", 242, 1, PARAM_BYTE, 0, N},
    {"Pinpad Newline", 243, 1, PARAM_BYTE, 0, N},
    {"Pinpad Break Key", 244, 1, PARAM_BYTE, 0, N},
    {"Pinpad Lock Defined Key", 245, 1, PARAM_BYTE, 0, N},
    {"Pinpad Lock AuxDigital", 246, 1, PARAM_BYTE, 0, N},
    {"Pinpad Cursor Key", 247, 1, PARAM_BYTE, 0, N},
    {"Pinpad Lock Cursor Key", 248, 1, PARAM_BYTE, 0, N},
    {"Pinpad AuxDigital", 249, 1, PARAM_BYTE, 0, N},
    {"Pinpad DEL Key", 250, 1, PARAM_BYTE, 0, N},
    {"Pinpad Define From F1", 251, 1, PARAM_BYTE, 0, N},
    {"Pinpad Special Use", 252, 1, PARAM_BYTE, 0, N},
    {"User Init Port", 253, 42, PARAM_INIT_PORT_BLOCK, 0, N},
    {"Debug Type", 295, 1, PARAM_BYTE, 0, N},
    {"Server Type", 296, 1, PARAM_BYTE, 0, N},
    {"Close Hotkey", 300, 4, PARAM_INT, 0, N},
    {"Flag Special", 304, 4, PARAM_INT, 0, N},
    {"Start Hotkey", 308, 4, PARAM_INT, 0, N},
    {"Background Print", 327, 1, PARAM_BOOL, 0, N},
    {"Display Fonts", 328, 20, PARAM_TEXT, 1, 20},
    {"Display Fonts Chinese", 348, 20, PARAM_TEXT, 1, 20},
    {"Select Color Mode", 368, 1, PARAM_BYTE, 0, N},
    {"Invert Color Mode", 369, 1, PARAM_BYTE, 0, N},
    {"Is Allow Blink", 370, 1, PARAM_BYTE, 0, N},
    {"Blink Back Color", 372, 4, PARAM_COLOR, 0, N},
    {"Blink_Fore_Color", 376, 4, PARAM_COLOR, 0, N},
    {"Print Screen with FF", 380, 1, PARAM_BOOL, 0, N},
    {"Additional Data", 381, 128, PARAM_TEXT, 0, 128},
};

// Unlike FieldRow, the range comes before the kind, and there is no width.
struct BlockRow {
    const char* key;
    std::uint32_t offset;
    std::int32_t min;
    std::int32_t max;
    std::uint32_t kind;
};

// Rows 0 to 5 belong to a COM block, 6 and 7 to an aux block, and 8 to 10 to the initialisation
// port block. Offsets are relative to the block start, which is why sessions tests index
// sub-entries by these positions.
const BlockRow kBlockFields[] = {
    {"Data Bit", 0, 0, N, PARAM_BYTE},     {"Stop Bit", 1, 0, N, PARAM_BYTE},
    {"Enable Check", 2, 0, N, PARAM_BYTE}, {"COM Speed", 3, 0, 7, PARAM_BYTE},
    {"COM Protocol", 4, 0, N, PARAM_BYTE}, {"Check mode", 5, 0, N, PARAM_BYTE},
    {"Physical COM", 0, 1, 7, PARAM_BYTE}, {"Extent Port", 1, 0, 4, PARAM_BYTE},
    {"Length", 0, 0, 40, PARAM_BYTE},      {"Port", 1, 0, N, PARAM_BYTE},
    {"Command Buffer", 2, 0, 40, PARAM_TEXT},
};

TEST(SessionRecordLayout, CatalogueMatchesEveryFieldAndFieldsTileTheRecord) {
    CSettingConstants catalogue;
    ASSERT_EQ(catalogue.size(), std::size(kFields));
    std::set<std::uint32_t> covered;
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const FieldRow& row = kFields[i];
        const CParamInfo& entry = catalogue.GetParam(i);
        SCOPED_TRACE(row.key);
        EXPECT_EQ(entry.m_name, row.key);
        EXPECT_EQ(entry.m_offset, row.offset);
        EXPECT_EQ(entry.m_kind, row.kind);
        EXPECT_EQ(entry.m_min, row.min);
        EXPECT_EQ(entry.m_max, row.max);
        for (std::uint32_t b = row.offset; b < row.offset + row.width; ++b) {
            // set::insert reports false for a byte already present, so any overlap between two
            // rows is reported byte by byte.
            EXPECT_TRUE(covered.insert(b).second) << "byte " << b << " covered twice";
        }
        if (i + 1 < std::size(kFields)) {
            // Also requires the rows to be in ascending offset order.
            EXPECT_LE(row.offset + row.width, kFields[i + 1].offset) << "fields overlap";
        }
    }
    // The bytes no field covers.
    std::set<std::uint32_t> uncovered;
    for (std::uint32_t b = 0; b < sizeof(SessionParams); ++b) {
        if (!covered.count(b)) uncovered.insert(b);
    }
    std::set<std::uint32_t> expected;
    for (std::uint32_t b : {121u, 122u, 123u, 297u, 298u, 299u, 371u, 509u, 510u, 511u}) expected.insert(b);
    // The span from Start Hotkey's end (308 plus 4) to Background Print at 327.
    for (std::uint32_t b = 312; b <= 326; ++b) expected.insert(b);
    EXPECT_EQ(uncovered, expected);
}

TEST(SessionRecordLayout, StructMembersSitAtTheCatalogueOffsets) {
    // Spot checks that the struct members sit where the catalogue says, so that byte copies
    // through catalogue offsets hit the right members. The member UserVersion serves the key "User
    // Verion".
    EXPECT_EQ(offsetof(SessionParams, HostName), 1u);
    EXPECT_EQ(offsetof(SessionParams, HostPort), 42u);
    EXPECT_EQ(offsetof(SessionParams, LoginHint), 47u);
    EXPECT_EQ(offsetof(SessionParams, UserPassword), 95u);
    EXPECT_EQ(offsetof(SessionParams, UserVersion), 118u);
    EXPECT_EQ(offsetof(SessionParams, AcknowledgeMessage), 145u);
    EXPECT_EQ(offsetof(SessionParams, AuxPorts), 222u);
    EXPECT_EQ(offsetof(SessionParams, PinpadSpecialUse), 252u);
    EXPECT_EQ(offsetof(SessionParams, DebugType), 295u);
    EXPECT_EQ(offsetof(SessionParams, BackgroundPrint), 327u);
    EXPECT_EQ(offsetof(SessionParams, DisplayFontsChinese), 348u);
    EXPECT_EQ(offsetof(SessionParams, BlinkBackColor), 372u);
    EXPECT_EQ(offsetof(SessionParams, PrintScreenWithFf), 380u);
    EXPECT_EQ(sizeof(SessionParams::HostName), 41u);
    EXPECT_EQ(sizeof(SessionParams::AcknowledgeMessage), 40u);
    EXPECT_EQ(sizeof(SessionParams::AdditionalData), 128u);
}

TEST(SessionRecordLayout, BlockSubEntriesInOrder) {
    CSettingConstants catalogue;
    const auto& blocks = catalogue.BlockParams();
    ASSERT_EQ(blocks.size(), std::size(kBlockFields));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(kBlockFields[i].key);
        EXPECT_EQ(blocks[i].m_name, kBlockFields[i].key);
        EXPECT_EQ(blocks[i].m_offset, kBlockFields[i].offset);
        EXPECT_EQ(blocks[i].m_min, kBlockFields[i].min);
        EXPECT_EQ(blocks[i].m_max, kBlockFields[i].max);
        EXPECT_EQ(blocks[i].m_kind, kBlockFields[i].kind);
    }
    // The block names are also exposed as separate members, which must match the list entries.
    EXPECT_STREQ(catalogue.m_dataBit, "Data Bit");
    EXPECT_STREQ(catalogue.m_commandBuffer, "Command Buffer");
}

TEST(SessionRecordLayout, OldFormEndsWithChineseFontsAtByte368) {
    CSettingConstants catalogue;
    const CParamInfo& last = catalogue.GetParam(CSettingConstants::kOldFormLastIndex);
    EXPECT_EQ(last.m_name, "Display Fonts Chinese");
    // Display Fonts Chinese at 348 plus 20 bytes gives 368, the old record size. The next entry,
    // Select Color Mode, begins exactly there.
    EXPECT_EQ(last.m_offset + 20, kOldSessionRecordSize);
    EXPECT_EQ(catalogue.GetParamName(CSettingConstants::kOldFormLastIndex + 1), "Select Color Mode");
}

struct LookupCase {
    const char* what;
    const char* name;
    bool inBlock;
    bool found;
    std::uint32_t offset;
};

// Lookup ignores case, and inBlock selects between the main list and the block list. A name from
// one list is not found in the other. "User Version" fails because only the spelling "User Verion"
// is a key.
const LookupCase kLookups[] = {
    {"lower case", "user verion", false, true, 118},
    {"upper case", "USER VERION", false, true, 118},
    {"the English spelling is not the key", "User Version", false, false, 0},
    {"block name outside a block", "Physical COM", false, false, 0},
    {"block name inside a block", "physical com", true, true, 0},
    {"main name inside a block", "Host Name", true, false, 0},
    {"underscore key", "BLINK_FORE_COLOR", false, true, 376},
    {"empty name", "", false, false, 0},
};

TEST(SettingConstants, FindParamByNameIgnoresCaseAndKeepsListsApart) {
    CSettingConstants catalogue;
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.what);
        const CParamInfo& entry = catalogue.FindParamByName(c.name, c.inBlock);
        EXPECT_EQ(!entry.IsEmpty(), c.found);
        if (c.found) {
            EXPECT_EQ(entry.m_offset, c.offset);
        }
    }
}

TEST(SettingConstants, IndexPastTheEndGivesTheEmptyEntry) {
    CSettingConstants catalogue;
    // Index 85 is the last of the 86 entries.
    EXPECT_EQ(catalogue.GetParamName(85), "Additional Data");
    const CParamInfo& past = catalogue.GetParam(86);
    EXPECT_TRUE(past.IsEmpty());
    EXPECT_EQ(past.m_kind, 0u);
    EXPECT_EQ(past.m_max, kParamNoLimit);
    // Past the end, the catalogue returns the one shared empty entry by reference, not a fresh
    // object. That entry has kind 0 and no limit.
    EXPECT_EQ(&past, &EmptyParamInfo());
    EXPECT_EQ(catalogue.GetParamName(1000), "");
}

TEST(SettingConstants, RangesCompareAsUnsigned) {
    CSettingConstants catalogue;
    const CParamInfo& window = catalogue.FindParam("Window Number");
    // Window Number's maximum of 8 is inclusive.
    EXPECT_TRUE(window.AcceptsNumber(8));
    EXPECT_FALSE(window.AcceptsNumber(9));
    const CParamInfo& hotkey = catalogue.FindParam("Close Hotkey");
    EXPECT_TRUE(hotkey.AcceptsNumber(0x7FFFFFFF));
    // Close Hotkey's range has no upper limit, yet 0xFFFFFFFF is refused while 0x7FFFFFFF is
    // accepted.
    EXPECT_FALSE(hotkey.AcceptsNumber(0xFFFFFFFF));  // -1 as unsigned is refused
    // Both fields have m_max 40, though Host Name is 41 bytes wide and Acknowledge Message 40.
    // MaxTextLength gives 39 for each, so it follows m_max minus 1 and not the width.
    EXPECT_EQ(catalogue.FindParam("Host Name").MaxTextLength(), 39u);
    EXPECT_EQ(catalogue.FindParam("Acknowledge Message").MaxTextLength(), 39u);
}

TEST(RecordDefaults, BaseDefaultsAndUncoveredBytesZero) {
    SessionParams record;
    // The record is filled with 0xAB first, so any byte the defaults leave untouched would show up
    // in the gap checks below.
    std::memset(&record, 0xAB, sizeof(record));
    SetSessionRecordDefaults(&record);
    EXPECT_EQ(record.HostPort, 23);
    EXPECT_EQ(record.ForegroundColor, 0xC0C0C0u);
    EXPECT_EQ(record.BackgroundColor, 0u);
    EXPECT_EQ(record.BlinkForeColor, 0x80u);
    EXPECT_EQ(record.ChineseLeadingCode, '`');
    EXPECT_EQ(record.ComPorts[0].ComProtocol, 1);
    EXPECT_EQ(record.ComPorts[1].ComProtocol, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record.AuxPorts[i].PhysicalCom, i);
    EXPECT_STREQ(record.DisplayFonts, "新宋体");
    EXPECT_STREQ(record.DisplayFontsChinese, "新宋体");
#if KELVARA_EXEC_CHARSET_GBK
    // Under a GBK execution charset, the font literal must have these exact bytes.
    EXPECT_EQ(std::string(record.DisplayFonts), std::string("\xD0\xC2\xCB\xCE\xCC\xE5"));
#endif
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    // The same gap bytes as in the layout test must come out zero, which is what lets SameRecord
    // compare whole records.
    for (std::size_t b : {121, 122, 123, 297, 298, 299, 371, 509, 510, 511}) EXPECT_EQ(bytes[b], 0) << b;
    for (std::size_t b = 312; b <= 326; ++b) EXPECT_EQ(bytes[b], 0) << b;
    // A null record is ignored: the call must return without touching memory.
    SetSessionRecordDefaults(nullptr);  // ignored
}

}  // namespace
}  // namespace Tessaro
