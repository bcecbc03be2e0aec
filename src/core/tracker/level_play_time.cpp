/*
 * Picks between two time sources; zero means no override, so an override cannot force a time of 0.
 */
#include "core/tracker/level_play_time.h"

#include "core/tracker/game_tracker.h"

uint64_t g_levelPlayTimeOverrideMs = 0;

uint64_t GetLevelPlayTimeMs() {
    if (g_levelPlayTimeOverrideMs != 0) return g_levelPlayTimeOverrideMs;
    return gGT.levelTimeMs;
}
