// Where each printer and aux-device byte lands: the real engine, COM units
// and printer side of one terminal, COM2 a pty pair whose far end the test
// reads, "LPT1" a file. Each host stream changes a route once (a port opened
// or closed, a pass-through ended, a redirected print job ended, a screen
// print, a passbook print); every byte must reach the place that was routed
// when the host sent it, and nothing may reach another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "support/SocatPty.h"
#include "terminal/app/TerminalWiring.h"
#include "terminal/engine/session/EngineSession.h"
#include "terminal/engine/road/HostRoad.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::app {
namespace {

using namespace std::chrono_literals;
using kelvara::testing::PtyEnd;
using kelvara::testing::SocatPty;

class StoredSession : public engine::ISessionStore {
public:
    bool LoadCurrentSessionSettings(int kind) override {
        if (kind == 1 && engine != nullptr) *engine->params = record;
        return true;
    }
    bool SaveCurrentSessionSettings(int) override { return true; }
    engine::Engine* engine = nullptr;
    SessionParams record{};
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes as a failure shows them: escaped, and long runs cut short.
std::string Shown(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < 120; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        text += (b >= 0x20 && b < 0x7F) ? std::string(1, static_cast<char>(b)) : std::string(hex);
    }
    if (bytes.size() > 120) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return "\"" + text + "\"";
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string Repeat(const std::string& part, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += part;
    return all;
}

// A printer that answers late is asked again: the requests in a row count
// as one.
std::string WithOneStatusRequest(std::string bytes) {
    const std::string twice = "\x1bj\x1bj";
    for (std::size_t at = bytes.find(twice); at != std::string::npos; at = bytes.find(twice, at)) bytes.erase(at, 2);
    return bytes;
}

// The screen print of a page whose first row is "HELLO": 24 rows of 80
// cells, each ended by CR LF.
std::string LptPageWithHello() {
    std::string page = "HELLO" + std::string(75, ' ') + "\r\n";
    for (int row = 2; row <= 24; ++row) page += std::string(80, ' ') + "\r\n";
    return page;
}

// The passbook printer's set-up as a plain (not glyph) screen print sends
// it; the status request (ESC j) follows.
const std::string kPassbookSetUp =
    "\x1bl\x7f\x1b" "2\x1bl\x1bn\x1bS5\x1bJ000\x1bT070\x1bQ250\x1bZ\x1b=\x1b&00\x1bl\x1b.\x1bl\x1bL002\x1bk2\x1bl\x1b&28";

enum Option : unsigned {
    kPrintRedirection = 1,  // SupportBp8901
    kPassbookOnCom2 = 2,    // PrinterPort 1, PR40
    kGlyphProfile = 4,      // host profile 6: the passbook screen print in glyph mode
};

struct RouteCase {
    const char* what;
    unsigned options;
    std::vector<std::string> chunks;  // each one receive from the host
    std::string com2;                 // exactly what reaches COM2, unless checked by `passbookGlyphs`
    std::string lpt1;                 // exactly what reaches LPT1
    std::string screenRow1;           // the first screen row afterwards ("" not checked)
    bool passbookGlyphs = false;      // COM2 holds a glyph-mode passbook print of 24 rows
};

const RouteCase kRouteCases[] = {
    {"open: ESC % B routes to COM2", 0, {"\x1b%B" "abc"}, "abc", "", ""},
    {"close: CSI < ends the route, what follows is shown", 0, {"\x1b%B" "ab\x1b[<" "cd"}, "ab", "", "cd"},
    {"pass-through end: CSI / 5 1 l after bytes of the same write", 0,
     {"\x1b%B", "a\x1b[1xb\x1b[/1c\x1b[2-d|e\x1b[/51l"}, "a\x1b[1xb\x1b[/1c\x1b[2-d|e", "", ""},
    {"pass-through end: | with a route pending", 0, {"\x1b%b" "ab|cd"}, "ab", "", "cd"},
    {"pass-through end, then a print job on LPT1", 0, {"\x1b%B" "ab\x1b[/51l\x1b[5iLP\x1b[4i"}, "ab", "LP", ""},
    {"redirected print job: CSI 2 / z, CSI 5 i .. ESC [ z, then LPT1 again", kPrintRedirection,
     {"\x1b[2/z", "\x1b[5iPRINT\x1b[z", "\x1b[5iLP\x1b[4i"}, "PRINT", "LP", ""},
    {"redirected print job: ESC % C .. ESC % A", kPrintRedirection | kPassbookOnCom2,
     {"\x1b%C" "PRINT\x1b%A"}, "PRINT", "", ""},
    {"screen print on LPT1", 0, {"\x1b[H\x1b[2JHELLO\x1b[0i"}, "", LptPageWithHello(), "HELLO"},
    {"passbook print on COM2", kPassbookOnCom2, {"\x1b[H\x1b[2JHELLO\x1b[0i"},
     kPassbookSetUp + "\x1bj" + "\x1bl\x1bk2\x1bl\x1b&28" + "HELLO\r\n" + Repeat("\r\n", 23) + "\x1bl\x1bO",
     "", "HELLO"},
    {"passbook print in glyph mode on COM2", kPassbookOnCom2 | kGlyphProfile, {"\x1b[H\x1b[2JHELLO\x1b[0i"}, "", "",
     "HELLO", true},
};

// The settle before a COM port closes stays real: closing a pty flushes
// what its far end has not read yet, so socat needs that moment. The long
// pauses (a port's open, the passbook's status polls and glyph-mode pause)
// cost nothing.
class SettlesOnlyClock : public platform::IClock {
public:
    std::uint64_t MonotonicMilliseconds() override { return system_.MonotonicMilliseconds() + skipped_; }
    std::int64_t UnixSeconds() override { return system_.UnixSeconds(); }
    std::tm LocalTime() override { return system_.LocalTime(); }
    void SleepMilliseconds(std::uint32_t ms) override {
        if (ms < kLongestSettleMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else {
            skipped_ += ms;
        }
    }

private:
    static constexpr std::uint32_t kLongestSettleMs = 20;
    platform::IClock& system_ = platform::Clock();
    std::atomic<std::uint64_t> skipped_{0};
};

// One terminal on a serial line (COM1), COM2 and LPT1 mapped by the
// environment to peers of the test.
class PrinterRoutes : public ::testing::TestWithParam<bool> {
protected:
    PrinterRoutes()
        : hostLine_(SocatPty::PairArguments(), 2), com2Line_(SocatPty::PairArguments(), 2), sinkScope_(&boxes_) {
        char folder[] = "/tmp/kelvara-printing-XXXXXX";
        folder_ = ::mkdtemp(folder) ? folder : "/tmp";
        lpt1_ = folder_ + "/lpt1";
        setenv("KELVARA_LPT1", lpt1_.c_str(), 1);
        // The printer lock across processes ("ProcessMutexPrinter") is this
        // test's own: other terminals printing at the same time do not hold
        // up its background prints.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime_ = runtime ? runtime : "";
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        if (hostLine_.Ready()) setenv("KELVARA_COM1", hostLine_.Name(0).c_str(), 1);
        if (com2Line_.Ready()) setenv("KELVARA_COM2", com2Line_.Name(0).c_str(), 1);
        platform::SetClock(&clock_);
    }
    ~PrinterRoutes() override {
        platform::SetClock(nullptr);
        unsetenv("KELVARA_LPT1");
        unsetenv("KELVARA_COM1");
        unsetenv("KELVARA_COM2");
        if (savedRuntime_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        }
        std::error_code ignored;
        if (folder_ != "/tmp") std::filesystem::remove_all(folder_, ignored);
    }

    static SessionParams Record(unsigned options, bool background) {
        SessionParams r{};
        SetSessionRecordDefaults(&r);
        r.CommunicationMode = 0;
        r.LocalMode = kLinkOnLine;
        r.DebugType = 0;
        r.AuxPorts[0].PhysicalCom = 1;  // device 1 on COM2
        r.AuxPorts[0].ExtentPort = 0;
        r.UserInitPort.Length = 0;
        r.FlagSpecial = 0;
        r.BackgroundPrint = background ? 1 : 0;
        r.PrinterPort = 0;
        r.PrinterType = 1;  // a printer kind whose redirected jobs go to COM2
        r.PrinterUseTerminalFonts = 0;
        r.PrinterGbkDirect = 0;
        r.PrintScreenWithFf = 0;
        r.EditLines25 = 0;
        r.MonitorControl = 0;
        r.UserVersion = (options & kGlyphProfile) ? 6 : 0;
        r.SupportBp8901 = (options & kPrintRedirection) ? 1 : 0;
        if (options & kPassbookOnCom2) {
            r.PrinterPort = 1;
            r.PrinterType = 4;  // PR40
        }
        return r;
    }

    // LPT1 once the background printer has nothing left to print.
    std::string Lpt1(TerminalWiring& wiring) {
        for (int i = 0; i < 500; ++i) {
            if (wiring.Printer().BgPrinter().QueuedJobs() == 0 && !wiring.Printer().InJobRun()) break;
            std::this_thread::sleep_for(10ms);
        }
        return ReadFile(lpt1_);
    }

    SocatPty hostLine_;
    SocatPty com2Line_;
    std::string folder_;
    std::string savedRuntime_;
    std::string lpt1_;
    SettlesOnlyClock clock_;
    platform::RecordingMessageSink boxes_;
    platform::ScopedMessageSink sinkScope_;
};

// The far end of COM2: a passbook printer that answers every status request
// (ESC j) with ESC r P, read on a thread of its own so that a long print
// never fills the line while the engine writes it.
class PassbookPrinterPeer {
public:
    explicit PassbookPrinterPeer(PtyEnd& end) : thread_([this, &end] { Collect(end); }) {}
    ~PassbookPrinterPeer() {
        stop_ = true;
        thread_.join();
    }
    PassbookPrinterPeer(const PassbookPrinterPeer&) = delete;
    PassbookPrinterPeer& operator=(const PassbookPrinterPeer&) = delete;

    // What came, once nothing more has come for a while.
    std::string TakeWhenQuiet() {
        for (;;) {
            std::this_thread::sleep_for(20ms);
            std::lock_guard<std::mutex> guard(lock_);
            if (std::chrono::steady_clock::now() - lastArrival_ < 80ms) continue;
            answered_ = 0;
            return std::move(bytes_);
        }
    }

private:
    void Collect(PtyEnd& end) {
        while (!stop_) {
            const std::string got = end.Read(1 << 16, 10ms);
            if (got.empty()) continue;
            std::lock_guard<std::mutex> guard(lock_);
            bytes_ += got;
            lastArrival_ = std::chrono::steady_clock::now();
            for (; answered_ < Occurrences(bytes_, kStatusRequest); ++answered_) end.Write("\x1brP");
        }
    }

    static constexpr const char* kStatusRequest = "\x1bj";
    int answered_ = 0;

    std::mutex lock_;
    std::string bytes_;
    std::chrono::steady_clock::time_point lastArrival_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string ScreenRow(engine::Engine& engine, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += static_cast<char>(engine::CellAt(engine.screen, row, column)->code & 0xFF);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST_P(PrinterRoutes, EveryByteLandsWhereItWasRouted) {
    ASSERT_TRUE(hostLine_.Ready() && com2Line_.Ready()) << "socat did not start";
    PtyEnd com2End(com2Line_.Name(1));
    ASSERT_TRUE(com2End.IsOpen());
    PassbookPrinterPeer com2(com2End);
    for (const RouteCase& c : kRouteCases) {
        SCOPED_TRACE(c.what);
        std::ofstream(lpt1_, std::ios::binary | std::ios::trunc).flush();
        std::string com2Bytes, lpt1Bytes, row1;
        {
            TerminalWiring wiring;
            StoredSession store;
            store.record = Record(c.options, GetParam());
            store.engine = &wiring.Engine();
            wiring.Engine().host.session = &store;
            engine::StartEngine(wiring.Engine());
            wiring.Printer().RegisterPrinterEvents();
            for (const std::string& chunk : c.chunks) {
                engine::OnSerialData(wiring.Engine(), 0, reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                     static_cast<int>(chunk.size()));
            }
            lpt1Bytes = Lpt1(wiring);
            // Read while the port is open: closing a pty drops what its far
            // end has not read yet.
            com2Bytes = com2.TakeWhenQuiet();
            row1 = ScreenRow(wiring.Engine(), 1);
            wiring.Engine().host.session = nullptr;
        }
        com2Bytes = WithOneStatusRequest(com2Bytes + com2.TakeWhenQuiet());
        EXPECT_TRUE(lpt1Bytes == c.lpt1) << "LPT1 got " << Shown(lpt1Bytes) << ", not " << Shown(c.lpt1);
        if (c.passbookGlyphs) {
            EXPECT_EQ(com2Bytes.find("\x1b|1"), 0u) << "glyph mode is asked for first";
            EXPECT_EQ(Occurrences(com2Bytes, "\x1bI00"), 48) << "two passes of every row";
            const std::string eject = "\x1bl\x1bO";
            EXPECT_EQ(com2Bytes.rfind(eject), com2Bytes.size() - eject.size()) << "the passbook is ejected last";
        } else {
            EXPECT_TRUE(com2Bytes == c.com2) << "COM2 got " << Shown(com2Bytes) << ", not " << Shown(c.com2);
        }
        if (!c.screenRow1.empty()) {
            EXPECT_EQ(row1, c.screenRow1);
        }
    }
    EXPECT_TRUE(boxes_.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(DirectAndBackground, PrinterRoutes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Background" : "Direct";
                         });

}  // namespace
}  // namespace kelvara::app
