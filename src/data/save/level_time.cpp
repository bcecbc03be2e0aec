/*
 * One static count is shared by reference, so callers can set it.
 */
#include "data/save/level_time.h"

#include "core/tracker/game_tracker.h"

uint64_t& LevelTime() {
    static uint64_t ms = 0;
    return ms;
}

uint64_t LevelTime_Milliseconds() { return LevelTime() != 0 ? LevelTime() : gGT.gameTimeMs; }
