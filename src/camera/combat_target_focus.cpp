/*
 * Follows one thing the player fights or holds and keeps a dynamic focus point in the camera's
 * focus set gliding toward it. Update runs down a lingering dead target, asks Wanted what the
 * targeting or the rope calls for, then either moves the present point toward TargetPoint or
 * releases it and adds a new one. The point lives in the set and only a weak handle is held here,
 * so it is reached through FocusPoint. Init must supply the set, and the owner must keep target
 * and fallback current.
 */
#include "camera/combat_target_focus.h"

#include <cmath>

#include "camera/camera_focus_set.h"
#include "data/objects/object_data.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_reticle.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/body.h"

using qel::Vector4;

namespace {

constexpr int32_t kQueryClass = 1;          // 512: an enemy
constexpr uint32_t kClassEnemy = 512;
constexpr int32_t kQueryHealth = 30;        // 0 or below: dead
constexpr int32_t kQueryHeldItem = 382;     // of a player: the selected item of inventory list 2, the grapple
constexpr int32_t kQueryRope = 383;         // of the grapple: its rope
constexpr int32_t kQueryKeepsHeight = 391;  // of the grapple: its hold keeps the camera's focus height
constexpr int32_t kGrappleList = 2;
constexpr int32_t kLockFlag = 10;           // the targeting's lock (state bit 0x400)

// The queries return pointers carried in an integer. The grapple is handed out even when it has no
// rope, but is not written for a null holder, so callers start it at null.
const GrappleRope* RopeOf(Instance* holder, Instance** grapple = nullptr) {
    if (holder == nullptr) return nullptr;
    auto* item = reinterpret_cast<Instance*>(INSTANCE_Query(holder, kQueryHeldItem));
    if (grapple != nullptr) *grapple = item;
    return item != nullptr ? reinterpret_cast<const GrappleRope*>(INSTANCE_Query(item, kQueryRope)) : nullptr;
}

// A target that has died: an enemy whose health reads 0.
bool HasDied(Instance* instance) {
    return instance != nullptr && INSTANCE_Query(instance, kQueryClass) == kClassEnemy &&
           static_cast<uint32_t>(INSTANCE_Query(instance, kQueryHealth)) == 0;
}

// The object's flag that keeps a dead target in view.
bool Lingers(const Instance* instance) {
    // The object data is untyped here, so its tag is checked before the flags are read.
    const auto* data = instance != nullptr ? static_cast<const ObjectData*>(instance->objectData) : nullptr;
    return data != nullptr && data->tag == kObjectDataTag && (data->flags & 0x1) != 0;
}

Vector4 Of(const qel::Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
qel::Vector3 Of3(const Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }

}  // namespace

void CombatTargetFocus::Init(CameraFocusSet* focusSet) {
    set = focusSet;
    focusPoint.Assign(nullptr);
    trackedTarget.Set(nullptr);
    trackedBone = -1;
    lingerTarget.Set(nullptr);
    lingerLeft = 0.0f;
    state = kNone;
    fallback = Vector4();
}

void CombatTargetFocus::Reset() {
    focusPoint.Assign(nullptr);
    trackedTarget.Set(nullptr);
    state = kNone;
}

// A set record can be freed while the handle still reaches it, so a record in the free state
// counts as gone too.
DynamicFocusPoint* CombatTargetFocus::FocusPoint() {
    auto* point = focusPoint.Get<DynamicFocusPoint>();
    if (point != nullptr && point->state != DynamicFocusPoint::kFree) return point;
    focusPoint.Assign(nullptr);
    return nullptr;
}

// The handle is dropped at once, so a fading point stays where it was and a new one can be added
// beside it.
void CombatTargetFocus::Release() {
    DynamicFocusPoint* point = FocusPoint();
    if (point != nullptr && set != nullptr && set->OwnsDynamic(point)) point->state = DynamicFocusPoint::kFadingOut;
    focusPoint.Assign(nullptr);
}

int32_t CombatTargetFocus::Wanted(Player* player, Instance*& wanted) {
    wanted = nullptr;
    if (player == nullptr) return kNone;
    PlayerTargeting* targeting = player->m_targeting;
    // The order sets the priority: a locked target beats a held grapple, and the grapple beats the
    // current target. A lock whose instance is gone falls through to the other two.
    if (targeting != nullptr && targeting->TestFlag(kLockFlag)) {
        if (Instance* locked = targeting->overrideTarget.Get()) {
            wanted = locked;
            return kTarget;
        }
    }
    const Inventory* inventory = player->m_inventory;
    if (inventory != nullptr && inventory->inUseList == kGrappleList) {
        const GrappleRope* rope = RopeOf(target);
        if (rope != nullptr && rope->anchor.Get() != nullptr) return kGrapple;
    }
    if (targeting != nullptr) {
        const qel::InstanceHandle* reference = targeting->GetCurrentTargetRef(1);
        if (reference != nullptr && (wanted = reference->Get()) != nullptr) return kTarget;
    }
    return kNone;
}

Vector4 CombatTargetFocus::TargetPoint(Player* player) {
    // The cases that find nothing to aim at leave the point at the fallback.
    qel::Vector3 point = Of3(fallback);
    switch (state) {
        case kTarget:
            PLAYER_GetHandleTargetAimPoint(player, point, trackedTarget, trackedBone);
            break;
        case kGrapple: {
            Instance* grapple = nullptr;
            const GrappleRope* rope = RopeOf(target, &grapple);
            if (rope == nullptr || rope->anchorBody == nullptr) break;
            const qel::Vector3& body = rope->anchorBody->GetPosition();
            const bool keepHeight = INSTANCE_Query(grapple, kQueryKeepsHeight) != 0;
            point = qel::Vector3(body.x, body.y, keepHeight ? fallback.z : body.z);
            break;
        }
        case kLingering:
            if (const Instance* linger = lingerTarget.Get()) GetTargetAimPoint(player, point, linger, -1);
            break;
        default:
            break;
    }
    return Of(point);
}

void CombatTargetFocus::Update(Player* player, const TargetFocusParameters& parameters, float dt) {
    if (state == kLingering) {
        // With 0.05 left and steps of 0.03, the first frame leaves 0.02 and the second releases
        // the point. The state is then none, so a new target can be taken in that same frame.
        if (lingerTarget.Get() == nullptr || dt > lingerLeft) {
            Release();
            state = kNone;
        } else {
            lingerLeft -= dt;
        }
    }
    Instance* wantedTarget = nullptr;
    const int32_t wanted = Wanted(player, wantedTarget);
    // The instance is compared as well as the state, so a switch from one target to another counts
    // as a change.
    const bool same = state == wanted && (wanted != kTarget || trackedTarget.Get() == wantedTarget);
    if (same || state == kLingering) {
        DynamicFocusPoint* point = FocusPoint();
        if (point == nullptr) return;
        const Vector4 goal = TargetPoint(player);
        const Vector4 d(goal.x - point->position.x, goal.y - point->position.y, goal.z - point->position.z, 0.0f);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Within one unit the point rests, which also keeps the division below away from zero.
        if (distance <= 1.0f) return;
        // The step is a fraction of the remaining way. At speed 300, dt 0.02 and distance 60 it is
        // 6 / 60 = 0.1; at distance 4 it is capped to 1 and the point lands on the goal without
        // overshooting.
        const float step = std::fmin(parameters.followSpeed * dt, distance) / distance;
        point->position = Vector4(point->position.x + d.x * step, point->position.y + d.y * step,
                                  point->position.z + d.z * step, 0.0f);
        return;
    }
    // Reached only once the targeting has let go of the tracked target. A lingering target keeps
    // its focus point, and other wishes wait until the time is up.
    if (state == kTarget && HasDied(trackedTarget.Get())) {
        Instance* dead = trackedTarget.Get();
        if (Lingers(dead)) {
            lingerTarget.Set(dead);
            lingerLeft = parameters.lingerTime;
            state = kLingering;
        } else {
            Release();
            state = kNone;
        }
        return;
    }
    Release();
    // State and tracked target must be set before the point is added, because TargetPoint reads
    // both to find where it starts.
    state = wanted;
    trackedTarget.Set(wanted == kTarget ? wantedTarget : nullptr);
    trackedBone = -1;
    if (wanted == kNone || set == nullptr) return;
    // No free record: no focus until the wanted state changes again.
    focusPoint.Assign(set->AddDynamic(TargetPoint(player), parameters.definition));
}

void CombatTargetFocus::Shift(const Vector4& offset) {
    // Moving the point directly spares it a glide at followSpeed to catch up with the owner's
    // jump.
    DynamicFocusPoint* point = FocusPoint();
    if (point == nullptr) return;
    point->position = Vector4(point->position.x + offset.x, point->position.y + offset.y,
                              point->position.z + offset.z, 0.0f);
}
