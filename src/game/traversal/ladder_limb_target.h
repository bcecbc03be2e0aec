// Where the ladder states lock a limb: the rung nearest the limb on the
// player's current item, hands back along the ladder, feet out from its face.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Limb-lock target callback (`controller` is the GenericLimbLockController):
// the zero vector without a current item or segment 0. A rung spacing of 0
// or less targets rung 0.
qel::Vector3 Ladder_LimbTarget(void* controller);

// The push the player's weight gives an instance; not built yet (nothing is
// pushed): true when the push was taken.
bool PLAYER_PushInstance(Instance* target, int32_t code, Instance* source, float force, const qel::Vector3& point);
