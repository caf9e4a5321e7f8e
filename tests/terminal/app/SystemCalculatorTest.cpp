#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "terminal/app/SystemCalculator.h"

namespace kelvara::app {
namespace {

namespace fs = std::filesystem;

class CalculatorPath : public ::testing::Test {
protected:
    CalculatorPath() {
        char pattern[] = "/tmp/kelv-calc-test-XXXXXX";
        root_ = mkdtemp(pattern);
        fs::create_directories(root_ + "/a");
        fs::create_directories(root_ + "/b");
    }
    ~CalculatorPath() override { fs::remove_all(root_); }
    void Program(const std::string& folder, const std::string& name, bool executable = true) {
        const std::string path = root_ + "/" + folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), executable ? 0755 : 0644);
    }
    std::string root_;
};

TEST_F(CalculatorPath, TheFirstInstalledCalculatorOfTheListWins) {
    const std::string path = root_ + "/a:" + root_ + "/b";
    EXPECT_EQ(FindCalculatorProgram(path), "");
    Program("a", "xcalc");
    EXPECT_EQ(FindCalculatorProgram(path), root_ + "/a/xcalc");
    Program("b", "galculator");
    EXPECT_EQ(FindCalculatorProgram(path), root_ + "/b/galculator");  // earlier in the list
    Program("a", "gnome-calculator", false);  // not executable: not installed
    EXPECT_EQ(FindCalculatorProgram(path), root_ + "/b/galculator");
    EXPECT_EQ(FindCalculatorProgram("::" + root_ + "/b:"), root_ + "/b/galculator");
}

}  // namespace
}  // namespace kelvara::app
