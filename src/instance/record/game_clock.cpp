/*
 * Seeds the clock fields of gGT, then registers the default override handlers.
 */
#include "instance/record/game_clock.h"

#include "instance/birth/instance_birth.h"

#include "core/tracker/game_tracker.h"

void InitGameClock() {
    GameTracker_InitClock(gGT);
    INSTANCE_RegisterDefaultOverrideHandlers();
}
