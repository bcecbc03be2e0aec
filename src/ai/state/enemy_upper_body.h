// The throw of the upper-body attacks and the distance blend its speed may
// take. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// nearValue up to nearDistance (horizontal), farValue from farDistance on,
// blended linearly between.
float DistanceLerp(const qel::Vector3& from, const qel::Vector3& to, float nearValue, float farValue,
                   float nearDistance, float farDistance);
// The object the enemy holds as its weapon of index 1 is launched at the aim
// point (message 412 with a LaunchData): the thrower and the target as its
// handles, the speed (or, for an object of launch kind 2, the distance
// blend), the lead along the line to the aim point in its aim offset, the
// two launch values and no arc tolerance. Nothing without that object or
// when it does not answer query 51.
void ENEMY_ThrowHeldObject(Instance* instance, Instance* target, float speed, float launchValueA,
                           int32_t launchValueB, const qel::Vector3& aimPoint, float leadDistance, float nearSpeed,
                           float farSpeed, float nearDistance, float farDistance);
