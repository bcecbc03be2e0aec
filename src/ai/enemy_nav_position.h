// The navmesh position of an enemy: the closest walkable area, the clamp of
// a point onto an area's plane and the probe between two points of an area.
// Main thread only.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "core/math/vector.h"

struct Instance;

// Within 632.1 of the enemy, of at most 8 areas of its layer, the nearest
// whose normal lies within `maxAngleDeg` of the enemy's up axis; false (empty
// area) for none.
bool ENEMY_FindClosestWalkableArea(AreaHandle& outArea, const Instance* instance, float maxAngleDeg);
// The point moved along `up` (by at most `halfHeight` either way) onto the
// area's plane; the point itself for an invalid area or no crossing.
qel::Vector3 NavClampToArea(const AreaHandle& area, const qel::Vector3& point, const qel::Vector3& up,
                            float halfHeight);
// Whether the mesh leads from `from` to `to` within the area. A zero-length
// probe succeeds without asking the kit. Least form: otherwise `to` must lie
// on the area (the kit's probe along the mesh is not asked).
bool NavProbeToPoint(const AreaHandle& area, const qel::Vector3& from, const qel::Vector3& to);
