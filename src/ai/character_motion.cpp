#include "ai/character_motion.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/enemy_motion_history.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/physics_proxy.h"

namespace {
// How far above the body the ground ray starts, so a body resting exactly on
// a face still finds it.
constexpr float kDriveStepHeight = 10.0f;
// The segment flags of the drive's ground ray: level faces and geometries.
constexpr uint32_t kDriveRayFlags = 0x2c19e7;
}  // namespace

qel::Vector3 INSTANCE_GetCharacterMotion(const Instance* instance) {
    if (instance == nullptr) return qel::Vector3();
    // An enemy's motion is its block's recent motion.
    if (ENEMY_GetData(instance) != nullptr) return ENEMY_GetMotionAverage(instance);
    const float* v = &instance->motion[kInstanceMotionVelocity];
    return qel::Vector3(v[0], v[1], v[2], 0.0f);
}

void INSTANCE_ClampDeceleration(Instance* instance, float x, float y, float z) {
    if (instance == nullptr) return;
    const float target[3] = {x, y, z};
    float* v = &instance->motion[kInstanceMotionVelocity];
    float* a = &instance->motion[kInstanceMotionGravity];
    for (int32_t i = 0; i < 3; ++i) {
        // Past the target: the acceleration points back toward it and the
        // velocity is already on its far side.
        const bool past = (a[i] > 0.0f && v[i] > target[i]) || (a[i] < 0.0f && v[i] < target[i]);
        if (!past) continue;
        v[i] = target[i];
        a[i] = 0.0f;
    }
}

void PhysicsProxy_Drive(Instance* instance, const qel::Vector3& velocity, float blend, uint32_t flags) {
    PhysicsProxy* proxy = instance != nullptr ? instance->physicsProxy : nullptr;
    Body* body = proxy != nullptr ? proxy->body : nullptr;
    if (body == nullptr) return;
    const float dt = gGT.frameTime;
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    const qel::Vector3 from = body->GetPosition();
    qel::Vector3 to(from.x + velocity.x * dt, from.y + velocity.y * dt, from.z + velocity.z * dt);
    if (!std::isfinite(to.x) || !std::isfinite(to.y) || !std::isfinite(to.z)) return;
    // The character's feet stand the pose offset below the body; a ray from
    // a step above where they start down to where they go keeps them on the
    // level's faces.
    const qel::Vector3 offset = INSTANCE_GetProxyPoseOffset(instance);
    const qel::Vector3 feet(to.x - offset.x, to.y - offset.y, to.z - offset.z);
    const qel::Vector3 above(feet.x, feet.y, std::fmax(from.z - offset.z, feet.z) + kDriveStepHeight);
    CollisionHit hit;
    const uint32_t rayFlags = flags != 0 ? flags : kDriveRayFlags;
    if (CollisionRayCast(rayFlags, above, feet, hit, instance) && hit.position.z > feet.z)
        to.z = hit.position.z + offset.z;
    // The proxy's own drive moves the body: its motors when it has them,
    // else it puts the body at the target.
    proxy->bodyTarget = to;
    proxy->DriveBody(dt);
    if (proxy->joint != nullptr) return;
    const qel::Vector3 achieved((to.x - from.x) / dt, (to.y - from.y) / dt, (to.z - from.z) / dt);
    const qel::Vector3 old = body->GetLinearVelocity();
    const float k = std::fmax(0.0f, std::fmin(blend, 1.0f));
    body->SetLinearVelocity(qel::Vector3(old.x + (achieved.x - old.x) * k, old.y + (achieved.y - old.y) * k,
                                         old.z + (achieved.z - old.z) * k));
}
