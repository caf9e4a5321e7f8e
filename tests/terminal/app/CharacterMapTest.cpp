#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

}  // namespace
}  // namespace kelvara::app
