// The state code's launch of an enemy into the air and the ballistic solve
// that gives a launch to a target point. Velocities are per enemy-clock frame,
// accelerations per frame squared. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Sets the instance's stored velocity and its vertical acceleration; with
// `turnToFace` it turns to face its horizontal motion (none: it keeps its
// heading). `variant` names the launch's animation set; 0: none.
void ENEMY_Launch(Instance* instance, const qel::Vector3& velocity, int32_t variant, bool turnToFace,
                  float verticalAcceleration);

// The launch velocity and air time (frames) of a flight over `offset` that
// rises `apexHeight` above the higher of its two ends under a downward
// `gravity` (a magnitude). False, with nothing written, for a gravity or an
// apex height that is not above 0 or for values that are not finite.
bool ENEMY_SolveBallistic(const qel::Vector3& offset, float apexHeight, float gravity, qel::Vector3& velocity,
                          float& airTime);
