// The registry-default property functions that do more than store, and the
// rate reader they share. Main thread only.
#pragma once

#include "game/player/state_control.h"

// A float, int or TuningData item (types 12, 13, 17, 42) as a rate of at
// least 0.001; 0 for other types.
float SCPROPERTY_GetRate(const SCProperty* item);
// The registry defaults of ids 26 and 43 (the playback rate of the agent's
// processor; 43 goes first when both hold a rate) and 58-60 (blend
// parameters 0-2).
void SCPropertyFunction_PlaybackRate(Agent* agent, const SCProperty* item);
void SCPropertyFunction_PlaybackRate43(Agent* agent, const SCProperty* item);
void SCPropertyFunction_BlendParameter(Agent* agent, const SCProperty* item);
// The registry default of id 308: a set flag (a bool item) takes the owner's
// proxy capsule out of collision; anything else puts it back.
void SCPropertyFunction_ProxyCollision(Agent* agent, const SCProperty* item);
// The rows of those defaults and of ids 8 and 27 (sc_support_routines.h),
// which every agent's link array takes over the runtime's plain defaults.
const SCPropertyRow* SC_GetDefaultPropertyTable();
