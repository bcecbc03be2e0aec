// Requesting a level by name through the game tracker. Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;

// Unless the tracker's level request lock is set: copies `name` into the
// tracker's level name (cut to fit its buffer, always terminated, lower case)
// and stores `mode` as the level request mode. A null name counts as empty.
void RequestLevelByName(const char* name, GameTracker& tracker, uint8_t mode);
