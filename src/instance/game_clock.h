// The game clock's first values in the game tracker.
#pragma once

// Sets the tracker's time fields to their first values: time multiplier 1,
// frame time 1, variable step on, unscaled step 1, lock mode 1, frame step 1,
// time scale 4096, speed target 1, clock ready, no pending state.
void InitGameClock();
