/*
 * Holds two global flags and restores their starting values together.
 */
#include "objects/family/frame_guards.h"

bool gWaterVolumeEffectsDone = false;
bool gBoundsCollectorFirstCall = true;

void OBJECT_ResetFrameGuards() {
    gWaterVolumeEffectsDone = false;
    gBoundsCollectorFirstCall = true;
}
