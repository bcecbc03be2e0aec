// The head turns toward a look-at point the states or scripts give, else
// toward what the engagement finds interesting, through the look-direction
// controller of the head bone. One blend time is shared by every player.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_aim.h"
#include "game/player/player_components.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_setup.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/collision_ray.h"

namespace {

using qel::Vector3;

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kDegrees = kPi / 180.0f;
constexpr uint32_t kLookingAtPoint = 0x1;    // moveRecordFlags
constexpr uint32_t kLookAtEnabled = 0x1;     // lookAt.flags
constexpr float kLookPointRange = 12000.0f;
constexpr float kLookFadeTime = 900.0f;
constexpr int32_t kQueryLookPoint = 11;
constexpr uint8_t kLookKind = kBoneControllerLocalRotation;
// The sight probe takes the level and solid geometry, as the clearance rays do.
constexpr uint32_t kLookSightRayFlags = 0x2C19E7;
// Agent 0's look limits in force for the current state (degrees; not
// positive: no limit).
constexpr int32_t kPropertyLookPitchUp = 340;
constexpr int32_t kPropertyLookPitchDown = 341;
constexpr int32_t kPropertyLookYaw = 344;

Vector3 Translation(const qel::Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }
Vector3 Row(const qel::Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

// Null for a bone outside the skeleton. A bone count of zero or less is read as one, so bone 0
// still resolves whenever there are matrices.
const qel::Matrix4* BoneMatrix(const Instance* instance, int32_t bone) {
    if (instance->boneMatrices == nullptr) return nullptr;
    const int32_t count = INSTANCE_GetBoneCount(instance);
    if (bone < 0 || bone >= (count > 0 ? count : 1)) return nullptr;
    return &instance->boneMatrices[bone];
}

// The direction's yaw and pitch in a bone's frame, its facing along -y.
void AnglesIn(const qel::Matrix4& frame, const Vector3& direction, float& yaw, float& pitch) {
    // The direction needs no unit length, since atan2 uses only ratios: side 0, ahead 2, up 2
    // gives yaw 0 and pitch 45 degrees.
    const float side = qel::Vector3Dot(direction, Row(frame, 0));
    const float ahead = -qel::Vector3Dot(direction, Row(frame, 1));
    const float up = qel::Vector3Dot(direction, Row(frame, 2));
    yaw = std::atan2(side, ahead);
    pitch = std::atan2(up, std::sqrt(side * side + ahead * ahead));
}

// A limit in degrees that is positive clamps the angle.
float Limit(float angle, float degrees) {
    // Written as a negated test so that a NaN limit also leaves the angle alone.
    if (!(degrees > 0.0f)) return angle;
    const float most = degrees * kDegrees;
    return qel::FloatClamp(angle, -most, most);
}

// The point the head looks at this frame, or false when none is wanted.
bool WantedPoint(Player* player, const PlayerLookTuning& tuning, const qel::Matrix4& head, Instance* target,
                 Vector3& out) {
    Instance* instance = player->m_instance;
    // A flagged point is final: when a test below refuses it, the answer is false and the target
    // is not tried instead.
    if ((player->moveRecordFlags & kLookingAtPoint) != 0) {
        Vector3 point(player->lookAt.point.x, player->lookAt.point.y, player->lookAt.point.z);
        if (!(qel::Vector3Length(point - instance->position) < kLookPointRange)) return false;
        const Vector3 from = Translation(head);
        Vector3 direction = point - from;
        const float distance = qel::Vector3Length(direction);
        if (!(distance > 0.0f)) return false;
        float yaw = 0.0f, pitch = 0.0f;
        AnglesIn(head, direction, yaw, pitch);
        // The cone is measured in the head's own frame, while the angles later sent to the
        // controller are measured in the neck's.
        if (std::fabs(yaw) > tuning.pointCone[0] * kDegrees || std::fabs(pitch) > tuning.pointCone[1] * kDegrees)
            return false;
        // A farther point is drawn in along the same line, which keeps the angles but shortens the
        // sight probe: with 200 set and the point 800 away, the factor is 0.25.
        if (distance > tuning.minPointDistance && tuning.minPointDistance > 0.0f)
            point = from + direction * (tuning.minPointDistance / distance);
        CollisionHit hit;
        if (CollisionRayCast(kLookSightRayFlags, from, point, hit, instance)) return false;
        out = point;
        return true;
    }
    if (target == nullptr) return false;
    // The answer is read as the address of three floats. This point skips the range, cone and
    // sight tests above.
    const auto* answer = reinterpret_cast<const float*>(INSTANCE_Query(target, kQueryLookPoint));
    if (answer == nullptr) return false;
    out = Vector3(answer[0], answer[1], answer[2]);
    return true;
}

}  // namespace

// Settles whether the look-at point is in force, then runs the head step, with the engagement's
// object as the alternative. A radius of zero leaves the flag as it stands. Switching look-at off
// drops the point at once, without lingering.
void Player::UpdateLookAtTarget() {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    if ((lookAt.flags & kLookAtEnabled) == 0) {
        moveRecordFlags &= ~kLookingAtPoint;
        lookLinger = 0.0f;
    } else if (const float radius = lookAt.parameters[0]; radius != 0.0f) {
        const Vector3 point(lookAt.point.x, lookAt.point.y, lookAt.point.z);
        if (qel::Vector3Length(instance->position - point) > radius) {
            // Outside the radius the point holds until the linger runs out: with 300 left and
            // frames of 100, the flag clears on the third update. Going back inside refills it.
            if (lookLinger > 0.0f) lookLinger -= gGT.frameTime;
            if (lookLinger <= 0.0f) moveRecordFlags &= ~kLookingAtPoint;
        } else {
            moveRecordFlags |= kLookingAtPoint;
            lookLinger = lookAt.parameters[1];
        }
    }
    Instance* target = nullptr;
    if ((moveRecordFlags & kLookingAtPoint) == 0 && m_engagement != nullptr) target = m_engagement->InterestedObject();
    UpdateHeadLook(target);
}

// Turns the head straight to aimPoint within the tuning limits alone: the cone, sight, suppression
// and state limits of UpdateHeadLook do not apply, and the shared blend time is untouched. False
// means something needed was missing or the direction was unusable, and the controller was not
// set.
bool Player::AimHeadAtAimPoint() {
    Instance* instance = m_instance;
    const PlayerObjectData* data = instance != nullptr ? PLAYER_TuningData(this) : nullptr;
    if (data == nullptr || data->lookTuning.IsNull() || instance->anim == nullptr) return false;
    const PlayerLookTuning& tuning = *data->lookTuning.Get();
    const qel::Matrix4* head = BoneMatrix(instance, tuning.headBone);
    const qel::Matrix4* neck = BoneMatrix(instance, tuning.neckBone);
    if (head == nullptr || neck == nullptr) return false;
    const Vector3 d = aimPoint - Translation(*head);
    // Rejects a zero direction, which has no angle, and a NaN or infinite one, which would spoil
    // the angles.
    if (!(qel::Vector3LengthSquared(d) > 0.0f) || !std::isfinite(qel::Vector3LengthSquared(d))) return false;
    float yaw = 0.0f, pitch = 0.0f;
    AnglesIn(*neck, d, yaw, pitch);
    pitch = Limit(pitch, tuning.pitchLimit);
    yaw = Limit(yaw, tuning.yawLimit);
    PLAYER_SetBoneController(instance, tuning.headBone, kLookKind, Vector3(pitch, 0.0f, yaw),
                             static_cast<float>(tuning.blendTime), 0);
    return true;
}

void PSCAF_HeadAim(Agent* agent) {
    if (agent != nullptr && agent->player != nullptr) agent->player->AimHeadAtAimPoint();
}

void Player::UpdateHeadLook(Instance* target) {
    Instance* instance = m_instance;
    const PlayerObjectData* data = instance != nullptr ? PLAYER_TuningData(this) : nullptr;
    if (data == nullptr || data->lookTuning.IsNull() || instance->anim == nullptr) return;
    const PlayerLookTuning& tuning = *data->lookTuning.Get();
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    const qel::Matrix4* head = BoneMatrix(instance, tuning.headBone);
    const qel::Matrix4* neck = BoneMatrix(instance, tuning.neckBone);
    if (processor == nullptr || head == nullptr || neck == nullptr) return;

    Vector3 point;
    // The suppress test comes first, so a suppressed head skips the sight probe.
    const bool wanted = !(processor->lookSuppressWeight > 0.0f) && WantedPoint(this, tuning, *head, target, point);
    const bool active = processor->IsBoneControllerActive(tuning.headBone, kLookKind);
    if (!wanted) {
        if (active) processor->FadeOutBoneController(tuning.headBone, kLookKind, kLookFadeTime);
        return;
    }
    const float blendTime = static_cast<float>(tuning.blendTime);
    // A new look starts with the full blend time, and later updates shorten it by the frame time
    // down to 1: 300 with frames of 100 goes 300, 200, 100, 1. Because the value is shared,
    // another player's new look also resets it for this one.
    if (!active) {
        g_playerLookBlendTime = blendTime;
    } else if (g_playerLookBlendTime > 1.0f) {
        g_playerLookBlendTime = qel::FloatMax(g_playerLookBlendTime - gGT.frameTime, 1.0f);
    }

    // The look direction from the head, in the neck's frame.
    float yaw = 0.0f, pitch = 0.0f;
    AnglesIn(*neck, point - Translation(*head), yaw, pitch);
    const Agent* locomotion = m_stateControl != nullptr ? m_stateControl->GetAgent(0) : nullptr;
    // The offset comes off before the limits, so they bound the final pitch.
    if (locomotion != nullptr && std::isfinite(locomotion->motion.lookPitchOffset))
        pitch -= locomotion->motion.lookPitchOffset;
    float up = 0.0f, down = 0.0f, side = 0.0f;
    // State limits apply before the tuning limits, so the tighter one wins. With up 30, down 20
    // and a tuning limit of 25, a pitch of 40 ends at 25 and one of -40 at -20 degrees.
    if (GetSCPropertyFloat(kPropertyLookPitchUp, &up, 0) && up > 0.0f) pitch = qel::FloatMin(pitch, up * kDegrees);
    if (GetSCPropertyFloat(kPropertyLookPitchDown, &down, 0) && down > 0.0f)
        pitch = qel::FloatMax(pitch, -down * kDegrees);
    if (GetSCPropertyFloat(kPropertyLookYaw, &side, 0)) yaw = Limit(yaw, side);
    pitch = Limit(pitch, tuning.pitchLimit);
    yaw = Limit(yaw, tuning.yawLimit);
    // A pitch jump beyond turnStep restarts the blend at full length; a yaw jump does not. The
    // comparison must precede the store below, or the difference would be zero.
    if (std::fabs(pitch - lastLookPitch) > tuning.turnStep * kDegrees) g_playerLookBlendTime = blendTime;
    lastLookPitch = pitch;
    PLAYER_SetBoneController(instance, tuning.headBone, kLookKind, Vector3(pitch, 0.0f, yaw), g_playerLookBlendTime, 0);
}
