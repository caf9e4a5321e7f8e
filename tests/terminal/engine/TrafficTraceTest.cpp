// The traffic trace: its file in the data folder, the unlock file on a
// removable drive (OpenSSL's DES makes a valid one), COM unit 0 in mode 2,
// and the roads of an engine writing into it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "platform/MessageBox.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/session/KeyboardEncoding.h"
#include "terminal/engine/session/TrafficTrace.h"
#include "tests/terminal/engine/EngineFakes.h"

namespace kelvara::engine {
namespace {

// Reads the whole file byte for byte. A file that cannot be opened yields an empty string, so a
// missing trace compares unequal rather than throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A first line that deciphers to the unlock constant.
std::string UnlockLine() {
    // Encrypts one 8-byte block with DES in ECB mode under a fixed key and returns the raw cipher
    // bytes. The result is exactly 8 bytes with no terminator and may hold any byte value, so it
    // is kept in a std::string of explicit length.
    DES_cblock key, in, out;
    std::memcpy(key, "Plomrav!", 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    std::memcpy(in, "mekvarto", 8);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    return std::string(reinterpret_cast<const char*>(out), 8);
}

class TrafficTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array,
        // not a literal.
        char pattern[] = "/tmp/kelv-trace-test-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/data");
        // Overwrite is 1, so the data folder and unlock drive always point into this test's own
        // root, whatever the outer environment holds.
        setenv("KELVARA_DATA_DIR", (root_ + "/data").c_str(), 1);
        setenv("KELVARA_UNLOCK_DRIVE", (root_ + "/drive").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KELVARA_DATA_DIR");
        unsetenv("KELVARA_UNLOCK_DRIVE");
        // Removing the whole root also removes any trace file, FIFO or sparse file a test made.
        std::filesystem::remove_all(root_);
    }
    std::string TraceFile() { return ReadFile(root_ + "/data/data.txt"); }
    void WriteUnlockFile(const std::string& firstLine) {
        // The u8 literal is cast because in C++20 it has type const char8_t*. The unlock file is
        // the first line, CR LF, and a second line.
        const std::string folder = root_ + "/drive/" + reinterpret_cast<const char*>(u8"U盘");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/fendebug", std::ios::binary) << firstLine << "\r\nsecond line\r\n";
    }
    // A zero-initialised record with only DebugType set. The tests use 0 (the unlock file
    // decides), 1 (trace to file) and 2 (trace to COM unit 0).
    static SessionParams Record(int debugType) {
        SessionParams record{};
        record.DebugType = static_cast<std::uint8_t>(debugType);
        return record;
    }

    std::string root_;
    platform::RecordingMessageSink sink_;
    // Declared after `sink_`, so the sink already exists when it is installed and is still alive
    // when `scoped_` is destroyed first.
    platform::ScopedMessageSink scoped_{&sink_};
};

// A header of newline, [TAG], newline is written only when the tag differs from the last one. Data
// under the same tag is appended raw, so "ab" and "cd" join as "abcd". Starting the trace shows
// exactly one warning box.
TEST_F(TrafficTraceTest, ATagIsWrittenOnlyWhenItChanges) {
    TrafficTrace trace(nullptr);
    trace.StartTrace(Record(1));
    trace.TraceTraffic("TOHOST", "ab", 2);
    trace.TraceTraffic("TOHOST", "cd", 2);
    trace.TraceTraffic("TTY", "x", 1);
    trace.TraceTraffic("TOHOST", "e", 1);
    trace.CloseTrace();
    EXPECT_EQ(TraceFile(), "\n[TOHOST]\nabcd\n[TTY]\nx\n[TOHOST]\ne");
    ASSERT_EQ(sink_.Boxes().size(), 1u);
    EXPECT_EQ(sink_.Boxes()[0].text, "警告：这是一个DEBUG版本！不能应用于正式工作环境！！！");
}

// A second start in the same mode neither truncates the file nor repeats the header, so "l"
// follows "k" directly.
TEST_F(TrafficTraceTest, ARestartInTheSameModeKeepsTheFile) {
    TrafficTrace trace(nullptr);
    trace.StartTrace(Record(1));
    trace.TraceTraffic("KBPRO", "k", 1);
    trace.StartTrace(Record(1));
    trace.TraceTraffic("KBPRO", "l", 1);
    trace.CloseTrace();
    EXPECT_EQ(TraceFile(), "\n[KBPRO]\nkl");
}

// The trace holds what the user typed, passwords among them, in a folder
// every user of the machine may share: a new trace file is the user's alone.
TEST_F(TrafficTraceTest, ANewFileIsReadableByItsOwnerOnly) {
    // With umask 0 the file keeps exactly the mode the trace code asks for. The previous mask is
    // put back before any assertion can return.
    const mode_t previous = ::umask(0);
    TrafficTrace trace(nullptr);
    trace.StartTrace(Record(1));
    trace.TraceTraffic("KBPRO", "secret", 6);
    trace.CloseTrace();
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat((root_ + "/data/data.txt").c_str(), &info), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so the mode must be exactly
    // 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The data folder does not exist, so the trace file cannot be created. The failure box appears
// once, and later starts while tracing stays off add neither box. TraceTraffic in the off mode is
// simply ignored.
TEST_F(TrafficTraceTest, AFileThatCannotBeCreatedGivesItsBoxesOnce) {
    const std::string missing = root_ + "/missing/folder";
    setenv("KELVARA_DATA_DIR", missing.c_str(), 1);
    TrafficTrace trace(nullptr);
    auto count = [this](const std::string& text) {
        int n = 0;
        for (const auto& box : sink_.Boxes()) n += box.text == text;
        return n;
    };
    const std::string warning = "警告：这是一个DEBUG版本！不能应用于正式工作环境！！！";
    trace.StartTrace(Record(1));
    trace.TraceTraffic("TOHOST", "ab", 2);
    trace.StartTrace(Record(1));  // restarts, as after each host set
    trace.StartTrace(Record(1));
    EXPECT_EQ(count("DEBUG功能启动失败!"), 1);
    EXPECT_EQ(count(warning), 1) << "the warning is not repeated while tracing stays off";
    EXPECT_EQ(trace.Mode(), kTraceOff);
    // Once the file can be made, tracing starts and warns again.
    std::filesystem::create_directories(missing);
    trace.StartTrace(Record(1));
    EXPECT_EQ(trace.Mode(), kTraceToFile);
    EXPECT_EQ(count(warning), 2);
    EXPECT_EQ(count("DEBUG功能启动失败!"), 1);
}

// With DebugType 0 only the unlock file can turn file tracing on, and turning on adds exactly one
// box. Per the cases, only the first 8 bytes are compared: bytes after them on the same line or on
// later lines do not matter, and a 4-byte line fails.
TEST_F(TrafficTraceTest, TheUnlockFileTurnsTheFileTraceOn) {
    struct Case {
        const char* what;
        std::string firstLine;  // empty: no file
        TraceMode mode;
    };
    const Case cases[] = {
        {"no unlock file", "", kTraceOff},
        {"valid first line", UnlockLine(), kTraceToFile},
        {"valid line with more behind", UnlockLine() + "tail", kTraceToFile},
        {"valid line with more lines behind", UnlockLine() + "\r\n" + std::string(4000, 'x') + "\r\nmore\r\n",
         kTraceToFile},
        {"wrong first line", "12345678", kTraceOff},
        {"line too short", "mekv", kTraceOff},
    };
    for (const Case& c : cases) {
        // The drive is emptied first, so an unlock file from an earlier case cannot unlock this
        // one.
        std::filesystem::remove_all(root_ + "/drive");
        if (!c.firstLine.empty()) WriteUnlockFile(c.firstLine);
        const std::size_t boxesBefore = sink_.Boxes().size();
        TrafficTrace trace(nullptr);
        trace.StartTrace(Record(0));
        EXPECT_EQ(trace.Mode(), c.mode) << c.what;
        EXPECT_EQ(sink_.Boxes().size() - boxesBefore, c.mode == kTraceOff ? 0u : 1u) << c.what;
    }
}

// The unlock file is read at every engine start: something that is not a
// small regular file is never read (or waited on) and unlocks nothing.
TEST_F(TrafficTraceTest, AnUnlockFileThatIsNoSmallRegularFileIsNotRead) {
    // A FIFO would block an open or a read, and a link to /dev/zero would never end. Both must
    // leave the mode off without hanging the test.
    const std::string folder = root_ + "/drive/" + reinterpret_cast<const char*>(u8"U盘");
    const std::string unlock = folder + "/fendebug";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO no one writes to", [&] { ASSERT_EQ(mkfifo(unlock.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", unlock); }},
        {"a huge file with a valid first line",
         [&] {
             std::ofstream(unlock, std::ios::binary) << UnlockLine() << "\r\n";
             // resize_file extends the file sparsely to 2^32 bytes. Its first line is still valid,
             // so only its size can keep tracing off.
             std::filesystem::resize_file(unlock, std::uintmax_t{1} << 32);  // sparse: 4 GiB
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(root_ + "/drive");
        std::filesystem::create_directories(folder);
        c.make();
        TrafficTrace trace(nullptr);
        trace.StartTrace(Record(0));
        EXPECT_EQ(trace.Mode(), kTraceOff) << c.what;
    }
}

// Mode 2 sends the same tagged stream to COM unit 0, where comWrites[0] collects every write.
// CloseTrace leaves that unit open.
TEST_F(TrafficTraceTest, ComModeWritesThroughComUnitZero) {
    testing::RecordingDevices devices;
    TrafficTrace trace(&devices);
    trace.StartTrace(Record(2));
    trace.TraceTraffic("TOHOST", "ab", 2);
    trace.TraceTraffic("TOHOST", "c", 1);
    EXPECT_EQ(devices.comWrites[0], "\n[TOHOST]\nabc");
    trace.CloseTrace();
    EXPECT_EQ(devices.Count('C', UNIT_CLOSE), 0) << "the unit was the host link's: it stays open";
}

// A full engine with the file trace: StartEngine reads DebugType 1 from the stored serial record
// and starts the trace.
TEST_F(TrafficTraceTest, EveryRoadOfTheEngineReachesTheFile) {
    testing::EngineFixture f;
    TrafficTrace trace(&f.devices);
    f.engine->host.trace = &trace;
    f.store.stored = testing::SerialRecord();
    f.store.stored.DebugType = 1;
    StartEngine(*f.engine);
    const std::uint8_t host[] = {'h', 'i', '\r', '\n', 0xB0, 0xA1};
    OnSerialData(*f.engine, 0, host, sizeof host);
    TranslateKeyToHost(*f.engine, 0x1061);  // 'a' typed
    trace.CloseTrace();
    // The start's DC1 went out before the trace started.
    EXPECT_EQ(TraceFile(), std::string("\n[COMPRO]\nhi\r\n\xB0\xA1\n[TTY]\nhi\xB0\xA1"
                                       "\n[KBPRO]\n\x61\x10\n[TOHOST]\na"));
}

}  // namespace
}  // namespace kelvara::engine
