/*
 * Picks the point a grapple shot aims at, and turns the hook's arrival into a hold on what it hit.
 * AttachHook stops the hook, posts the hit to the owner and records the target before it tries a
 * joint, so the owner hears of hits that end without one. The joint keeps a pointer to the
 * caller's GrappleHookData, which must therefore stay at its address until the joint is destroyed.
 */
#include "game/player/grapple_gear.h"

#include <cmath>

#include "core/containers/scratch.h"
#include "instance/instance.h"
#include "instance/instance_message.h"
#include "instance/instance_pool.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

bool IsPlayer(const Instance* instance) {
    return (instance->flags & kInstanceFlagPlayer) != 0 || INSTANCE_GetPlayer(instance) != nullptr;
}

// The world destroyed the joint: the hook no longer holds it.
void HookJointDestroyed(void* userData, Joint*) {
    if (auto* hook = static_cast<GrappleHookData*>(userData)) hook->joint = nullptr;
}

}  // namespace

Vector3 GrappleGear::AimPoint(const GrappleAim& aim) {
    if (aim.storedAim != nullptr) return *aim.storedAim;
    if (aim.target != nullptr) {
        const Vector3 to(aim.target->x - aim.origin.x, aim.target->y - aim.origin.y, aim.target->z - aim.origin.z);
        const float distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        // A marker within range is used as it stands. The zero test keeps the division below from
        // a zero distance. With range 1000 and a marker 2000 away, k is 0.5 and the aim point lies
        // halfway.
        if (!(distance > aim.range) || !(distance > 0.0f)) return *aim.target;
        const float k = aim.range / distance;
        return Vector3(aim.origin.x + to.x * k, aim.origin.y + to.y * k, aim.origin.z + to.z * k);
    }
    // Heading 0 aims along +y and a quarter turn aims along -x.
    Vector3 direction(-std::sin(aim.heading), std::cos(aim.heading), 0.0f);
    if (aim.stickMagnitude > kGrappleStickDeadZone) {
        const float length = std::sqrt(aim.stickDirection.x * aim.stickDirection.x +
                                       aim.stickDirection.y * aim.stickDirection.y);
        if (length > 0.0f) direction = Vector3(aim.stickDirection.x / length, aim.stickDirection.y / length, 0.0f);
    }
    return Vector3(aim.origin.x + direction.x * kGrappleFreeShotDistance,
                   aim.origin.y + direction.y * kGrappleFreeShotDistance, aim.launchHeight);
}

void GrappleGear::AttachHook(Instance* owner, const GrappleHit& hit, GrappleHookData& hookData) {
    Instance* hook = hit.hook;
    if (hook == nullptr || hit.instance == nullptr) return;
    for (int32_t k = 0; k < 3; ++k) hook->motion[kInstanceMotionVelocity + k] = 0.0f;
    hook->position = Vector3(hit.point.x, hit.point.y, hit.point.z);
    auto* hookBody = static_cast<Body*>(hook->rigidBody);
    if (hookBody != nullptr) hookBody->SetPosition(hook->position);

    auto* event = static_cast<GrappleHitEvent*>(qel::ScratchRing_Alloc(sizeof(GrappleHitEvent)));
    *event = GrappleHitEvent{hook, hit.instance, qel::Vector4(hit.point.x, hit.point.y, hit.point.z, 0.0f), hit.data};
    INSTANCE_PostMessage(owner, kGrappleHitMessage, reinterpret_cast<uintptr_t>(event));

    hookData.hitInstance = hit.instance;
    if (IsPlayer(hit.instance)) {
        hookData.flags |= kGrappleHookOnPlayer;
        return;
    }
    auto* hitBody = static_cast<Body*>(hit.instance->rigidBody);
    MultibodySystemImpl* world = PeekMultibodySystem();
    // The hit instance is already recorded here, but the attached flag stays unset because nothing
    // holds the hook.
    if (hitBody == nullptr || hookBody == nullptr || world == nullptr) return;
    Joint* joint = world->CreateJoint();
    if (joint == nullptr) return;
    joint->InitFixed(hitBody, hookBody, hook->position);
    joint->SetContactsAllowed(false);
    // HookJointDestroyed casts this pointer back to GrappleHookData, so the user data and the
    // callback must be changed together.
    joint->SetUserData(&hookData);
    joint->SetDestroyCallback(&HookJointDestroyed);
    hookData.joint = joint;
    hookData.flags = (hookData.flags | kGrappleHookAttached) & ~kGrappleHookClearedOnAttach;
    hookBody->SetFlagBit6();
}
