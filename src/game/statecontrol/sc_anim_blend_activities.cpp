// Agent activities that measure the player (ground slope, an engaged
// object's height, water depth, the jump target, the sticks while swimming)
// and write it into the blend parameters the state's animation graph reads.
#include <cmath>

#include "anim/anim_component.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/small/carryable_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/water/water_volume.h"
#include "game/player/player_accessors.h"

namespace {

// The cast comes first, so the division by 180 is done in float and the constant needs no
// narrowing.
constexpr float kDegreesToRadians = static_cast<float>(qel::kPi) / 180.0f;
// These are state property ids, not values. The same id can serve two activities: 32 is an angle
// in degrees for the slope blend and the upper bound for the jump blends. Id 30 also picks the
// formula in MarkUpAttach_ComputeBlendValue, where zero or less selects the unsigned form.
constexpr int32_t kPropertyDistanceBase = 30;
constexpr int32_t kPropertyBlendLow = 31;
constexpr int32_t kPropertyBlendHigh = 32;   // also the slope angle of a full blend (degrees)
constexpr int32_t kPropertyHeightLow = 34;
constexpr int32_t kPropertyHeightHigh = 35;
constexpr int32_t kPropertyWaterLow = 29;
constexpr int32_t kPropertyStickRate = 42;
constexpr int32_t kPropertyStickRateY = 51;
constexpr int32_t kPropertyWavePitch = 63;
constexpr float kApproachDefaultRate = 0.2f;
// The two keep limits bound the step between two successive runs, not a speed. A step of more than
// 50 up or down, or more than 200 along the facing, restarts the sampling.
constexpr float kSlopeKeepHeight = 50.0f;
constexpr float kSlopeKeepForward = 200.0f;
constexpr float kSlopeLeastMove = 5.0f;
constexpr float kSlopeTouch = 0.01f;
constexpr float kSlopeMaxStep = 1.0f;
constexpr uint8_t kSlopeNodeTypes[2] = {7, 23};
// With kFootingLow set, the measured band runs from 284.445 below the player to 94.815 above
// (379.26 - 284.445). Otherwise it runs from the player's own height to 568.89 above.
constexpr float kEngageRange = 568.89f;
constexpr float kEngageLowDrop = 284.445f;
constexpr float kEngageLowRange = 379.26f;
constexpr float kWaveReach = 100.0f;
constexpr uint32_t kMirrorBit = kAnimProcessorUseMarkerB;

// fmax and fmin return the other operand when one is NaN, so a NaN input comes out as lo instead
// of spreading into a blend parameter.
float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

qel::Vector3 Facing(const Instance* instance) {
    const qel::Matrix4 frame = SC_InstanceRootFrame(instance);
    return qel::Vector3(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
}

float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

qel::Vector3 ToVector3(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }

// Where a jump target record points, when it has one.
bool JumpTargetPoint(const Player* player, qel::Vector3& out, const MarkupAttachRecord** record) {
    // The jump target wins over the support when both are present. On false neither out nor record
    // is written, so a caller must not read them. The record returned points into the player
    // itself.
    if (player->m_jumpTarget.item != nullptr) {
        *record = &player->m_jumpTarget;
    } else if (player->m_support != nullptr) {
        *record = &player->m_attachRecord;
    } else {
        return false;
    }
    out = ToVector3((*record)->point);
    return true;
}

}  // namespace

// Moves current towards target by at most the property's rate times the frame time. With a rate of
// 0.2 and a frame time of 1, going from 0 towards 1 gives 0.2, then 0.4. Once the gap is no larger
// than the step, the target itself is returned, so the value cannot swing past it.
float SC_ApproachByPropertyRate(Agent* agent, float current, int32_t propertyId, float target) {
    const float e = SCActivity_Float(agent, propertyId, kApproachDefaultRate) * gGT.frameTime;
    if (std::fabs(target - current) <= e) return target;
    return target > current ? current + e : current - e;
}

// Lets two sticks steer one value without adding up beyond either. Axes of the same sign give the
// stronger one (0.6 and 0.8 give 0.8), opposite signs cancel (0.6 and -0.8 give -0.2), and a
// centred axis leaves the other as it is.
float SC_CombineAxes(float a, float b) {
    if ((a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f)) return a + b;
    return std::fabs(a) > std::fabs(b) ? a : b;
}

// Height is ignored. With lo 100 and hi 300, a distance of 250 gives 0.75. An empty or reversed
// band gives 0, which also keeps the division from seeing zero.
float SC_HorizontalDistanceBlend(const qel::Vector3& from, const qel::Vector3& to, float lo, float hi) {
    if (hi <= lo) return 0.0f;
    const float d = std::hypot(to.x - from.x, to.y - from.y);
    return Clamp((d - lo) / (hi - lo), 0.0f, 1.0f);
}

// With c above zero the result can go negative. For a 200, b 400, c 100 the span is 300: a
// distance of 50 gives -0.5, 200 gives 0, and 1 is reached at 500, not at b. A c of zero or less,
// or NaN, falls back to the plain 0 to 1 blend.
float MarkUpAttach_ComputeBlendValue(const qel::Vector3& markupPoint, const qel::Vector3& attachPoint, float a,
                                     float b, float c) {
    if (!(c > 0.0f)) return SC_HorizontalDistanceBlend(markupPoint, attachPoint, a, b);
    // The signed form measures from a but spans c..b.
    if (!(b > c)) return 0.0f;
    const float d = std::hypot(attachPoint.x - markupPoint.x, attachPoint.y - markupPoint.y);
    return Clamp((d - a) / (b - c), -1.0f, 1.0f);
}

// MirrorTaken is first made a copy of the marker B bit, and Mirrored is then the exclusive or of
// request and taken. A request on an animation already at marker B therefore clears Mirrored, and
// either one alone sets it. Call this after changing the request or marker B bit, or the derived
// bits go stale.
uint32_t AnimFlags_UpdateMirror(uint32_t flags) {
    flags = (flags & kAnimProcessorUseMarkerB) != 0 ? flags | kAnimProcessorMirrorTaken
                                                    : flags & ~kAnimProcessorMirrorTaken;
    const bool requested = (flags & kAnimProcessorRequestMirror) != 0;
    const bool taken = (flags & kAnimProcessorMirrorTaken) != 0;
    return requested != taken ? flags | kAnimProcessorMirrored : flags & ~kAnimProcessorMirrored;
}

void PSCAF_P_Ground_SlopeBlend(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || instance == nullptr || processor == nullptr) return;
    const float degrees = SCActivity_Float(agent, kPropertyBlendHigh, 0.0f);
    // The sine of the full-blend angle is the divisor for both slope readings, so a slope of that
    // angle reads as 1. A missing, zero or negative property means 45 degrees, which also keeps
    // the divisor from being zero.
    const float s = std::sin((degrees > 0.0f ? degrees : 45.0f) * kDegreesToRadians);
    const qel::Vector3 facing = Facing(instance);
    const qel::Vector3 c = instance->position;
    // These are references into the agent's motion block, so the assignments below are what
    // carries the samples over to the next run.
    qel::Vector3& previous = agent->motion.startPosition;
    qel::Vector3& latest = agent->motion.lastPosition;
    const qel::Vector3 step(c.x - latest.x, c.y - latest.y, c.z - latest.z);
    // A sample far from where the player is now (a teleport, a respawn)
    // would read as a cliff: both samples start again from here.
    if (std::fabs(step.z) <= kSlopeKeepHeight && std::fabs(Dot(step, facing)) <= kSlopeKeepForward) {
        // On the first run the stored positions mean nothing yet, so both are seeded with the
        // current one and no movement is measured.
        if (agent->motion.positionsSampled == 0) previous = latest = c;
    } else {
        previous = latest = c;
    }
    agent->motion.positionsSampled = 1;
    // The shift must come before latest is overwritten. After a restart both samples equal c, the
    // movement is zero, and the ground normal alone decides the value.
    previous = latest;
    latest = c;
    const qel::Vector3 moved(latest.x - previous.x, latest.y - previous.y, latest.z - previous.z);
    const float m = Dot(moved, facing);
    const float dz = moved.z;
    const float nSlope = Dot(ToVector3(player->groundNormal), facing) / s;
    float mSlope = nSlope;
    // Below this much movement along the facing the direction is too small to measure, so the
    // slope from the ground normal stands in. Because of fabs, the sign of the movement slope
    // comes from dz alone. With m 10, dz 10 and a full blend at 45 degrees, v.z is 0.707 and
    // mSlope is 1.
    if (std::fabs(m) > kSlopeLeastMove) {
        qel::Vector3 v(0.0f, std::fabs(m), dz);
        qel::Vector3Normalize(v);
        mSlope = v.z / s;
    }
    float value = mSlope;
    // When both readings lean the same way the steeper one counts. When they disagree, or the
    // ground is nearly level along the facing, the movement reading stands.
    if (std::fabs(nSlope) >= kSlopeTouch && nSlope * mSlope > 0.0f)
        value = std::fabs(nSlope) > std::fabs(mSlope) ? nSlope : mSlope;
    // Small values become exactly zero so that the comparison with zero below can leave a resting
    // parameter alone.
    if (std::fabs(value) < kSlopeTouch) value = 0.0f;
    value = Clamp(-value, -1.0f, 1.0f);
    // The node type is tested only after the samples are updated, so they stay current while the
    // graph is on another node type.
    if (processor->blendType != kSlopeNodeTypes[0] && processor->blendType != kSlopeNodeTypes[1]) return;
    float& a = processor->blendParams[0];
    if (a == 0.0f && value == 0.0f) return;
    // The limit is per run and not scaled by frame time: going from -1 to 1 takes two runs.
    a += Clamp(value - a, -kSlopeMaxStep, kSlopeMaxStep);
}

// Where the engaged object's height is measured. A carryable held by a
// player gives none (the blend stays); one whose record names a marker of its
// own (its attach key without the none bit) that has a matrix is measured
// there; anything else at its position.
namespace {
bool EngagedHeightPoint(const Instance* object, qel::Vector3& out) {
    // The position is written first, so every path that returns true without a marker already has
    // its answer.
    out = object->position;
    if (!INSTANCE_HasFamily(object, kFamilyCarryable)) return true;
    if (const CarryableObject* carry = CARRY_Get(object)) {
        const Instance* holder = carry->holder.Get();
        if (holder != nullptr && INSTANCE_GetPlayer(holder) != nullptr) return false;
    }
    const auto* record = static_cast<const CarryObjectRecord*>(object->objectData);
    // The tests run left to right: attachKey may be read only once the record is known to exist
    // and to pass the containment check.
    if (record == nullptr || !OBJDATA_Contains(object, record, sizeof(CarryObjectRecord)) ||
        (record->attachKey & kCarryNoAttachKey) != 0)
        return true;
    qel::Matrix4 marker;
    if (INSTANCE_GetMarkerMatrixByFirstId(object, record->attachKey, marker, false))
        out = qel::Vector3(marker.m[3][0], marker.m[3][1], marker.m[3][2]);
    return true;
}
}  // namespace

void PSCAF_P_Engage_HeightBlend(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || agent->owner == nullptr || processor == nullptr) return;
    const Instance* object = player->InteractionObject();
    qel::Vector3 point;
    if (object == nullptr || !EngagedHeightPoint(object, point)) return;
    float base = agent->owner->position.z;
    float range = kEngageRange;
    if ((player->EngagementModeByte() & Player::kFootingLow) != 0) {
        base -= kEngageLowDrop;
        range = kEngageLowRange;
    }
    const float f = Clamp((point.z - base) / range, 0.0f, 1.0f);
    // The 0 to 1 fraction is spread over -1 to 1. An object level with the player gives -1 on
    // normal footing, but 0.5 on low footing (284.445 / 379.26 is 0.75).
    processor->blendParams[0] = 2.0f * f - 1.0f;
}

// With lo 50 and hi 150, a depth of 100 gives 0.5. A band with hi below lo gives 0 at any depth,
// since the quotient cannot be positive. A result that is not finite also gives 0, even for an
// infinite depth.
float SC_WaterDepthFraction(float depth, float lo, float hi) {
    const float over = std::fmax(depth - lo, 0.0f);
    // Equal depths leave no band to blend over: deeper than it is all the
    // way, anything else none (never 0 / 0).
    if (!(hi != lo)) return over > 0.0f ? 1.0f : 0.0f;
    const float f = over / (hi - lo);
    return std::isfinite(f) ? Clamp(f, 0.0f, 1.0f) : 0.0f;
}

void PSCAF_P_Water_DepthBlend(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    const PlayerObjectData* data = agent->objectData;
    if (player == nullptr || processor == nullptr || data == nullptr) return;
    bool found = false;
    // The low depth is looked up with index 0, then index 1, and only then taken from the object
    // data. The found flag decides, so a property set to 0 still counts.
    float lo = player->GetSCPropertyFloat(kPropertyWaterLow, 0, &found);
    if (!found) lo = player->GetSCPropertyFloat(kPropertyWaterLow, 1, &found);
    if (!found) lo = data->waterBlendDepthLow;
    // The height is negated because depth counts downwards: a second height of -100 is a depth of
    // 100.
    processor->blendParams[0] = SC_WaterDepthFraction(-player->waterSecondHeight, lo, data->waterBlendDepthHigh);
}

void PSCAF_E_Jump_TargetHeightBlend(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || agent->owner == nullptr || processor == nullptr) return;
    qel::Vector3 to;
    const MarkupAttachRecord* record = nullptr;
    if (!JumpTargetPoint(player, to, &record)) return;
    qel::Vector3 from = agent->owner->position;
    // For these record kinds the start is lowered by heightOffset, which adds that amount to the
    // rise measured up to the target.
    if (record->kind >= 8 && record->kind <= 10) from.z -= record->heightOffset;
    processor->blendParams[0] = HeightFraction(SCActivity_Float(agent, kPropertyBlendLow, 0.0f),
                                               SCActivity_Float(agent, kPropertyBlendHigh, 0.0f), from, to);
}

void PSCAF_E_Jump_DistanceBlend(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || agent->owner == nullptr || processor == nullptr) return;
    // Unlike the height blend above, there is no falling back to the support's record: without a
    // jump target item both parameters keep their values.
    if (player->m_jumpTarget.item == nullptr) return;
    // The horizontal distance starts at the attach point, while the height below starts at the
    // player's position.
    const qel::Vector3 from = ToVector3(player->attachPoint);
    const qel::Vector3 to = ToVector3(player->m_jumpTarget.point);
    processor->blendParams[0] = MarkUpAttach_ComputeBlendValue(
        from, to, SCActivity_Float(agent, kPropertyBlendLow, 0.0f), SCActivity_Float(agent, kPropertyBlendHigh, 0.0f),
        SCActivity_Float(agent, kPropertyDistanceBase, 0.0f));
    processor->blendParams[1] = HeightFraction(SCActivity_Float(agent, kPropertyHeightLow, 0.0f),
                                               SCActivity_Float(agent, kPropertyHeightHigh, 0.0f),
                                               agent->owner->position, to);
}

void PSCAF_A_Swim_ResetBlend(Agent* agent) { ClearBlendParameter0(agent); }

void PSCAF_A_Swim_ResetBlends(Agent* agent) { PSCAF_ClearBodyBlends(agent); }

// Only the target and the step are cleared. The pitch reached so far stays in swimPitch, and
// SWIM_Steer continues from there.
void PSCAF_X_Swim_ClearPitch(Agent* agent) {
    if (agent->player == nullptr) return;
    agent->player->swimPitchTarget = 0.0f;
    agent->player->swimPitchStep = 0.0f;
}

void SWIM_Steer(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || instance == nullptr || processor == nullptr) return;
    float t = SC_CombineAxes(-player->GetMoveAxisX(), -player->GetAimAxisX());
    // A mirrored animation swaps left and right, so the sign is turned to keep the lean on the
    // side the stick asks for.
    if (processor->IsMirrored()) t = -t;
    processor->blendParams[0] = SC_ApproachByPropertyRate(agent, processor->blendParams[0], kPropertyStickRate, t);

    const PlayerObjectData* data = agent->objectData;
    // Without object data the stiffness is 0, so the step is 0 and the pitch holds.
    const float stiffness = data != nullptr ? data->swimPitchStiffness : 0.0f;
    // When the property is off or no water volume is found, swimPitchTarget keeps its last value
    // and the pitch goes on moving towards it.
    if (player->GetSCPropertyBool(kPropertyWavePitch, 0) && player->waterVolume != nullptr) {
        Instance* volume = MARKUP_FindWaterVolume(instance->position);
        if (volume != nullptr) {
            const qel::Vector3 f = Facing(instance);
            const qel::Vector3& p = instance->position;
            // The wave is sampled 100 units ahead and 100 behind at the swimmer's own height. With
            // a positive factor, water higher in front gives a negative target.
            const qel::Vector3 front(p.x + f.x * kWaveReach, p.y + f.y * kWaveReach, p.z);
            const qel::Vector3 back(p.x - f.x * kWaveReach, p.y - f.y * kWaveReach, p.z);
            qel::Vector3 d(front.x - back.x, front.y - back.y,
                           WaterVolumeGetWaveHeight(volume, front) - WaterVolumeGetWaveHeight(volume, back));
            qel::Vector3Normalize(d);
            const float factor = data != nullptr ? data->swimPitchFactor : 0.0f;
            player->swimPitchTarget = -std::atan(d.z) * factor;
        }
    }
    float step = (player->swimPitchTarget - player->swimPitch) * stiffness;
    // Only a growing step is held back; easing off is never limited.
    step = std::fmin(step, stiffness * 0.0174533f * gGT.frameTime);
    player->swimPitchStep = step;
    player->swimPitch += step;
}

void PSCAF_P_Swim_Steer(Agent* agent) { SWIM_Steer(agent); }

void PSCAF_P_Swim_StickBlend(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (player == nullptr || processor == nullptr) return;
    float t = SC_CombineAxes(-player->GetMoveAxisX(), -player->GetAimAxisX());
    if (processor->IsMirrored()) t = -t;
    processor->blendParams[0] = SC_ApproachByPropertyRate(agent, processor->blendParams[0], kPropertyStickRate, t);
    // The vertical axis is not turned for a mirrored animation, since mirroring swaps only left
    // and right. It also has its own rate property.
    processor->blendParams[1] =
        SC_ApproachByPropertyRate(agent, processor->blendParams[1], kPropertyStickRateY, player->GetAimAxisY());
}

void PSCAF_P_Anim_SaveBlend(Agent* agent) {
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (processor == nullptr) return;
    // This keeps the parameters as they are at the moment of the call, so running it before or
    // after a blend activity decides which values are saved.
    processor->previousBlendParams[0] = processor->blendParams[0];
    processor->previousBlendParams[1] = processor->blendParams[1];
}

void PSCAF_P_Water_MirrorSync(Agent* agent) {
    const Player* player = agent->player;
    const PlayerObjectData* data = agent->objectData;
    AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0);
    AnimProcessor* layer = SCActivity_OwnerProcessor(agent, 1);
    if (player == nullptr || data == nullptr || body == nullptr || layer == nullptr) return;
    // The layer is matched to the body only at swimming depth: with a swimDepth of 100 the
    // reference height must be -100 or lower. Written as a negated test, it also stops on NaN.
    if (!(static_cast<float>(data->swimDepth) <= -player->waterReferenceHeight)) return;
    if ((body->flags & kMirrorBit) == (layer->flags & kMirrorBit)) return;
    layer->flags = (layer->flags & ~kMirrorBit) | (body->flags & kMirrorBit);
    // Copying marker B alone would leave the layer's derived bits stale, so they are worked out
    // again. The layer keeps its own request bit, so its Mirrored bit can still differ from the
    // body's.
    layer->flags = AnimFlags_UpdateMirror(layer->flags);
}
