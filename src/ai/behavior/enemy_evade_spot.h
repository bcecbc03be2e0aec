// The spot an enemy's evade move goes to. Least form: the behaviour code's
// search of the navigation mesh is not built; the spot is the enemy's
// position moved `size` units away from the attacker, turned by `angle`
// radians (to the attacker's left for variant 0, to its right for variant 1),
// and the two limits are not read yet. False when the size is below 1, the
// attacker is missing or stands straight above or below the enemy.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

bool ENEMY_FindEvadeSpot(const Instance* enemy, const Instance* attacker, float angle, int32_t variant, int32_t size,
                         int32_t firstLimit, int32_t secondLimit, qel::Vector3& spot);
