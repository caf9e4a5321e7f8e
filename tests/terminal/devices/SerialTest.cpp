// The serial classes against a real serial peer: a socat pty pair, one end
// opened as COM7 through $KELVARA_COM7, the other driven by the test.
#include "terminal/devices/Serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "support/SocatPty.h"

namespace kelvara::devices {
namespace {

using namespace std::chrono_literals;
using testing::PtyEnd;
using testing::SocatPty;

constexpr char kPort[] = "COM7";
constexpr std::uint8_t XOFF = 0x13;
constexpr std::uint8_t XON = 0x11;

class SerialPtyTest : public ::testing::Test {
protected:
    SerialPtyTest() : socat_(std::in_place, SocatPty::PairArguments(), 2), sinkScope_(&boxes_) {
        if (socat_->Ready()) {
            setenv("KELVARA_COM7", socat_->Name(0).c_str(), 1);
            far_ = std::make_unique<PtyEnd>(socat_->Name(1));
        }
        platform::SetClock(&clock_);  // the open's settling pause costs nothing
    }
    ~SerialPtyTest() override {
        port_.Close();
        platform::SetClock(nullptr);
        unsetenv("KELVARA_COM7");
    }
    void SetUp() override {
        ASSERT_TRUE(socat_->Ready()) << "socat did not start";
        ASSERT_TRUE(far_->IsOpen());
        ASSERT_EQ(port_.Open(kPort), kSerialOk);
    }

    // The far end goes away: socat ends, and the port's pty hangs up.
    void HangUp() {
        far_.reset();
        socat_.reset();
    }

    static double SecondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::optional<SocatPty> socat_;
    std::unique_ptr<PtyEnd> far_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
    platform::ManualClock clock_;
    CSerial port_;
};

// Closing sends what was written before it: the far end reads every byte,
// although it took none of them before the port closed (the line had them
// still queued).
TEST_F(SerialPtyTest, CloseKeepsTheBytesWrittenBeforeIt) {
    std::string block;
    for (int i = 0; i < 16 * 1024; ++i) block += static_cast<char>('a' + i % 26);
    ASSERT_EQ(port_.Write(block.data(), static_cast<std::uint32_t>(block.size())), kSerialOk);
    port_.Close();
    EXPECT_EQ(far_->Read(block.size()).size(), block.size());
}

TEST_F(SerialPtyTest, OpeningAnOpenPortReports1247AndLeavesItOpen) {
    EXPECT_EQ(port_.Open(kPort), kErrorAlreadyInitialized);
    EXPECT_EQ(port_.GetLastError(), kErrorAlreadyInitialized);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "CSerial::Open - Port already opened\n");
    EXPECT_TRUE(port_.IsOpen());
    // Still usable.
    EXPECT_EQ(port_.WriteString("ok"), kSerialOk);
    EXPECT_EQ(far_->Read(2), "ok");

    // Another holder is refused while this one has the port.
    CSerial other;
    EXPECT_NE(other.Open(kPort), kSerialOk);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(boxes_.Boxes().back().text, "CSerial::Open - Unable to open port\n");
}

TEST_F(SerialPtyTest, OperationsOnAClosedPortAnswerInvalidHandle) {
    port_.Close();
    char byte = 0;
    EXPECT_EQ(port_.Read(&byte, 1), kErrorInvalidHandle);
    EXPECT_EQ(port_.Write("x", 1), kErrorInvalidHandle);
    EXPECT_EQ(port_.Setup(9600, 8, CSerial::EParNone, CSerial::EStop1), kErrorInvalidHandle);
    EXPECT_EQ(port_.GetBaudrate(), -1);
    EXPECT_EQ(port_.GetEventMask(), 0u);
    EXPECT_EQ(port_.GetLastError(), kErrorInvalidHandle);
}

TEST_F(SerialPtyTest, UnknownModesAreRefused) {
    EXPECT_EQ(port_.SetupHandshaking(4), platform::kEInvalidArg);
    EXPECT_EQ(port_.SetupReadTimeouts(3), platform::kEInvalidArg);
    EXPECT_EQ(port_.SetupHandshaking(CSerial::EHandshakeSoftware), kSerialOk);
    EXPECT_EQ(port_.GetHandshaking(), CSerial::EHandshakeSoftware);
    // Mode 3 sets DTR and RTS to handshake, which reads back as hardware.
    EXPECT_EQ(port_.SetupHandshaking(CSerial::EHandshakeInputOnly), kSerialOk);
    EXPECT_EQ(port_.GetHandshaking(), CSerial::EHandshakeHardware);
}

TEST_F(SerialPtyTest, ReadModes) {
    char buffer[16] = {};
    std::uint32_t read = 99;
    // Mode 0: an empty queue answers at once with nothing.
    ASSERT_EQ(port_.SetupReadTimeouts(CSerial::EReadTimeoutNonblocking), kSerialOk);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_.Read(buffer, sizeof buffer, &read), kSerialOk);
    EXPECT_EQ(read, 0u);
    EXPECT_LT(SecondsSince(start), 0.5);

    // Mode 2: waits the given time for the whole count, then answers with
    // what came.
    ASSERT_EQ(port_.SetupReadTimeouts(CSerial::EReadTimeoutConstant, 200), kSerialOk);
    ASSERT_TRUE(far_->Write("abc"));
    std::this_thread::sleep_for(50ms);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_.Read(buffer, sizeof buffer, &read), kSerialOk);
    EXPECT_EQ(std::string(buffer, read), "abc");
    EXPECT_GE(SecondsSince(start), 0.15);

    // Mode 1: waits for the whole count.
    ASSERT_EQ(port_.SetupReadTimeouts(CSerial::EReadTimeoutBlocking), kSerialOk);
    std::thread late([this] {
        std::this_thread::sleep_for(100ms);
        far_->Write("12");
        std::this_thread::sleep_for(100ms);
        far_->Write("345");
    });
    EXPECT_EQ(port_.Read(buffer, 5, &read), kSerialOk);
    late.join();
    EXPECT_EQ(std::string(buffer, read), "12345");

    // The caller's own limit ends a blocking read first: a time-out.
    EXPECT_EQ(port_.Read(buffer, 5, &read, 100), kErrorTimeout);
    EXPECT_EQ(read, 0u);
}

TEST_F(SerialPtyTest, AWriteToAFarEndThatReadsNothingEndsShort) {
    const std::string lots(4 * 1024 * 1024, 'x');
    std::uint32_t written = 0;
    EXPECT_EQ(port_.Write(lots.data(), static_cast<std::uint32_t>(lots.size()), &written, 300), kErrorTimeout);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, lots.size());
}

TEST_F(SerialPtyTest, XoffStopsOutputInSoftwareModeAndIsDataInInputOnlyMode) {
    ASSERT_EQ(port_.SetupHandshaking(CSerial::EHandshakeSoftware), kSerialOk);
    ASSERT_TRUE(far_->Write(std::string(1, static_cast<char>(XOFF))));
    std::this_thread::sleep_for(100ms);
    // The write time-outs (10 ms a byte plus 10) end a held write with
    // nothing moved.
    std::uint32_t written = 99;
    EXPECT_EQ(port_.Write("held", 4, &written), kSerialOk);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(far_->Read(4, 200ms), "");
    ASSERT_TRUE(far_->Write(std::string(1, static_cast<char>(XON))));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(port_.Write("free", 4, &written), kSerialOk);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(far_->Read(4), "free");

    // Mode 3 ignores the far end's XOFF: it arrives as data, output flows.
    ASSERT_EQ(port_.SetupHandshaking(CSerial::EHandshakeInputOnly), kSerialOk);
    ASSERT_TRUE(far_->Write(std::string(1, static_cast<char>(XOFF))));
    ASSERT_EQ(port_.SetupReadTimeouts(CSerial::EReadTimeoutConstant, 1000), kSerialOk);
    char byte = 0;
    std::uint32_t read = 0;
    EXPECT_EQ(port_.Read(&byte, 1, &read), kSerialOk);
    ASSERT_EQ(read, 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(byte), XOFF);
    EXPECT_EQ(port_.Write("go", 2, &written), kSerialOk);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(far_->Read(2), "go");
}

TEST_F(SerialPtyTest, CloseEndsAReadBlockedInAnotherThread) {
    ASSERT_EQ(port_.SetupReadTimeouts(CSerial::EReadTimeoutBlocking), kSerialOk);
    std::int32_t result = kSerialOk;
    std::thread reader([this, &result] {
        char buffer[8];
        result = port_.Read(buffer, sizeof buffer);
    });
    std::this_thread::sleep_for(100ms);
    port_.Close();
    reader.join();
    EXPECT_EQ(result, platform::kErrorOperationAborted);
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(SerialPtyTest, CloseOfAPortHeldByXoffIsBounded) {
    ASSERT_EQ(port_.SetupHandshaking(CSerial::EHandshakeSoftware), kSerialOk);
    ASSERT_TRUE(far_->Write(std::string(1, static_cast<char>(XOFF))));
    std::this_thread::sleep_for(100ms);
    std::uint32_t written = 0;
    port_.Write("stuck", 5, &written, 50);
    const auto start = std::chrono::steady_clock::now();
    port_.Close();
    EXPECT_LT(SecondsSince(start), 5.0);  // drains about a second, then throws the rest away
    // The port opens again at once.
    EXPECT_EQ(port_.Open(kPort), kSerialOk);
}

TEST_F(SerialPtyTest, ListenerSeesArrivingData) {
    struct Listener : CSerialEx {
        std::atomic<int> events{0};
        bool OnEvent(const std::shared_ptr<ListenerShared>&, std::uint32_t event, std::uint32_t) override {
            if (event & platform::kEventReceived) {
                char buffer[64];
                Read(buffer, sizeof buffer);  // drains what came
                ++events;
            }
            return true;
        }
    } listener;
    port_.Close();  // one holder at a time
    ASSERT_EQ(listener.Open(kPort, 0, 0, true), kSerialOk);
    ASSERT_TRUE(far_->Write("ping"));
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (listener.events == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_GE(listener.events.load(), 1);
    listener.Close();
    EXPECT_FALSE(listener.ListenerRunning());
}

struct ReadModeCase {
    const char* what;
    int mode;
    std::uint32_t milliseconds;
};

// A pty whose far end has gone reports "readable" and reads 0 for ever: no
// read mode may take that for a quiet line.
TEST_F(SerialPtyTest, AHungUpLineAnswersDeviceNotConnected) {
    HangUp();
    const ReadModeCase cases[] = {
        {"mode 0, returns at once", CSerial::EReadTimeoutNonblocking, 0},
        {"mode 2, waits a constant time", CSerial::EReadTimeoutConstant, 1000},
        {"mode 1, waits for the whole count", CSerial::EReadTimeoutBlocking, 0},
    };
    for (const ReadModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(port_.SetupReadTimeouts(c.mode, c.milliseconds), kSerialOk);
        char buffer[16];
        std::uint32_t read = 99;
        EXPECT_EQ(port_.Read(buffer, sizeof buffer, &read), platform::kErrorDeviceNotConnected);
        EXPECT_EQ(read, 0u);
        EXPECT_EQ(port_.GetLastError(), platform::kErrorDeviceNotConnected);
    }
    std::uint32_t written = 99;
    EXPECT_EQ(port_.Write("x", 1, &written), platform::kErrorDeviceNotConnected);
    EXPECT_EQ(written, 0u);
    // A wait for events ends as well, with the system's text for the code.
    EXPECT_EQ(port_.WaitEvent(5000), platform::kErrorDeviceNotConnected);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The device is not connected.");
    EXPECT_EQ(boxes_.Boxes()[0].caption, "Error");
    EXPECT_EQ(port_.Close(), kSerialOk);
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(SerialPtyTest, AListenerWhoseLineHangsUpSaysSoOnceAndEnds) {
    struct Listener : CSerialEx {
        std::atomic<int> events{0};
        std::atomic<int> lost{0};
        std::atomic<std::int32_t> error{kSerialOk};
        bool OnEvent(const std::shared_ptr<ListenerShared>&, std::uint32_t, std::uint32_t) override {
            char buffer[64];
            Read(buffer, sizeof buffer);
            ++events;
            return true;
        }
        void OnLineLost(const std::shared_ptr<ListenerShared>&, std::int32_t code) override {
            error = code;
            ++lost;
        }
    } listener;
    port_.Close();  // one holder at a time
    ASSERT_EQ(listener.Open(kPort, 0, 0, true), kSerialOk);
    HangUp();
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (listener.lost == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);  // a listener that went on would say more
    EXPECT_EQ(listener.lost.load(), 1);
    EXPECT_EQ(listener.error.load(), platform::kErrorDeviceNotConnected);
    EXPECT_EQ(listener.events.load(), 0) << "a gone line is no data";
    listener.Close();
    EXPECT_FALSE(listener.ListenerRunning());
}

}  // namespace
}  // namespace kelvara::devices
