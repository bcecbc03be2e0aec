/*
 * Works out where a shot should aim and which launch velocity gets it there. AimWithFallbacks asks
 * SolveLaunchVelocity for a velocity and TrajectoryHits whether its arc reaches the target, one
 * speed at a time. ComputeAttackAimPoint leads the target with GetTargetVelocity. Times are in
 * frames and velocities in units per frame.
 */
#include "objects/family/launch_aim.h"

#include <algorithm>
#include <cmath>

#include "ai/character_motion.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "objects/family/launched_object.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "core/math/quat.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/small/engagement_object.h"
#include "objects/small/weapon_fire.h"
#include "objects/family/object_data_ref.h"

using qel::Vector3;

namespace {
constexpr uint32_t kObjectPhysicsFlag = 0x20;
}

Vector3 SolveLaunchVelocity(const Vector3& from, const Vector3& to, float speed, float gravity, const Vector3& carrier) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float d2 = dx * dx + dy * dy;
    // Written as a negated test so that a NaN distance is refused along with zero.
    if (!(d2 > 0.0f)) return Vector3();
    // |D / t + c| = speed on the ground plane: (|c|^2 - s^2) t^2 + 2 (D . c) t + d^2 = 0.
    const float a = carrier.x * carrier.x + carrier.y * carrier.y - speed * speed;
    // Without a carrier b is 0 and the time is distance over speed: distance 100 at speed 5 gives
    // a = -25, a root of 1000 and times of -20 and 20, of which 20 is taken.
    const float b = 2.0f * (dx * carrier.x + dy * carrier.y);
    float t = 0.0f;
    if (a != 0.0f) {
        const float disc = b * b - 4.0f * a * d2;
        // A negative discriminant means no real travel time exists, for example when the carrier
        // moves away faster than the shot can make up.
        if (disc < 0.0f) return Vector3();
        const float root = std::sqrt(disc);
        t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    } else if (b != 0.0f) {
        // With the carrier exactly as fast as the shot, the squared term vanishes and dividing by
        // 2a would fail, so the remaining linear equation is solved.
        t = -d2 / b;
    }
    if (!(t > 0.0f) || !std::isfinite(t)) return Vector3();
    // The vertical part covers the height difference and makes up for the fall. On level ground
    // with gravity -1 and a time of 20, the fall is 200, so the upward speed is 10.
    Vector3 v(dx / t + carrier.x, dy / t + carrier.y, ((to.z - from.z) - gravity * 0.5f * t * t) / t, 0.0f);
    // Without gravity the whole vector, height included, is scaled to the given speed, so it no
    // longer includes the carrier's share of the speed.
    if (gravity == 0.0f) {
        qel::Vector3Normalize(v);
        v = v * speed;
        v.w = 0.0f;
    }
    return v;
}

bool TrajectoryHits(const Vector3& from, const Vector3& to, const Vector3& velocity, float gravity, float tolerance) {
    constexpr uint32_t kFlightRayFlags = 0x40C19A3u;
    constexpr float kStep = 10.0f, kLongest = 5000.0f;
    const auto at = [&](float t) {
        return Vector3(from.x + velocity.x * t, from.y + velocity.y * t,
                       from.z + velocity.z * t + 0.5f * gravity * t * t, 0.0f);
    };
    Vector3 last = at(0.0f);
    // The arc is cast as straight pieces, each starting where the last ended, with at most 500
    // casts. A flight that meets nothing pays for all of them.
    for (float t = kStep; t <= kLongest; t += kStep) {
        const Vector3 next = at(t);
        CollisionHit hit;
        if (CollisionRayCast(kFlightRayFlags, last, next, hit, nullptr)) {
            const float dx = hit.position.x - to.x, dy = hit.position.y - to.y, dz = hit.position.z - to.z;
            // The first hit decides: a wall before the target gives false, and the rest of the arc
            // is not looked at.
            return dx * dx + dy * dy + dz * dz <= tolerance * tolerance;
        }
        last = next;
    }
    return false;
}

Vector3 AimWithFallbacks(const Vector3& from, const Vector3& to, const Vector3& carrier, float s1, float s2, float s3,
                         float gravity, float tolerance) {
    const Vector3 first = SolveLaunchVelocity(from, to, s1, gravity, carrier);
    if (TrajectoryHits(from, to, first, gravity, tolerance)) return first;
    for (const float s : {s2, s3}) {
        // A speed equal to s1 would only repeat the solve and casts that have just failed.
        if (s == s1) continue;
        const Vector3 v = SolveLaunchVelocity(from, to, s, gravity, carrier);
        if (TrajectoryHits(from, to, v, gravity, tolerance)) return v;
    }
    // May be the zero vector, when no travel time was found for s1.
    return first;
}

void AlignProjectileToVelocity(Instance* instance) {
    constexpr int32_t kQueryLaunchTuning = 59;
    auto* body = instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
    if (body == nullptr) return;
    const auto* tuning = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(instance, kQueryLaunchTuning));
    const Vector3& v = body->GetLinearVelocity();
    qel::Quat q;
    // A zero velocity has no direction to normalise, so a body at rest falls through to the
    // default orientation.
    if (tuning != nullptr && tuning->facing != 0 && (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f)) {
        Vector3 dir = v;
        dir.w = 0.0f;
        qel::Vector3Normalize(dir);
        qel::QuatFromTwoVectors(q, Vector3(0.0f, -1.0f, 0.0f, 0.0f), dir);
    }
    body->SetOrientation(q);
}

Vector3 GetTargetVelocity(const Instance* instance) {
    if (instance == nullptr) return Vector3();
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const auto* body = static_cast<const Body*>(instance->rigidBody);
    // Having a body is not enough: without the physics flag in the definition, the character
    // motion is used instead.
    if (body != nullptr && block != nullptr && (block->flags & kObjectPhysicsFlag)) return body->GetLinearVelocity();
    return INSTANCE_GetCharacterMotion(instance);
}

bool PlayerWithinInteractionRadius(const Player* player) {
    const Instance* self = player != nullptr ? player->m_instance : nullptr;
    const Instance* object = player != nullptr ? player->InteractionObject() : nullptr;
    if (self == nullptr || object == nullptr || !INSTANCE_HasFamily(object, kFamilyEngagement)) return false;
    const auto* record = static_cast<const EngagementRecord*>(object->objectData);
    if (!OBJDATA_Contains(object, record, sizeof *record)) return false;
    Vector3 at = object->position;
    // The root bone's translation sits in row 3 of its matrix; without matrices the instance
    // position stands in for it.
    if (object->boneMatrices != nullptr)
        at = Vector3(object->boneMatrices[0].m[3][0], object->boneMatrices[0].m[3][1], object->boneMatrices[0].m[3][2]);
    at.z += kInteractionHeightOffset;
    const float dx = self->position.x - at.x, dy = self->position.y - at.y, dz = self->position.z - at.z;
    const float radius = record->interactionRadius;
    // The height offset counts toward the distance. A player exactly at the root bone is already
    // 100 away, so a radius of 100 gives false.
    return dx * dx + dy * dy + dz * dz < radius * radius;
}

qel::Vector3 ComputeAttackAimPoint(const FireRequest& request, const qel::Vector3& launch) {
    Vector3 aim(request.origin.x + request.aimOffset.x, request.origin.y + request.aimOffset.y,
                request.origin.z + request.aimOffset.z, 0.0f);
    // Lead a moving target by the time the shot takes to reach the aim.
    const float speed = request.speed[0];
    if (const Instance* target = request.target.Get(); target != nullptr && speed > 0.0f) {
        const float dx = aim.x - launch.x, dy = aim.y - launch.y, dz = aim.z - launch.z;
        // The time is measured to the aim before leading and is not refined afterwards. At
        // distance 1000 and speed 50 it is 20 frames, so a target moving 3 per frame along x
        // shifts the aim by 60.
        const float time = std::sqrt(dx * dx + dy * dy + dz * dz) / speed;
        const Vector3 motion = GetTargetVelocity(target);
        // A time or motion that is not finite leaves the aim without a lead, so it cannot spoil
        // the point.
        if (std::isfinite(time) && std::isfinite(motion.x) && std::isfinite(motion.y) && std::isfinite(motion.z)) {
            aim.x += motion.x * time;
            aim.y += motion.y * time;
            aim.z += motion.z * time;
        }
    }
    if (aim.x == launch.x && aim.y == launch.y && aim.z == launch.z) {
        qel::Vector3 ahead;
        const Instance* weapon = request.weapon.Get();
        // Without a weapon the heading 0 is used, so the result still differs from the launch
        // point.
        qel::Vector3FromHeading(ahead, weapon != nullptr ? weapon->rotation.z : 0.0f);
        aim = qel::Vector3(launch.x + ahead.x, launch.y + ahead.y, launch.z + ahead.z);
    }
    return aim;
}
