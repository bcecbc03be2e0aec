/*
 * Passes the start-up call on to the tracker's clock set-up.
 */
#include "instance/game_clock.h"

#include "core/tracker/game_tracker.h"

void InitGameClock() { GameTracker_InitClock(gGT); }
