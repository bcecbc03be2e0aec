// The object families' once-per-frame guards, reset by the render layer before
// each frame: the water volumes' effect update runs once a frame, and the
// bounds collector knows its first call of the frame.
#pragma once

extern bool gWaterVolumeEffectsDone;
extern bool gBoundsCollectorFirstCall;

// Effects not done, the next bounds collection the first.
void OBJECT_ResetFrameGuards();
