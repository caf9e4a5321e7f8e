/*
 * Supplies the process clock: a system clock built on std::chrono and the C time functions,
 * reached through an atomic pointer that SetClock swaps, so any thread can read the current clock
 * while a test replaces it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kelvara::platform {
namespace {

std::tm LocalTimeOf(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm out{};
    // localtime_r fills the caller's own tm, so conversions on different threads never share a
    // buffer.
    localtime_r(&t, &out);
    return out;
}

class SystemClock : public IClock {
public:
    std::uint64_t MonotonicMilliseconds() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    std::int64_t UnixSeconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    std::tm LocalTime() override { return LocalTimeOf(UnixSeconds()); }
    void SleepMilliseconds(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

}  // namespace

IClock& Clock() { return *g_clock.load(); }

void SetClock(IClock* clock) { g_clock.store(clock ? clock : &g_systemClock); }

std::tm ManualClock::LocalTime() { return LocalTimeOf(unixSeconds); }

}  // namespace kelvara::platform
