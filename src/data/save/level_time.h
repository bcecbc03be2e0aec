// The level time the end-of-level screen shows: a millisecond count the
// level-completion code keeps. Least form: the level completion that sets it
// is not built, so it stays 0 and readers fall back to the game tracker's
// running millisecond counter. Main thread only.
#pragma once
#include <cstdint>

uint64_t& LevelTime();
// The level time, or the tracker's game time while it is 0.
uint64_t LevelTime_Milliseconds();
