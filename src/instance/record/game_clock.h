// The instance model's start-up: the game clock's first values.
#pragma once

// Gives the game tracker's time fields their first values (GameTracker_InitClock
// on gGT), then registers the intro override handlers (the pools are made by
// the gameplay service start-up). Runs during game initialisation.
void InitGameClock();
