// The ballistic solve that gives an enemy's launch to a target point.
// Velocities are per enemy-clock frame, accelerations per frame squared.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The launch itself is ENEMY_Launch (ai/state/enemy_hit_services.h).

// The launch velocity and air time (frames) of a flight over `offset` that
// rises `apexHeight` above the higher of its two ends under a downward
// `gravity` (a magnitude). False, with nothing written, for a gravity or an
// apex height that is not above 0 or for values that are not finite.
bool ENEMY_SolveBallistic(const qel::Vector3& offset, float apexHeight, float gravity, qel::Vector3& velocity,
                          float& airTime);
