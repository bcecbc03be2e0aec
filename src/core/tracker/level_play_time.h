// Level play time as gameplay code reads it.
#pragma once
#include <cstdint>

// When non-zero, replaces the game tracker's level time (milliseconds).
extern uint64_t g_levelPlayTimeOverrideMs;

// The override when it is non-zero, else the tracker's level time counter.
uint64_t GetLevelPlayTimeMs();
