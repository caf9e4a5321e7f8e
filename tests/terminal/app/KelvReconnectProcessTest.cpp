// The real kelv on host profile 18 against a loopback telnet host that drops
// every connection at a random point. kelv connects again by itself twice in
// a row and then waits for Enter, which the test presses in its window as a
// user would. Every connection must come up, and after hundreds of them the
// process holds no more memory, descriptors or threads than early on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "KelvProcess.h"
#include "SessionFolder.h"
#include "support/DroppingTelnetHost.h"
#include "support/PrivateDisplay.h"
#include "support/SyntheticKeys.h"

namespace kelvara::app {
namespace {

using kelvara::testing::DroppingTelnetHost;
using namespace std::chrono_literals;

constexpr int kCycles = 300;
constexpr int kSettledCycle = 50;  // caches and pools have found their size by now
constexpr std::uint8_t kProfileReconnects = 18;
// Enter is pressed when no connection came up for this long after the last
// one: kelv is then waiting for it. Pressed while kelv is connected or
// connecting, it goes to the host as a line end or nowhere.
constexpr auto kEnterInterval = 100ms;
constexpr auto kRunLimit = 240s;

// Margins over the figures after the settled cycle. Both are taken with a
// connection up, so its two threads and its socket are counted in both; the
// worker of the connection before may still be ending. Memory: the text is
// ASCII, so the glyph cache has nothing new to hold after the settled cycle,
// and a leak of five kilobytes a cycle already goes over the margin (a
// thread never joined keeps about eight).
constexpr int kThreadMargin = 1;
constexpr int kDescriptorMargin = 1;
constexpr long kResidentMarginKb = 1024;

struct ProcessFigures {
    long residentKb = -1;
    int threads = -1;
    int descriptors = -1;
    std::string Describe() const {
        return "RSS " + std::to_string(residentKb) + " KB, " + std::to_string(threads) + " threads, " +
               std::to_string(descriptors) + " descriptors";
    }
};

long StatusField(const std::string& status, const std::string& name) {
    const std::size_t at = status.find("\n" + name + ":");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + name.size() + 2, nullptr, 10);
}

ProcessFigures ReadFigures(qint64 pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream file(folder + "/status");
    const std::string status((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ProcessFigures figures;
    figures.residentKb = StatusField(status, "VmRSS");
    figures.threads = static_cast<int>(StatusField(status, "Threads"));
    std::error_code error;
    figures.descriptors = 0;
    for (auto it = std::filesystem::directory_iterator(folder + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++figures.descriptors;
    }
    return figures;
}

// The figures once threads and descriptors have stayed the same for a
// while (a worker of the connection before may still be ending).
ProcessFigures SettledFigures(qint64 pid) {
    ProcessFigures last = ReadFigures(pid);
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(100ms);
        const ProcessFigures now = ReadFigures(pid);
        if (now.threads == last.threads && now.descriptors == last.descriptors) return now;
        last = now;
    }
    return last;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

std::uint32_t ChooseSeed() {
    if (const char* fixed = std::getenv("KELVARA_RECONNECT_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 0));
    }
    return std::random_device{}();
}

class KelvReconnects : public ::testing::Test {
protected:
    void Start(int port) {
        folder_.AddSession("qz00000418", "Reconnects", [port](SessionParams& p) {
            std::strcpy(p.HostName, "127.0.0.1");
            p.HostPort = static_cast<std::uint16_t>(port);
            p.LocalMode = kLinkOnLine;
            p.UserVersion = kProfileReconnects;
        });
        // A real display: Enter reaches kelv through its window.
        kelv_.OnDisplay(display_.Name());
        // To a file: a pipe nobody reads while the cycles run would fill.
        kelv_.StderrToFile(folder_.Root() + "/kelv-stderr.txt");
        ASSERT_TRUE(kelv_.StartWithKey("qz00000418"));
    }

    testing::SessionFolder folder_;
    testsupport::PrivateDisplay display_;  // outlives kelv, which goes first
    testing::KelvProcess kelv_{folder_};
};

TEST_F(KelvReconnects, EveryConnectionComesUpAndNothingGrowsOverThreeHundredDrops) {
    const std::uint32_t seed = ChooseSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KELVARA_RECONNECT_SEED replays it)");
    ASSERT_FALSE(display_.Name().empty()) << "Xvfb did not start";
    DroppingTelnetHost host(seed, {kSettledCycle, kCycles});
    ASSERT_NO_FATAL_FAILURE(Start(host.Port()));
    testsupport::SyntheticKeys keys(display_.Name());
    ASSERT_TRUE(keys.Usable());
    const auto pid = static_cast<std::uint32_t>(kelv_.Id());

    int presses = 0;
    ProcessFigures settled;
    ProcessFigures last;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        while (!host.WaitForConnected(cycle, kEnterInterval)) {
            ASSERT_EQ(host.Failure(), "") << "after: " << host.LastDrop() << "\nkelv: " << kelv_.Stderr();
            ASSERT_FALSE(kelv_.WaitForEnd(0ms)) << "kelv ended in cycle " << cycle << "\nkelv: " << kelv_.Stderr();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "cycle " << cycle << " did not connect; last drop: " << host.LastDrop() << "\nkelv: " << kelv_.Stderr();
            if (keys.Press(testsupport::kKeysymReturn, pid)) ++presses;
        }
        if (cycle == kSettledCycle) settled = SettledFigures(pid);
        if (cycle == kCycles) last = SettledFigures(pid);
        host.Release(cycle);
    }

    EXPECT_LE(last.threads, settled.threads + kThreadMargin) << settled.Describe() << " -> " << last.Describe();
    EXPECT_LE(last.descriptors, settled.descriptors + kDescriptorMargin)
        << settled.Describe() << " -> " << last.Describe();
    // A kelv built with AddressSanitizer (as this test is) keeps freed memory
    // in quarantine: its resident memory says nothing about leaks.
    if (!UnderAddressSanitizer()) {
        EXPECT_LE(last.residentKb, settled.residentKb + kResidentMarginKb)
            << settled.Describe() << " -> " << last.Describe();
    }
    // No message box on the way (kelv prints them as "caption: text"): a user
    // would have had to answer it.
    for (const char* caption : {"Kelvara: ", "kelv-telnet: "}) {
        EXPECT_EQ(kelv_.Stderr().find(caption), std::string::npos) << kelv_.Stderr();
    }
    std::printf("seed %u, Enter pressed %d times: %s -> %s\n", seed, presses, settled.Describe().c_str(),
                last.Describe().c_str());
}

}  // namespace
}  // namespace kelvara::app
