/*
 * Serves one tick count from two sources: the kernel's monotonic clock, or a stored value that
 * replaces it while s_testClockSet is true. The setters, the sleep and the driven clock all work
 * through that stored value, so QueryClockTicks needs no separate case for a driven run. The
 * driven clock adds a step count and a flag of its own. ClearTestClock ends both modes and brings
 * real time back.
 */
#include "platform/os/clock.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace qel {
namespace {

constexpr int64_t kTicksPerSecond = 1'000'000'000;  // CLOCK_MONOTONIC is read in nanoseconds

std::atomic<bool> s_testClockSet{false};
std::atomic<int64_t> s_testClockTicks{0};

// A driven run starts at one second, so that nothing reads a zero clock as
// "never".
constexpr int64_t kDrivenClockOrigin = kTicksPerSecond;
constexpr int64_t kStepsPerSecond = 30;
std::atomic<int64_t> s_drivenSteps{0};
std::atomic<bool> s_driven{false};

int64_t RealTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec;
}

}  // namespace

int64_t QueryClockTicks() {
    if (s_testClockSet.load(std::memory_order_acquire)) return s_testClockTicks.load(std::memory_order_acquire);
    return RealTicks();
}

int64_t QueryClockFrequency() { return kTicksPerSecond; }

int64_t ClockTicksToMicroseconds(int64_t ticks) {
    // ticks x 1,000,000 would overflow 64 bits after a few hours of nanosecond
    // ticks; split into whole seconds and the remainder instead.
    const int64_t whole = ticks / kTicksPerSecond;
    const int64_t rest = ticks % kTicksPerSecond;
    // The remainder is below one second, so its product stays under 10^15. For 2,500,000,000 ticks
    // this gives 2,000,000 + 500,000 = 2,500,000.
    return whole * 1'000'000 + rest * 1'000'000 / kTicksPerSecond;
}

void SetTestClockTicks(int64_t ticks) {
    // The value goes in before the flag, so a reader that sees the flag set also sees this value.
    s_testClockTicks.store(ticks, std::memory_order_release);
    s_testClockSet.store(true, std::memory_order_release);
}

void SetTestClockMicroseconds(int64_t microseconds) { SetTestClockTicks(microseconds * (kTicksPerSecond / 1'000'000)); }

void AdvanceTestClockMicroseconds(int64_t microseconds) {
    // An unset test clock is first seeded with real time, so the advance counts on from the
    // present.
    if (!s_testClockSet.load(std::memory_order_acquire)) SetTestClockTicks(RealTicks());
    s_testClockTicks.fetch_add(microseconds * (kTicksPerSecond / 1'000'000), std::memory_order_acq_rel);
}

void ClearTestClock() {
    s_driven.store(false, std::memory_order_release);
    s_testClockSet.store(false, std::memory_order_release);
}

bool IsTestClockSet() { return s_testClockSet.load(std::memory_order_acquire); }

void SleepMilliseconds(uint32_t milliseconds) {
    if (IsTestClockSet()) {
        AdvanceTestClockMicroseconds(static_cast<int64_t>(milliseconds) * 1000);
        // A waiter polls for another thread's work: let that thread run.
        sched_yield();
        return;
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
    // An interrupted nanosleep stores the time left in wait, so the next pass sleeps only the
    // remainder.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void StartDrivenClock() {
    s_drivenSteps.store(0, std::memory_order_relaxed);
    SetTestClockTicks(kDrivenClockOrigin);
    s_driven.store(true, std::memory_order_release);
}

void AdvanceDrivenClockOneStep() {
    const int64_t done = s_drivenSteps.fetch_add(1, std::memory_order_relaxed);
    // Subtracting two rounded-down totals carries the fraction along: the first two steps give
    // 33,333,333 ticks, the third 100,000,000 - 66,666,666 = 33,333,334.
    const int64_t step = (done + 1) * kTicksPerSecond / kStepsPerSecond - done * kTicksPerSecond / kStepsPerSecond;
    if (!IsTestClockSet()) SetTestClockTicks(kDrivenClockOrigin);
    s_driven.store(true, std::memory_order_release);
    s_testClockTicks.fetch_add(step, std::memory_order_acq_rel);
}

bool IsClockDriven() { return s_driven.load(std::memory_order_acquire); }

}  // namespace qel
