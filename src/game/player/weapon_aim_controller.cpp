/*
 * Turns the direction from the aim origin to a target into the two blend parameters of an
 * animation processor. Update checks that the player may aim, gets an eased direction from
 * DirectionToTarget, rotates it with ToLocal and hands it to the blend for the animation kind.
 * Items with use data write their blend at once, while other items get targets from ItemTargets
 * and move toward them through StepToward. The switch timers live in the player and the targets in
 * its targeting object, so this class keeps only the owner, the aim origin and the suspend state.
 */
#include "game/player/weapon_aim_controller.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/scalar.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesToRadians = 0.0174533f;
constexpr int32_t kPropertyAimOff = 40;
constexpr int32_t kLastAimList = 17;

qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qel::Vector3 Cross(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
qel::Vector3 Minus(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The root matrix (the bone array's slot -1), else the identity.
const qel::Matrix4& RootMatrix(const Instance* instance) {
    return instance != nullptr && instance->boneMatrices != nullptr ? instance->boneMatrices[-1]
                                                                     : qel::kMatrix4Identity;
}
// The second bone's matrix, else the root's.
const qel::Matrix4& SecondBoneMatrix(const Instance* instance) {
    if (instance != nullptr && instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 1)
        return instance->boneMatrices[1];
    return RootMatrix(instance);
}

const PlayerObjectData* DataOf(const Instance* owner) { return owner != nullptr ? PLAYER_GetObjectData(owner) : nullptr; }

Player* PlayerOf(const Instance* owner) {
    return INSTANCE_GetPlayer(owner);
}

}  // namespace

// On false, neither out nor the timer has been changed, so the caller can supply its own
// direction. The timer is only read or zeroed here; counting it down is left to other code.
bool WeaponAimController::DirectionToTarget(const qel::Vector3& origin, qel::Vector3& out,
                                            const qel::InstanceHandle& target, const qel::InstanceHandle& previous,
                                            float& timer, float duration) const {
    const Instance* instance = target.Get();
    if (instance == nullptr) return false;
    const Player* player = PlayerOf(owner);
    qel::Vector3 aim;
    GetTargetAimPoint(player, aim, instance, -1);
    const qel::Vector3 to = Minus(aim, origin);
    const Instance* before = previous.Get();
    // A previous target whose handle no longer resolves also ends the easing, since there is no
    // aim point left to blend from.
    if (before == nullptr || before == instance || !(timer > 0.0f)) {
        timer = 0.0f;
        out = to;
        return true;
    }
    // Without a duration there is nothing to ease over.
    if (!(duration > 0.0f)) {
        out = to;
        return true;
    }
    qel::Vector3 previousAim;
    GetTargetAimPoint(player, previousAim, before, -1);
    const qel::Vector3 from = Minus(previousAim, origin);
    // The square root makes the turn fast at first and slow at the end. With a duration of 0.4 and
    // a timer of 0.3, 1 - 0.75 is 0.25 and f is 0.5: halfway after a quarter of the time.
    const float f = std::sqrt(Clamp(1.0f - timer / duration, 0.0f, 1.0f));
    out = qel::Vector3(from.x * (1.0f - f) + to.x * f, from.y * (1.0f - f) + to.y * f, from.z * (1.0f - f) + to.z * f);
    return true;
}

void WeaponAimController::ToLocal(qel::Vector3& out, const qel::Vector3& world) const {
    // The bone frames are orthonormal: the inverse rotation is the dot with
    // each axis. A direction does not move with the aim origin.
    const qel::Matrix4& frame = SecondBoneMatrix(owner);
    out = qel::Vector3(Dot(world, Row(frame, 0)), Dot(world, Row(frame, 1)), Dot(world, Row(frame, 2)));
}

void WeaponAimController::BlendDefault(const qel::Vector3& local, int32_t animKind, float& x, float& y) const {
    qel::Vector3 d = local;
    // A zero direction stays zero: both dots are then 0 and the blend comes out centred.
    if (qel::Vector3CanNormalize(d)) qel::Vector3Normalize(d);
    qel::Vector3 f;
    qel::Vector3FromHeading(f, owner != nullptr ? owner->rotation.z : 0.0f);
    f.w = 0.0f;
    const qel::Vector3 u = Row(RootMatrix(owner), 2);
    const qel::Vector3 s = Cross(f, u);
    // The angle to the side axis, mapped linearly: along it gives 1, at right angles 0, opposite
    // -1. A dot of 0.5 is 60 degrees, so x is about 0.33.
    x = 1.0f - qel::SafeAcos(Dot(d, s)) / kHalfPi;
    // Doubling the dot makes y reach its limit at 30 degrees above or below, where the dot is 0.5.
    y = Clamp(2.0f * -Dot(u, d), -1.0f, 1.0f);
    // Behind the heading the side angle shrinks again, so x is mirrored about 1 to keep growing:
    // 0.7 becomes 1.3, while 0.3 becomes 1.7 and is held at 1.5. Other kinds stay within 1.
    if (animKind == kKindTurnBehind && Dot(d, f) < 0.0f) {
        x = std::copysign(2.0f - std::fabs(x), x);
        x = Clamp(x, -1.5f, 1.5f);
    } else {
        x = Clamp(x, -1.0f, 1.0f);
    }
}

void WeaponAimController::BlendKind26(const qel::Vector3& local, float& x, float& y) const {
    const qel::Matrix4& root = RootMatrix(owner);
    // The second axis sets the size and the first axis only the sign: a dot of 0.5 gives 0.75, or
    // -0.75 when the direction leans toward the positive first axis.
    x = 0.5f + 0.5f * Dot(Row(root, 1), local);
    if (Dot(Row(root, 0), local) > 0.0f) x = -x;
    y = -Dot(Row(root, 2), local);
}

void WeaponAimController::BlendKind28(const qel::Vector3& local, float& x, float& y) const {
    const qel::Matrix4& bone = SecondBoneMatrix(owner);
    x = -Dot(Row(bone, 0), local);
    y = -Dot(Row(bone, 2), local);
}

void WeaponAimController::ItemTargets(const qel::Vector3& local, int32_t animKind, float& x, float& y) const {
    x = y = 0.0f;
    const PlayerObjectData* data = DataOf(owner);
    const float left = data != nullptr ? data->aimTuning.yawLimits[0] * kDegreesToRadians : 0.0f;
    const float right = data != nullptr ? data->aimTuning.yawLimits[1] * kDegreesToRadians : 0.0f;
    const float pitchLimit = data != nullptr ? data->aimTuning.pitchLimit * kDegreesToRadians : 0.0f;
    const float yawFactor = data != nullptr ? data->aimTuning.yawFactor : 1.0f;
    const float pitchFactor = data != nullptr ? data->aimTuning.pitchFactor : 1.0f;
    // Yaw is 0 along the negative Y axis, positive toward positive X and negative toward negative
    // X. The wrap is needed because subtracting a quarter turn can go below -pi.
    float yaw = qel::AngleWrapPi(std::atan2(-local.y, -local.x) - kHalfPi);
    float yawLimit = 0.0f;
    if (yaw > 0.0f) {
        // Each side has its own limit, and the one used here must also be the divisor below. A
        // negative limit acts as 0.
        yaw = Clamp(yaw, 0.0f, left > 0.0f ? left : 0.0f);
        yawLimit = left;
    } else {
        yaw = Clamp(yaw, right > 0.0f ? -right : 0.0f, 0.0f);
        yawLimit = right;
    }
    // The pitch factor applies before the clamp, so yTarget stays within 1; the yaw factor applies
    // after it, so xTarget can pass 1. At the yaw limit, a factor of 1.2 gives 1.2.
    float pitch = std::atan2(local.z, std::sqrt(local.x * local.x + local.y * local.y)) * pitchFactor;
    const float pitchBound = pitchLimit > 0.0f ? pitchLimit : 0.0f;
    pitch = Clamp(pitch, -pitchBound, pitchBound);
    // A limit of 0 leaves nothing to divide: the blend stays centred.
    const float xTarget = yawLimit > 0.0f ? yaw * yawFactor / yawLimit : 0.0f;
    const float yTarget = pitchLimit > 0.0f ? pitch / pitchLimit : 0.0f;
    // Kinds not listed keep targets of 0, so their blend drifts back to the centre.
    switch (animKind) {
    case kKindYaw: x = xTarget; break;
    case kKindYawPitchA:
    case kKindYawPitchB:
    case kKindSide:
        x = xTarget;
        y = yTarget;
        break;
    default: break;
    }
    // A NaN target would fail both comparisons in StepToward and be returned straight into the
    // blend.
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(y)) y = 0.0f;
}

// Never overshoots: from 0.5 toward 1 the values are 0.7, 0.9 and then the target itself. A
// non-finite value restarts from 0, or it could not recover.
float WeaponAimController::StepToward(float value, float target) {
    if (!std::isfinite(value)) value = 0.0f;
    if (target > value + kItemBlendStep) return value + kItemBlendStep;
    if (target < value - kItemBlendStep) return value - kItemBlendStep;
    return target;
}

void WeaponAimController::Update(AnimProcessor* processor, int32_t which, int32_t animKind, bool aimEnabled) {
    if (processor == nullptr || (which != 1 && which != 2)) return;
    Player* player = PlayerOf(owner);
    if (player == nullptr || player->m_inventory == nullptr || player->m_targeting == nullptr) return;
    if (player->GetSCPropertyBool(kPropertyAimOff, 2)) return;
    const Inventory& inventory = *player->m_inventory;
    if (inventory.inUseList < 0 || inventory.inUseList == 2 || inventory.inUseList > kLastAimList) return;
    Instance* item = inventory.GetActiveGearItem();
    if (item == nullptr || (item->flags & kInstanceFlagKilled) != 0) return;
    // Returning early leaves the processor's last blend in place; it is not recentred.
    if (!aimEnabled || suspended != 0 || suspendWord != 0) return;

    PlayerTargeting& targeting = *player->m_targeting;
    const PlayerObjectData* data = DataOf(owner);
    // Durations and switch timers share their indices: 0 for the current target, 1 for the focus
    // target.
    const float focusDuration = data != nullptr ? data->aimTuning.switchDurations[1] : 0.0f;
    const float targetDuration = data != nullptr ? data->aimTuning.switchDurations[0] : 0.0f;
    qel::Vector3 direction;
    // The third processor has no fallback and keeps its blend without a focus target. The second
    // one aims at the player's aim point instead, without easing.
    if (which == 2) {
        if (!DirectionToTarget(aimOrigin, direction, targeting.focusTarget, targeting.aimTargetB,
                               player->targetSwitchTimers[1], focusDuration))
            return;
    } else if (!DirectionToTarget(aimOrigin, direction, targeting.currentTarget, targeting.aimTargetA,
                                  player->targetSwitchTimers[0], targetDuration)) {
        direction = Minus(player->aimPoint, aimOrigin);
    }
    qel::Vector3 local;
    ToLocal(local, direction);
    float x = processor->blendParams[0], y = processor->blendParams[1];
    if (ITEM_GetUseData(item) != nullptr) {
        if (animKind == kKindBone)
            BlendKind28(local, x, y);
        else if (animKind == kKindSide)
            BlendKind26(local, x, y);
        else
            BlendDefault(local, animKind, x, y);
        processor->blendParams[0] = x;
        processor->blendParams[1] = y;
        return;
    }
    ItemTargets(local, animKind, x, y);
    // At 0.2 per update, going from the centre to an edge takes about five updates, whatever the
    // frame time.
    processor->blendParams[0] = StepToward(processor->blendParams[0], x);
    processor->blendParams[1] = StepToward(processor->blendParams[1], y);
}
