/*
 * Moves an enemy by integrating the velocity and acceleration stored in the instance's motion
 * array. ENEMY_SetBallistic seeds both, ENEMY_BallisticStep advances them and ENEMY_StopBallistic
 * clears them. The step reads the grounding flags from the enemy data block, so it acts on
 * whatever ground result was stored last. During a fall, ENEMY_LandingEventProbe looks below for
 * the surface, and the caller's flag keeps its event to one run.
 */
#include "ai/state/enemy_ballistic.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/enemy_grounding.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int16_t kLandingEventFamily = 33;
constexpr uint32_t kLandingEventRayFlags = 0xC73C1B83u;
constexpr uint32_t kLandingEventByte = 28;

float* Velocity(Instance* instance) { return &instance->motion[kInstanceMotionVelocity]; }
float* Acceleration(Instance* instance) { return &instance->motion[kInstanceMotionGravity]; }

}  // namespace

void ENEMY_SetBallistic(Instance* instance, const qel::Vector3& velocity, float gravity) {
    if (instance == nullptr) return;
    float* v = Velocity(instance);
    float* a = Acceleration(instance);
    v[0] = velocity.x, v[1] = velocity.y, v[2] = velocity.z;
    a[0] = 0.0f, a[1] = 0.0f, a[2] = gravity;
}

void ENEMY_BallisticStep(Instance* instance, float dt, float gravity) {
    if (instance == nullptr) return;
    float* v = Velocity(instance);
    float* a = Acceleration(instance);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Without a data block the flags read as 0, so the instance counts as airborne and the steep
    // branch never touches the null block.
    const uint32_t ground = block != nullptr ? block->grounding.flags : 0u;
    if (!(ground & EnemyGrounding::kFlagOnGround)) {
        a[2] = gravity;
    } else if (ground & EnemyGrounding::kFlagSteep) {
        const qel::Vector3& n = block->grounding.groundVector;
        const float into = n.x * v[0] + n.y * v[1] + n.z * v[2];
        // A negative dot product means motion into the surface, and only that part is removed.
        // With n = (0.6, 0, 0.8) and v = (0, 0, -10), into is -8 and v becomes (4.8, 0, -3.6).
        if (into < 0.0f) {
            v[0] -= into * n.x, v[1] -= into * n.y, v[2] -= into * n.z;
        }
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (speed < 300.0f) {
            // Gravity less its part along the normal leaves the downhill pull.
            const float along = gravity * n.z;
            a[0] = -along * n.x, a[1] = -along * n.y, a[2] = gravity - along * n.z;
        } else {
            a[0] = a[1] = a[2] = 0.0f;
        }
    }
    // On ground that is not steep neither branch runs and the stored acceleration stays in force.
    // Position is advanced before velocity because its formula needs the velocity at the start of
    // the step.
    const float half = 0.5f * dt * dt;
    instance->position.x += v[0] * dt + a[0] * half;
    instance->position.y += v[1] * dt + a[1] * half;
    instance->position.z += v[2] * dt + a[2] * half;
    for (int32_t k = 0; k < 3; ++k) v[k] += a[k] * dt;
}

void ENEMY_StopBallistic(Instance* instance) {
    if (instance == nullptr) return;
    for (int32_t k = 0; k < 3; ++k) Velocity(instance)[k] = Acceleration(instance)[k] = 0.0f;
}

void ENEMY_ApplyProxyShape(Instance* instance, const void* /*proxyData*/, bool immediate) {
    if (instance == nullptr || instance->physicsProxy == nullptr) return;
    instance->physicsProxy->SetPosition(instance->position);
    if (immediate) instance->physicsProxy->SyncBody();
}

const uint8_t* ENEMY_GetLinkedObjectData(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    const Instance* linked = block->linkedInstance.Get();
    if (linked == nullptr || linked->serial == 0 || linked->objectData == nullptr) return nullptr;
    if (linked->health != nullptr && !(linked->health->m_health > 0)) return nullptr;
    return static_cast<const uint8_t*>(linked->objectData);
}

void ENEMY_LandingEventProbe(Instance* instance, float raise, float maxDrop, uint8_t& eventDone) {
    if (instance == nullptr || eventDone != 0) return;
    const uint8_t* linked = ENEMY_GetLinkedObjectData(instance);
    const float vz = Velocity(instance)[2];
    if (linked == nullptr || !(vz < 0.0f)) return;
    const qel::Vector3 start(instance->position.x, instance->position.y, instance->position.z + raise);
    // A faster fall looks further down: vz = -100 gives 158.025 + 79.0125 = 237.0375 if maxDrop
    // allows it. maxDrop must not be negative, as std::clamp needs ordered bounds.
    const float drop = std::clamp(-1.58025f * vz, 0.0f, maxDrop) + 79.0125f;
    const qel::Vector3 end(start.x, start.y, start.z - drop);
    CollisionHit hit;
    if (!CollisionRayCast(kLandingEventRayFlags, start, end, hit, instance)) return;
    if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) return;
    const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
    const Instance* under = owner != nullptr ? owner->owner : nullptr;
    if (under == nullptr || !INSTANCE_HasFamily(under, kLandingEventFamily)) return;
    const qel::Vector3 at(hit.position.x, hit.position.y, hit.position.z + 15.8025f);
    INSTANCE_TriggerAnimEvent(instance, linked[kLandingEventByte], 0, 0, &at);
    // Set only once the event has been triggered; a miss leaves it 0, so a later call tries again.
    eventDone = 1;
}
