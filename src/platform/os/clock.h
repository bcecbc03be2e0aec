// The high-resolution monotonic clock, read as a performance counter: a tick count
// and the ticks per second. Tests may drive it by hand through the test clock.
#pragma once
#include <cstdint>

namespace qel {

// Current tick count of the monotonic clock (CLOCK_MONOTONIC), or of the test clock
// while one is set. Never steps back on its own; the test clock may be set back.
int64_t QueryClockTicks();

// Ticks per second; constant for the life of the process.
int64_t QueryClockFrequency();

// Converts a tick count to microseconds without overflowing for any tick count
// the clock can return.
int64_t ClockTicksToMicroseconds(int64_t ticks);

// Test clock: while set, QueryClockTicks returns its value instead of the real
// clock. Meant for tests only; not for use while other threads read the clock
// expecting real time.
void SetTestClockTicks(int64_t ticks);
void SetTestClockMicroseconds(int64_t microseconds);
void AdvanceTestClockMicroseconds(int64_t microseconds);  // sets the test clock if unset
void ClearTestClock();
bool IsTestClockSet();

// Waits `milliseconds`. While the test clock is set it only advances that clock
// (and lets other threads run), so code that waits for time to pass runs at once
// under a driven clock.
void SleepMilliseconds(uint32_t milliseconds);

// The headless game's clock: the test clock, set to a fixed origin, advanced by
// one nominal frame step (1/30 second) per pass of the game, so a run takes only
// its CPU time and the same data and input give the same game times. Starting
// it again sets it back to the origin.
void StartDrivenClock();
// Advances the test clock by one nominal frame step; exact over any number of
// steps (the steps are 33,333,333 or 33,333,334 ticks).
void AdvanceDrivenClockOneStep();
// True from StartDrivenClock (or the first driven step) until ClearTestClock:
// the run's course must then depend on its passes alone, so work that would
// otherwise finish on another thread while the game polls for it (file reads)
// finishes when it is asked for.
bool IsClockDriven();


}  // namespace qel
