// The head's look-at towards what the enemy sees: which instance it looks at,
// within the limits the caller gives, and the blend in and out of looking
// kept in the enemy's senses control. Main thread only.
#pragma once

#include "ai/enemy_object_data.h"

struct Instance;
struct EnemyLookAtBlend;

// Looks at the first target's instance (else the sensed target's, unless its
// sense is valid and lacks flag 0x80) while it lies within `lookLimits` (null: no
// limits): closer than the range, and within the yaw and pitch limits of the
// enemy's frame. Otherwise, and without a look-at tuning (blend time 0), the
// look-at stops.
void UpdateLookAt(Instance* instance, const EnemyLookLimits* lookLimits);
// Starts the blend in over `time` units (at least 1); nothing while it runs
// and is not fading. A blend that was fading keeps its progress.
void LookAtBlendStart(EnemyLookAtBlend& blend, float time);
// Fades a running blend out over `time` units (at least 1); the data block's
// look-at mode becomes 3 (stopping).
void LookAtBlendStop(EnemyLookAtBlend& blend, int32_t& lookAtMode, float time);
