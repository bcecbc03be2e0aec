// Whether a character stands at a point, as the enemy state code asks it
// before it takes a link. Main thread only.
#pragma once

#include "core/math/vector.h"

struct Instance;

// True when the player character nearest the point is less than `height`
// above or below it and less than `radius` away across it; a blocking player
// reports no instance (`outBlocker` null). Otherwise, for an enemy asker: none
// while its linked instance is alive, else the registered enemy standing
// nearest the point within the same radius and height (possibly the asker
// itself). For any other asker, or none: the first of five rays down from
// 1000 above to 600 below the point and four points 300 from it that hits a
// geometry of a live instance other than the asker reports that instance.
bool ENEMY_FindPointBlocker(Instance** outBlocker, const qel::Vector3& point, Instance* asker, float radius, float height);
