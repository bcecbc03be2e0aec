/*
 * Converts clock ticks to microseconds, then to whole milliseconds, rounding down.
 */
#include "core/util/time_util.h"

#include "platform/os/clock.h"

namespace qel {

uint64_t GetTimeMilliseconds() {
    return static_cast<uint64_t>(ClockTicksToMicroseconds(QueryClockTicks())) / 1000u;
}

}  // namespace qel
