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

// Drives the instance's proxy body toward where its character stands now
// (the instance position and the pose offset above it: the movement step and
// the root motion have moved the instance this frame): from where the body
// stood, stopped by walls (rays at the knee and the chest, the body's radius
// kept from them, what is left of the move going along the wall), its
// character's feet kept on the level's faces under their path by a ray from
// a step above down to just below them; its linear velocity blends toward
// `velocity` (world axes, per frame unit) by `blend`. The move itself is the
// proxy's drive toward that point (PhysicsProxy::DriveBody); a proxy with
// motors keeps its simulated velocity. True when the feet stand on a face.
// Nothing (false) without a proxy body.
bool PhysicsProxy_Drive(Instance* instance, const qel::Vector3& velocity, float blend, uint32_t flags);
