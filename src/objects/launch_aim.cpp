/*
 * Solves for the velocity that takes a launched object to a point: a quadratic gives the travel
 * time over the ground plane, then the vertical speed is chosen so that gravity brings the object
 * to the target's height at that moment. AimWithFallbacks hands its first speed to this solver.
 * GetTargetVelocity stands apart and reads how an instance is moving.
 */
#include "objects/launch_aim.h"

#include <algorithm>
#include <cmath>

#include "ai/character_motion.h"
#include "data/objects/object_definition.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "physics/body.h"

using qel::Vector3;

namespace {
constexpr uint32_t kObjectPhysicsFlag = 0x20;
}

Vector3 SolveLaunchVelocity(const Vector3& from, const Vector3& to, float speed, float gravity, const Vector3& carrier) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float d2 = dx * dx + dy * dy;
    if (!(d2 > 0.0f)) return Vector3();
    // |D / t + c| = speed on the ground plane: (|c|^2 - s^2) t^2 + 2 (D . c) t + d^2 = 0.
    const float a = carrier.x * carrier.x + carrier.y * carrier.y - speed * speed;
    const float b = 2.0f * (dx * carrier.x + dy * carrier.y);
    float t = 0.0f;
    if (a != 0.0f) {
        const float disc = b * b - 4.0f * a * d2;
        if (disc < 0.0f) return Vector3();
        const float root = std::sqrt(disc);
        // With a still carrier, distance 10 and speed 5, a is -25, b is 0 and the root is 100, so
        // the times are -2 and 2 and the larger is kept.
        t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    } else if (b != 0.0f) {
        t = -d2 / b;
    }
    if (!(t > 0.0f) || !std::isfinite(t)) return Vector3();
    // For a level target, gravity -10 and t 2, the vertical speed is 20 / 2 = 10.
    Vector3 v(dx / t + carrier.x, dy / t + carrier.y, ((to.z - from.z) - gravity * 0.5f * t * t) / t, 0.0f);
    if (gravity == 0.0f) {
        qel::Vector3Normalize(v);
        v = v * speed;
        v.w = 0.0f;
    }
    return v;
}

Vector3 AimWithFallbacks(const Vector3& from, const Vector3& to, const Vector3& carrier, float s1, float, float,
                         float gravity, float) {
    return SolveLaunchVelocity(from, to, s1, gravity, carrier);
}

Vector3 GetTargetVelocity(const Instance* instance) {
    if (instance == nullptr) return Vector3();
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const auto* body = static_cast<const Body*>(instance->rigidBody);
    if (body != nullptr && block != nullptr && (block->flags & kObjectPhysicsFlag)) return body->GetLinearVelocity();
    return INSTANCE_GetCharacterMotion(instance);
}
