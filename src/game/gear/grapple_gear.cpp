/*
 * Works out where a grapple shot aims, fixes an arriving hook to what it hit, and lends the device
 * record to the player. AttachHook stops the hook, tells the owner and the partner, then hands the
 * hook to GRAPPLE_HookAttachedState, which keeps it until a recall puts it back in the launched
 * state. The joint's user data is the caller's GrappleHookData, so that record must outlive the
 * joint.
 */
#include "game/gear/grapple_gear.h"

#include <cmath>

#include "ai/enemy_grapple.h"
#include "core/containers/scratch.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/small/gear_item.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_state.h"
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
    // Clearing the pointer here keeps the hook data from naming a joint the world has already
    // destroyed.
    if (auto* hook = static_cast<GrappleHookData*>(userData)) hook->joint = nullptr;
}

}  // namespace

Vector3 GrappleGear::AimPoint(const GrappleAim& aim) {
    if (aim.storedAim != nullptr) return *aim.storedAim;
    if (aim.target != nullptr) {
        const Vector3 to(aim.target->x - aim.origin.x, aim.target->y - aim.origin.y, aim.target->z - aim.origin.z);
        const float distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        // The negated tests also catch a zero or NaN distance, so the division below runs only for
        // a positive one. With range 1000 and a target 2000 away, k is 0.5 and the aim point lies
        // halfway.
        if (!(distance > aim.range) || !(distance > 0.0f)) return *aim.target;
        const float k = aim.range / distance;
        return Vector3(aim.origin.x + to.x * k, aim.origin.y + to.y * k, aim.origin.z + to.z * k);
    }
    // Heading 0 faces positive y, and a quarter turn faces negative x.
    Vector3 direction(-std::sin(aim.heading), std::cos(aim.heading), 0.0f);
    if (aim.stickMagnitude > kGrappleStickDeadZone) {
        const float length = std::sqrt(aim.stickDirection.x * aim.stickDirection.x +
                                       aim.stickDirection.y * aim.stickDirection.y);
        // A stick direction without horizontal length leaves the heading's direction in place.
        if (length > 0.0f) direction = Vector3(aim.stickDirection.x / length, aim.stickDirection.y / length, 0.0f);
    }
    // The launch height is used as the z itself and is not added to the origin's.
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

    // The message carries only the event's address, so the event lives in the scratch ring and not
    // in this stack frame. Its normal stays zero, meaning not known.
    auto* event = static_cast<GrappleHitEvent*>(qel::ScratchRing_Alloc(sizeof(GrappleHitEvent)));
    *event = GrappleHitEvent{hook, hit.instance, qel::Vector4(hit.point.x, hit.point.y, hit.point.z, 0.0f), hit.data};
    INSTANCE_PostMessage(owner, kGrappleHitMessage, reinterpret_cast<uintptr_t>(event));
    // Sent before the player test, so the partner also hears of a hit on a player.
    SendAttach(owner, hit.instance, hit.point);

    hookData.hitInstance = hit.instance;
    if (IsPlayer(hit.instance)) {
        hookData.flags |= kGrappleHookOnPlayer;
        return;
    }
    // Held from now on, with or without a joint: a hit without a body of its
    // own (the held state lets such a grapple go) would otherwise arrive
    // again, and tell the owner again, every frame the hook travels.
    auto* hitBody = static_cast<Body*>(hit.instance->rigidBody);
    MultibodySystemImpl* world = PeekMultibodySystem();
    // The joint needs both bodies and an existing world; without them the hook is still marked
    // attached below.
    Joint* joint = hitBody != nullptr && hookBody != nullptr && world != nullptr ? world->CreateJoint() : nullptr;
    if (joint != nullptr) {
        joint->InitFixed(hitBody, hookBody, hook->position);
        joint->SetContactsAllowed(false);
        joint->SetUserData(&hookData);
        joint->SetDestroyCallback(&HookJointDestroyed);
        hookData.joint = joint;
    }
    // Flags of 0x20010 become 0x40 here: the attached bit goes in and both cleared bits go out.
    hookData.flags = (hookData.flags | kGrappleHookAttached) & ~kGrappleHookClearedOnAttach;
    if (hookBody != nullptr) hookBody->SetFlagBit6();
    ObjState::RequestState(hook, &GRAPPLE_HookAttachedState);
}

uintptr_t GRAPPLE_HookAttachedState(Instance* hook, ObjStateMessage* message) {
    if (message == nullptr) return 0;
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    case kGrappleHookRecallMessage:
        // Undoes the SetFlagBit6 of AttachHook before the launched state takes over.
        if (auto* body = static_cast<Body*>(hook->rigidBody)) body->ClearFlagBit6();
        ObjState::RequestState(hook, &PHYSOBJ_LaunchedState);
        return 0;
    default:
        return INSTANCE_HandleFlagMessages(hook, message);
    }
}

void PlayerGrappleRoutine(Player* player, Instance* gear) {
    const GearData* data = GEAR_Get(gear);
    GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    if (player == nullptr || device == nullptr) return;
    // The player only borrows the device, and a record held before is replaced.
    player->m_grapple = device;
}

void PlayerGrappleRelease(Player* player, const GrappleDevice* device) {
    // The comparison keeps a late release of one device from dropping another the player has taken
    // since.
    if (player != nullptr && device != nullptr && player->m_grapple == device) player->m_grapple = nullptr;
}
