/*
 * Ends a grapple by posting messages to the hook, the held instance and the owner, and by
 * resetting the device's state. What is held is looked up before the rope is detached, since the
 * rope's anchor may be the only link to it.
 */
#include "ai/enemy_grapple.h"

#include "game/gear/gear_data.h"
#include "game/gear/grapple_rope.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/small/gear_item.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

constexpr uint32_t kClearedOnRelease = 0x18;

void FreeHookJoint(GrappleHookData& hook) {
    if (hook.joint == nullptr) return;
    Joint* joint = hook.joint;
    // The pointer and the destroy callback are cleared before the joint is destroyed, so the
    // destruction neither calls back nor leaves a stale pointer in the hook data.
    hook.joint = nullptr;
    joint->SetDestroyCallback(nullptr);
    if (MultibodySystemImpl* world = PeekMultibodySystem()) world->DestroyJoint(joint);
    hook.flags &= ~kGrappleHookAttached;
}

}  // namespace

void ENEMY_ReleaseGrapple(Instance* item) {
    GearData* data = GEAR_Get(item);
    GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    if (device == nullptr) return;
    GrappleRope* rope = device->rope;
    // The rope's own hook comes first; the target's is used when there is no rope or its reference
    // is empty.
    Instance* hook = rope != nullptr && rope->hook.Get() != nullptr ? rope->hook.Get() : device->target.hook.Get();
    if (hook != nullptr) INSTANCE_PostMessage(hook, kGrappleHookRecallMessage, 0);

    Instance* held = device->hit.Get();
    if (held == nullptr && rope != nullptr) held = rope->anchor.Get();
    if (held != nullptr) {
        device->flags |= kGrappleDeviceDetached;
        FreeHookJoint(device->hook);
        GRAPPLE_DetachRope(rope);
        if (INSTANCE_GetPlayer(held) == nullptr) INSTANCE_PostMessage(held, kGrappleHeldLetGoMessage, 0);
        device->hit.Set(nullptr);
    }
    device->flags &= ~kClearedOnRelease;
    // An idle device (state 0) stays idle.
    if (device->state != 0) device->state = 7;
    if (rope != nullptr) rope->flags |= kGrappleRopeFlagLetGo;
    Instance* owner = data->owner.Get() != nullptr ? data->owner.Get() : data->holder.Get();
    if (owner != nullptr) INSTANCE_PostMessage(owner, kGrappleEndedMessage, 0);
    device->pending = 0;
}
