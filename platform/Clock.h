// The clock is injected so that tests can repeat or step time.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace kelvara::platform {

class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint64_t MonotonicMilliseconds() = 0;  // since an arbitrary start
    virtual std::int64_t UnixSeconds() = 0;
    virtual std::tm LocalTime() = 0;
    virtual void SleepMilliseconds(std::uint32_t ms) = 0;
};

IClock& Clock();               // the system clock unless a test set another
void SetClock(IClock* clock);  // null restores the system clock

// A clock a test steps by hand; Sleep advances it instead of waiting. Worker
// threads (a serial listener, the printer thread) may sleep on it while the
// test steps it.
class ManualClock : public IClock {
public:
    std::uint64_t MonotonicMilliseconds() override { return monotonicMs; }
    std::int64_t UnixSeconds() override { return unixSeconds; }
    std::tm LocalTime() override;
    void SleepMilliseconds(std::uint32_t ms) override { monotonicMs += ms; }
    std::atomic<std::uint64_t> monotonicMs{0};
    std::atomic<std::int64_t> unixSeconds{0};
};

}  // namespace kelvara::platform
