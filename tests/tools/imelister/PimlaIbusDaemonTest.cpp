// Pimla itself, run as a user runs it, against a real ibus-daemon as
// Debian installs it (some nine hundred keyboard layouts, no active
// engines) with two input methods of the test's added. The program runs
// from a copy in a folder of the test's, since it writes beside itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"
#include "platform/ime/PrivateIbusDaemon.h"

namespace Tessaro {
namespace {

using kelvara::testing::PrivateIbusDaemon;

constexpr int kLargestCount = 254;  // 255 is the failure

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    kelvara::platform::ReadWholeFile(path, bytes);
    return bytes;
}

std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(PimlaWithIbusDaemon, ListsTheInputMethodsAndCountsEveryEngine) {
    PrivateIbusDaemon daemon({{"kelvara-test-pinyin", u8"测试拼音"}, {"kelvara-test-wubi", u8"测试五笔"}});
    ASSERT_TRUE(daemon.Running()) << daemon.Failure();
    const std::size_t engineCount = daemon.EngineNames().size();
    ASSERT_GT(engineCount, 2u);

    kelvara::testing::TempFolder folder;
    const std::string program = folder.File("Pimla");
    std::filesystem::copy_file(KELVARA_PIMLA_PROGRAM, program);
    std::filesystem::create_directories(folder.File("conf"));
    const std::string earlier = "default : B\r\nB : xkb:de::deu\r\n";
    ASSERT_TRUE(kelvara::platform::RewriteFile(folder.File("conf/IMEs.conf"), earlier));

    const kelvara::testing::ProgramResult run =
        daemon.Run({program, folder.File("no-such-editor")}, folder.File("errors"));
    EXPECT_EQ(run.status, std::min<int>(static_cast<int>(engineCount), kLargestCount));
    EXPECT_EQ(ReadBytes(folder.File("errors")), "");

    const std::string list = ReadBytes(folder.File("conf/IMEs.conf"));
    ASSERT_EQ(list.compare(0, earlier.size(), earlier), 0) << "earlier content is kept";
    const std::vector<std::string> lines = CrLfLines(list.substr(earlier.size()));
    const std::string dashes = "#----------------------------";
    ASSERT_EQ(lines.size(), 9u) << list.substr(earlier.size());
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "# 当前系统中可用的输入法列表");
    EXPECT_EQ(lines[2], dashes);
    EXPECT_EQ(lines[3].rfind("# 此数据生成于", 0), 0u);
    EXPECT_EQ(lines[4], "# **请在保存此文件前删除此部分数据**");
    EXPECT_EQ(lines[5], dashes);
    // The daemon's own order decides which comes first.
    EXPECT_EQ((std::set<std::string>{lines[6], lines[7]}),
              (std::set<std::string>{"#-- kelvara-test-pinyin : 测试拼音", "#-- kelvara-test-wubi : 测试五笔"}));
    EXPECT_EQ(lines[8], dashes);
}

}  // namespace
}  // namespace Tessaro
