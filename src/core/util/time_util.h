// Millisecond readings of the engine's monotonic clock.
#pragma once
#include <cstdint>

namespace qel {

// Milliseconds of the monotonic microsecond clock (platform/os/clock.h); follows
// the test clock while one is set.
uint64_t GetTimeMilliseconds();

}  // namespace qel
