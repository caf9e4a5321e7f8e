// LptgateApi's two exports over a scripted backend, over the system's
// parallel-port driver where this machine has no port, and over the
// driver's stand-in device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "driver/Lptgate.h"
#include "driver/LptgateDeviceBackend.h"
#include "platform/TestTempFolder.h"
#include "platform/stand-ins/LptgateApi.h"

namespace {

using kelvara::lptgate::IPortBackend;
namespace standin = kelvara::kernel::standin;

class ScriptedPort : public IPortBackend {
public:
    bool Enable() override {
        ++enableCalls;
        if (enableAnswers.empty()) return false;
        const bool answer = enableAnswers.front();
        enableAnswers.pop_front();
        return answer;
    }
    bool Read(std::uint16_t port, std::uint8_t& value) override {
        lastPort = port;
        if (!readWorks) return false;
        value = registerValue;
        return true;
    }
    std::deque<bool> enableAnswers;
    int enableCalls = 0;
    bool readWorks = true;
    std::uint8_t registerValue = 0xDF;
    std::uint16_t lastPort = 0;
};

class LptgateApiTest : public ::testing::Test {
protected:
    void TearDown() override { kelvara::lptgate::SetPortBackend(nullptr); }
};

TEST_F(LptgateApiTest, ReadsGiveNoPortUntilAccessIsEnabled) {
    ScriptedPort port;
    port.enableAnswers = {false, true};
    kelvara::lptgate::SetPortBackend(&port);
    EXPECT_EQ(ReadPPort(0x379), 0xFF);
    EXPECT_EQ(EnablePPortIo(), 0);
    EXPECT_EQ(ReadPPort(0x379), 0xFF);
    EXPECT_EQ(EnablePPortIo(), 1);
    EXPECT_EQ(ReadPPort(0x379), 0xDF);
    EXPECT_EQ(port.lastPort, 0x379);
    // Once enabled it stays enabled: the backend is not asked again.
    EXPECT_EQ(EnablePPortIo(), 1);
    EXPECT_EQ(port.enableCalls, 2);
    port.readWorks = false;
    EXPECT_EQ(ReadPPort(0x379), 0xFF);
}

TEST_F(LptgateApiTest, NoParallelPortOnThisMachineReadsAsNoPort) {
    kelvara::testing::TempFolder folder;
    // A missing mapped file in a folder that is there is a file printer
    // (the terminal makes it): it is not among these.
    const std::string cases[] = {folder.File("none/absent"), folder.Path(), "/dev/null", "/dev/kelvara-absent"};
    for (const std::string& device : cases) {
        ::setenv("KELVARA_LPT1", device.c_str(), 1);
        kelvara::lptgate::SetPortBackend(nullptr);
        EXPECT_EQ(EnablePPortIo(), 0) << device;
        EXPECT_EQ(ReadPPort(0x379), 0xFF) << device;
    }
    ::unsetenv("KELVARA_LPT1");
}

TEST_F(LptgateApiTest, TheStandInDeviceGrantsTheStatusRegister) {
    standin::Reset();
    lptgate::CLptgateDeviceBackend device(standin::ProcessNumber(2));
    kelvara::lptgate::SetPortBackend(&device);
    EXPECT_EQ(EnablePPortIo(), 0) << "no driver loaded";

    ASSERT_EQ(standin::LoadDriver(lptgate::DriverEntry), kelvara::kernel::kStatusSuccess);
    standin::SetPortValue(0x379, 0x58);
    ASSERT_EQ(EnablePPortIo(), 1);
    EXPECT_EQ(ReadPPort(0x379), 0x58);
    EXPECT_EQ(ReadPPort(0x3BD), 0xFF) << "a port the driver did not open";
    standin::UnloadDriver();
    EXPECT_EQ(ReadPPort(0x379), 0xFF) << "the access went with the driver";
    EXPECT_EQ(standin::HeldBlocks(), 0u);
    standin::Reset();
}

}  // namespace
