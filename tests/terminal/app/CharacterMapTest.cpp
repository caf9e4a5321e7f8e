#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include <vterm.h>

#include "terminal/app/CharacterMap.h"

namespace kelvara::app {
namespace {

struct MapCase {
    const char* what;
    std::string text;
    std::vector<std::pair<int, int>> entries;  // code, value
};

const MapCase kMapCases[] = {
    {"one line", "71:2500\n", {{0x71, 0x2500}}},
    {"several lines, comments and blanks", "# line drawing\n71:2500\n 6a : 2518 # corner\n\t78:2502\n",
     {{0x71, 0x2500}, {0x6a, 0x2518}, {0x78, 0x2502}}},
    {"CRLF lines read as LF lines", "71:2500\r\n72:252c\r\n", {{0x71, 0x2500}, {0x72, 0x252c}}},
    {"a last line without a newline is dropped", "71:2500\n72:252c", {{0x71, 0x2500}}},
    {"upper-case digits are no digits", "7A:2500\n7a:2500\n", {{0x7a, 0x2500}}},
    {"two entries on one line", "71:2500 72:2502\n", {{0x71, 0x2500}, {0x72, 0x2502}}},
    {"a third code digit spoils the file", "71:2500\n711:2500\n", {}},
    {"a fifth value digit spoils the file", "71:25000\n", {}},
    {"a value digit after one code digit spoils the file", "7:2500\n", {}},
    {"the first entry of a code wins on look-up", "71:2500\n71:2501\n", {{0x71, 0x2500}, {0x71, 0x2501}}},
    {"an empty file", "", {}},
};

TEST(CharacterMap, ReadsTheFileFormat) {
    for (const MapCase& c : kMapCases) {
        CharacterMap map;
        map.Parse(c.text);
        std::vector<std::pair<int, int>> got;
        for (const auto& e : map.Entries()) got.emplace_back(e.code, e.value);
        EXPECT_EQ(got, c.entries) << c.what;
    }
    CharacterMap map;
    map.Parse("71:2500\n71:2501\n");
    std::uint16_t value = 0;
    ASSERT_TRUE(map.Lookup(0x71, value));
    EXPECT_EQ(value, 0x2500);
    EXPECT_FALSE(map.Lookup(0x72, value));
}

TEST(CharacterMap, ReadingStopsAfter256Entries) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%02x:%04x\n", i & 0xFF, i);
        text += line;
    }
    CharacterMap map;
    map.Parse(text);
    EXPECT_EQ(map.Entries().size(), CharacterMap::kMaxEntries);
}

TEST(CharacterMap, AFailedLoadIsNotRetriedUntilForgotten) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kelvara-g1-test-" + std::to_string(getpid()) + ".conf");
    std::filesystem::remove(path);
    CharacterMap map;
    map.LoadOnce(path.string());
    EXPECT_TRUE(map.Entries().empty());
    std::ofstream(path) << "71:2500\n";
    map.LoadOnce(path.string());
    EXPECT_TRUE(map.Entries().empty());  // not read again for every cell drawn
    map.Forget();
    map.LoadOnce(path.string());
    EXPECT_EQ(map.Entries().size(), 1u);
    std::filesystem::remove(path);
}

// A map path naming an endless device reads a bounded piece and no more.
TEST(CharacterMap, AnEndlessFileIsReadOnlyUpToTheBound) {
    CharacterMap map;
    map.LoadOnce("/dev/zero");
    EXPECT_TRUE(map.LoadAttempted());
    EXPECT_TRUE(map.Entries().empty());
}

// A FIFO nobody writes to in the map's place: refused at once, never waited
// on in open().
TEST(CharacterMap, AFifoIsRefusedWithoutWaiting) {
    const std::filesystem::path fifo = std::filesystem::temp_directory_path() / ("g1-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CharacterMap map;
    map.LoadOnce(fifo.string());
    EXPECT_TRUE(map.LoadAttempted());
    EXPECT_TRUE(map.Entries().empty());
    std::filesystem::remove(fifo);
}

// The map installed beside the built program.
std::string ShippedMapPath() { return KELVARA_BINARY_DIR "/bin/conf/g1table.conf"; }

// What libvterm draws for a byte of the DEC special graphics set.
std::uint32_t ReferenceGraphic(char byte) {
    VTerm* vt = vterm_new(1, 4);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const char bytes[] = {'\x1b', '(', '0', byte};
    vterm_input_write(vt, bytes, sizeof bytes);
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    const std::uint32_t shown = cell.chars[0];
    vterm_free(vt);
    return shown;
}

// The build installs the default map; every byte of the set is mapped to
// what an independent terminal draws for it. Where they differ on purpose:
// libvterm leaves the blank 0x5f as it is (the map has a no-break space) and
// draws the slanted forms of <= and >= (the map has the plain ones, which
// the fixed-pitch fonts here carry).
TEST(CharacterMap, TheShippedMapAgreesWithLibvterm) {
    CharacterMap map;
    map.LoadOnce(ShippedMapPath());
    ASSERT_EQ(map.Entries().size(), 32u) << ShippedMapPath();
    const std::map<int, std::uint16_t> ownChoices = {{'y', 0x2264}, {'z', 0x2265}};
    for (int code = 0x60; code <= 0x7e; ++code) {
        SCOPED_TRACE(code);
        std::uint16_t value = 0;
        ASSERT_TRUE(map.Lookup(static_cast<std::uint8_t>(code), value));
        const auto own = ownChoices.find(code);
        const std::uint32_t expected = own != ownChoices.end() ? own->second : ReferenceGraphic(static_cast<char>(code));
        EXPECT_EQ(value, expected);
        EXPECT_NE(value, code);
    }
    std::uint16_t blank = 0;
    ASSERT_TRUE(map.Lookup(0x5f, blank));
    EXPECT_EQ(blank, 0x00a0);
    std::uint16_t horizontal = 0;
    ASSERT_TRUE(map.Lookup('q', horizontal));
    EXPECT_EQ(horizontal, 0x2500);
}

}  // namespace
}  // namespace kelvara::app
