// Ray casts against the world's collision, as gameplay code asks them. Least
// form: the world collision is not built yet, so a cast hits nothing unless a
// caster was installed (the collision world, or a test's hand-built walls).
#pragma once
#include <cstdint>

#include "core/math/vector.h"

// What the cast hit: kind 1 is a static collision face.
inline constexpr int32_t kRayHitStatic = 1;
struct CollisionRayResult {
    int32_t kind = 0;
    qel::Vector3 position;
};

// True when the segment from..to hits something; `out` then tells what and where.
bool CollisionRayCast(const qel::Vector3& from, const qel::Vector3& to, uint32_t flags, CollisionRayResult& out);

using CollisionRayCaster = bool (*)(const qel::Vector3& from, const qel::Vector3& to, uint32_t flags,
                                    CollisionRayResult& out);
// Installs the caster behind CollisionRayCast; null restores "no hit".
void PHYSICS_SetRayCaster(CollisionRayCaster caster);
