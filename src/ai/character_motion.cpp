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
// How far above the feet the ground ray starts: a face up to this high under
// them is stepped onto; and how far below them it reaches, so feet resting
// on a face find it.
constexpr float kDriveStepHeight = 40.0f;
constexpr float kDriveGroundReach = 1.0f;
// The heights above the feet of the rays that find walls: over what is
// stepped onto, and at the chest.
constexpr float kDriveKneeHeight = 50.0f;
constexpr float kDriveChestHeight = 130.0f;
// Horizontal moves shorter than this are not tested against walls.
constexpr float kDriveMinMove = 0.001f;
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

namespace {

// The character's point where its body would stand for the instance's
// position now: the pose offset above the instance.
qel::Vector3 CharacterPoint(const Instance* instance) {
    const qel::Vector3 offset = INSTANCE_GetProxyPoseOffset(instance);
    return qel::Vector3(instance->position.x + offset.x, instance->position.y + offset.y,
                        instance->position.z + offset.z);
}

// How far the body may go from `start` along the horizontal unit direction
// `dir` before its side (`radius` out) meets a wall: rays at the knee and the
// chest (the feet `feetZ`); `length` when nothing is in the way, else the
// wall's normal in `normal`.
float WallRoom(Instance* instance, const qel::Vector3& start, float feetZ, const qel::Vector3& dir, float length,
               float radius, uint32_t rayFlags, qel::Vector3& normal) {
    float room = length;
    for (float height : {kDriveKneeHeight, kDriveChestHeight}) {
        const qel::Vector3 a(start.x, start.y, feetZ + height);
        const qel::Vector3 b(a.x + dir.x * (length + radius), a.y + dir.y * (length + radius), a.z);
        CollisionHit hit;
        if (!CollisionRayCast(rayFlags, a, b, hit, instance)) continue;
        const float along = (hit.position.x - a.x) * dir.x + (hit.position.y - a.y) * dir.y - radius;
        if (along < room) {
            room = along > 0.0f ? along : 0.0f;
            normal = qel::Vector3(hit.normal.x, hit.normal.y, 0.0f);
        }
    }
    return room;
}

// The horizontal move from `from` to `to` stopped at walls: up to the wall,
// then along it for what is left (once, so a corner stops it).
qel::Vector3 SlideAlongWalls(Instance* instance, const qel::Vector3& from, const qel::Vector3& to, float feetZ,
                             float radius, uint32_t rayFlags) {
    qel::Vector3 at(from.x, from.y, to.z);
    float mx = to.x - from.x, my = to.y - from.y;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const float length = std::sqrt(mx * mx + my * my);
        if (!(length > kDriveMinMove)) break;
        const qel::Vector3 dir(mx / length, my / length, 0.0f);
        qel::Vector3 normal;
        const float room = WallRoom(instance, at, feetZ, dir, length, radius, rayFlags, normal);
        at.x += dir.x * room;
        at.y += dir.y * room;
        if (room >= length) break;
        // What is left, without its part into the wall.
        float lx = dir.x * (length - room), ly = dir.y * (length - room);
        const float nn = normal.x * normal.x + normal.y * normal.y;
        if (!(nn > 0.0f)) break;
        const float into = (lx * normal.x + ly * normal.y) / nn;
        lx -= normal.x * into;
        ly -= normal.y * into;
        mx = lx;
        my = ly;
    }
    return at;
}

}  // namespace

bool PhysicsProxy_Drive(Instance* instance, const qel::Vector3& velocity, float blend, uint32_t flags) {
    PhysicsProxy* proxy = instance != nullptr ? instance->physicsProxy : nullptr;
    Body* body = proxy != nullptr ? proxy->body : nullptr;
    if (body == nullptr) return false;
    const float dt = gGT.frameTime;
    if (!(dt > 0.0f) || !std::isfinite(dt)) return false;
    const qel::Vector3 from = body->GetPosition();
    // The movement step and the root motion have already taken the character
    // where it wants to be this frame: the body goes there from where it
    // stood, as far as the level lets it.
    const qel::Vector3 wanted = CharacterPoint(instance);
    if (!std::isfinite(wanted.x) || !std::isfinite(wanted.y) || !std::isfinite(wanted.z)) return false;
    const qel::Vector3 offset = INSTANCE_GetProxyPoseOffset(instance);
    const uint32_t rayFlags = flags != 0 ? flags : kDriveRayFlags;
    // The capsule's radius, else the one it was configured with.
    const float radius = proxy->currentRadius > 0.0f  ? proxy->currentRadius
                         : proxy->config.radius > 0.0f ? proxy->config.radius
                                                       : 0.0f;
    qel::Vector3 to = SlideAlongWalls(instance, from, wanted, from.z - offset.z, radius, rayFlags);
    // The character's feet stand the pose offset below the body; a ray from a
    // step above where they start down to where they go keeps them on the
    // level's faces (a face up to a step above them is stepped onto).
    const qel::Vector3 feet(to.x - offset.x, to.y - offset.y, to.z - offset.z);
    const qel::Vector3 above(feet.x, feet.y, std::fmax(from.z - offset.z, feet.z) + kDriveStepHeight);
    const qel::Vector3 below(feet.x, feet.y, feet.z - kDriveGroundReach);
    CollisionHit hit;
    bool supported = false;
    if (CollisionRayCast(rayFlags, above, below, hit, instance)) {
        supported = true;
        if (hit.position.z > feet.z) to.z = hit.position.z + offset.z;
    }
    // The proxy's own drive moves the body: its motors when it has them,
    // else it puts the body at the target.
    proxy->bodyTarget = to;
    proxy->DriveBody(dt);
    if (proxy->joint != nullptr) return supported;
    const qel::Vector3 old = body->GetLinearVelocity();
    const float k = std::fmax(0.0f, std::fmin(blend, 1.0f));
    body->SetLinearVelocity(qel::Vector3(old.x + (velocity.x - old.x) * k, old.y + (velocity.y - old.y) * k,
                                         old.z + (velocity.z - old.z) * k));
    return supported;
}
