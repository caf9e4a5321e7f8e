// The driver's entry, dispatch and unload, run by the kernel stand-in as the
// system would run them.
#include <gtest/gtest.h>

#include "driver/Lptgate.h"
#include "platform/kernel/KernelStandIn.h"

namespace lptgate {
namespace {

namespace standin = kelvara::kernel::standin;
using kelvara::kernel::MajorFunction;
using kelvara::kernel::NtStatus;
using kelvara::kernel::Request;
using kelvara::kernel::kStatusInsufficientResources;
using kelvara::kernel::kStatusInvalidParameter;
using kelvara::kernel::kStatusSuccess;

class LptgateTest : public ::testing::Test {
protected:
    void SetUp() override { standin::Reset(); }
    void TearDown() override {
        standin::UnloadDriver();
        EXPECT_EQ(standin::HeldBlocks(), 0u) << "the map was not freed";
        standin::Reset();
    }
    void Load() { ASSERT_EQ(standin::LoadDriver(DriverEntry), kStatusSuccess); }

    // Sends a device-control request with the given code through the link name, on behalf of the
    // given process; `done`, when given, is handed on so the test can read the status and
    // information of the completed request.
    NtStatus Control(std::uint32_t code, kelvara::kernel::Process* process, Request* done = nullptr) {
        return standin::SendRequest(kLinkName, process, MajorFunction::DeviceControl, code, done);
    }
    // True when the process's access map lets it read the port; the value read is thrown away.
    static bool MayRead(kelvara::kernel::Process* process, std::uint16_t port) {
        std::uint8_t ignored = 0;
        return standin::ReadPort(process, port, ignored);
    }

    // Process 3 is the caller in most tests; numbers 4 and 5 serve as other processes.
    kelvara::kernel::Process* terminal_ = standin::ProcessNumber(3);
};

TEST_F(LptgateTest, EntryMakesTheDeviceAndItsLink) {
    Load();
    EXPECT_TRUE(standin::DeviceExists("\\Device\\Lptgate"));
    EXPECT_EQ(standin::DeviceTypeOf("\\Device\\Lptgate"), 0x9000u);
    EXPECT_EQ(standin::LinkTarget("\\DosDevices\\Lptgate"), "\\Device\\Lptgate");
    // Unloading must remove both the device and its link; an empty LinkTarget means there is no
    // link.
    standin::UnloadDriver();
    EXPECT_FALSE(standin::DeviceExists(kDeviceName));
    EXPECT_EQ(standin::LinkTarget(kLinkName), "");
}

TEST_F(LptgateTest, EntryFailuresReturnTheirStatusAndLeaveNothing) {
    // FailNext arms one failure of that kind. A failed link must delete the device already made,
    // so a later load starts clean.
    standin::FailNext(standin::Failure::CreateDevice);
    EXPECT_EQ(standin::LoadDriver(DriverEntry), kStatusInsufficientResources);
    EXPECT_FALSE(standin::DeviceExists(kDeviceName));

    standin::FailNext(standin::Failure::CreateSymbolicLink);
    EXPECT_EQ(standin::LoadDriver(DriverEntry), kStatusInsufficientResources);
    EXPECT_FALSE(standin::DeviceExists(kDeviceName)) << "the device is deleted when its link fails";
    EXPECT_EQ(standin::LinkTarget(kLinkName), "");
}

TEST_F(LptgateTest, CreateAndCloseSucceedWithNoInformation) {
    Load();
    for (MajorFunction major : {MajorFunction::Create, MajorFunction::Close}) {
        Request done;
        // information is set to 77 beforehand, so a handler that left it unset would be seen. Two
        // completions for two requests, and neither request touches the access map.
        done.information = 77;
        EXPECT_EQ(standin::SendRequest(kLinkName, terminal_, major, 0, &done), kStatusSuccess);
        EXPECT_EQ(done.status, kStatusSuccess);
        EXPECT_EQ(done.information, 0u);
    }
    EXPECT_EQ(standin::CompletedRequests(), 2);
    EXPECT_EQ(standin::AccessMapOf(terminal_), 0);
}

TEST_F(LptgateTest, GrantOpensOnlyTheParallelPortToTheCaller) {
    Load();
    Request done;
    ASSERT_EQ(Control(0x90002040, terminal_, &done), kStatusSuccess);
    EXPECT_EQ(done.information, 0u);
    EXPECT_EQ(standin::AccessMapOf(terminal_), 1);
    EXPECT_EQ(standin::AccessMapOf(standin::ProcessNumber(4)), 0) << "only the calling process";
    // All 65536 ports are swept, so any extra open bit in the map is caught; only 0x378 to 0x37A
    // may be readable. The grant puts only the caller on map 1 and holds one block for it.
    for (unsigned port = 0; port <= 0xFFFF; ++port) {
        const bool expected = port >= 0x378 && port <= 0x37A;
        ASSERT_EQ(MayRead(terminal_, static_cast<std::uint16_t>(port)), expected) << std::hex << port;
    }
    EXPECT_EQ(standin::HeldBlocks(), 1u);
}

TEST_F(LptgateTest, RevokeTakesTheAccessBackAndFreesTheMap) {
    Load();
    ASSERT_EQ(Control(kGrantPortAccess, terminal_), kStatusSuccess);
    // Revoke puts the caller back on map 0, closes the ports and frees the block.
    ASSERT_EQ(Control(0x90002044, terminal_), kStatusSuccess);
    EXPECT_EQ(standin::AccessMapOf(terminal_), 0);
    EXPECT_FALSE(MayRead(terminal_, 0x379));
    EXPECT_EQ(standin::HeldBlocks(), 0u);
    // Without a grant, revoke succeeds and does nothing.
    EXPECT_EQ(Control(kRevokePortAccess, terminal_), kStatusSuccess);
}

// Another process granted earlier still runs on map 1: after the revoke it
// may no longer reach the port either, as after an unload.
TEST_F(LptgateTest, RevokeClosesMapOneForEveryProcessStillOnIt) {
    // The other process is granted first, so both share map 1 when the terminal revokes.
    Load();
    kelvara::kernel::Process* other = standin::ProcessNumber(5);
    ASSERT_EQ(Control(kGrantPortAccess, other), kStatusSuccess);
    ASSERT_EQ(Control(kGrantPortAccess, terminal_), kStatusSuccess);
    ASSERT_EQ(Control(kRevokePortAccess, terminal_), kStatusSuccess);
    EXPECT_EQ(standin::AccessMapOf(other), 1);
    for (std::uint16_t port = 0x378; port <= 0x37A; ++port) EXPECT_FALSE(MayRead(other, port)) << std::hex << port;
    EXPECT_EQ(standin::HeldBlocks(), 0u);
}

TEST_F(LptgateTest, ASecondGrantReusesTheHeldMap) {
    Load();
    ASSERT_EQ(Control(kGrantPortAccess, terminal_), kStatusSuccess);
    // A second process's grant allocates no new block and still reaches the port through the held
    // map.
    ASSERT_EQ(Control(kGrantPortAccess, standin::ProcessNumber(5)), kStatusSuccess);
    EXPECT_EQ(standin::HeldBlocks(), 1u);
    EXPECT_TRUE(MayRead(standin::ProcessNumber(5), 0x379));
}

TEST_F(LptgateTest, NoMemoryForTheMapChangesNothing) {
    Load();
    // The failed allocation completes the request with its status and leaves the map number and
    // blocks unchanged. The failure lasts for that one grant only.
    standin::FailNext(standin::Failure::AllocateNonCachedMemory);
    Request done;
    EXPECT_EQ(Control(kGrantPortAccess, terminal_, &done), kStatusInsufficientResources);
    EXPECT_EQ(done.status, kStatusInsufficientResources);
    EXPECT_EQ(standin::AccessMapOf(terminal_), 0);
    EXPECT_EQ(standin::HeldBlocks(), 0u);
    EXPECT_EQ(Control(kGrantPortAccess, terminal_), kStatusSuccess) << "the next grant works";
}

TEST_F(LptgateTest, UnknownCodesAndMissingRequestsFailCleanly) {
    Load();
    // Codes near the valid ones, a code of another device type, and the grant code with its two
    // low bits set are all refused with information 0 and no map change.
    const std::uint32_t codes[] = {0, 0x90002048, 0x90002041, 0x00222040, kGrantPortAccess | 0x3};
    for (std::uint32_t code : codes) {
        Request done;
        EXPECT_EQ(Control(code, terminal_, &done), kStatusInvalidParameter) << std::hex << code;
        EXPECT_EQ(done.information, 0u);
        EXPECT_EQ(standin::AccessMapOf(terminal_), 0) << std::hex << code;
    }
    const int completed = standin::CompletedRequests();
    // Dispatch with a null device and a null request returns an error without completing anything.
    EXPECT_EQ(Dispatch(nullptr, nullptr), kStatusInvalidParameter);
    EXPECT_EQ(standin::CompletedRequests(), completed) << "nothing to complete";
    EXPECT_EQ(standin::HeldBlocks(), 0u);
}

TEST_F(LptgateTest, UnloadClosesAndFreesAHeldMap) {
    Load();
    // Unloading with a grant still held must close map 1 and free its block.
    ASSERT_EQ(Control(kGrantPortAccess, terminal_), kStatusSuccess);
    standin::UnloadDriver();
    EXPECT_EQ(standin::HeldBlocks(), 0u);
    EXPECT_FALSE(MayRead(terminal_, 0x379)) << "map 1 no longer opens the port";
    EXPECT_FALSE(standin::DeviceExists(kDeviceName));
}

TEST_F(LptgateTest, UnloadKeepsTheDeviceWhileItsLinkStays) {
    Load();
    // When deleting the link fails, the device is kept.
    standin::FailNext(standin::Failure::DeleteSymbolicLink);
    standin::UnloadDriver();
    EXPECT_TRUE(standin::DeviceExists(kDeviceName));
}

}  // namespace
}  // namespace lptgate
