// The instance model's start-up: the game clock's first values.
#pragma once

// Gives the game tracker's time fields their first values (GameTracker_InitClock
// on gGT); the instance model's initialiser runs it during game initialisation.
void InitGameClock();
