// Motion services the character code shares with the enemies: a character's
// motion, the clamp of a decelerating velocity and the drive of a character's
// physics proxy body. Main thread only.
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

// Drives the instance's proxy body along `velocity` (world axes, per frame
// unit) over the frame time: the body moves by it, its character's feet (the
// pose offset below it) kept on the level's faces under their path by a ray
// from a step above, and its linear velocity blends toward what it achieved
// by `blend`. The move itself is the proxy's drive toward that point
// (PhysicsProxy::DriveBody); a proxy with motors keeps its simulated velocity.
// Nothing without a proxy body.
void PhysicsProxy_Drive(Instance* instance, const qel::Vector3& velocity, float blend, uint32_t flags);
