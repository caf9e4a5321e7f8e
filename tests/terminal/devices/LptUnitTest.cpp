// The LPT unit: the printer state of every status-register value, the
// writes in 5-byte pieces, and "LPT1" as a file, a FIFO and a missing path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/stand-ins/LptgateApi.h"
#include "terminal/devices/DeviceUnits.h"
#include "terminal/devices/LptUnit.h"

namespace kelvara::devices {
namespace {

class ScriptedPort : public lptgate::IPortBackend {
public:
    bool Enable() override {
        ++enables;
        return grantAccess;
    }
    bool Read(std::uint16_t port, std::uint8_t& value) override {
        reads.push_back(port);
        value = status;
        return true;
    }
    bool grantAccess = true;
    std::uint8_t status = 0xDF;
    int enables = 0;
    std::vector<std::uint16_t> reads;
};

class ScopedBackend {
public:
    explicit ScopedBackend(lptgate::IPortBackend* backend) { lptgate::SetPortBackend(backend); }
    ~ScopedBackend() { lptgate::SetPortBackend(nullptr); }
};

// "LPT1" mapped to a path of a temporary folder for one test.
class LptPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvara-lpt-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/lpt1";
        ::setenv("KELVARA_LPT1", path_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KELVARA_LPT1");
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    void CreateFile() { std::ofstream(path_, std::ios::binary).flush(); }
    std::string FileText() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string folder_;
    std::string path_;
};

// The printer's state as the hardware reports it: the error line and paper
// end outrank busy, and all ones is a port that is not there.
int ExpectedStatus(int value) {
    const bool notBusy = value & 0x80, paperEnd = value & 0x20, noError = value & 0x08, selected = value & 0x10;
    if (value == 0xFF) return 255;
    if (paperEnd) return 3;
    if (!noError) return 4;
    if (notBusy) return 0;
    return selected ? 1 : 2;
}

TEST(LptStatus, EveryRegisterValueThroughTheLibrary) {
    ScriptedPort port;
    ScopedBackend backend(&port);
    DeviceUnits units;
    for (int value = 0; value < 256; ++value) {
        port.status = static_cast<std::uint8_t>(value);
        EXPECT_EQ(units.ReadLptStatus(), ExpectedStatus(value)) << "register " << value;
    }
    EXPECT_EQ(port.enables, 1) << "access is asked for once it was given";
    for (std::uint16_t read : port.reads) EXPECT_EQ(read, 0x379);
}

TEST(LptStatus, NamedRegisterValues) {
    const struct {
        std::uint8_t value;
        int status;
    } cases[] = {{0x38, 3}, {0xDF, 0}, {0x97, 4}, {0x58, 1}, {0x48, 2}, {0xFF, 255}};
    for (const auto& c : cases) EXPECT_EQ(PrinterStatusFromRegister(c.value), c.status) << int(c.value);
}

TEST(LptStatus, NoPortAccessIsAskedForAgainAtTheNextRead) {
    ScriptedPort port;
    port.grantAccess = false;
    ScopedBackend backend(&port);
    DeviceUnits units;
    EXPECT_EQ(units.ReadLptStatus(), 255);
    EXPECT_EQ(units.ReadLptStatus(), 255);
    EXPECT_EQ(port.enables, 2);
    EXPECT_TRUE(port.reads.empty());
    port.grantAccess = true;
    EXPECT_EQ(units.ReadLptStatus(), 0);
}

class PieceRecordingLpt : public LptUnit {
public:
    std::vector<int> pieces;

protected:
    int WritePiece(int fd, const std::uint8_t* bytes, int length) override {
        pieces.push_back(length);
        return LptUnit::WritePiece(fd, bytes, length);
    }
};

TEST_F(LptPathTest, TwelveBytesGoOutInPiecesOfFiveFiveAndTwo) {
    CreateFile();
    PieceRecordingLpt lpt;
    lpt.Command(engine::UNIT_OPEN, nullptr);
    ASSERT_TRUE(lpt.IsOpen());
    const std::string text = "ABCDEFGHIJKL";
    EXPECT_EQ(lpt.Write(reinterpret_cast<const std::uint8_t*>(text.data()), 12), 12);
    EXPECT_EQ(lpt.pieces, (std::vector<int>{5, 5, 2}));
    lpt.Command(engine::UNIT_CLOSE, nullptr);
    EXPECT_FALSE(lpt.IsOpen());
    EXPECT_EQ(FileText(), text);
}

// A file or a pipe as LPT1 has no status register: a printer that is always
// ready; so is a mapped file the first print will make. A path that no
// print can make has no port.
TEST_F(LptPathTest, AFileOrAPipeAsLpt1IsAlwaysReadyAndAMissingOneHasNoPort) {
    const struct {
        const char* what;
        std::string mapping;
        std::function<void()> make;
        int status;
    } cases[] = {
        {"a file not there yet", path_, [] {}, 0},
        {"a file in a missing folder", folder_ + "/none/lpt1", [] {}, 255},
        {"a missing device", "/dev/kelvara-lp-" + std::to_string(::getpid()), [] {}, 255},
        {"a regular file", path_, [this] { CreateFile(); }, 0},
        {"a FIFO", path_, [this] { ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); }, 0},
    };
    for (const auto& c : cases) {
        ::setenv("KELVARA_LPT1", c.mapping.c_str(), 1);
        c.make();
        lptgate::SetPortBackend(nullptr);  // the system's driver, which looks at $KELVARA_LPT1
        EXPECT_EQ(DeviceUnits().ReadLptStatus(), c.status) << c.what;
        ::unlink(path_.c_str());
    }
    lptgate::SetPortBackend(nullptr);
}

TEST_F(LptPathTest, StatusIs136WhetherOpenOrNot) {
    DeviceUnits units;
    std::int32_t status = 0;
    EXPECT_EQ(units.LptUnitCommand(0, engine::UNIT_STATUS, &status), 1);
    EXPECT_EQ(status, 136);
}

TEST_F(LptPathTest, AFifoWithNoReaderCannotBeOpened) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    DeviceUnits units;
    EXPECT_EQ(units.LptUnitCommand(0, engine::UNIT_OPEN, nullptr), 1);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "打开并口失败。");
    const std::uint8_t byte = 'x';
    EXPECT_EQ(units.LptUnitWrite(0, &byte, 1), 0);
    // Every open attempt says so again.
    units.LptUnitCommand(0, engine::UNIT_OPEN, nullptr);
    EXPECT_EQ(sink.Boxes().size(), 2u);
}

// Printer output kept in a file: a mapped path that is not there yet is
// made on the first open, in a folder that is there. A device path, a
// FIFO and a path in a missing folder fail the open as before, and nothing
// is made in their place.
TEST_F(LptPathTest, OnlyAMappedFileIsMadeOnTheFirstOpen) {
    struct Case {
        const char* what;
        std::string mapping;  // $KELVARA_LPT1; empty: not set (the line printer device)
        std::string path;     // where LPT1 then is
        bool fifo;
        bool opens;
    };
    const std::string missingDevice = "/dev/kelvara-lp-" + std::to_string(::getpid());
    const Case cases[] = {
        {"a mapped file not there yet", path_, path_, false, true},
        {"a mapped file in a missing folder", folder_ + "/none/lpt1", folder_ + "/none/lpt1", false, false},
        {"a mapped device path", missingDevice, missingDevice, false, false},
        {"the line printer device", "", "/dev/lp0", false, false},
        {"a FIFO with no reader", path_, path_, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat info {};
        if (c.mapping.empty()) {
            if (::stat(c.path.c_str(), &info) == 0) continue;  // a real printer on this machine: not touched
            ::unsetenv("KELVARA_LPT1");
        } else {
            ::setenv("KELVARA_LPT1", c.mapping.c_str(), 1);
        }
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
        }
        platform::RecordingMessageSink sink;
        platform::ScopedMessageSink scoped(&sink);
        LptUnit lpt;
        lpt.Command(engine::UNIT_OPEN, nullptr);
        EXPECT_EQ(lpt.IsOpen(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(sink.Boxes().empty());
            const std::string text = "Receipt\r\n";
            EXPECT_EQ(lpt.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size())),
                      static_cast<int>(text.size()));
            lpt.Command(engine::UNIT_CLOSE, nullptr);
            ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(FileText(), text);
        } else {
            ASSERT_EQ(sink.Boxes().size(), 1u);
            EXPECT_EQ(sink.Boxes()[0].text, "打开并口失败。");
            const int statResult = ::lstat(c.path.c_str(), &info);
            EXPECT_TRUE(c.fifo ? statResult == 0 && S_ISFIFO(info.st_mode) : statResult != 0);
        }
        ::unlink(c.path.c_str());
    }
}

TEST_F(LptPathTest, APrinterThatTakesNothingEndsTheWriteShort) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    LptUnit lpt;
    lpt.Command(engine::UNIT_OPEN, nullptr);
    ASSERT_TRUE(lpt.IsOpen());
    // More than the pipe holds: the reader never reads.
    const std::vector<std::uint8_t> bytes(1 << 20, 'p');
    const int written = lpt.Write(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(bytes.size()));
    ::close(reader);
}

TEST_F(LptPathTest, NothingIsWrittenWhileClosedOrForNoBytes) {
    CreateFile();
    LptUnit lpt;
    const std::uint8_t byte = 'x';
    EXPECT_EQ(lpt.Write(&byte, 1), 0);
    lpt.Command(engine::UNIT_OPEN, nullptr);
    EXPECT_EQ(lpt.Write(&byte, 0), 0);
    EXPECT_EQ(lpt.Write(nullptr, 3), 0);
    lpt.Command(engine::UNIT_CLOSE_ALL, nullptr);
    EXPECT_EQ(FileText(), "");
}

}  // namespace
}  // namespace kelvara::devices
