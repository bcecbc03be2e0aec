// Whether a character stands at a point, as the enemy state code asks it
// before it takes a link. Least form: of the characters only the players are
// known here (the enemy registry's occupancy query and the collision probes
// come with the state code). Main thread only.
#pragma once

#include "core/math/vector.h"

struct Instance;

// True when the player character nearest the point is less than `height`
// above or below it and less than `radius` away across it; a blocking player
// reports no instance (`outBlocker` null).
bool ENEMY_FindPointBlocker(Instance** outBlocker, const qel::Vector3& point, Instance* asker, float radius, float height);
