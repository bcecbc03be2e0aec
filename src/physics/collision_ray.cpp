#include "physics/collision_ray.h"

namespace {
CollisionRayCaster s_caster = nullptr;
}  // namespace

bool CollisionRayCast(const qel::Vector3& from, const qel::Vector3& to, uint32_t flags, CollisionRayResult& out) {
    out = CollisionRayResult{};
    if (s_caster == nullptr) return false;
    return s_caster(from, to, flags, out);
}

void PHYSICS_SetRayCaster(CollisionRayCaster caster) { s_caster = caster; }
