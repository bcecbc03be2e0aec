// Agent 0's locomotion activities that drive the body's blends and rates:
// the fall blend, the rate that follows a blend, the turn blend and the torso
// twist, and the small helpers the activity functions share.
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/limb_lock_controller.h"
#include "anim/animation_data.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/traversal/edge_probe.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/player/markup_attach_points.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_traversal_steps.h"
#include "game/player/player_targeting.h"
#include "game/player/player_limb_locks.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_post_physics.h"
#include "anim/anim_processor.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/player_tuning.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "instance/messages/instance_message.h"
#include "game/player/player_accessors.h"
#include "game/player/player_expr_table.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kFallBlendHeight = 1000.0f;
constexpr int32_t kPropertyRateBase = 39;
constexpr int32_t kPropertyTurnMax = 18;       // degrees
constexpr int32_t kPropertyTurnGain = 19;
constexpr int32_t kPropertyTurnSmoothing = 20;
constexpr int32_t kPropertyTwistLimit = 21;    // degrees
constexpr int32_t kPropertyTwistGain = 22;
constexpr int32_t kPropertyTwistSmoothing = 23;
constexpr int32_t kPropertyTwistSource = 24;
constexpr int32_t kTwistSourceStick = 6;
constexpr int32_t kTwistSourceAlignment = 7;
constexpr float kTwistTouch = 0.01f;
constexpr float kTwistMin = -1.221049f;
constexpr float kTwistMax = 1.227185f;
constexpr int32_t kPropertyUprightOnExit = 62;
constexpr float kLeastRateLimitFrames = 3.0f;
constexpr int32_t kPropertyReachPast = 164;
constexpr int32_t kPropertyAlignTranslationOnly = 68;
constexpr int32_t kPropertyJumpBlendBase = 30;
constexpr int32_t kPropertyJumpBlendLow = 31;
constexpr int32_t kPropertyJumpBlendHigh = 32;
constexpr float kAnimTimePerFrame = 100.0f;
constexpr int32_t kPropertyAimRateX = 42;
constexpr int32_t kPropertyAimRateY = 51;
// The remote replication's state while the landing runs locally.
constexpr int32_t kReplicationLanding = 1;

// fmax and fmin pass over a NaN, so a broken input comes out as 0 instead of spreading into a
// blend.
float Clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

void ClearBlends(AnimProcessor* processor) {
    if (processor == nullptr) return;
    processor->blendParams[0] = 0.0f;
    processor->blendParams[1] = 0.0f;
}

// The stick's angle against the facing (0 without a stick).
float StickTurnAngle(const Agent* agent) {
    const MoveStickFilter* stick = agent->player != nullptr ? agent->player->MoveInput() : nullptr;
    return stick != nullptr ? stick->AngleB() : 0.0f;
}

// The property of the active body agent comes first, then the player data's value, picked by the
// member pointer. A property of exactly 0 counts as not set, so a state cannot use it to force 0.
// Without a body agent the result is 0.
float TuningOrProperty(const Player* player, int32_t id, float PlayerObjectData::*fallback) {
    const Agent* body = player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0)
                                                                               : nullptr;
    float value = 0.0f;
    if (body != nullptr && body->IsActive() && body->ReadFloatProperty(id, &value) && value != 0.0f) return value;
    return body != nullptr && body->objectData != nullptr ? body->objectData->*fallback : 0.0f;
}

}  // namespace

// Places the rise between the two points on the range from a to b: with a at 100 and b at 300, a
// rise of 200 gives 0.5. An empty or reversed range gives 0, which also avoids dividing by a zero
// width.
float HeightFraction(float a, float b, const qel::Vector3& from, const qel::Vector3& to) {
    if (b <= a) return 0.0f;
    return Clamp01(((to.z - from.z) - a) / (b - a));
}

// The order is second minus first: an x of 3 in obj and 10 in src gives 7, so swapping the
// arguments flips the sign.
void Vector4Sub(const qel::Vector4& obj, const qel::Vector4& src, qel::Vector4& dst) {
    dst = qel::Vector4(src.x - obj.x, src.y - obj.y, src.z - obj.z, src.w - obj.w);
}

void TrajectoryPoint(qel::Vector3& out, const qel::Vector3 (&base)[2], float time, const qel::Vector3& direction) {
    out = qel::Vector3(base[1].x + direction.x * time, base[1].y + direction.y * time, base[1].z + direction.z * time);
}

void ClearBlendParameter0(Agent* agent) {
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0)) processor->blendParams[0] = 0.0f;
}

// Both factors are widened before the multiplication, so a large array does not overflow signed
// 32-bit arithmetic. The index is checked beforehand, since a negative one would turn into a huge
// offset.
const void* ArrayItemOrNull(const void* array, int32_t count, int32_t size, int32_t i) {
    if (array == nullptr || i < 0 || i >= count) return nullptr;
    return static_cast<const uint8_t*>(array) + static_cast<size_t>(i) * static_cast<size_t>(size);
}

float PLAYER_GetTuningOrProperty47(const Player* player) {
    return TuningOrProperty(player, 47, &PlayerObjectData::tuningFallback47);
}

float PLAYER_GetTuningOrProperty45(const Player* player) {
    return TuningOrProperty(player, 45, &PlayerObjectData::tuningFallback45);
}

void PSCAF_StoreStartPosition(Agent* agent) {
    if (agent->owner != nullptr) {
        // Start and last position begin equal, so the distance between them starts at zero, and
        // the flag below marks them as holding a sample.
        agent->motion.startPosition = agent->motion.lastPosition = agent->owner->position;
        agent->motion.positionsSampled = 1;
    }
    ClearBlends(SCActivity_OwnerProcessor(agent, 0));
}

void PSCAF_ClearBodyBlends(Agent* agent) { ClearBlends(SCActivity_OwnerProcessor(agent, 0)); }

void PSCAF_FallBlend(Agent* agent) {
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (processor == nullptr || agent->player == nullptr) return;
    // A fall from 2500 to 2100 gives 400 / 1000 = 0.4. The blend is full from a drop of 1000 on,
    // and rising above the start gives 0. PSCAF_RecordFallStart stores the start height.
    processor->blendParams[0] = Clamp01((agent->player->m_fallStartZ - agent->owner->position.z) / kFallBlendHeight);
}

void PSCAF_RateFromBlend(Agent* agent) {
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    // Without the property the base is 1 and the rate is not touched.
    float p = 1.0f;
    if (processor == nullptr || !agent->ReadFloatProperty(kPropertyRateBase, &p) || !(p >= 1.0f)) return;
    // The rate eases from the base to 1 as the blend fills: a base of 1.5 gives 1.5 at blend 0,
    // 1.3 at blend 0.4 and 1 at blend 1. Blend 0 must be written beforehand, for example by
    // PSCAF_FallBlend, or the rate follows an old value. A base below 1, or a NaN, was turned away
    // above.
    processor->SetPlaybackRate((1.0f - processor->blendParams[0]) * (p - 1.0f) + 1.0f);
}

void PSCAF_ClearUpperBlends(Agent* agent) { ClearBlends(SCActivity_OwnerProcessor(agent, 1)); }

void PSCAF_TurnBlend(Agent* agent) {
    const float maxDegrees = SCActivity_Float(agent, kPropertyTurnMax, 0.0f);
    const float gain = SCActivity_Float(agent, kPropertyTurnGain, 0.0f);
    // Capped at 1 so that a long frame lands on the goal instead of overshooting it. Without the
    // smoothing property the share is 0 and the smoothed turn holds still.
    const float k = Clamp01(gGT.frameTime * SCActivity_Float(agent, kPropertyTurnSmoothing, 0.0f));
    const float max = maxDegrees * kDegreesToRadians;
    float wanted = 0.0f;
    // With a maximum of 30 degrees and a gain of 0.5, a stick 40 degrees off asks for 20 degrees,
    // which settles at a blend of 0.67. At 100 degrees off it would ask for 50 and is held at 30.
    if (maxDegrees > 0.0f && gain > 0.0f)
        wanted = std::fmin(std::fmax(qel::AngleWrapPi(StickTurnAngle(agent)) * gain, -max), max);
    float& smoothed = agent->motion.smoothedTurn;
    // Advanced before the processor is checked, so the turn keeps following the stick even while
    // there is nothing to write it to.
    smoothed += (wanted - smoothed) * k;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (processor == nullptr) return;
    // Without a maximum the blend has no scale: it rests at the middle.
    float blend = max > 0.0f ? smoothed / max : 0.0f;
    // Mirroring swaps left and right, so the sign is flipped to keep the blend on the stick's
    // side.
    if (processor->IsMirrored()) blend = -blend;
    // The clamp matters when the smoothed turn was built up under a larger maximum and is now
    // divided by a smaller one.
    processor->blendParams[1] = std::fmin(std::fmax(blend, -1.0f), 1.0f);
}

void PSCAF_TurnBlendExit(Agent* agent) {
    agent->motion.smoothedTurn = 0.0f;
    if (agent->player != nullptr) agent->player->effectLevel = 0.0f;
}

void PSCAF_TorsoTwist(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    const float limit = SCActivity_Float(agent, kPropertyTwistLimit, 0.0f) * kDegreesToRadians;
    const float gain = SCActivity_Float(agent, kPropertyTwistGain, 0.0f);
    const float k = Clamp01(gGT.frameTime * SCActivity_Float(agent, kPropertyTwistSmoothing, 0.0f));
    const SCProperty* sourceItem = agent->GetPropertyValue(kPropertyTwistSource);
    // A state without the property follows the stick, and so does one whose value is not 7.
    const int32_t source = sourceItem != nullptr ? SCPROPERTY_GetInt(sourceItem) : kTwistSourceStick;
    float angle = StickTurnAngle(agent);
    if (source == kTwistSourceAlignment) angle = player->alignmentYaw - agent->owner->rotation.z;
    float wanted = 0.0f;
    if (limit > 0.0f && gain > 0.0f) wanted = std::fmin(std::fmax(angle * gain, -limit), limit);
    const float previous = agent->motion.twist;
    // The inner wrap makes the twist take the short way round to the wanted angle, and the outer
    // one keeps the stored angle within half a turn either side.
    float twist = qel::AngleWrapPi(previous + qel::AngleWrapPi(wanted - previous) * k);
    if (std::fabs(twist) > kTwistTouch) {
        player->twistFlag = 1;
    } else {
        player->twistFlag = 0;
        twist = 0.0f;
    }
    agent->motion.twist = twist;
    // The six floats are copied as one block, so their order is part of the contract with whoever
    // reads the values: the twist sits second, directly before its lower and upper limit.
    const float record[6] = {0.0f, twist, kTwistMin, kTwistMax, -kPi / 2.0f, kPi / 2.0f};
    std::memcpy(player->torsoTwist.values, record, sizeof record);
}

void PSCAF_KeepAnimation(Agent* agent) {
    if (agent->player != nullptr) agent->player->keepAnimation = 1;
}

void PSCAF_UprightOnExit(Agent* agent) {
    const Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    bool found = false;
    int32_t value = player->GetSCPropertyInt(kPropertyUprightOnExit, 0, &found);
    // The second lookup runs just when the first found nothing, so an explicit 0 in the first
    // keeps the tilt even if the second would give 1.
    if (!found) value = player->GetSCPropertyInt(kPropertyUprightOnExit, 1, &found);
    if (value > 0) instance->rotation = qel::Vector3(0.0f, 0.0f, instance->rotation.z);
}

void Player_SetAnimRateLimit(Player* player, float x) {
    Instance* instance = player != nullptr ? player->m_instance : nullptr;
    AnimProcessor* processor =
        instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (processor == nullptr) return;
    // Turns a number of frames into a share per frame: 4 gives 0.25, and anything below 1, or a
    // NaN, gives 1.
    const float a = x >= 1.0f ? 1.0f / x : 1.0f;
    AnimProcessor::RateLimiter& limiter = processor->rateLimiter;
    // An inactive limiter is left alone. With hold set the new limit replaces the old one;
    // otherwise it can just raise it, so a slower request does not tighten a limit already
    // running.
    if (limiter.active != 0 && (limiter.hold != 0 || a > limiter.limit)) limiter.limit = a;
}

void PSCAF_StoreAlignmentTarget(Agent* agent) {
    Player* player = agent->player;
    const AnimProcessor* processor = agent->Processor();
    if (player == nullptr || processor == nullptr) return;
    player->alignmentPosition = processor->alignmentTargetTranslation;
    // Stored before the yaw, which is worked out from this copy so that the two agree.
    player->alignmentOrientation = processor->alignmentTargetRotation;
    // The yaw of the forward axis the orientation turns to.
    player->alignmentYaw = qel::Vector3ToYaw(qel::QuatRotated(player->alignmentOrientation, qel::Vector3(0.0f, -1.0f, 0.0f)));
}

void PSCAF_LimitAnimRate(Agent* agent) {
    const AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    // The track's speed in hundredths; a slow, missing or unreadable one
    // still spreads the change over three frames.
    const float speed = processor != nullptr ? processor->GetCurrentAnimSpeed() : 0.0f;
    // A speed of 800 becomes 8 frames and so a limit of 1/8, while 200 would give 2 and is raised
    // to 3. fmax also picks the 3 when the speed is a NaN.
    Player_SetAnimRateLimit(agent->player, std::fmax(kLeastRateLimitFrames, 0.01f * speed));
}

void PSCAF_ReleaseMarkup(Agent* agent) { Player_ReleaseMarkup(agent->player); }

void PSCAF_E_Markup_BlendToJumpTarget(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_jumpTarget.item == nullptr || player->m_support == nullptr) return;
    // The blend is measured before the release and the new attachment, while attachPoint still
    // belongs to the old support. Measured afterwards, it could no longer be relied on to span the
    // jump.
    if (AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0))
        body->blendParams[0] = MarkUpAttach_ComputeBlendValue(
            qel::Vector3(player->attachPoint), qel::Vector3(player->m_jumpTarget.point),
            SCActivity_Float(agent, kPropertyJumpBlendLow, 0.0f), SCActivity_Float(agent, kPropertyJumpBlendHigh, 0.0f),
            SCActivity_Float(agent, kPropertyJumpBlendBase, 0.0f));
    Player_ReleaseMarkup(player);
    PLAYER_AttachToJumpTarget(player, qel::Vector3(), 0.0f);
}

// Resets the frame, then aims the root at the attach point on the first frame or when that point
// has moved, so a support at rest is not given a new target on each call. The item must be the
// current support, because the attach point read here belongs to that one.
void MarkupFrame_Align(Agent* agent, const MarkupItem* item, bool firstFrame) {
    Player* player = agent->player;
    AnimProcessor* processor = agent->Processor();
    if (player == nullptr || processor == nullptr || item == nullptr || item != player->m_support) return;
    // Copied before the reset, because the comparison below needs the point as it was; read
    // afterwards, both copies would be the same.
    const qel::Vector3 before(player->attachPoint);
    MarkupFrame_Reset(agent);
    const qel::Vector3 point(player->attachPoint);
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return;
    const bool moved = point.x != before.x || point.y != before.y || point.z != before.z;
    if (firstFrame || moved) processor->SetTranslationTargetOverAnim(point);
}

void PSCAF_A_MarkupFrame_Align(Agent* agent) {
    if (agent->player != nullptr) MarkupFrame_Align(agent, agent->player->m_support, true);
}

void PSCAF_P_MarkupFrame_Align(Agent* agent) {
    if (agent->player != nullptr) MarkupFrame_Align(agent, agent->player->m_support, false);
}

void PLAYER_PullToSupportPoint(Agent* agent) {
    const Player* player = agent->player;
    const Instance* instance = agent->owner;
    AnimProcessor* processor = agent->Processor();
    if (player == nullptr || instance == nullptr || processor == nullptr || player->m_support == nullptr) return;
    qel::Vector3 point;
    if (!Markup_GetAttachPoint(player->m_support, player->supportPosition, point)) return;
    const PlayerObjectData* data = agent->objectData;
    // Missing data or a negative limit counts as 0, which holds the target at the instance's own
    // position in that direction.
    const float across = data != nullptr ? std::fmax(static_cast<float>(data->supportPullAcross), 0.0f) : 0.0f;
    const float up = data != nullptr ? std::fmax(static_cast<float>(data->supportPullUp), 0.0f) : 0.0f;
    qel::Vector3 move(point.x - instance->position.x, point.y - instance->position.y,
                      point.z - instance->position.z);
    const float flat = std::hypot(move.x, move.y);
    if (!std::isfinite(flat) || !std::isfinite(move.z)) return;
    // Along the ground by no more than `across`, up or down by no more
    // than `up`.
    const float scale = flat > across ? (flat > 0.0f ? across / flat : 0.0f) : 1.0f;
    move.x *= scale;
    move.y *= scale;
    move.z = std::fmin(std::fmax(move.z, -up), up);
    processor->SetTranslationTargetOverAnim(qel::Vector3(instance->position.x + move.x,
                                                         instance->position.y + move.y,
                                                         instance->position.z + move.z));
}

void PSCAF_A_Support_Pull(Agent* agent) { PLAYER_PullToSupportPoint(agent); }

void PSCAF_ReachPastAnimation(Agent* agent) {
    const SCProperty* item = agent->GetPropertyValue(kPropertyReachPast);
    Instance* instance = agent->owner;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (!SCPROPERTY_IsFloatLike(item) || instance == nullptr || processor == nullptr) return;
    if (agent->current == nullptr || agent->current->animation.id == kSCStateNoAnimation) return;
    const AnimationData* animation = processor->GetCurrentAnimData();
    if (animation == nullptr) return;
    // Where the animation's root ends up, in the world's axes.
    qel::Quat q;
    qel::QuatFromEuler(q, instance->rotation);
    const float* root = animation->rootTranslation;
    const qel::Vector3 d = qel::QuatRotated(q, qel::Vector3(root[0], root[1], root[2]));
    const float length = qel::Vector3Length(d);
    if (!(length > 0.0f)) return;
    // The target lies the property's distance beyond where the root would end. With a root travel
    // of 200 and a property of 50, reach is 0.25 and the target is 250 away; a negative property
    // makes it fall short instead.
    const float reach = SCPROPERTY_GetFloat(item) / length;
    const qel::Vector3& p = instance->position;
    processor->SetTranslationTargetOverAnim(
        qel::Vector3(p.x + d.x * (1.0f + reach), p.y + d.y * (1.0f + reach), p.z + d.z * (1.0f + reach)));
}

void PSCAF_SidewaysStick(Agent* agent) {
    const Player* player = agent->player;
    const MarkupItem* item = player != nullptr ? player->m_support : nullptr;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    const MoveStickFilter* stick = player != nullptr ? player->MoveInput() : nullptr;
    if (item == nullptr || processor == nullptr || agent->owner == nullptr) return;
    const qel::Vector3 h = MarkupItem::GetSegmentDirectionXY(item, 0, 0.0f);
    // up x h: the item's side, a quarter turn to the left of its run.
    const qel::Vector3 side(-h.y, h.x, 0.0f);
    qel::Vector3 wanted(0.0f, 0.0f, 0.0f);
    if (stick != nullptr) qel::Vector3FromHeading(wanted, stick->wantedHeading);
    qel::Vector3 forward;
    qel::Vector3FromHeading(forward, agent->owner->rotation.z);
    float p = qel::Vector3Dot(wanted, side);
    // The sign flips once when the player faces against the item's run and once when the animation
    // is mirrored, so the two together cancel. Without a stick filter the wanted vector is zero,
    // and so is the blend.
    if (qel::Vector3Dot(forward, h) < 0.0f) p = -p;
    if (processor->IsMirrored()) p = -p;
    processor->blendParams[0] = p;
}

void PSCAF_AlignToTarget(Agent* agent) {
    const Player* player = agent->player;
    AnimProcessor* processor = agent->Processor();
    if (player == nullptr || processor == nullptr || player->alignmentBlocked != 0) return;
    const int32_t n = agent->GetAlignFrameCount();
    const bool translationOnly = SCActivity_Bool(agent, kPropertyAlignTranslationOnly, false);
    float time = 0.0f;
    if (n >= 1) {
        // Three frames make a time of 300. Until the animation gets there the target is set anew
        // on each call, so it follows a changing alignmentPosition; from then on nothing is
        // touched.
        time = static_cast<float>(n) * kAnimTimePerFrame;
        // The frames are over: the root has lined up already.
        if (!(processor->GetCurrentAnimTime() < time)) return;
    } else {
        // Over the whole of the current animation.
        processor->SetTranslationTargetOverAnim(player->alignmentPosition);
        if (translationOnly) return;
        // Read after SetTranslationTargetOverAnim, so the turn is given the time that the
        // processor holds once that call is done.
        time = processor->alignmentTargetTime;
    }
    if (translationOnly)
        processor->SetTranslationTarget(player->alignmentPosition, time);
    else
        processor->SetTranslationRotationTarget(player->alignmentOrientation, player->alignmentPosition, time);
}

void PSCAF_RecoveryStart(Agent* agent) {
    AgentMotion::Recovery& recovery = agent->motion.recovery;
    // A rate of 0 refills the time in full, a positive rate adds to it and a negative one leaves
    // it alone. The sum may pass the full time here, because PSCAF_RecoveryUpdate brings it back
    // under the limit.
    if (recovery.rate == 0.0f) {
        recovery.time = agent->objectData != nullptr ? agent->objectData->recoveryTime : 0.0f;
    } else if (recovery.rate > 0.0f) {
        recovery.time += recovery.rate;
    }
}

void PSCAF_RecoveryUpdate(Agent* agent) {
    AgentMotion::Recovery& recovery = agent->motion.recovery;
    const float limit = agent->objectData != nullptr ? agent->objectData->recoveryTime : 0.0f;
    // The frame is taken off before the cap: with a limit of 5, a time of 6.5 and a frame of 0.5,
    // the result is 6 and then 5. Without object data the limit is 0, so the time drops to 0 at
    // once.
    recovery.time = std::fmax(std::fmin(recovery.time - gGT.frameTime, limit), 0.0f);
}

void AimBlend_Update(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || processor == nullptr) return;
    float x = player->GetAimAxisX();
    if (processor->IsMirrored()) x = -x;
    const float kx = Clamp01(gGT.frameTime * SCActivity_Float(agent, kPropertyAimRateX, 0.0f));
    const float ky = Clamp01(gGT.frameTime * SCActivity_Float(agent, kPropertyAimRateY, 0.0f));
    // Each call closes a share of the gap, with a separate rate for each axis. From 0 towards 1
    // with a share of 0.25, the blend goes to 0.25 and then 0.4375. A missing rate property gives
    // a share of 0, so that axis stays where it is.
    processor->blendParams[0] += (x - processor->blendParams[0]) * kx;
    processor->blendParams[1] += (player->GetAimAxisY() - processor->blendParams[1]) * ky;
}

void PSCAF_ShortSegmentLimbLocks(Agent* agent) {
    Player* player = agent->player;
    const MarkupItem* item = player != nullptr ? player->m_support : nullptr;
    if (item == nullptr || player->m_limbLocks == nullptr) return;
    // Short here, or (while the player may go on) short where it goes next.
    const bool shortSegment = Anim_CanContinueAlongMarkup(player);
    const bool letGo = !shortSegment || (item->segmentCount > 1 && !g_markupContinueAllowed);
    if (!letGo) return;
    for (int32_t i = 0; i < player->m_limbLockCount; ++i) {
        qel::GenericLimbLockController* controller = player->m_limbLocks[i];
        // The player's definition table comes first, and the controller is asked for its own just
        // where there is no table. The table is indexed in step with m_limbLocks, so both must
        // keep the same order.
        const LimbLockDefinition* definition = player->m_limbLockDefinitions != nullptr
                                                   ? &player->m_limbLockDefinitions[i].lock
                                                   : (controller != nullptr ? controller->GetDefinition() : nullptr);
        if (controller == nullptr || definition == nullptr || definition->lockKind != kLimbKindHandSecond) continue;
        if (controller->IsActive()) controller->Release();
    }
}

void PSCAF_ResetContacts(Agent* agent) { agent->ResetContacts(); }

// Pairs with PSCAF_LandingExit. A remotely controlled player stops applying received data so that
// the landing plays out here, and a local one stops sending. If the exit did not follow, either
// would stay cut off.
void PSCAF_LandingStart(Agent* agent) {
    agent->motion.landingWord = 0;
    agent->motion.fallTimer = 0.0f;   // the in-air process times this flight from here
    Instance* instance = agent->owner;
    if (PlayerRemoteController* remote = PlayerRemoteController::Of(instance)) {
        remote->EnableApplyReceivedData(false);
        remote->replicationState = kReplicationLanding;
    } else if (PlayerLocalController* local =
                   PlayerLocalController::Of(instance)) {
        local->sending = 0;
        local->jumpSent = 0;
    }
}

void PLAYER_LandingAchievement(Player* player) {
    Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr || player->landingAchievementGiven != 0) return;
    // The trigger the player stands in names its linked instance.
    auto* trigger = reinterpret_cast<Instance*>(INSTANCE_Query(instance, kQueryAchievementTrigger));
    // The trigger's link has to lead back to this same instance; a trigger linked to another one
    // gives nothing.
    if (trigger == nullptr || reinterpret_cast<Instance*>(INSTANCE_Query(trigger, kQueryTriggerLinked)) != instance)
        return;
    // An instance at rest gets nothing. The flag is not set yet at this point, so a later landing
    // can still earn it.
    if (qel::Vector3LengthSquared(INSTANCE_GetStoredVelocity(instance)) <= 0.0f) return;
    // Set before the packet and the awards, so further landings return early while the flag
    // stands.
    player->landingAchievementGiven = 1;
    // The packet needs a local controller and a network manager, but the loop after it does not:
    // the players known on this machine get the achievement whether or not a packet went out.
    if (const InstanceNetworkController* local = instance->localController)
        if (NetworkManagerPC* net = GetNetworkManager())
            net->BroadcastPacket(AchievementPacket(local->networkId, kLandingAchievement));
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i)
        if (Player* each = PlayerManager::GetPlayer(i); each != nullptr && each->m_instance != nullptr)
            ACHIEVEMENT_GiveAchievement(each->m_instance, kLandingAchievement);
}

void PSCAF_LandingExit(Agent* agent) {
    Instance* instance = agent->owner;
    if (AnimProcessor* processor = agent->Processor()) processor->alignmentMode = 0;
    if (Player* player = agent->player) {
        player->landingByte = 0;
        if (instance != nullptr) player->lastVelocity = INSTANCE_GetStoredVelocity(instance);
        player->airborne = 0;
        PLAYER_LandingAchievement(player);
        // Fresh flight records drop the linked offset and velocity of this jump, which
        // JumpRecord_TrackTarget would otherwise compare with the next target.
        player->m_jumpTarget.flight = JumpFlightRecord{};
        player->m_jumpTarget2.flight = JumpFlightRecord{};
    }
    if (PlayerRemoteController* remote = PlayerRemoteController::Of(instance)) {
        remote->EnableApplyReceivedData(true);
        remote->replicationState = PlayerRemoteController::kReplicationWaiting;
    } else if (PlayerLocalController* local =
                   PlayerLocalController::Of(instance)) {
        local->sending = 1;
    }
}

// ---- Room ahead, the jump's end and the landing's turn ----

namespace {
// A jump of this descriptor lines its root up again from the first frame.
constexpr int32_t kJumpDescriptorRestartsFrames = 18;
}  // namespace

void PSCAF_A_Markup_RoomAheadAlign(Agent* agent) {
    if (agent == nullptr || agent->traversal.roomAhead == 0.0f) return;
    ANIM_SetNextTrackAlignment(qel::kQuatIdentity, qel::Vector3(agent->traversal.roomAhead, 0.0f, 0.0f));
}

void PSCAF_A_Jump_EndAndBlend(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    // The order counts: the target blend reads the jump target's item, so it has to see the record
    // as the clearing leaves it.
    Player_ClearJumpState(agent->player);
    PSCAF_A_Jump_Reset(agent);
    PSCAF_A_Jump_TargetBlend(agent);
}

void PSCAF_X_Land_GoalHeading(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr) return;
    // Facing and desired heading get the same angle, so no difference between them is left over to
    // turn the player after the landing.
    agent->owner->rotation.z = agent->motion.targetHeading;
    if (agent->player != nullptr) agent->player->desiredHeading = agent->motion.targetHeading;
}

void PSCAF_P_Land_InAir(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    agent->motion.timer += gGT.frameTime;
    if (player->m_jumpTargetId == kJumpDescriptorRestartsFrames) agent->motion.alignFrames = 1;
    const qel::Vector3 v = agent->owner != nullptr ? INSTANCE_GetStoredVelocity(agent->owner) : qel::Vector3();
    InAir_UpdateAnimation(player, Player_BodyProcessor(player), v, 0);
}

// ---- Root alignment for a jump (row 29) ----

namespace {
constexpr int32_t kPropertyJumpAlignTarget = 87;
constexpr int32_t kPropertyJumpAlignTurns = 88;
constexpr int32_t kJumpAlignLanding = 142;
constexpr int32_t kJumpAlignAttachPoint = 143;
constexpr int32_t kJumpAlignRopeLine = 144;
constexpr int32_t kJumpAlignMarkupFrame = 145;
constexpr int32_t kJumpAlignLandingOrRopeEnd = 146;

// The point of the rope's line (player end to anchor) nearest the instance.
qel::Vector3 RopeLinePoint(const GrappleRope& rope, const qel::Vector3& from) {
    const qel::Vector3 a(rope.points[0][0], rope.points[0][1], rope.points[0][2]);
    const qel::Vector3 b(rope.points[1][0], rope.points[1][1], rope.points[1][2]);
    const qel::Vector3 d = b - a;
    const float l2 = qel::Vector3LengthSquared(d);
    // A rope of no length, or one with a NaN in its points, gives its player end, which avoids a
    // division by zero.
    if (!(l2 > 0.0f)) return a;
    // Projects onto the line and holds the result between its ends: on a rope from x 0 to x 10, a
    // position at x 4 gives 0.4, and one at x 14 is held at 1, the anchor.
    const float t = qel::FloatClamp(qel::Vector3Dot(from - a, d) / l2, 0.0f, 1.0f);
    return a + d * t;
}
}  // namespace

// Turns the code in property 87 into a point to line up with. On false, out is not written and
// PSCAF_JumpRootAlign sets no target. Both codes that can use the rope refuse a remotely
// controlled instance before anything else.
bool PSCAF_JumpAlignTarget(const Agent* agent, qel::Vector3& out) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return false;
    const SCProperty* which = agent->GetPropertyValue(kPropertyJumpAlignTarget);
    if (which == nullptr || which->type != 36) return false;
    const MarkupAttachRecord& jump = player->m_jumpTarget;
    const GrappleRope* rope = PLAYER_AttachedGrappleRope(player);
    switch (static_cast<int32_t>(which->value)) {
        case kJumpAlignLanding: out = qel::Vector3(jump.point); return true;
        case kJumpAlignAttachPoint:
            if (jump.item == nullptr) return false;
            out = qel::Vector3(jump.point) - qel::Vector3(player->attachOffset);
            return true;
        case kJumpAlignRopeLine:
            if (PLAYER_IsRemotelyControlled(instance) || rope == nullptr) return false;
            out = RopeLinePoint(*rope, instance->position);
            return true;
        case kJumpAlignMarkupFrame:
            if (player->m_support == nullptr) return false;
            out = qel::Vector3(player->attachPoint);
            return true;
        case kJumpAlignLandingOrRopeEnd:
            if (PLAYER_IsRemotelyControlled(instance)) return false;
            // The landing point wins over the rope; a jump without a target item is lined up with
            // the rope's anchor end.
            if (jump.item != nullptr) {
                out = qel::Vector3(jump.point);
                return true;
            }
            if (rope == nullptr) return false;
            out = qel::Vector3(rope->points[1][0], rope->points[1][1], rope->points[1][2]);
            return true;
        default: return false;
    }
}

void PSCAF_JumpRootAlign(Agent* agent) {
    AnimProcessor* processor = agent != nullptr ? agent->Processor() : nullptr;
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (processor == nullptr || player == nullptr) return;
    qel::Vector3 target;
    if (!PSCAF_JumpAlignTarget(agent, target) || !std::isfinite(qel::Vector3LengthSquared(target))) return;
    const int32_t n = agent->GetAlignFrameCount();
    // Five frames make a time of 500. Without a frame count the alignment takes the whole duration
    // of the current animation.
    const float time = n > 0 ? static_cast<float>(n) * kAnimTimePerFrame : processor->GetCurrentAnimDuration();
    if (SCActivity_Bool(agent, kPropertyJumpAlignTurns, false))
        processor->SetTranslationRotationTarget(player->alignmentOrientation, target, time);
    else
        processor->SetTranslationTarget(target, time);
}

// ---- The button prompt (row 52) ----

namespace {
constexpr uint32_t kOwnerAsksPrompt = 0x1;
constexpr uint32_t kMarkupFlagPromptBlend = 0x1000000;
constexpr int32_t kPromptShown = 2;

// The flag lets an item through whatever its slope; without it the item has to be horizontal
// enough. No item fails, so callers can pass a support that may be null.
bool PromptItemQualifies(const MarkupItem* item) {
    return item != nullptr && ((item->flags & kMarkupFlagPromptBlend) != 0 || MARKUP_IsHorizontalEnough(item));
}
}  // namespace

void PSCAF_E_Prompt_Request(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const MarkupItem* item = player != nullptr ? player->m_attachRecord.item : nullptr;
    if (item != nullptr && item->owner != nullptr && (item->owner->flags & kOwnerAsksPrompt) != 0)
        player->promptRequested = 1;
}

// Uses the request up: the flag is cleared once the prompt is spawned, so another call without a
// new request takes the early path and marks the prompt as off. That is why PSCAF_B_Prompt_Show
// tests the flag before it calls this.
void PSCAF_A_Prompt_Show(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    if (player->promptRequested == 0) {
        agent->motion.prompt.state = 0;
        player->promptActive = 0;
        return;
    }
    PromptRequest request;
    request.objectId = PLAYER_DataInt32(agent->objectData, kDataPromptObject);
    request.position = qel::Vector3(player->attachPoint);
    request.owner = player->m_attachRecord.item != nullptr ? player->m_attachRecord.item->owner : nullptr;
    request.bone = player->m_targeting != nullptr ? player->m_targeting->primaryCharge.targetBone : -1;
    request.player = player;
    // Without an item, or with one that has no owner, the prompt belongs to the agent's own
    // instance.
    if (request.owner == nullptr) request.owner = agent->owner;
    Player_SpawnPrompt(agent->motion.prompt, request);
    agent->motion.prompt.state = kPromptShown;
    if (PromptItemQualifies(player->m_support))
        if (AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0)) body->blendParams[0] = 0.0f;
    player->promptRequested = 0;
    player->promptActive = 1;
}

void PSCAF_B_Prompt_Show(Agent* agent) {
    if (agent != nullptr && agent->player != nullptr && agent->player->promptRequested != 0) PSCAF_A_Prompt_Show(agent);
}

void PSCAF_X_Prompt_Remove(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    // Killed before the handle is cleared, because the handle is the one path to the instance from
    // here.
    if (Instance* shown = agent->motion.prompt.instance.Get()) INSTANCE_Kill(shown);
    agent->motion.prompt.instance.Set(nullptr);
    agent->motion.prompt.state = 0;
    player->promptActive = 0;
    if (PromptItemQualifies(player->m_support))
        if (AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0)) body->blendParams[0] = 0.0f;
}

void PSCAF_P_Prompt_Blend(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || !PromptItemQualifies(player->m_support)) return;
    if (agent->motion.prompt.state != kPromptShown || agent->motion.prompt.instance.Get() == nullptr) return;
    AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0);
    if (body == nullptr) return;
    // No frames given: the prompt's blend is in at once.
    const int16_t frames = PLAYER_DataInt16(agent->objectData, kDataPromptBlendFrames);
    const float step = frames > 0 ? gGT.frameTime / static_cast<float>(frames) : 1.0f;
    // With 10 frames and a frame time of 1, each call adds 0.1, so the blend fills in ten calls
    // and is then held at 1.
    body->blendParams[0] = qel::FloatMin(body->blendParams[0] + step, 1.0f);
}
