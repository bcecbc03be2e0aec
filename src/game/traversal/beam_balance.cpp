// The beam balance: the random lean, the stick that counters it, the two
// blend parameters and the fall flag, and the half turn on the beam.
#include "game/traversal/beam_balance.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// In radians, about 5.7 degrees. Update ignores stick changes smaller than this, and UpdateTurn
// uses it to decide whether the player already faces clearly to one side.
constexpr float kReversalDeadBand = 0.1f;
constexpr float kLeanLimitParam = 0.99f;
constexpr int32_t kPropertyRate = 10;
constexpr int32_t kPropertyTurnToBeam = 176;
constexpr int32_t kPropertyDangerLimit = 229;
constexpr int32_t kPropertyBeamCode = 230;
constexpr int32_t kBeamStillCode = 192;
constexpr int32_t kSideAlong = 1;
constexpr int32_t kSideAgainst = 2;

float Draw(float low, float high) { return qel::GlobalRandomGenerator().NextFloat(low, high); }
float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }
// Zero counts as positive, so the result can be used as a factor without wiping out the other one.
float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }
// Stops at the goal instead of passing it: from 0.9 toward 1.0 with a step of 0.25 the result is
// 1.0.
float MoveToward(float from, float to, float step) {
    if (from < to) return std::fmin(from + step, to);
    return std::fmax(from - step, to);
}
float SideAngle(int32_t side) { return side == kSideAgainst ? kPi : 0.0f; }

const MoveStickFilter* Stick(const Agent* agent) { return agent->player != nullptr ? agent->player->MoveInput() : nullptr; }
bool StickPushed(const MoveStickFilter* stick) { return stick != nullptr && stick->magnitude > 0.0f; }

// The normalised direction of segment `index` of the player's support and
// its normalised horizontal part; false without one or for a vertical or
// empty segment.
bool SegmentDirection(const Player* player, int32_t index, qel::Vector3& dir, qel::Vector3& flat) {
    if (player == nullptr || player->m_support == nullptr) return false;
    // A position past the item's last segment has no segment to walk.
    const MarkupItem* item = player->m_support;
    // An item with this flag is treated as a single segment, whatever its segment count says.
    const int32_t count = (item->flags & kMarkupFlagType11) != 0 ? 1 : item->segmentCount;
    if (index < 0 || index >= count) return false;
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(player->m_support, index, a, b)) return false;
    dir = qel::Vector3(b.x - a.x, b.y - a.y, b.z - a.z);
    flat = qel::Vector3(dir.x, dir.y, 0.0f);
    // This must come before the normalising: a vertical segment has no horizontal part, and
    // dividing by its zero length would spoil both vectors.
    if (qel::Vector3LengthSquared(flat) == 0.0f) return false;
    qel::Vector3Normalize(dir);
    qel::Vector3Normalize(flat);
    return true;
}

// The beam's slope along `heading`, radians (0 without a segment).
float Slope(const Player* player, int32_t index, float heading) {
    qel::Vector3 dir, flat;
    if (!SegmentDirection(player, index, dir, flat)) return 0.0f;
    qel::Vector3 facing;
    qel::Vector3FromHeading(facing, heading);
    // The dot product scales the climb by how far the heading follows the beam. With dir.z at 0.5
    // the slope is 30 degrees along the beam, -30 against it and 0 across it. The clamp keeps
    // rounding from pushing the value out of asin's range.
    return std::asin(Clamp(dir.z * (facing.x * flat.x + facing.y * flat.y), -1.0f, 1.0f));
}

// The whole part of the support position is the segment: 2.7 lies on segment 2. Rounding down
// makes -0.3 into -1, which SegmentDirection rejects, where truncation would give segment 0.
int32_t SegmentUnder(const Player* player) {
    return static_cast<int32_t>(std::floor(player->supportPosition));
}

// A new drift rate, its direction and both timers.
void DrawDrift(BeamBalanceState& s, const BeamBalanceTuning& t, bool negative) {
    // The rate is drawn as a size in radians per second and gets its sign below. driftNegative is
    // stored separately because a rate of 0 has no usable sign.
    s.driftRate = Draw(t.rateBounds[0] * kDegreesToRadians, t.rateBounds[1] * kDegreesToRadians);
    s.driftNegative = negative ? 1 : 0;
    if (negative) s.driftRate = -s.driftRate;
    s.driftTimer = Draw(t.driftTimeBounds[0], t.driftTimeBounds[1]);
    s.rateTimer = Draw(t.rateTimeBounds[0], t.rateTimeBounds[1]);
}

}  // namespace

namespace BeamBalance {

// Returns null only when there is no agent or no object data. The state is not consulted; the
// block follows from the type of the player's support.
const BeamBalanceTuning* GetTuning(const BeamBalanceState&, const Agent* agent) {
    const PlayerObjectData* data = agent != nullptr ? agent->objectData : nullptr;
    if (data == nullptr) return nullptr;
    // The two blocks a state may pick by its own code (24 and 21) would lie
    // where this object data keeps its gear tables and limb block, so those
    // states take the beam's own block like every other.
    const int32_t kind = agent->player != nullptr ? MarkupItem::GetMarkupType(agent->player->m_support) : 0;
    if (kind == 4 || kind == 6) return &data->beamTuning[1];
    if (kind == 7) return &data->beamTuning[2];
    return &data->beamTuning[0];
}

// Sets the walking side, heading, drift and timers for the segment under the player. Update calls
// it when the segment number changes, so it must leave a running balance alone when the direction
// stays the same.
void Begin(BeamBalanceState& s, Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return;
    const int32_t segment = SegmentUnder(player);
    qel::Vector3 dir, flat;
    if (!SegmentDirection(player, segment, dir, flat)) return;
    qel::Vector3 facing;
    qel::Vector3FromHeading(facing, instance->rotation.z);
    // The sign of the dot product tells whether the player faces the way the segment runs. The
    // side is used again by Realign and UpdateTurn.
    player->beamSide = qel::Vector3Dot(facing, dir) < 0.0f ? kSideAgainst : kSideAlong;
    const float heading = qel::AngleWrapTwoPi(qel::Vector3ToYaw(flat) + SideAngle(player->beamSide));
    // Stored before the heading test, since Update would otherwise call this again each frame
    // after a crossing between segments of equal heading.
    s.segmentIndex = segment;
    // An unchanged heading keeps the lean, drift and timers, so a straight beam made of several
    // segments does not restart the balance.
    if (heading == s.targetHeading) return;
    s.targetHeading = heading;
    const PlayerObjectData* data = agent->objectData;
    if (data == nullptr) return;
    const BeamBalanceTuning& t = data->beamTuning[0];
    // With this code the start has neither a pause nor a drift rate; the first drift then comes
    // when one of the timers runs out.
    const bool still = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyBeamCode)) == kBeamStillCode;
    s.pauseTimer = still ? 0.0f : static_cast<float>(t.pauseTime);
    s.driftTimer = Draw(t.driftTimeBounds[0], t.driftTimeBounds[1]);
    s.rateTimer = Draw(t.rateTimeBounds[0], t.rateTimeBounds[1]);
    s.driftRate = still ? 0.0f : Draw(t.rateBounds[0], t.rateBounds[1]) * kDegreesToRadians;
    s.driftNegative = 0;
    // An even chance picks the drift's direction, so the rate drawn above only supplies its size.
    if (Draw(0.0f, 1.0f) < 0.5f) {
        s.driftNegative = 1;
        s.driftRate = -s.driftRate;
    }
    s.lean = 0.0f;
}

// The stick's angle from the beam heading. While the stick is released the last stored angle is
// returned, so letting go does not read as a jump to the centre.
float GetInputAngle(const BeamBalanceState& s, const Agent* agent, bool lateralOnly) {
    const MoveStickFilter* stick = Stick(agent);
    if (!StickPushed(stick)) return s.lastStickAngle;
    const float c = qel::AngleWrapPi(stick->stickWorldHeading - s.targetHeading);
    if (!lateralOnly) return c;
    // Only the sideways part of the push counts. A half push at 60 degrees gives asin(0.5 x
    // 0.866), about 25.7 degrees, while a full push gives back 60.
    const float a = std::asin(Clamp(stick->magnitude * std::sin(c), -1.0f, 1.0f));
    // asin cannot tell front from back, so angles beyond a quarter turn are mirrored into the rear
    // half: a full push at 120 degrees gives 60 from asin, 240 after adding half a turn, -120
    // wrapped and 120 after the sign change.
    return std::fabs(c) > kHalfPi ? -qel::AngleWrapPi(a + kPi) : a;
}

// The world heading of the stick, or in relative mode the heading rebuilt from its lateral angle.
// A released stick returns the last stored heading in both modes.
float GetInputHeading(const BeamBalanceState& s, const Agent* agent, bool relative) {
    const MoveStickFilter* stick = Stick(agent);
    if (!StickPushed(stick)) return s.lastStickHeading;
    if (relative) return GetInputAngle(s, agent, true) + s.targetHeading;
    return stick->stickWorldHeading;
}

void ClearFall(BeamBalanceState& s) { s.fallFlag = 0; }

// Requires a non-null agent. Without object data or without the lean yaw flag the answer is the
// stick's heading; otherwise it is a yaw derived from the lean parameter.
float StoreLeanYaw(const BeamBalanceState& s, const Agent* agent) {
    const PlayerObjectData* data = agent->objectData;
    if (data == nullptr || (data->beamFlags & kBeamFlagLeanYaw) == 0)
        return GetInputHeading(s, agent, data != nullptr && (data->beamFlags & kBeamFlagRelativeStick) != 0);
    const float yaw = agent->owner != nullptr ? agent->owner->rotation.z : 0.0f;
    const float limit = data->beamYawLimit * kDegreesToRadians;
    const float reach = data->beamYawReach * kDegreesToRadians;
    float side = s.mirrored ? 1.0f : -1.0f;
    if (s.leanParam < 0.0f) side = -side;
    // The arc sine turns the lean into a share of the reach: a lean of 0.5 is 30 of 90 degrees, a
    // third, so a reach of 90 gives 30 degrees. The clamp keeps asin's argument valid.
    const float t = std::fabs(std::asin(Clamp(std::fabs(s.leanParam), 0.0f, 1.0f)) / kHalfPi * side * reach);
    return limit > t ? yaw + side * limit : yaw + t;
}

// Follows a bend without disturbing the balance: the side chosen earlier is kept and lean, drift
// and timers stay as they are, unlike in Begin. The segment index is not touched either.
void Realign(BeamBalanceState& s, Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->m_support == nullptr) return;
    qel::Vector3 dir, flat;
    if (!SegmentDirection(player, SegmentUnder(player), dir, flat)) return;
    const float heading = qel::AngleWrapTwoPi(qel::Vector3ToYaw(flat) + SideAngle(player->beamSide));
    if (heading == s.targetHeading) return;
    s.targetHeading = heading;
    // This is the segment's own horizontal direction; it is not turned round for a player walking
    // against it.
    player->segmentDirection = qel::Vector4(flat.x, flat.y, 0.0f, 0.0f);
}

// One frame of balancing. The drift moves the lean, the stick is measured against it, the
// deviation feeds the danger and fall state, and the result moves the blend parameter. The steps
// depend on their order, since later ones read values the earlier ones have just changed.
void Update(BeamBalanceState& s, Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const PlayerObjectData* data = agent != nullptr ? agent->objectData : nullptr;
    // The object data test also covers the dereference below, because GetTuning returns null only
    // without it.
    if (player == nullptr || agent->owner == nullptr || data == nullptr) return;
    // 1. The block, and a new segment starts again.
    const BeamBalanceTuning& t = *GetTuning(s, agent);
    if (player->m_support != nullptr && SegmentUnder(player) != s.segmentIndex) Begin(s, agent);
    // 2. Clocks.
    const float dt = gGT.frameTime;
    // Runs during a pause as well, so the time between stick reversals is real elapsed time.
    s.elapsed += dt;
    bool paused = false;
    // During a pause the drift timers and the correction clock stand still. The frame in which the
    // pause runs out still counts as paused.
    if (s.pauseTimer > 0.0f) {
        s.pauseTimer -= dt;
        paused = true;
    } else {
        s.sinceCorrection += dt;
        s.driftTimer -= dt;
        s.rateTimer -= dt;
    }
    // 3. Arriving: still attaching to another item than the beam.
    const MarkupItem* attaching = player->m_attachRecord.item;
    const bool arriving = attaching != nullptr && attaching != player->m_support;
    // Renewed while the player is still arriving, so that what is left of the pause carries on
    // after the attachment is complete.
    if (arriving && s.pauseTimer <= 0.0f) s.pauseTimer = t.pauseTime;
    // 4. The block's angles and limits.
    const float maxLean = t.maxLean * kDegreesToRadians;
    float safe = t.safeDeviation * kDegreesToRadians;
    float maxDev = t.maxDeviation * kDegreesToRadians;
    // A positive property 229 replaces the block's danger time; 0 or an absent property keeps it.
    const float dangerProperty = SCActivity_Float(agent, kPropertyDangerLimit, 0.0f);
    float dangerLimit = dangerProperty > 0.0f ? dangerProperty : static_cast<float>(t.dangerTime);
    float holdTime = t.holdTime;
    // 5. The drift.
    if (arriving) {
        s.lean = 0.0f;
    } else if (!paused) {
        bool flip = false;
        // Only an excess in the drift's own direction counts, so a lean already returning from
        // beyond the limit does not turn the drift round again.
        const bool past = s.driftNegative ? s.lean < -maxLean : s.lean > maxLean;
        if (past) {
            // Put back exactly on the limit before the direction is reversed, so the drift of this
            // same frame already leads inward.
            s.lean = Sign(s.lean) * maxLean;
            flip = true;
        } else if (s.driftTimer > 0.0f && s.rateTimer > 0.0f) {
        } else if (s.driftTimer > 0.0f) {
            // The rate timer has run out but the drift timer has not: a new speed is drawn while
            // the direction and the drift timer stay.
            s.driftRate = Draw(t.rateBounds[0] * kDegreesToRadians, t.rateBounds[1] * kDegreesToRadians);
            if (s.driftNegative) s.driftRate = -s.driftRate;
            s.rateTimer = Draw(t.rateTimeBounds[0], t.rateTimeBounds[1]);
        } else {
            flip = true;
        }
        // Every turn of the drift redraws its rate and both timers, whether the limit or the drift
        // timer caused it.
        if (flip) DrawDrift(s, t, !s.driftNegative);
        s.lean += s.driftRate * dt;
    }
    // 6. The stick against the beam and against the lean.
    const MoveStickFilter* stick = Stick(agent);
    const bool pushed = StickPushed(stick);
    const float inputHeading = GetInputHeading(s, agent, (data->beamFlags & kBeamFlagRelativeStick) != 0);
    const float beamAngle = qel::AngleWrapPi(inputHeading - s.targetHeading);
    // The balance point is the beam heading plus the lean. With a lean of 0.2 and the stick
    // straight along the beam, the deviation is -0.2.
    const float deviation = qel::AngleWrapPi(inputHeading - (s.targetHeading + s.lean));
    const float absDev = std::fabs(deviation);
    // 7. Counter-steering, reversals, the wiggle penalty and the danger.
    float penalty = 0.0f, excess = 0.0f;
    int32_t newSide = 0;
    if (paused || arriving) {
        s.safeTime += dt;
    } else {
        // Being nearer to the lean than at the last stored stick angle counts as a correction and
        // restarts the clock. This has to be judged before lastStickAngle is changed below.
        if (std::fabs(qel::AngleWrapPi(s.lastStickAngle - s.lean)) > absDev || s.dangerTime > s.sinceCorrection)
            s.sinceCorrection = 0.0f;
        bool reversal = false;
        // Compared with the last stored angle, not with the last frame, so slow movement adds up:
        // two changes of 0.06 reach 0.12 and pass the dead band together.
        const float d = qel::AngleWrapPi(beamAngle - s.lastStickAngle);
        if (d < -kReversalDeadBand) {
            reversal = s.stickSide == 1;
            s.stickSide = 2;
            s.lastStickAngle = beamAngle;
        } else if (d > kReversalDeadBand) {
            reversal = s.stickSide == 2;
            s.stickSide = 1;
            s.lastStickAngle = beamAngle;
        }
        // Taken before the reversal time is renewed, so on a reversal it still holds the full gap
        // since the previous one.
        const float since = s.elapsed - s.lastReversalTime;
        if (reversal) {
            const float w = t.reversalWeight;
            // A running average in which the weight favours the old value: with weight 0.5, an
            // average of 0.6 s and a new gap of 0.2 s give 0.4 s.
            s.reversalInterval = (1.0f - w) * since + w * s.reversalInterval;
            s.lastReversalTime = s.elapsed;
        }
        // Both the average and the current gap must be short, so the penalty ends once the stick
        // has gone long enough without a reversal.
        if (s.reversalInterval < t.wiggleInterval && since < t.wiggleInterval) {
            // With an interval of 0.5 s, an average of 0.2 s and a scale of 0.5 the penalty is
            // 0.3, which leaves 70 percent of the danger and hold times.
            penalty = (t.wiggleInterval - s.reversalInterval) / t.wiggleInterval * t.penaltyScale;
            dangerLimit *= 1.0f - penalty;
            holdTime *= 1.0f - penalty;
            // The safe band narrows but keeps at least a quarter of its width. The outer limit is
            // reduced next and held at or above the new safe limit.
            safe = Clamp(safe - penalty, 0.25f * safe, safe);
            maxDev = Clamp(maxDev - penalty, safe, maxDev);
        }
        if (absDev > safe) {
            // A band of no width measures the excess over half a turn.
            const float width = maxDev > safe ? maxDev - safe : kPi;
            // Zero at the edge of the safe band and one at the outer limit: with limits of 0.2 and
            // 0.6, a deviation of 0.3 gives 0.25.
            excess = Clamp((absDev - safe) / width, 0.0f, 1.0f);
            if (deviation > safe) {
                newSide = 1;
                excess = -excess;
            } else if (deviation < -safe) {
                newSide = 2;
            }
            // With this tuning flag, crossing to the other side inside the outer limit does not
            // open a new danger: the excess is dropped and the time counts as safe. The danger
            // time below still grows.
            if ((t.flags & kBeamTuningKeepSide) != 0 && absDev < maxDev && s.dangerSide != 0 && s.dangerSide != newSide) {
                newSide = 0;
                excess = 0.0f;
                s.safeTime += dt;
            } else {
                s.safeTime = 0.0f;
            }
            s.dangerTime += dt;
            bool veto = false;
            // Without the object data's flag a fall is possible at any lean; with it, the lean
            // parameter must first be near its end.
            bool atLimit = (data->beamFlags & kBeamFlagFallAtLimit) == 0;
            if (std::fabs(s.leanParam) >= kLeanLimitParam) {
                atLimit = true;
                s.maxLeanTime += dt;
                // At the end of the lean, pushing the stick holds off the fall until the hold time
                // is used up.
                veto = pushed && s.maxLeanTime < holdTime;
            }
            const bool falls = atLimit && !veto;
            // Past the outer limit, or after too long without a correction, the fall does not wait
            // for the danger time. The flag is rewritten on each frame in danger, so a veto can
            // also take it back.
            if (absDev > maxDev || s.sinceCorrection > t.correctionLimit)
                s.fallFlag = falls ? 1 : 0;
            else
                s.fallFlag = (s.dangerTime >= dangerLimit && falls) ? 1 : 0;
        } else {
            s.safeTime += dt;
        }
    }
    // 8. Recovery.
    if (s.safeTime > 0.0f && s.safeTime >= t.recoveryTime && s.dangerTime > 0.0f) {
        // Enough safe time wipes out the danger, its side and the fall flag together, so the next
        // danger starts from nothing.
        s.dangerTime = 0.0f;
        s.dangerSide = 0;
        s.maxLeanTime = 0.0f;
        s.fallFlag = 0;
        // A positive product means the drift is pushing the lean further out. The new drift gets
        // the opposite sign and leads back toward the centre.
        if ((t.flags & kBeamTuningCentreDrift) != 0 && s.lean * s.driftRate > 0.0f) DrawDrift(s, t, s.lean > 0.0f);
    }
    if (s.safeTime > 0.0f) {
        s.sinceCorrection = 0.0f;
        s.headingError = qel::AngleWrapPi(inputHeading - s.targetHeading);
        // While arriving, the lean follows the stick's angle, replacing the 0 set in step 5, so
        // balancing begins from where the stick points.
        if (arriving) s.lean = Clamp(beamAngle, -maxLean, maxLean);
    }
    // Zero is not stored, so the last dangerous side is remembered until the recovery above clears
    // it.
    if (newSide != 0) s.dangerSide = newSide;
    // 9. The slope along the walking direction.
    const float slope = Slope(player, s.segmentIndex, s.targetHeading);
    // 10. The lean parameter's target.
    const float r0 = t.blendRates[0], r1 = t.blendRates[1];
    float blendRate = r0;
    if (r0 != r1) {
        // Testing the outer limit first means the interpolation below runs only when the band has
        // a width to divide by. Halfway between the limits, rates of 2 and 6 give 4.
        if (absDev >= maxDev) blendRate = r1;
        else if (absDev > safe) blendRate = r0 + (r1 - r0) * (absDev - safe) / (maxDev - safe);
    }
    // A positive property 10 sets the top speed, then the object data's speed, then 1.
    float maxSpeed = SCActivity_Float(agent, kPropertyRate, 0.0f);
    if (!(maxSpeed > 0.0f)) maxSpeed = data->beamParamSpeed > 0.0f ? data->beamParamSpeed : 1.0f;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    const bool mirrored = processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0;
    s.mirrored = mirrored ? 1 : 0;
    // Mirrored animation swaps left and right, so the excess changes sign before it enters the
    // target.
    if (mirrored) excess = -excess;
    // A danger limit of 0 is reached the moment the danger starts.
    const float dangerFrac = dangerLimit > 0.0f ? s.dangerTime / dangerLimit : (s.dangerTime > 0.0f ? 1.0f : 0.0f);
    float target;
    if (!s.fallFlag) {
        // The danger share takes the sign of the excess, so both terms push the same way. An
        // excess of -0.5 and a danger share of 0.5 with weights 0.6 and 0.4 give -0.5.
        target = excess * data->beamDeviationWeight + data->beamDangerWeight * (excess < 0.0f ? -dangerFrac : dangerFrac);
    } else {
        float x = Clamp(-deviation / kHalfPi, -1.0f, 1.0f);
        if (mirrored) x = -x;
        // During a fall the present lean replaces the danger share. The root makes small
        // deviations count for more: 22.5 degrees is a quarter of the range and becomes 0.5.
        target = std::sqrt(std::fabs(x)) * Sign(x) * data->beamDeviationWeight + s.leanParam * data->beamDangerWeight;
    }
    target = Clamp(target, -1.0f, 1.0f);
    s.leanTarget = target;
    // 11. The parameter's motion.
    float step = data->beamParamAccel * dt;
    if (penalty > 0.0f) {
        // Quick wiggling slows the parameter's acceleration once the lean is larger than the
        // penalty, down to a tenth at the least; nearer the centre it speeds the parameter up
        // instead.
        if (std::fabs(s.leanParam) >= penalty) {
            step *= std::fmax(1.0f - penalty, 0.1f);
        } else {
            step *= 1.0f + penalty;
            maxSpeed *= 1.0f + penalty;
        }
    }
    const float wanted = Clamp((target - s.leanParam) * blendRate, -maxSpeed, maxSpeed) * dt;
    // Without an acceleration, or with no frame time, the wanted velocity is taken over at once.
    if (step > 0.0f)
        s.paramVelocity = MoveToward(s.paramVelocity, s.paramVelocity != wanted ? wanted : 0.0f, step);
    else
        s.paramVelocity = wanted;
    s.leanParam = Clamp(s.leanParam + s.paramVelocity * dt, -1.0f, 1.0f);
    // Turns the parameter into an angle within the band: with limits of 0.2 and 0.6, a parameter
    // of 0.5 gives 0.2, which is negated when the animation is not mirrored.
    s.outputLean = (maxDev - safe) * s.leanParam;
    if (!mirrored) s.outputLean = -s.outputLean;
    // 12. The output the graph's mode reads.
    if (processor == nullptr) return;
    // Type 7 takes the lean alone and type 23 adds the slope. Types 0 and 5 keep their parameters,
    // and other types have both reset.
    switch (processor->blendType) {
    case 7:
        processor->blendParams[0] = s.leanParam;
        break;
    case 23:
        processor->blendParams[0] = s.leanParam;
        // A slope of 30 degrees fills the range, so climbing at 15 degrees gives -0.5. The change
        // is limited to 1 a call, and going from one end to the other takes two calls.
        s.slopeParam = MoveToward(s.slopeParam, Clamp(-slope / (kPi / 6.0f), -1.0f, 1.0f), 1.0f);
        processor->blendParams[1] = s.slopeParam;
        break;
    case 0:
    case 5:
        break;
    default:
        s.leanParam = s.slopeParam = 0.0f;
        processor->blendParams[0] = processor->blendParams[1] = 0.0f;
        break;
    }
}

// One frame of the half turn on the beam. The turn speed runs toward the share of a quarter turn
// still left, and near the middle the beam heading, side, mirroring and foot are swapped so that
// the second half continues from the opposite heading.
void UpdateTurn(BeamBalanceState& s, Agent* agent, bool firstFrame) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    const bool requested = processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0;
    const float dt = gGT.frameTime;
    const float yaw = instance->rotation.z;
    // 1. The turn side: true turns on the mirrored side.
    bool side = requested;
    if (firstFrame) {
        s.turnSpeed = 0.0f;
        s.slopeParam = 0.0f;
        if (processor != nullptr) processor->blendParams[0] = processor->blendParams[1] = 0.0f;
        // With a released stick the goal becomes the present facing, not a heading left over from
        // earlier.
        s.lastStickHeading = yaw;
        // A player already facing off the beam turns on that side. Inside the dead band the side
        // stays the one the animation is mirrored for.
        const float d = qel::AngleWrapPi(yaw - s.targetHeading);
        if (d < -kReversalDeadBand) side = true;
        else if (d > kReversalDeadBand) side = false;
    }
    // 2-3. The goal.
    const MoveStickFilter* stick = Stick(agent);
    const bool pushed = StickPushed(stick);
    if (pushed) s.lastStickHeading = stick->stickWorldHeading;
    const bool toBeam = SCActivity_Bool(agent, kPropertyTurnToBeam, false) ||
                        (agent->objectData != nullptr && (agent->objectData->beamFlags & kBeamFlagTurnToBeam) != 0 && !pushed);
    const float goal = toBeam ? qel::AngleWrapTwoPi(s.targetHeading) : s.lastStickHeading;
    // Kept in step with the goal, because GetInputAngle returns it when the stick is released.
    s.lastStickAngle = qel::AngleWrapPi(goal - s.targetHeading);
    // 4. The step.
    float step = std::fmin(1.0f, dt);
    float rate = 0.0f;
    // A positive property is a rate per second, capped at 1 a frame; a property that is present
    // but not positive gives a slow 0.1 a second.
    if (agent->ReadFloatProperty(kPropertyRate, &rate)) step = rate > 0.0f ? std::fmin(1.0f, rate * dt) : 0.1f * dt;
    // 5-7. What is left of the turn, and its completion.
    float remaining = qel::AngleWrapPi(qel::AngleWrapTwoPi(goal) - qel::AngleWrapTwoPi(s.targetHeading));
    const float absRemaining = std::fabs(remaining);
    const float absSpeed = std::fabs(s.turnSpeed);
    // The swap needs a goal between a little over 90 and 120 degrees away, a turn speed near its
    // full value and a player still aligned with the old heading.
    if (kHalfPi + 0.01f < absRemaining && absRemaining < 2.0f * kPi / 3.0f && absSpeed >= 1.0f - step && absSpeed > 0.5f &&
        std::fabs(qel::AngleWrapPi(yaw - s.targetHeading)) < 0.01f) {
        s.turnedHeading = qel::AngleWrapTwoPi(s.targetHeading + kPi);
        // Removing the old side's angle gives the segment's own heading, to which the new side's
        // is added. From heading 1.0 along the beam, the target becomes about 4.14 against it.
        s.targetHeading -= SideAngle(player->beamSide);
        player->beamSide = player->beamSide == kSideAgainst ? kSideAlong : kSideAgainst;
        s.targetHeading = qel::AngleWrapTwoPi(s.targetHeading + SideAngle(player->beamSide));
        // Measured again from the new heading: a goal 100 degrees away on one side is now 80
        // degrees away on the other.
        remaining = qel::AngleWrapPi(qel::AngleWrapTwoPi(goal) - s.targetHeading);
        // The speed moves over by two to match the new direction, 1.0 becoming -1.0, so its size
        // carries on through the swap. The side flips with it, or the sign test below would set it
        // to 0.
        s.turnSpeed = Clamp(s.turnSpeed - 2.0f * Sign(s.turnSpeed), -1.0f - step, 1.0f + step);
        side = !side;
        const int32_t foot = player->footSupport;
        // The supporting foot changes over as well; a value other than 1 or 2 becomes 0.
        player->footSupport = foot == 1 ? 2 : (foot == 2 ? 1 : 0);
    } else {
        // More than a quarter turn counts as a quarter, which keeps the wanted speed within -1 and
        // 1.
        remaining = Clamp(remaining, -kHalfPi, kHalfPi);
    }
    // 8. The turn speed, never against the turn side.
    const float wanted = remaining / kHalfPi;
    s.turnSpeed = firstFrame ? wanted : MoveToward(s.turnSpeed, wanted, step);
    // The mirrored side allows negative speeds and the other side positive ones; a speed of the
    // wrong sign stops the turn instead of running it backward.
    if ((side && s.turnSpeed > 0.0f) || (!side && s.turnSpeed < 0.0f)) s.turnSpeed = 0.0f;
    if (processor == nullptr) return;
    // 9. The slope under the turning player.
    if (player->m_support == nullptr) {
        processor->blendParams[0] = processor->blendParams[1] = 0.0f;
        return;
    }
    // Uses the player's real yaw, since the facing sweeps across the beam during the turn, where
    // Update uses the beam heading.
    const float slopeWanted = Clamp(-Slope(player, SegmentUnder(player), yaw) / (kPi / 6.0f), -1.0f, 1.0f);
    s.slopeParam = firstFrame ? slopeWanted : MoveToward(s.slopeParam, slopeWanted, 1.0f);
    // 10. The output the graph's mode reads.
    const auto applySide = [&] {
        // Mirroring is changed only when the side differs from what the processor had at the start
        // of the frame.
        if (side == requested) return;
        processor->SetMirrored(side);
        processor->RecomputeMirrorFlags();
    };
    switch (processor->blendType) {
    case 2:
        // The size alone is passed on, as the direction is expressed by mirroring.
        processor->blendParams[0] = std::fabs(s.turnSpeed);
        applySide();
        break;
    case 7:
    case 5:
        processor->blendParams[0] = s.slopeParam;
        processor->blendParams[1] = std::fabs(s.turnSpeed);
        if (processor->blendType == 5) applySide();
        break;
    default:
        break;
    }
    // Read back from the processor, because the types that skip applySide leave its mirroring
    // unchanged whatever side was worked out.
    s.mirrored = (processor->flags & kAnimProcessorUseMarkerB) != 0 ? 1 : 0;
}

}  // namespace BeamBalance

// The four entry points work on the same state inside the agent, so heading, stick angle and
// mirroring carry over between turning and balancing. The agent must not be null, since its state
// is taken by reference before the checks run.
void PSCAF_P_Beam_Turn(Agent* agent) { BeamBalance::UpdateTurn(agent->beamBalance, agent, false); }
void PSCAF_P_Beam_Balance(Agent* agent) { BeamBalance::Update(agent->beamBalance, agent); }
void PSCAF_X_Beam_ClearFall(Agent* agent) { BeamBalance::ClearFall(agent->beamBalance); }
void PSCAF_P_Beam_Realign(Agent* agent) { BeamBalance::Realign(agent->beamBalance, agent); }
