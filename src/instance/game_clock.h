// The instance model's start-up: the game clock's first values.
#pragma once

// Gives the game tracker's time fields their first values (GameTracker_InitClock
// on gGT), then initialises the instance tables: the pools and the intro
// override handlers. Runs during game initialisation.
void InitGameClock();
