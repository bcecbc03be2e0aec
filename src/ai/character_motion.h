// Motion services the character code shares with the enemies: a character's
// motion and the clamp of a decelerating velocity. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The instance's motion as others see it (aiming at it, predicting where it
// goes): an enemy's recent motion (its data block's motion history); players
// and other instances keep theirs in the instance's stored velocity, which
// the player's move step integrates. Zero for null.
qel::Vector3 INSTANCE_GetCharacterMotion(const Instance* instance);

// For each axis whose stored acceleration has carried the stored velocity
// past the target (x, y, z), the velocity becomes the target and that
// acceleration 0. Null does nothing.
void INSTANCE_ClampDeceleration(Instance* instance, float x, float y, float z);
