// The player's conditions on the movement stick: its magnitude against the
// speed zones and its direction against the facing, the aim point or the
// movement, through the sector and left/right tests.
#include <cmath>
#include <cstdio>

#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "game/statecontrol/sc_combat_conditions.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "input/input_controller.h"
#include "input/input_device.h"
#include "input/input_mode.h"
#include "instance/record/instance.h"
#include "instance/record/player_tuning.h"
#include "instance/markup/markup_item.h"

namespace {

// Cases 30 to 33 of PSCCF_MoveDir count the stick's heading just above this magnitude. At 0.2 or
// below the heading is taken as 0, so the tested angle becomes the negated heading to the aim
// point.
constexpr float kAimStickMagnitude = 0.2f;
// Stick returns a reference, so its fallback has to outlive the call; a local object here would
// leave callers with a dangling reference.
const MoveStickFilter kNoStick{};

// The player's filter; a still, unbound one for an agent without a player.
const MoveStickFilter& Stick(const Agent* agent) {
    // Callers get the live filter, not a copy: a reference held while the filter is updated shows
    // the new values.
    const Player* player = agent->player;
    return player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->moveStick : kNoStick;
}

// Yaw in radians. Without an owner it is 0, which a caller cannot tell from a real facing of 0.
float Facing(const Agent* agent) { return agent->owner != nullptr ? agent->owner->rotation.z : 0.0f; }

// The heading from the owner to the player's aim point.
float AimPointHeading(const Agent* agent) {
    // Callers subtract this heading, so the 0 for a missing owner or player leaves their other
    // operand unchanged.
    if (agent->owner == nullptr || agent->player == nullptr) return 0.0f;
    return qel::Vector3YawFromTo(agent->owner->position, agent->player->aimPoint);
}

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;

// The segment of `item` a position along it lies on (integer part; a
// position that is not finite or below 0 reads segment 0), or false when the
// item gives none.
bool SegmentAt(const MarkupItem* item, float position, qel::Vector3* first, qel::Vector3* second, float* fraction) {
    if (item == nullptr) return false;
    // Converting a float outside the int32_t range is undefined behaviour, so the range is checked
    // before the cast. The bound is the last float below 2^31, where neighbouring floats are 128
    // apart. A position of 2.75 is usable and gives segment 2 with fraction 0.75; NaN, infinity
    // and -1 give segment 0 with fraction 0.
    const bool usable = std::isfinite(position) && position >= 0.0f && position < 2147483520.0f;
    const int32_t segment = usable ? static_cast<int32_t>(position) : 0;
    // On failure the fraction is left unwritten, so callers have to test the result before they
    // use it.
    if (!MarkupItem::GetSegment(item, segment, *first, *second)) return false;
    if (fraction != nullptr) *fraction = usable ? position - static_cast<float>(segment) : 0.0f;
    return true;
}

// The heading along `item`'s segment at `position`; 0 for a segment of no
// length. False without a segment.
bool SegmentHeading(const MarkupItem* item, float position, float* heading) {
    qel::Vector3 a, b;
    // A false return leaves *heading as it was; callers preset their own variable.
    if (!SegmentAt(item, position, &a, &b, nullptr)) return false;
    // Length is judged on x and y alone, so a vertical segment also reads as heading 0.
    const qel::Vector3 d = b - a;
    *heading = d.x != 0.0f || d.y != 0.0f ? qel::Vector3ToYaw(d) : 0.0f;
    return true;
}

const MarkupItem* AttachItem(const Agent* agent) { return agent->player != nullptr ? agent->player->m_support : nullptr; }

}  // namespace

// Heading of the horizontal movement, with the facing standing in when x and y are both 0. A
// difference taken against it therefore stays meaningful for an agent at rest. The owner is
// checked before PLAYER_GetMoveDirection is asked.
float MovementHeading(const Agent* agent) {
    if (agent->owner == nullptr) return 0.0f;
    qel::Vector4 m;
    PLAYER_GetMoveDirection(m, agent);
    return m.x != 0.0f || m.y != 0.0f ? qel::Vector3ToYaw(qel::Vector3(m.x, m.y, 0.0f)) : Facing(agent);
}

// The speed conditions differ just in the number they hand to SCCTest_MoveSpeed; the comparison
// with the speed zones is left to that function.
bool PSCCF_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCTest_MoveSpeed(agent, scratch, item, Stick(agent).magnitude);
}

// Mixed sources: the test runs on the link parent, but the magnitude comes from this agent's own
// stick. Without a parent the result is false straight away.
bool PSCCF_MoveSpeedLinked(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (agent->linkParent == nullptr) return false;
    return SCCTest_MoveSpeed(agent->linkParent, scratch, item, Stick(agent).magnitude);
}

// Uses the speed recorded in the agent's motion, so it can differ from PSCCF_MoveSpeed while the
// stick is held but the agent is not moving accordingly.
bool PSCCF_MoveSpeedPlayer(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCTest_MoveSpeed(agent, scratch, item, agent->motion.moveSpeed);
}

// The comparison code chooses what the stick is measured against, and the one sector test at the
// end judges the resulting angle. Codes 26 to 29, 38 and 39 take angle B, 30 to 33 the aim point,
// 34 to 37 the movement, 40 angle A, 41 to 44 the player-relative heading and 45 to 48 angle C. A
// new code needs a branch here, otherwise it is reported and tested with angle 0.
bool PSCCF_MoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const MoveStickFilter& stick = Stick(agent);
    const float h = GetFacingHeadingWrapped(&stick);
    const int32_t c = SCCond_GetComparison(item);
    float angle = 0.0f;
    if (c >= 30 && c <= 33)
        angle = (stick.magnitude > kAimStickMagnitude ? h : 0.0f) - AimPointHeading(agent);
    else if (c >= 34 && c <= 37)
        angle = h - MovementHeading(agent);
    else if (c == 40)
        angle = stick.AngleA();
    else if (c >= 45 && c <= 48)
        angle = stick.AngleC();
    else if (c >= 41 && c <= 44)
        angle = agent->player != nullptr && agent->player->m_stateControl != nullptr
                    ? PlayerSC_StickRelativeHeading(&agent->player->m_stateControl->moveStick, agent->player)
                    : 0.0f;
    else if ((c >= 26 && c <= 29) || c == 38 || c == 39)
        angle = stick.AngleB();
    else
        SCCond_Unhandled("PSCCF_MoveDir", c);
    // A difference of two headings can leave the range of -pi to pi. For example 3.0 - (-3.0) =
    // 6.0 wraps to about -0.28, the short way round.
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(angle));
}

bool PSCCF_StickLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirLeftOrRight(agent, scratch, item, Stick(agent).AngleB());
}

// The held heading minus the facing, wrapped like every other angle (unwrapped,
// 170 degrees against -170 would land outside every sector).
bool PSCCF_HeldHeadingVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(Stick(agent).heldHeading[0] - Facing(agent)));
}

// The stick's angle relative to the player in degrees: 78 at least the
// operand, 79 at most, 80 equal.
bool PSCCF_StickAngleDegrees(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // An angle B of 0.5 radians is compared as about 28.65 degrees. The operand in the condition
    // therefore has to be in degrees, unlike the angles passed to the sector tests.
    constexpr float kRadiansToDegrees = 57.29578f;
    // An id other than 78 and 79 falls through to mode 0, the equality test.
    const int32_t mode = item->id == 78 ? 1 : item->id == 79 ? 2 : 0;
    return SCCond_CompareFloat(agent, item, Stick(agent).AngleB() * kRadiansToDegrees, mode);
}

// 59: the stick's heading against the heading to the aim point; 67: the
// heading to the aim point against the facing.
bool PSCCF_MoveDirToAimPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const float h = GetFacingHeadingWrapped(&Stick(agent));
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(h - AimPointHeading(agent)));
}

bool PSCCF_AimPointVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The stick plays no part here. An aim heading of 1.5 with a facing of 0.5 gives 1.0, and
    // swapping the operands would mirror left and right.
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(AimPointHeading(agent) - Facing(agent)));
}

// Measures the direction of the owner's velocity instead of the stick. Codes 26 to 29 read it
// relative to the player, codes 30 to 33 relative to the direction from the owner to the stick
// point.
bool PSCCF_MoveDirMomentum(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Instance* owner = agent->owner;
    const Player* player = agent->player;
    const int32_t c = SCCond_GetComparison(item);
    float angle = 0.0f;
    if (owner != nullptr && player != nullptr && c >= 26 && c <= 33) {
        // The velocity takes three consecutive floats of the motion array, starting at
        // kInstanceMotionVelocity.
        const qel::Vector3 v(owner->motion[kInstanceMotionVelocity], owner->motion[kInstanceMotionVelocity + 1],
                             owner->motion[kInstanceMotionVelocity + 2]);
        if (c <= 29) {
            // The heading of the velocity in the player's own frame, where
            // the facing has heading 0.
            const qel::Vector3 local = player->RotateToLocal(v);
            angle = local.x != 0.0f || local.y != 0.0f ? qel::Vector3ToYaw(local) : 0.0f;
        } else {
            const qel::Vector3 point(player->stickPoint.x, player->stickPoint.y, player->stickPoint.z);
            // Without horizontal velocity there is no heading to take, so the facing is used
            // instead.
            const float heading = v.x != 0.0f || v.y != 0.0f ? qel::Vector3ToYaw(v) : Facing(agent);
            angle = heading - qel::Vector3YawFromTo(owner->position, point);
        }
    } else if (c < 26 || c > 33) {
        // Reached just for a code outside 26 to 33. A missing owner or player with a valid code is
        // not reported; the test then runs with angle 0.
        SCCond_Unhandled("PSCCF_MoveDirMomentum", c);
    }
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(angle));
}

bool PSCCF_StickDirToStickPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Instance* owner = agent->owner;
    const Player* player = agent->player;
    // Stays 0 without an owner or player, which leaves the stick's own heading as the tested
    // angle.
    float toPoint = 0.0f;
    if (owner != nullptr && player != nullptr)
        toPoint = qel::Vector3YawFromTo(owner->position,
                                        qel::Vector3(player->stickPoint.x, player->stickPoint.y, player->stickPoint.z));
    const float h = GetFacingHeadingWrapped(&Stick(agent));
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(h - toPoint));
}

// Runs the aim stick's length through the same zone test as the movement stick; without a player
// the length is 0.
bool PSCCF_AimSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const float length = agent->player != nullptr ? PLAYER_AimStickLength(agent->player) : 0.0f;
    return SCCTest_MoveSpeed(agent, scratch, item, length);
}

// Answers directly from the sector, with no condition item or scratch, so negation and caching do
// not apply. Cases 26 to 29 stand for the sector values 1, 2, 4 and 8: case 28 has index 2 and
// matches sector 4.
bool PSCCF_MoveDirByZone(Agent* agent, int32_t zoneCase) {
    static constexpr int32_t kZoneOfCase[4] = {1, 2, 4, 8};
    // Keeps the table index within 0 to 3.
    if (zoneCase < 26 || zoneCase > 29) return false;
    return PSCCF_MoveDirSectorOf(agent, Stick(agent).AngleB()) == kZoneOfCase[zoneCase - 26];
}

bool PSCCF_MoveDirVsVector(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const float h = GetFacingHeadingWrapped(&Stick(agent));
    float vector = 0.0f;
    if (agent->player != nullptr) {
        const qel::Vector4& v = agent->player->moveVector;
        // A zero vector has no heading; the 0 set above then leaves the stick's heading unchanged.
        if (v.x != 0.0f || v.y != 0.0f) vector = qel::Vector3ToYaw(qel::Vector3(v.x, v.y, 0.0f));
    }
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(h - vector));
}

// The balance sway: 26 and 27 by sector, 28 and 29 left or right. An angle
// of exactly 0 reads as a touch to the right so a balancer always leans.
bool PSCCF_MoveDirUnbalanced(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    float angle = qel::AngleWrapPi(agent->motion.balanceAngle);
    // Done after the wrap, so that an angle which wraps to 0 is also caught.
    if (angle == 0.0f) angle = -0.01f;
    const int32_t c = SCCond_GetComparison(item);
    // Codes 28 and 29 mean left or right here, while in PSCCF_MoveDir they are sectors. An
    // unhandled code is reported and fails.
    if (c == 26 || c == 27) return PSCCF_MoveDirTest(agent, scratch, item, angle);
    if (c == 28 || c == 29) return PSCCF_MoveDirLeftOrRight(agent, scratch, item, angle);
    SCCond_Unhandled("PSCCF_MoveDirUnbalanced", c);
    return false;
}

bool PSCCF_MoveDirToAttachPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* player = agent->player;
    // With no jump target there is no direction to test, so the basic answer is false. Returning
    // SCCond_IsNegated applies the negation to it: false for a plain condition, true for a negated
    // one. The markup tests below do the same.
    if (player == nullptr || player->m_jumpTarget.item == nullptr || agent->owner == nullptr)
        return SCCond_IsNegated(item);
    const qel::Vector4& p = player->m_jumpTarget.point;
    const float to = qel::Vector3YawFromTo(agent->owner->position, qel::Vector3(p.x, p.y, p.z));
    const float h = GetFacingHeadingWrapped(&Stick(agent));
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(h - to));
}

// Condition 70 keeps the difference as it is (it tells the two ends apart);
// the others fold it, so that walking either way along a segment is alike.
bool PSCCF_MarkupHeadingTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle) {
    float segment = 0.0f;
    if (agent->player == nullptr || !SegmentHeading(AttachItem(agent), agent->player->supportPosition, &segment))
        return SCCond_IsNegated(item);
    float d = qel::AngleWrapPi(angle - segment);
    // Turns a heading that points against the segment around by half a turn, so the result lies
    // within a quarter turn of the segment. A difference of 2.5 becomes 2.5 + 3.14 = 5.64, which
    // wraps to about -0.64; one of 0.6 is kept.
    if (SCCondition_GetId(item) != 70 && std::fabs(d) > kHalfPi) d = qel::AngleWrapPi(d + kPi);
    return PSCCF_MoveDirTest(agent, scratch, item, d);
}

bool PSCCF_MoveDirAlongAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MarkupHeadingTest(agent, scratch, item, Stick(agent).AngleA());
}

bool PSCCF_MarkupHeadingFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MarkupHeadingTest(agent, scratch, item, Facing(agent));
}

// 73 by sector, 74 left or right: the stick's angle A against the attach
// item's direction (angle A itself without an attach item).
bool PSCCF_MoveDirAlongMarkupStick(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    float segment = 0.0f;
    float angle = Stick(agent).AngleA();
    // A missing segment does not end the test as it does in PSCCF_MarkupHeadingTest. The
    // difference is also not folded, so the two directions along the segment stay distinct.
    if (agent->player != nullptr && SegmentHeading(AttachItem(agent), agent->player->supportPosition, &segment))
        angle = qel::AngleWrapPi(angle - segment);
    if (SCCondition_GetId(item) == 74) return PSCCF_MoveDirLeftOrRight(agent, scratch, item, angle);
    return PSCCF_MoveDirTest(agent, scratch, item, angle);
}

// With `which` at 0 the yaw is compared with the player's support at its support position; another
// value selects the jump target's item and segment index.
bool PSCCF_MoveDirAlongMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float yaw,
                              int32_t which) {
    const Player* player = agent->player;
    if (player == nullptr) return SCCond_IsNegated(item);
    const MarkupItem* markup = which == 0 ? player->m_support : player->m_jumpTarget.item;
    const float position = which == 0 ? player->supportPosition : static_cast<float>(player->m_jumpTarget.index);
    float segment = 0.0f;
    if (!SegmentHeading(markup, position, &segment)) return SCCond_IsNegated(item);
    // Taking the absolute value first makes both sides of the segment alike: 0.6 and -0.6 both
    // give 0.6. Beyond a quarter turn the fold gives a value at or below 0, so 2.5 and -2.5 both
    // give about -0.64.
    float angle = std::fabs(qel::AngleWrapPi(yaw - segment));
    if (angle > kHalfPi) angle = qel::AngleWrapPi(angle + kPi);
    return PSCCF_MoveDirTest(agent, scratch, item, angle);
}

bool PSCCF_FacingAlongMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirAlongMarkup(agent, scratch, item, Facing(agent), 0);
}

// The attach point is the point at the attach position on its segment; the
// vector to it is read in the owner's own axes.
bool PSCCF_MoveDirSphericalToAttach(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* player = agent->player;
    qel::Vector3 a, b;
    float t = 0.0f;
    // The order matters: the player is checked before its support position is read as an argument
    // of SegmentAt.
    if (player == nullptr || agent->owner == nullptr || !SegmentAt(AttachItem(agent), player->supportPosition, &a, &b, &t))
        return SCCond_IsNegated(item);
    // Interpolates along the segment by the fraction: position 3.25 on a segment from (0,0,0) to
    // (4,0,0) gives (1,0,0). The owner's position is subtracted before the rotation, because the
    // result is turned as a direction and not as a point.
    qel::Vector3 local = a + (b - a) * t - agent->owner->position;
    RotateVectorToLocal(agent, local);
    return PSCCF_MoveDirSpherical(agent, scratch, item, local);
}

bool PSCCF_MoveRequestKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The direction code reaches SCCond_DirectionCase through the scratch, so it has to be stored
    // first. A code already cached there is kept.
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, Stick(agent).directionCode);
    return SCCond_DirectionCase(agent, scratch, item);
}

// Classifies where uphill along the support lies, seen from the facing: 1 ahead, 2 behind, 4 for a
// positive sideways angle, 3 for a negative one and 0 when nothing can be measured.
int32_t PSCCF_SupportSlopeMeasure(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return 0;
    const MarkupItem* support = player->m_support;
    // The position is kept on the item: one past its last segment reads the
    // last segment (GetSegment's rule).
    qel::Vector3 a, b;
    if (!SegmentAt(support, player->supportPosition, &a, &b, nullptr)) return 0;
    qel::Vector3 d = b - a;
    // The slope runs uphill; a level segment keeps its own direction.
    if (d.z < 0.0f) d = qel::Vector3(-d.x, -d.y, -d.z);
    // A vertical segment has no horizontal heading to compare with the facing.
    if (d.x == 0.0f && d.y == 0.0f) return 0;
    const float relative = qel::AngleWrapPi(qel::Vector3ToYaw(d) - Facing(agent));
    const float along = std::cos(relative), across = std::sin(relative);
    // The larger component decides, and an exact tie goes to the sideways cases. Uphill at 2.0
    // with a facing of 0.5 gives 1.5: the cosine is about 0.07 and the sine about 1.0, so the
    // result is 4.
    if (std::fabs(along) > std::fabs(across)) return along >= 0.0f ? 1 : 2;
    return across >= 0.0f ? 4 : 3;
}

namespace {
constexpr uint32_t kSupportFlagSlopeWalk = 0x1000000;

int32_t SupportSlope(Agent* agent) {
    const MarkupItem* support = agent->player != nullptr ? agent->player->m_support : nullptr;
    if (support == nullptr) return 0;
    // The flag lets an item be measured even when it fails the horizontal test. Without the flag,
    // an item that is not horizontal enough reads 0.
    if ((support->flags & kSupportFlagSlopeWalk) == 0 && !MARKUP_IsHorizontalEnough(support)) return 0;
    return PSCCF_SupportSlopeMeasure(agent);
}
}  // namespace

// The measured sector's five cases are the direction-code cases.
bool PSCCF_SupportSlopeTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCond_DirectionCase(agent, scratch, item);
}

bool PSCCF_SupportSlopeDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Has to run first: PSCCF_SupportSlopeTest measures nothing itself and works from the scratch.
    SCCond_Measured(agent, scratch, &SupportSlope);
    return PSCCF_SupportSlopeTest(agent, scratch, item);
}

bool PSCCF_MoveDirDownhill(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t c = SCCond_GetComparison(item);
    float angle = 0.0f;
    if (c < 26 || c > 33) {
        SCCond_Unhandled("PSCCF_MoveDirDownhill", c);
    } else if (agent->player != nullptr && agent->owner != nullptr) {
        qel::Vector3 down;
        // On nearly level ground this gives the owner's facing, so codes 26 to 29 then read as
        // straight ahead. It leaves `down` unwritten without a player or owner, which is why both
        // are checked above.
        PlayerSC_DownhillDirection(down, agent);
        const qel::Vector3 flat(down.x, down.y, 0.0f);
        if (flat.x != 0.0f || flat.y != 0.0f) {
            if (c <= 29) {
                const qel::Vector3 local = agent->player->RotateToLocal(flat);
                angle = local.x != 0.0f || local.y != 0.0f ? qel::Vector3ToYaw(local) : 0.0f;
            } else {
                angle = qel::Vector3ToYaw(flat) - AimPointHeading(agent);
            }
        }
    }
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(angle));
}

bool PSCCF_AttachHeightReached(Agent* agent, ConditionScratch*, const SCCondition* item) {
    constexpr float kUnitsPerTolerance = 3.1605f;
    // Read before the latch is updated, so the call that first finds the height reached still
    // reports the earlier state and the next one reports it as reached. This function sets the
    // latch but does not clear it.
    const bool reached = agent->motion.attachHeightLatch != 0;
    const Player* player = agent->player;
    if (player != nullptr) {
        const float tolerance =
            agent->objectData != nullptr ? agent->objectData->attachHeightTolerance * kUnitsPerTolerance : 0.0f;
        // Either a height error within the tolerance or an expired jump timer sets the latch.
        // Without object data the tolerance is 0.
        if (PlayerSC_AttachHeightError(player) <= tolerance || player->m_jumpTarget.timer <= 0.0f)
            agent->motion.attachHeightLatch = 1;
    }
    // Comparing the two flags for inequality applies the negation.
    return reached != SCCond_IsNegated(item);
}

namespace {
int32_t SupportSegment(Agent* agent) {
    const float p = agent->player != nullptr ? agent->player->supportPosition : 0.0f;
    // The limits keep the cast within int32_t. Unlike SegmentAt, negative positions are kept and
    // truncated toward 0: -1.5 gives -1.
    return std::isfinite(p) && p > -2.0e9f && p < 2.0e9f ? static_cast<int32_t>(p) : 0;
}
}  // namespace

bool PSCCF_PlayerCounter(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The value compared is the segment number from SupportSegment. Id 49 selects mode 0, id 50
    // mode 1 and another id mode 2.
    const int32_t mode = item->id == 49 ? 0 : item->id == 50 ? 1 : 2;
    return SCCondTest_CompareInt(agent, scratch, item, SCCond_Measured(agent, scratch, &SupportSegment), mode);
}
