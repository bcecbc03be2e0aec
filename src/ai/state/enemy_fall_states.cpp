/*
 * Runs an enemy through the air and back onto its feet. Fall steps the body ballistically until it
 * meets ground and requests Land, or meets a wall at speed and requests Splat, which leads back to
 * Fall. Land turns the body onto the ground's slope, then requests Getup, or a death state once
 * health is gone; Getup brings it upright. FallDead is the separate path that drops a body by
 * ragdoll or ballistic step. The steps share the enemy's data block and keep their own values in
 * the layer's data, and flags set on enter are undone on exit.
 */
#include "ai/state/enemy_fall_states.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/state/enemy_attack_cue.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_motion_history.h"
#include "ai/enemy_requests.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_death.h"
#include "ai/state/enemy_death_support.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_regenerate.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "data/stream/script_unit_manager.h"
#include "game/combat/health_component.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_motion.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "physics/collision_ray.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kDegToRad = 0.0174533f;
// The same span twice, as the integer added to a time and as the divisor of the slerp. In Land the
// turn completes just as earliestEnd is reached, so the two have to change together.
constexpr uint32_t kRightingFrames = 10;
constexpr float kRightingTime = 10.0f;
constexpr float kLandingFallRaise = 0.0f;
constexpr float kLandingFallMaxDrop = 158.025f;
// Both limits are squares, to save the roots: a horizontal speed above 2, and a horizontal part of
// the normal above 0.9, which for a unit normal means a surface within about 26 degrees of
// vertical.
constexpr float kSplatSpeedSquared = 4.0f;
constexpr float kSplatWallSquared = 0.81f;
constexpr float kHitNudge = 10.0f;
constexpr float kStuckMotion = 3.0f;
constexpr float kStuckFramesOnSlope = 30.0f;
constexpr float kStuckFramesOffGround = 60.0f;
constexpr int32_t kEventRegenerateDeath = 33;
constexpr int32_t kEnemyFlagPosture = 7;                  // 0x80
constexpr uint32_t kIntroKeepsPosture = 0x10000000u;
constexpr uint32_t kSecondFlagSaved = 0x80000000u;
constexpr int32_t kDamageKindKill = 2;

// The cast is unchecked: T has to be the data type of the state that occupies this layer. Null
// without a data block or layer data, which the callers test for.
template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

// Copies no more than the smaller of the two sizes, so a short payload leaves the remaining fields
// at their initial values and a missing one yields a default T. T must be plain data that memcpy
// may fill.
template <class T>
T PayloadOr(const EnemyStateSwitchRequest* payload) {
    T out{};
    if (payload != nullptr && payload->data != nullptr && payload->size > 0)
        std::memcpy(&out, payload->data, payload->size < sizeof(T) ? payload->size : sizeof(T));
    return out;
}

// States are matched by the text of their name, so renaming a state silently changes the priority
// and exit rules below.
bool Named(const EnemyState* state, const char* name) { return state != nullptr && std::strcmp(state->name, name) == 0; }

bool OneOf(const EnemyState* state, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (Named(state, n)) return true;
    return false;
}

// Folds an unset reference into null, so that callers have a single test for "no animation".
const AnimRef* Valid(const AnimRef* a) { return a != nullptr && a->IsSet() ? a : nullptr; }

bool Finite(const qel::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The instance's Euler rotation as a quaternion and back, through the
// matrix the grounding builds the body's turn with.
qel::Quat RotationOf(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    return q;
}

// The counterpart of RotationOf: the angles must be taken out in the order that function puts them
// in, or a rotation read and stored again would come back changed.
void StoreRotation(Instance* instance, const qel::Quat& q, const char* reason) {
    qel::Matrix4 m;
    qel::Matrix4FromQuat(m, q);
    qel::Vector3 angles;
    qel::EulerFromMatrix4Order21(angles, m);
    INSTANCE_StoreRotation(instance, qel::Vector3(angles.x, angles.y, angles.z, 0.0f), reason);
}

// Drops the tilt and keeps the heading, which is the z angle.
void Upright(Instance* instance, const char* reason) {
    INSTANCE_StoreRotation(instance, qel::Vector3(0.0f, 0.0f, instance->rotation.z, 0.0f), reason);
}

// The rotation that turns the body's up axis onto `to`, composed with q0.
qel::Quat RightedToward(const qel::Quat& q0, const qel::Vector3& to) {
    // `up` is where the body's own up axis points now. The arc is applied after q0, so the body
    // tilts by the shortest way instead of being given a new orientation. LandUpdate tests the
    // result for finite values before using it.
    const qel::Vector3 up = qel::QuatRotated(q0, qel::kWorldUp);
    qel::Quat arc;
    qel::QuatFromTwoVectors(arc, up, qel::Vector3(to.x, to.y, to.z, 0.0f));
    return qel::QuatProduct(arc, q0);
}

float Now(const GameTime& since) { return g_enemyTime.Subtract(since); }

float VerticalSpeed(const Instance* instance) { return INSTANCE_GetStoredVelocity(instance).z; }

// Fall and FallDead set this on enter and clear it on exit; a way out that skipped the clearing
// would carry the flag into the next state.
void SetAirborne(EnemyDataBlock& block, bool on) {
    if (on) block.grounding.flags |= EnemyGrounding::kFlagNoGroundTest;
    else block.grounding.flags &= ~EnemyGrounding::kFlagNoGroundTest;
}

bool HasPhysMoveRecordAnim(const EnemyFallComponent* fall, uint32_t offset) {
    return fall != nullptr && Valid(EnemyFallDataView(fall).Anim(offset)) != nullptr;
}

// The splat test of messages 286 and 287: a fast fall into a steep enough
// contact, with a splat animation to play.
bool TrySplat(Instance* instance, const EnemyFallData& data, const qel::Vector3& n) {
    // A velocity of (3, 0) gives 9 > 4 and a normal of (0.95, 0) gives 0.9025 > 0.81, so that
    // contact splats. The negated comparisons also turn down NaN. The animation is checked before
    // the request because SplatUpdate waits for an animation's end whenever there is fall data.
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    const float vh2 = v.x * v.x + v.y * v.y;
    const float nh2 = n.x * n.x + n.y * n.y;
    if (!(vh2 > kSplatSpeedSquared) || !(nh2 > kSplatWallSquared)) return false;
    if (!HasPhysMoveRecordAnim(ENEMY_GetFallData(instance), EnemyFallDataView::kSplat)) return false;
    ENEMY_RequestSplat(instance, n, data.variant);
    return true;
}

// Moves 10 units along the heading. Yaw 0 points to -y here, giving an offset of (0, -10); the
// atan2(x, -y) calls below are the inverse of this convention.
void NudgeForward(Instance* instance, const char* reason) {
    const float yaw = instance->rotation.z;
    INSTANCE_OffsetPosition(instance, qel::Vector3(kHitNudge * std::sin(yaw), -kHitNudge * std::cos(yaw), 0.0f, 0.0f),
                            reason);
}

// Does nothing for an instance without a local controller or when there is no network manager.
void BroadcastFallStart(Instance* instance, float gravity) {
    InstanceNetworkController* local = instance->localController;
    NetworkManagerPC* net = GetNetworkManager();
    if (local == nullptr || net == nullptr) return;
    net->BroadcastPacket(JumpPacketAI(local->networkId, instance->position, 0.0f, gravity));
}

}  // namespace

namespace enemy_fall {

// ---- Fall ----

void FallEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyFallData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyFallSwitchData request = PayloadOr<EnemyFallSwitchData>(payload);
    data->variant = request.variant;
    data->anim = request.anim;
    data->animStarted = 0;
    data->landingEventDone = 0;
    // The reset comes before the airborne flag is set, so that it cannot wipe the flag again.
    block->grounding.Reset();
    SetAirborne(*block, true);
    block->routing.routeFlags = 0;
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    // Kept in the layer data because each later step and the landing damage must use the same
    // gravity as the start of the fall. A payload may override the component's value.
    data->gravity = ENEMY_FallGravity(fall, request.overridePresent != 0, request.gravityOverride);
    ENEMY_InitFall(instance, request.velocity, data->variant, true, data->gravity);
    BroadcastFallStart(instance, data->gravity);
    block->flags.Set(kEnemyFlagPhysicalMove);
    if (fall != nullptr)
        if (const EnemyProxyData* proxy = EnemyFallDataView(fall).FallProxy()) ENEMY_ApplyProxyShape(instance, proxy, false);
}

void FallUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyFallData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // The step comes first, so the ground flag and speeds read below belong to this update's
    // position.
    ENEMY_BallisticStep(instance, block->stateMachine.GetUpdateInterval(), data->gravity);
    const bool onGround = (block->grounding.flags & EnemyGrounding::kFlagOnGround) != 0;
    // The grounding stops the body's motion when it finds ground, so the
    // landing reads the height from the last speed it had in the air.
    if (!onGround) data->airborneVz = VerticalSpeed(instance);
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    // Tried again on each update until an animation has been started: the requested one if it is
    // set, otherwise one chosen for the variant. One that already plays in slot 0 is not
    // restarted, and animStarted then stays 0.
    if (data->animStarted == 0 && fall != nullptr) {
        const AnimRef* anim = Valid(data->anim);
        if (anim == nullptr) anim = ENEMY_ChooseFallAnim(instance, data->variant);
        if (anim != nullptr && !ENEMY_IsAnimPlayingInSlot(instance, *anim, 0)) {
            ENEMY_PlayAnimation(instance, *anim);
            data->animStarted = 1;
        }
    }
    const float vz = VerticalSpeed(instance);
    // The speed test keeps a body that still touches ground while rising at 1 or more from landing
    // at once.
    if (onGround && vz < 1.0f) {
        if (fall != nullptr) {
            // The lower value is the faster descent: with vz already stopped at 0 and an airborne
            // speed of -20, -20 is used. At a gravity of -1 the height is -(400) / -2 = 200, and
            // with a safe height of 150 the excess of 50 is what hurts. The sign works out only
            // for negative gravity.
            const float landingVz = std::fmin(vz, data->airborneVz);
            const float height = -(landingVz * landingVz) / (2.0f * data->gravity);
            const float excess = height - static_cast<float>(EnemyFallDataView(fall).SafeHeight());
            if (excess > 0.0f)
                ENEMY_ApplyDamage(instance, qel::Vector3(0.0f, 0.0f, -1.0f, 0.0f),
                                  excess * EnemyFallDataView(fall).DamageFactor() * kEnemyFallDamageScale, false,
                                  kEnemyFallDamageType, 3, nullptr);
            // Damage can have effects that replace or remove the enemy's data. `block` and `data`
            // may then be stale, so nothing below may run.
            if (ENEMY_GetData(instance) != block) return;
        }
        // Land is requested even if the damage emptied the health; LandUpdate picks the death. The
        // vertical speed is stopped last, since the height above is computed from it.
        ENEMY_RequestLand(instance, "Land", data->variant, 0);
        ENEMY_StopVertical(instance);   // fall land
    }
    ENEMY_LandingEventProbe(instance, kLandingFallRaise, kLandingFallMaxDrop, data->landingEventDone);
}

bool FallHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    if (message.id != 286 && message.id != 287) return false;
    auto* data = LayerData<EnemyFallData>(instance, layer);
    // The two contact messages count as handled even when there is nothing to work with, so they
    // go no further.
    if (data == nullptr || message.data == 0) return true;
    qel::Vector3 n;
    // `data` carries the address of four floats. The fourth is not part of the normal and is
    // cleared before the vector is used.
    std::memcpy(&n, reinterpret_cast<const void*>(message.data), sizeof(float) * 4);
    n.w = 0.0f;
    const float nh2 = n.x * n.x + n.y * n.y;
    // A contact that does not splat pushes the body on if the surface faces upward at all, so that
    // it does not hang on an edge. Walls and ceilings, with n.z at 0 or below, give no push.
    if (!TrySplat(instance, *data, n) && n.z > 0.0f && nh2 < 1.0f)
        NudgeForward(instance, message.id == 287 ? "fall hit terrain" : "fall hit object");
    // Nearly level terrain levels the body and turns it down the slope: a normal of (0.3, 0, 0.95)
    // gives atan2(1, 0), a yaw of 1.571. An exactly level normal has no horizontal direction, and
    // the test avoids dividing by its zero length.
    if (message.id == 287 && n.z > 0.9f) {
        float yaw = 0.0f;
        if (nh2 > 0.0f) yaw = std::atan2(n.x / std::sqrt(nh2), -n.y / std::sqrt(nh2));
        INSTANCE_StoreRotation(instance, qel::Vector3(0.0f, 0.0f, yaw, 0.0f), "fall hit terrain");
    }
    return true;
}

void FallExit(Instance* instance, const EnemyState* next) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The snap to the ground and the return to the default proxy shape belong to a landing. A
    // splat leads back to Fall, so the shape put on by FallEnter is left as it is.
    if (Named(next, "Land")) {
        block->grounding.flags |= EnemyGrounding::kFlagSnap;
        ENEMY_ApplyDefaultProxyShape(instance);
    }
    block->flags.Clear(kEnemyFlagPhysicalMove);
    SetAirborne(*block, false);
}

// Getup cannot be reached from here directly, since the body has to land first. Death is let in
// only for an enemy with linked object data; for others a fall that empties the health goes on to
// Land, where LandUpdate chooses the death state.
int32_t FallRequestPriority(Instance* instance, const EnemyState*, const EnemyState* requested) {
    if (requested == nullptr) return 0;   // emptying the layer, as the base allows
    if (Named(requested, "HostAnimation")) return requested->priority;
    if (OneOf(requested, {"Land", "Splat", "DrownDeath", "DeferredInstantDie"})) return 5;
    if (Named(requested, "Death") && ENEMY_GetLinkedObjectData(instance)) return 5;
    return -1;
}

// ---- Land ----

void LandEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    data->flags = 0;
    data->start = data->stableSince = g_enemyTime;
    data->earliestEnd = g_enemyTime.Plus(kRightingFrames);
    data->startRotation = RotationOf(instance);
    // Aims at the ground's normal and not at world up, so the body lies along a slope. Standing
    // upright is left to Getup.
    data->targetRotation = RightedToward(data->startRotation, block->grounding.groundVector);
    const EnemyLandSwitchData request = PayloadOr<EnemyLandSwitchData>(payload);
    // The flag holds any nonzero variant and is handed on to Getup or RegenerateDeath, while the
    // choice of animation tests for exactly 1.
    if (request.variant != 0) data->flags |= EnemyPhysMoveData::kVariant;
    const bool one = request.variant == 1;
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    const AnimRef* anim = nullptr;
    if (fall != nullptr) {
        const uint32_t at = ENEMY_IsMovingFast(instance)
                                ? (one ? EnemyFallDataView::kMovingLand1 : EnemyFallDataView::kMovingLand0)
                                : (one ? EnemyFallDataView::kStandLand1 : EnemyFallDataView::kStandLand0);
        anim = Valid(EnemyFallDataView(fall).Anim(at));
    }
    // With nothing to play no end message would come, so the animation counts as finished at once
    // and LandUpdate is held up by the righting time alone.
    if (anim != nullptr) ENEMY_PlayAnimation(instance, *anim);
    else data->flags |= EnemyPhysMoveData::kAnimDone;
    block->flags.Set(kEnemyFlagPhysicalMove);
    // The alignment is lifted while this state writes the rotation itself. The layer flag
    // remembers it, and LandExit puts it back.
    if (block->grounding.flags & EnemyGrounding::kFlagSurfaceAligned) {
        data->flags |= EnemyPhysMoveData::kSurfaceAligned;
        block->grounding.flags &= ~EnemyGrounding::kFlagSurfaceAligned;
    }
    // GetupEnter restores the default shape under the same linked-data condition, so the two tests
    // must stay alike.
    if (ENEMY_GetLinkedObjectData(instance))
        if (const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance))
            if (const EnemyProxyData* proxy = death->lyingProxy.Get()) ENEMY_ApplyProxyShape(instance, proxy, false);
}

void LandUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // An unusable target is computed again from the current ground vector, and this update stores
    // no rotation. The start time is not moved, so the turn resumes as far along as the clock
    // says.
    if (!Finite(data->targetRotation)) {
        data->targetRotation = RightedToward(data->startRotation, block->grounding.groundVector);
    } else {
        // Started at 100, the turn stands at 0.4 at 104 and stays at 1 from 110 on.
        const float t = std::fmin(std::fmax(Now(data->start) / kRightingTime, 0.0f), 1.0f);
        qel::Quat q;
        qel::QuatSlerp(q, data->startRotation, data->targetRotation, t);
        StoreRotation(instance, q, "land");
    }
    // Both conditions must hold before the state decides anything: the animation's end, which is
    // skipped without fall data, and the righting time.
    if (ENEMY_GetFallData(instance) != nullptr && (data->flags & EnemyPhysMoveData::kAnimDone) == 0) return;
    if (g_enemyTime < data->earliestEnd) return;
    const uint8_t variant = (data->flags & EnemyPhysMoveData::kVariant) != 0 ? 1 : 0;
    qel::HealthComponent* health = instance->health;
    // An enemy without a health component is treated as dead. Below this branch `health` is
    // therefore non-null and above 0, which the kill at the end relies on.
    if (health == nullptr || health->m_health <= 0) {
        if (ENEMY_CanRegenerate(instance, block->lastHit.damageType, 0)) {
            VQScriptUnitManager::NotifyUnitsOfObject(kEventRegenerateDeath);
            EnemyGetupSwitchData payload;
            payload.variant = variant;
            payload.fromLanding = 1;
            ENEMY_RequestGetupPayloadState(instance, "RegenerateDeath", payload, 0);
        } else {
            block->stateMachine.RequestStateByName(instance, block->behaviorContext, "LandDeath", nullptr, 0);
        }
        return;
    }
    const uint32_t g = block->grounding.flags;
    const bool onGround = (g & EnemyGrounding::kFlagOnGround) != 0;
    const bool slope = (g & EnemyGrounding::kFlagSteep) != 0;
    if (onGround && !slope) {
        EnemyGetupSwitchData payload;
        payload.variant = variant;
        payload.fromLanding = 1;
        ENEMY_RequestGetupPayloadState(instance, "Getup", payload, 0);
        return;
    }
    // Sliding down a steep surface is not being stuck, so the clock starts over as long as the
    // average motion exceeds 3. Off the ground there is no such restart: the 60 frames run from
    // entering the state or from the last slide.
    if (slope && qel::Vector3Length(ENEMY_GetMotionAverage(instance)) > kStuckMotion) {
        data->stableSince = g_enemyTime;
        return;
    }
    const float limit = slope ? kStuckFramesOnSlope : kStuckFramesOffGround;
    if (Now(data->stableSince) > limit) {
        // Stuck off the ground: it dies.
        qel::DamageInfo kill;
        // The maximum is used as the amount so that it covers whatever health is left. The state
        // itself does not change here; a later update finds the health gone and requests the
        // death.
        kill.kind = kDamageKindKill;
        kill.amount = health->m_maximum;
        health->TakeDamage(kill, nullptr);
    }
}

bool LandHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    switch (message.id) {
        case 21:
        case 24:
        case 141:
            if (data != nullptr) data->flags |= EnemyPhysMoveData::kAnimDone;
            return true;
        // The body falls again from rest, as variant 1.
        case 283:
            ENEMY_RequestFall(instance, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f), 1, 0, 3.0f, nullptr);
            return true;
        default:
            return false;
    }
}

void LandExit(Instance* instance, int32_t layer, const EnemyState* next) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (block == nullptr) return;
    ENEMY_StopBallistic(instance);
    // GetupEnter reads the present tilt as the start of its own turn, so levelling the body here
    // would make it jump. Toward other states the tilt is removed at once.
    if (!Named(next, "Getup")) Upright(instance, "land");
    block->flags.Clear(kEnemyFlagPhysicalMove);
    block->flags.Clear(kEnemyFlagPosture);
    // The posture flag ends up set only if the intro record asks for it; without a record the
    // value stays 0 and the flag cleared. The size passed to the lookup covers the four bytes
    // read, and memcpy needs no alignment.
    uint32_t introFlags = 0;
    if (const uint8_t* intro = ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4))
        std::memcpy(&introFlags, intro + kEnemyIntroFlags, sizeof introFlags);
    if (introFlags & kIntroKeepsPosture) block->flags.Set(kEnemyFlagPosture);
    if (data != nullptr && (data->flags & EnemyPhysMoveData::kSurfaceAligned))
        block->grounding.flags |= EnemyGrounding::kFlagSurfaceAligned;
}

// Death is open here without the linked-data condition that Fall and Splat put on it. Splat is not
// accepted, since the body is already down.
int32_t LandRequestPriority(const EnemyState*, const EnemyState* requested) {
    if (requested == nullptr) return 0;   // emptying the layer, as the base allows
    if (Named(requested, "HostAnimation")) return requested->priority;
    if (OneOf(requested, {"RegenerateDeath", "Death", "Fall", "Getup", "LandDeath", "DrownDeath", "DeferredInstantDie"}))
        return 5;
    return -1;
}

// ---- Splat ----

void SplatEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemySplatSwitchData request = PayloadOr<EnemySplatSwitchData>(payload);
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    if (fall != nullptr)
        if (const AnimRef* anim = Valid(EnemyFallDataView(fall).Anim(EnemyFallDataView::kSplat)))
            ENEMY_PlayAnimation(instance, *anim);
    const qel::Vector3& n = request.normal;
    // Only a steep surface turns the body, because a flatter one gives no clear direction. A
    // normal of (-1, 0, 0) with no offset gives -1.571, and the floor step brings it into 0..2 pi
    // as 4.712.
    if (std::fabs(n.z) < 0.5f) {
        const float offset = fall != nullptr ? EnemyFallDataView(fall).SplatYawOffsetDegrees() * kDegToRad : 0.0f;
        float yaw = std::atan2(n.x, -n.y) + offset;
        constexpr float kTwoPi = 6.28318531f;
        yaw -= kTwoPi * std::floor(yaw / kTwoPi);
        INSTANCE_StoreRotation(instance, qel::Vector3(instance->rotation.x, instance->rotation.y, yaw, 0.0f), "splat");
    }
    // The variant for the fall that follows comes from the linked object data; without any it is
    // 0.
    data->flags = 0;
    if (const EnemyLinkedObjectData linked = ENEMY_GetLinkedObjectData(instance))
        if (linked.Byte(EnemyLinkedObjectData::kSplatVariant) != 0) data->flags |= EnemyPhysMoveData::kVariant;
    block->flags.Set(kEnemyFlagPhysicalMove);
}

void SplatUpdate(Instance* instance, int32_t layer) {
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (data == nullptr) return;
    // Without fall data no splat animation was started, so there is no end to wait for and the
    // fall resumes on the first update. It resumes from zero velocity, whatever speed the body hit
    // with.
    if (ENEMY_GetFallData(instance) == nullptr || (data->flags & EnemyPhysMoveData::kAnimDone) != 0)
        ENEMY_RequestFall(instance, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f),
                          (data->flags & EnemyPhysMoveData::kVariant) != 0 ? 1 : 0, 0, 3.0f, nullptr);
}

bool SplatHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    if (message.id != 21 && message.id != 24 && message.id != 141) return false;
    if (auto* data = LayerData<EnemyPhysMoveData>(instance, layer)) data->flags |= EnemyPhysMoveData::kAnimDone;
    return true;
}

void SplatExit(Instance* instance) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Clear(kEnemyFlagPhysicalMove);
}

// Getup is refused because Splat ends in the air, and a Fall and a Land have to come first.
int32_t SplatRequestPriority(Instance* instance, const EnemyState*, const EnemyState* requested) {
    if (requested == nullptr) return 0;   // emptying the layer, as the base allows
    if (Named(requested, "HostAnimation")) return requested->priority;
    if (OneOf(requested, {"Land", "Fall", "DrownDeath", "DeferredInstantDie"})) return 5;
    if (Named(requested, "Death") && ENEMY_GetLinkedObjectData(instance)) return 5;
    return -1;
}

// ---- Getup ----

void GetupEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    data->flags = 0;
    const EnemyGetupSwitchData request = PayloadOr<EnemyGetupSwitchData>(payload);
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    const AnimRef* anim =
        fall != nullptr ? Valid(EnemyFallDataView(fall).Anim(request.variant == 1 ? EnemyFallDataView::kGetup1
                                                                                   : EnemyFallDataView::kGetup0))
                        : nullptr;
    if (anim != nullptr) {
        ENEMY_PlayAnimation(instance, *anim);
        // Sets the turn blend as the animation starts, so the first pose already leans toward the
        // target; GetupUpdate refreshes it as the two move.
        if (block->targeting.current.IsValid())
            block->animDriver.SetSlotValue(
                0, 0, ENEMY_TurnBlendToPoint(instance, block->targeting.current.GetPosition(), 90.0f));
    } else {
        data->flags |= EnemyPhysMoveData::kAnimDone;
    }
    // Starts from the tilt that Land left and ends at world up, whatever the slope of the ground.
    data->startRotation = RotationOf(instance);
    data->targetRotation = RightedToward(data->startRotation, qel::kWorldUp);
    data->start = g_enemyTime;
    data->earliestEnd = g_enemyTime.Plus(kRightingFrames);
    ENEMY_PlayGetupCue(instance);
    block->flags.Set(kEnemyFlagPhysicalMove);
    if (ENEMY_GetLinkedObjectData(instance)) ENEMY_ApplyDefaultProxyShape(instance);
}

void GetupUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyPhysMoveData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyTarget& target = block->targeting.current;
    if (target.IsValid()) {
        const qel::Vector3 p = target.GetPosition();
        block->animDriver.SetSlotValue(
            0, 0,
            ENEMY_TurnBlend(instance, qel::Vector3(p.x - instance->position.x, p.y - instance->position.y, 0.0f, 0.0f),
                            90.0f));
    }
    // The clamp holds t at 0 until earliestEnd: with that at 110, the body keeps its starting tilt
    // up to 110, is halfway at 115 and upright at 120.
    const float t = std::fmin(std::fmax(Now(data->earliestEnd) / kRightingTime, 0.0f), 1.0f);
    qel::Quat q;
    qel::QuatSlerp(q, data->startRotation, data->targetRotation, t);
    if (Finite(q)) StoreRotation(instance, q, "getup");
    // The layer is marked done instead of a next state being requested. GetupExit levels whatever
    // tilt remains at that moment.
    if ((data->flags & EnemyPhysMoveData::kAnimDone) != 0 && !(g_enemyTime < data->earliestEnd))
        ENEMY_MarkStateLayerDone(instance, layer);
}

bool GetupHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    if (message.id != 21 && message.id != 24 && message.id != 141) return false;
    // Unlike in Land and Splat, an end message that carries data is swallowed without counting as
    // the end of this animation.
    if (message.data != 0) return true;
    if (auto* data = LayerData<EnemyPhysMoveData>(instance, layer)) data->flags |= EnemyPhysMoveData::kAnimDone;
    return true;
}

void GetupExit(Instance* instance) {
    Upright(instance, "getup");
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Clear(kEnemyFlagPhysicalMove);
}

// ---- FallDead ----

void FallDeadEnter(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyFallDeadData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    SetAirborne(*block, true);
    // Both values are saved before anything below changes them, for FallDeadExit to restore.
    data->savedSecondFlagBit = (instance->flags2 & kSecondFlagSaved) != 0 ? 1 : 0;
    PhysicsProxy* proxy = instance->physicsProxy;
    data->savedProxyDisabled = proxy != nullptr ? proxy->collisionDisabled : 0;
    INSTANCE_Resume(instance);
    // A ragdoll is tried only if it is allowed and the ray, running from above the body to the
    // same distance below it, finds no ground. In the other cases the body falls by the ballistic
    // step.
    if ((block->ragdollFlags & kEnemyRagdollForbidden) == 0) {
        const qel::Vector3& p = instance->position;
        CollisionHit hit;
        const bool ground = CollisionRayCast(kEnemyRagdollFallRayFlags,
                                             qel::Vector3(p.x, p.y, p.z + kEnemyRagdollFallClearance, 0.0f),
                                             qel::Vector3(p.x, p.y, p.z - kEnemyRagdollFallClearance, 0.0f), hit,
                                             instance);
        if (!ground) {
            // Geometry is taken away before the ragdoll starts, so the proxy and the ragdoll's
            // bodies do not meet. If the start fails, for instance with six already running,
            // control drops to the fallback below, which enables the collision again.
            if (proxy != nullptr) proxy->DisableGeometry();
            instance->flags2 &= ~kSecondFlagSaved;
            if (ENEMY_StartRagdoll(instance)) {
                if (AnimComponent* anim = instance->anim)
                    for (int32_t i = 0; i < anim->processorCount; ++i) anim->processors[i].ClearTrackBit0();
                data->ragdollStarted = 1;
                data->start = g_enemyTime;
                const EnemyDeathDataComponent* death = ENEMY_GetDeathData(instance);
                // A missing or negative wait becomes 0, and the ragdoll then ends on the next
                // update. Cast directly, -1 would become 4294967295.
                data->end = g_enemyTime.Plus(
                    static_cast<uint32_t>(death != nullptr && death->deathWait > 0 ? death->deathWait : 0));
                return;
            }
        }
    }
    data->ragdollStarted = 0;
    if (proxy != nullptr) proxy->EnableCollision();
    data->gravity = ENEMY_FallGravity(ENEMY_GetFallData(instance), false, 0.0f);
    ENEMY_InitFall(instance, qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f), 0, true, data->gravity);
}

void FallDeadUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyFallDeadData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // The ballistic fall has no time limit here; message 213 ends it. The ragdoll runs until its
    // end time.
    if (data->ragdollStarted == 0) {
        ENEMY_BallisticStep(instance, block->stateMachine.GetUpdateInterval(), data->gravity);
        return;
    }
    if (g_enemyTime < data->end) return;
    ENEMY_StopRagdoll(instance, true);
    ENEMY_MarkStateLayerDone(instance, layer);
    ENEMY_RequestLayerStop(instance, layer);
}

bool FallDeadHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    auto* data = LayerData<EnemyFallDeadData>(instance, layer);
    // While a ragdoll runs, 213 is left unhandled, so it cannot cut the wait short.
    if (message.id != 213 || data == nullptr || data->ragdollStarted != 0) return false;
    ENEMY_MarkStateLayerDone(instance, layer);
    ENEMY_RequestLayerStop(instance, layer);
    return true;
}

void FallDeadExit(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyFallDeadData>(instance, layer);
    if (block == nullptr) return;
    // Enter may have cleared this bit, so it is only ever set back, and a bit that was clear
    // before stays as it is.
    if (data != nullptr && data->savedSecondFlagBit) instance->flags2 |= kSecondFlagSaved;
    if (data != nullptr && data->savedProxyDisabled && instance->physicsProxy != nullptr)
        instance->physicsProxy->DisableGeometry();
    SetAirborne(*block, false);
    // Called on both paths, also when the body fell without a ragdoll.
    ENEMY_RagdollEnded(instance);
}

}  // namespace enemy_fall
