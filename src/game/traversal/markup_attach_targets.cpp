// The attach routines by target kind: each decides where on which item the
// player attaches, writes the player's attach state and then aligns the
// player at once or installs the anim target that steers the animation onto
// the point.
#include <cstddef>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/expr_evaluator.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/traversal/jump_query.h"
#include "game/player/markup_attach_points.h"
#include "game/traversal/markup_geometry.h"
#include "game/traversal/markup_space_tests.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/traversal/traversal_hooks.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"
#include "game/player/player_accessors.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kTwoPi = 6.28318530717959f;
// Multiplies degrees into radians. The angles handled here are radians, while some tuning values
// and property 67 are given in degrees and pass through this factor first.
constexpr float kDegrees = 0.01745329238474369f;
const Vector3 kUp(0.0f, 0.0f, 1.0f, 0.0f);
// Offsets of the markup tuning entry the attach poses read.
constexpr uint32_t kTuningBlends = 0;      // four floats
// These are byte offsets into the tuning block. The first two scale the jump's vertical velocity
// when rising and when falling; the third is the hang blend at zero vertical velocity.
constexpr uint32_t kTuningQAbove = 24, kTuningQBelow = 28, kTuningQBase = 36;
constexpr uint32_t kTuningBlendMax = 40;   // kind 80's blend limit
constexpr uint32_t kTuningHangHeight = 44;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, 0.0f, 0.0f); }
float Yaw(const Vector3& v) { return qel::Vector3ToYaw(v); }
// Turns a position along an item into its segment index: 2.75 gives 2. The range test comes before
// the cast because converting a float that does not fit an int32_t is undefined; NaN, infinities
// and huge values give 0.
int32_t Floor(float x) { return std::isfinite(x) && x > -2.0e9f && x < 2.0e9f ? static_cast<int32_t>(std::floor(x)) : 0; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The result can be null, so callers test it and put 0 in place of each value they would have
// read.
const PlayerAttachTuning* TuningOf(const Agent* agent) {
    return PLAYER_GetAttachTuning(PLAYER_GetObjectData(agent->owner));
}
const PlayerObjectData* DataOf(const Agent* agent) { return PLAYER_GetObjectData(agent->owner); }
int32_t RequestType(const Agent* agent) { return agent->current != nullptr ? agent->current->animation.type : 0; }
int32_t AnimIndex(const Agent* agent) { return agent->current != nullptr ? agent->current->animation.id : -1; }
// The fallback stands in only for a missing property. One that is present and holds 0 returns 0.
float PropFloat(const Agent* agent, int32_t id, float fallback, bool* found = nullptr) {
    const SCProperty* p = agent->GetPropertyValue(id);
    if (found != nullptr) *found = p != nullptr;
    return p != nullptr ? SCPROPERTY_GetFloat(p) : fallback;
}

// The pose on the player's attach state, with the tuning's blends.
AttachPose PoseOf(const Agent* agent, const MarkupItem* item) {
    // The pose is a snapshot of the attach state at the time of the call. Write the direction,
    // point, segment direction and turned hand offset first; later changes to the player do not
    // reach a pose already built.
    const Player* p = agent->player;
    AttachPose pose;
    pose.direction = p->attachDirection;
    pose.point = p->attachPoint;
    pose.secondDirection = p->segmentDirection;
    pose.handOffset = p->attachState.rotatedHandOffset;
    for (int32_t i = 0; i < 4; ++i)
        pose.blends[i] = MarkUpAttach_TuningFloat(p, item, kTuningBlends + 4 * static_cast<uint32_t>(i));
    pose.mirror = 1;
    return pose;
}

// The stored offset depends on the instance's yaw, so it goes stale when the player turns. Call
// this before PoseOf when the pose should carry the present yaw.
void TurnHandOffset(Player* p) { p->attachState.rotatedHandOffset = qel::Vector4(MarkUpAttach_RotatedHandOffset(p)); }

// The segment `s` of the item as a unit direction; false without one.
bool SegmentDirection(const MarkupItem* item, int32_t s, Vector3& a, Vector3& b, Vector3& d) {
    // False can mean no item, no such segment or a segment without length. In the last case a and
    // b are already filled although d is not usable.
    return item != nullptr && MarkupItem::GetSegment(item, s, a, b) && MarkupVector_Unit(b - a, d);
}

}  // namespace

// ---- Helpers ----

float MarkUpAttach_TuningFloat(const Player* player, const MarkupItem* item, uint32_t offset) {
    // Yields 0 when there is no tuning block or the four bytes would reach into the named fields,
    // so a caller cannot tell a missing value from a stored 0. The memcpy reads the float without
    // breaking the aliasing rules.
    const PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(player != nullptr ? player->m_instance : nullptr, item);
    float v = 0.0f;
    // The attach poses read the block's leading words (before the jump's
    // named fields).
    if (t != nullptr && offset + 4 <= offsetof(PlayerMarkupTuning, risingArrivalDistance))
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + offset, sizeof v);
    return v;
}

// Gives the hand offset in world axes, turned by the instance's yaw plus half a turn. At yaw 0 an
// offset of (10, 0, 5) becomes (-10, 0, 5). Subtracting the result from an attach point gives the
// root position that puts the hand on the point. The player must not be null.
Vector3 MarkUpAttach_RotatedHandOffset(const Player* player) {
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(PLAYER_GetObjectData(player->m_instance));
    if (t == nullptr || player->m_instance == nullptr) return Vector3();
    qel::Quat q;
    qel::QuatFromAxisAngle(q, kUp, player->m_instance->rotation.z + kPi);
    Vector3 out;
    qel::QuatRotateVector(q, out, Vector3(t->handOffset[0], t->handOffset[1], t->handOffset[2], 0.0f));
    out.w = 0.0f;
    return out;
}

// An item that is not in the list gives 0, the same as the first entry, so the result does not
// prove that the item is there. With duplicates the first match counts.
int32_t ItemIndexInList(MarkupItem* const* list, int32_t count, const MarkupItem* item) {
    if (list == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == item) return i;
    return 0;
}

// Copies busyByte into the expression context of the owner's processor 0. The context holds a
// copy, so call this again after each change of busyByte that expressions should see.
void ExprContext_SetFlag(Agent* agent) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    AnimProcessor* processor = owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(0) : nullptr;
    if (player == nullptr || processor == nullptr) return;
    processor->GetExprEvaluator()->context.flag = player->attachState.busyByte;
}

// The axis is horizontal and square to the direction. A vertical direction has no such axis and
// yields the zero vector, which is why some callers test the length before taking a yaw from it.
void MarkupSideAxis(Vector3& out, const Vector3& direction) {
    Vector3 c;
    qel::Vector3Cross(c, direction, kUp);
    if (!MarkupVector_Unit(c, out)) out = Vector3();
}

// Returns the position as segment index plus covered fraction. On segment 2 of length 200, a
// distance of 50 gives 2.25 from the start and 2.75 from the end. The distance is not clamped: one
// longer than the segment puts the point outside it, so callers compare the lengths first.
float WallHugSegmentPoint(Vector3& out, const Vector3& start, const Vector3& end, int32_t segment, float distance,
                          bool fromEnd) {
    Vector3 d;
    const float length = MarkupVector_Length(end - start);
    if (!MarkupVector_Unit(end - start, d) || !(length > 0.0f)) {
        out = start;
        // A segment without length has no fraction to compute. The small step keeps the position
        // inside this segment when it is floored later.
        return static_cast<float>(segment) + 0.1f;
    }
    out = fromEnd ? end - d * distance : start + d * distance;
    const float covered = fromEnd ? length - distance : distance;
    return static_cast<float>(segment) + covered / length;
}

// The first item fills points 0 and 1 and direction 0, the second fills points 2 and 3 and
// direction 1. An item that is null or has no segment 0 leaves its places at their initial values,
// and a segment without length fills the points but no direction.
void HandMatchRecord_Init(HandMatchRecord& out, const MarkupItem* first, const MarkupItem* second) {
    out = HandMatchRecord{};
    const MarkupItem* items[2] = {first, second};
    for (int32_t k = 0; k < 2; ++k) {
        Vector3 a, b, d;
        if (items[k] == nullptr || !MarkupItem::GetSegment(items[k], 0, a, b)) continue;
        out.points[2 * k] = qel::Vector4(a);
        out.points[2 * k + 1] = qel::Vector4(b);
        if (MarkupVector_Unit(b - a, d)) out.directions[k] = qel::Vector4(d);
    }
}

// Casts along the frame's second axis: a and b are local y coordinates of the two ends, carried
// into the world by the frame. The const_cast is there because the query takes a non-const
// instance.
bool FrameRayHits(const Instance* instance, const qel::Matrix4& frame, float a, float b, const char* name) {
    (void)name;
    CollisionRayRecord ray;
    qel::Matrix4TransformPoint(ray.start, frame, Vector3(0.0f, a, 0.0f, 0.0f));
    qel::Matrix4TransformPoint(ray.end, frame, Vector3(0.0f, b, 0.0f, 0.0f));
    return CollisionRayQuery(kMarkupSpaceRayFlags, ray, const_cast<Instance*>(instance));
}

// Writes position, orientation and yaw together so that the quaternion and the plain angle
// describe the same heading. The yaw is stored as given, without wrapping.
void MarkUpAttach_SetAlignment(Player* player, const Vector3& position, float yaw) {
    player->alignmentPosition = Vector3(position.x, position.y, position.z, 0.0f);
    qel::QuatFromAxisAngle(player->alignmentOrientation, kUp, yaw);
    player->alignmentYaw = yaw;
}

// Works backwards to an origin from which the turned offset leads to the point: storedPoint +
// rotation * offset = point. With offset (0, 0, 90) and a point at height 200 the stored height is
// 110. A vertical direction has no yaw, so the owner's is used.
void StoreAttachFrame(const Vector3& direction, const Vector3& offset, Agent* agent, const Vector3& point) {
    Player* p = agent->player;
    const float yaw = MarkupVector_Length(Flat(direction)) > 0.0f ? Yaw(direction) : agent->owner->rotation.z;
    qel::QuatFromAxisAngle(p->attachState.storedRotation, kUp, yaw);
    Vector3 turned;
    qel::QuatRotateVector(p->attachState.storedRotation, turned, offset);
    p->attachState.storedPoint = qel::Vector4(point - turned);
}

// Aligns once instead of steering over time. The root goes to the attach point minus the hand
// offset, so the hand ends on the point. The same frame is written to the player's alignment and
// handed on for the next animation. A pose direction without a horizontal part keeps the
// instance's yaw.
void PrimAirAttachAnimTarget::AlignPlayerToBone(Player* player, int32_t animIndex) const {
    const Vector3 at = Vector3(pose.point) - Vector3(pose.handOffset);
    const Vector3 d(pose.direction);
    const float yaw = MarkupVector_Length(Flat(d)) > 0.0f ? Yaw(d) : (player->m_instance != nullptr ? player->m_instance->rotation.z : 0.0f);
    MarkUpAttach_SetAlignment(player, at, yaw);
    player->SetNextAnimAlignment(player->alignmentOrientation, Vector3(at.x, at.y, at.z, 0.0f));
    const_cast<PrimAirAttachAnimTarget*>(this)->alignedIndex = animIndex;
}

// Chooses between the two ways of reaching a pose. Request type 1 is aligned at once through a
// temporary target that is gone when the call returns; other types install a target whose
// ownership passes to the player.
void MarkUpAttach_DeliverPose(Agent* agent, const AttachPose& pose) {
    Player* p = agent->player;
    if (RequestType(agent) == 1) {
        PrimAirAttachAnimTarget(pose, agent).AlignPlayerToBone(p, AnimIndex(agent));
        return;
    }
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<PrimAirAttachAnimTarget>(pose, agent));
}

// ---- Kinds 9, 10, 12 ----

void MarkUpAttach_SetInAirTarget(Agent* agent, bool) {
    Player* p = agent->player;
    const MarkupAttachRecord& j = p->m_jumpTarget;
    p->hangFlag = 0;
    const SCProperty* hang = agent->GetPropertyValue(112);
    // A boolean property settles the flag outright, false included. The geometric test below runs
    // only when the property is missing or of another type.
    if (hang != nullptr && hang->type == 2) {
        p->hangFlag = SCPROPERTY_GetBool(hang) ? 1 : 0;
    } else if (j.item != nullptr) {
        const PlayerAttachTuning* t = TuningOf(agent);
        // The jump's descriptor gives the clearance; without one (or 0) the
        // object data's.
        const JumpDescriptor* descriptor = JUMP_FindDescriptor(DataOf(agent), p->m_jumpTargetId);
        const float clearance = descriptor != nullptr && descriptor->hangClearance > 0.0f ? descriptor->hangClearance
                                : t != nullptr                                             ? t->clearance
                                                                                           : 0.0f;
        const bool shapeFlag = j.item->shape != nullptr && (j.item->shape->flags & 0x1u) != 0;
        const float hangHeight = MarkUpAttach_TuningFloat(p, j.item, kTuningHangHeight);
        // The flag is set when the drop from the fall's start to the attach point, plus the hang
        // height, exceeds the clearance. Fall start 500, offset 20, point height 300 and hang
        // height 0 give 220, which passes a clearance of 180 but not one of 250. The shape's flag
        // bit sets it whatever the drop.
        p->hangFlag = shapeFlag || clearance < p->m_fallStartZ + p->m_fallOffset - j.point.z + hangHeight ? 1 : 0;
    }
    InAirTrajectory trajectory;
    trajectory.start = qel::Vector4(agent->owner->position);
    trajectory.velocity = j.flight.velocity;
    trajectory.gravity = kMarkupGravity;
    trajectory.time = j.timeToTarget;
    const JumpDescriptor* descriptor = JUMP_FindDescriptor(DataOf(agent), p->m_jumpTargetId);
    // Descriptors with this bit end the flight earlier by 0.03 for each tick between the two
    // counters: ticks 10 and 14 take off 0.12. Counters in the wrong order are ignored, so the
    // time is never lengthened.
    if (descriptor != nullptr && (descriptor->flags & 0x400u) != 0 && j.ticks[1] >= j.ticks[0])
        trajectory.time -= static_cast<float>(j.ticks[1] - j.ticks[0]) * 0.03f;
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<InAirAnimTarget>(trajectory, Player_GetLaunchValue(p)));
}

// Aligns the next animation to where the owner already stands. The orientation is rebuilt from yaw
// alone, so any tilt of the owner is left out of it.
void MarkUpAttach_SetAlignYaw(Agent* agent, bool) {
    Player* p = agent->player;
    qel::Quat q;
    qel::QuatFromAxisAngle(q, kUp, agent->owner->rotation.z);
    p->SetNextAnimAlignment(q, agent->owner->position);
    if (AnimProcessor* processor = agent->Processor()) {
        processor->blendParams[0] = 0.5f;
        processor->blendParams[1] = 0.0f;
    }
}

void MarkUpAttach_SetHangAlign(Agent* agent, bool) {
    if (RequestType(agent) != 1) return;
    Player* p = agent->player;
    const MarkupAttachRecord& j = p->m_jumpTarget;
    const Vector3 target(j.point);
    const PlayerAttachTuning* t = TuningOf(agent);
    Vector3 d;
    if (!MarkupVector_Unit(target - agent->owner->position, d)) d = Vector3();
    // Stops short of the target by the reach, measured along the line from the player. With the
    // player at x 0, the target at x 100 and a reach of 30, the root goes to x 70. If the player
    // is already on the target, d is zero and the target itself is used.
    const Vector3 at = target - d * (t != nullptr ? t->reach : 0.0f);
    Vector3 facing;
    const int32_t mode = static_cast<int32_t>(j.mode);
    // This replaces d with the item's facing, so it has to come after the position above, which
    // needs d as the approach direction. From here on d serves only the yaw.
    if (j.item != nullptr && MarkupItem::GetMarkupType(j.item) == 1 && mode >= 5 && mode <= 7)
        d = MARKUP_FacingAt(p, j.item, j.position);
    // kUp serves as a marker for no horizontal facing: its flat length is 0, so the next line
    // falls back to the owner's yaw.
    if (!MarkupVector_Unit(Flat(d), facing)) facing = kUp;
    const float yaw = MarkupVector_Length(Flat(facing)) > 0.0f ? Yaw(facing) : agent->owner->rotation.z;
    MarkUpAttach_SetAlignment(p, at, yaw);
    p->SetNextAnimAlignment(p->alignmentOrientation, at);
}

// ---- Kinds 73, 81 ----

void MarkUpAttach_SetBit22Target(Agent* agent, bool) {
    Player* p = agent->player;
    MarkupAttachRecord& j = p->m_jumpTarget;
    // A jump target takes over as the support only when it carries this bit. Otherwise the support
    // already held is used, though the jump point is still what gets projected onto it.
    if (j.item != nullptr && (j.item->flags & 0x400000u) != 0) {
        p->m_support = j.item;
        Vector3 n;
        MarkupItem::GetNormal(n, j.item, 0);
        p->attachDirection = qel::Vector4(n);
        p->m_attachSideOffset = 0.0f;
        // The record is copied before its item is cleared below, so m_jumpTarget2 still names the
        // item.
        p->m_jumpTarget2 = j;
    }
    const Vector3 jumpPoint(j.point);
    j.item = nullptr;
    MarkupItem* item = p->m_support;
    Vector3 a, b, d;
    if (!SegmentDirection(item, 0, a, b, d)) return;
    // Signed distance of the jump point along the segment's line. It is not clamped, so a jump
    // point past either end gives an attach point, and on a rising segment a supportPosition,
    // beyond that end.
    const float t = qel::Vector3Dot(jumpPoint - a, d);
    const Vector3 point = a + d * t;
    p->attachPoint = qel::Vector4(point);
    // A segment with no rise leaves the position at the start.
    p->supportPosition = b.z != a.z ? (point.z - a.z) / (b.z - a.z) : 0.0f;
    p->segmentDirection = qel::Vector4(d);
    Vector3 third;
    const float span = MarkupItem::GetPolylinePoint(third, item, 2) ? MarkupVector_Length(third - b) : 0.0f;
    // The x offset is half the distance from the segment's end to the item's third point, times
    // the jump's scale. A span of 80 and a scale of 0.5 give 20. Without a third point the span is
    // 0 and so is the offset.
    p->attachOffset = qel::Vector4(0.5f * span * j.scale, 0.0f, 0.0f, 0.0f);
    if (RequestType(agent) == 1) {
        PrimAirAttachAnimTarget(PoseOf(agent, item), agent).AlignPlayerToBone(p, AnimIndex(agent));
        return;
    }
    TurnHandOffset(p);
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<PrimAirAttachAnimTarget>(PoseOf(agent, item), agent));
}

// ---- Kind 74 ----

void MarkUpAttach_SetAirAttachTarget(Agent* agent, bool fromProperty) {
    Player* p = agent->player;
    PlayerAttachState& s = p->attachState;
    s.attachByte = 0;
    const PlayerAttachTuning* t = TuningOf(agent);
    // With a support held, a call from a property refreshes the point and timer and does not
    // attach again. In the other cases the attach goes through the jump target.
    if (p->m_support != nullptr) {
        if (fromProperty) {
            Vector3 at;
            if (Markup_GetAttachPoint(p->m_support, p->supportPosition, at)) p->attachPoint = qel::Vector4(at);
            p->m_jumpTarget.timer = t != nullptr ? t->attachTime : 0.0f;
        } else {
            // The turn heading is taken from the attach point held before the jump target is
            // attached, since that call may replace the point. Standing exactly on the point
            // leaves the old heading alone.
            const Vector3 to = Flat(Vector3(p->attachPoint) - agent->owner->position);
            if (MarkupVector_Length(to) > 0.0f) p->m_turnTargetHeading = Yaw(to);
            PLAYER_AttachToJumpTarget(p, Vector3());
        }
    } else {
        PLAYER_AttachToJumpTarget(p, Vector3());
    }
    // The hand check: the facing along the item at the attach point and the
    // side of the item the player is on.
    const Vector3 facing = MARKUP_FacingAt(p, p->m_support, p->supportPosition);
    const Vector3 forward = PLAYER_Forward(agent->owner);
    const float sideValue = qel::Vector3Dot(facing, forward);
    const bool handCheck = MarkupVector_Length(facing) > 0.0f;
    const bool p120 = p->GetSCPropertyBool(120, 0) || p->GetSCPropertyBool(120, 1);
    const bool p119 = p->GetSCPropertyBool(119, 0) || p->GetSCPropertyBool(119, 1);
    // Property 120 forces mode 0 and outranks the rest. Without it, mode 1 is chosen by property
    // 119 or when the item gives no facing. Each property counts if it is set under either of the
    // two numbers, 0 or 1.
    const int32_t alignMode = !p120 && (p119 || !handCheck) ? 1 : 0;
    p->m_attachSide = 0;
    float heading;
    if (alignMode == 1) {
        s.alignByte = 1;
        heading = Yaw(Vector3(p->attachDirection));
        // A player who faces against the item gets the heading turned by half, so the attach does
        // not swing them round.
        if (sideValue < 0.0f) heading -= kPi;
    } else {
        s.alignByte = 0;
        p->m_attachSide = 1;
        heading = Yaw(facing);
        // Side 1 means the segment runs with the item's facing, side 2 against it. For side 2 the
        // heading is half a turn from the facing, and m_attachSideOffset below picks up that
        // difference.
        if (qel::Vector3Dot(Vector3(p->segmentDirection), facing) < 0.0f) {
            p->m_attachSide = 2;
            heading -= kPi;
        }
    }
    heading = qel::AngleWrapTwoPi(heading);
    p->m_attachSideOffset = qel::AngleDifference(Yaw(facing), heading);
    p->m_turnStartHeading = heading;
    s.secondHeading = heading;
    TurnHandOffset(p);
    AttachPose pose = PoseOf(agent, p->m_support);
    if (alignMode == 1) {
        const float ledge = t != nullptr ? t->ledgeValue : 0.0f;
        const JumpDescriptor* descriptor = JUMP_FindDescriptor(DataOf(agent), p->m_jumpTargetId);
        const bool quick = descriptor != nullptr && (descriptor->flags & 0x30u) != 0;
        // Cleared when the stick is below the ledge value with no hang flag, or when the
        // descriptor has either quick bit. With a ledge value of 0.5 and no quick bit, a stick at
        // 0.2 gives 0 if hangFlag is 0; a stick at 0.8 gives 1. The evaluator's copy is refreshed
        // right after, so keep the two lines in this order.
        s.busyByte = (ledge > p->m_stateControl->moveStick.magnitude && p->hangFlag == 0) || quick ? 0 : 1;
        ExprContext_SetFlag(agent);
        // The grip geometry: switched on above 0.15, off below -0.15.
        if (sideValue > 0.15f) pose.mirror = 1;
        else if (sideValue < -0.15f) pose.mirror = 0;
    }
    qel::Quat q;
    qel::QuatFromAxisAngle(q, kUp, heading);
    // A call from a property only records the frame, as heading and attach point. It returns
    // before a target is installed or the processor's flags are touched.
    if (fromProperty) {
        s.storedRotation = q;
        s.storedPoint = p->attachPoint;
        return;
    }
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<PrimAirAttachAnimTarget>(pose, agent));
    if (AnimProcessor* processor = agent->Processor()) {
        // The bit stays on the processor between attaches, so it is written both ways; setting it
        // alone would carry an earlier mirror into this animation.
        if (pose.mirror != 0) processor->flags |= 0x20u;
        else processor->flags &= ~0x20u;
    }
}

// ---- Kind 80 ----

void MarkUpAttach_SetStoredFrameTarget(Agent* agent, bool) {
    Player* p = agent->player;
    const PlayerAttachTuning* t = TuningOf(agent);
    p->attachState.storedRotation = agent->owner->rotation.z == 0.0f ? qel::kQuatIdentity : p->attachState.storedRotation;
    p->attachState.storedPoint = qel::Vector4(agent->owner->position);
    // The data angle is in degrees and is added to a quarter turn: 30 gives 120 degrees, about
    // 2.094 radians. Without tuning the quarter turn remains.
    const float angle = kHalfPi + (t != nullptr ? t->frameAngles[0] * kDegrees : 0.0f);
    PLAYER_AttachToJumpTarget(p, Vector3(), angle);
}

// Picks the item to attach to, then derives direction, blend and offsets from the segment at the
// player's position and delivers the pose. A call from a property stays on the held support.
// Otherwise a pending support goes first if there is no jump target, then the jump target, then
// the held support.
void MarkUpAttach_SetGroundAttachTarget(Agent* agent, bool fromProperty) {
    Player* p = agent->player;
    MarkupAttachRecord& j = p->m_jumpTarget;
    MarkupItem* item = nullptr;
    if (fromProperty) {
        item = p->m_support;
    } else if (p->pendingSupport != nullptr && j.item == nullptr) {
        // The lookahead continuation goes first only without a jump target.
        MarkupItem* next = p->pendingSupport;
        // Item and position are copied to locals before the release, so the attach below does not
        // depend on what the release does to the player's fields.
        const float position = p->pendingSupportPosition;
        Player_ReleaseMarkup(p);
        Vector3 at;
        Markup_GetAttachPoint(next, position, at);
        p->AttachToMarkup(next, at, position);
        // Clearing the pending support makes it count once; left set, the next call without a jump
        // target would attach to it again.
        p->pendingSupport = nullptr;
        item = next;
    } else if (j.item != nullptr) {
        Player_ReleaseMarkup(p);
        item = j.item;
        PLAYER_AttachToJumpTarget(p, Vector3());
    } else {
        item = p->m_support;
    }
    if (item == nullptr) return;
    p->m_attachSide = 0;
    const PlayerAttachTuning* t = TuningOf(agent);
    float reach = 0.0f;
    // Reach comes from the property but is not less than the tuning's minimum, and only when this
    // lookahead bit is set. Otherwise it stays 0 and so does the blend.
    if ((p->attachState.lookaheadResult & 0x4u) != 0)
        reach = std::fmax(PropFloat(agent, 108, 0.0f), t != nullptr ? static_cast<float>(t->minReach) : 0.0f);
    bool found = false;
    const float sideOffset = PropFloat(agent, 111, t != nullptr ? t->sideOffset : 0.0f, &found);
    const float forwardOffset = PropFloat(agent, 110, t != nullptr ? t->forwardOffset : 0.0f);
    const float position = p->supportPosition;
    Vector3 a, b, d;
    if (!SegmentDirection(item, Floor(position), a, b, d)) return;
    Vector3 side;
    MarkupSideAxis(side, d);
    p->attachDirection = qel::Vector4(side);
    p->m_attachSideOffset = Yaw(side * -1.0f) - agent->owner->rotation.z;
    const float length = MarkupVector_Length(b - a);
    float blend = length > 0.0f ? reach / length : 0.0f;
    const float limit = MarkUpAttach_TuningFloat(p, item, kTuningBlendMax);
    // The blend is the share of the segment that the reach covers, held to the item's limit. A
    // reach of 60 on a length of 200 gives 0.3. With no tuning block the limit reads 0, which
    // forces the blend to 0.
    blend = Clamp(blend, 0.0f, limit);
    // Short segments lower the limit in proportion to their length: at half of kMarkupBoxHalfHang
    // and a limit of 0.8, the blend cannot exceed 0.4.
    if (length < kMarkupBoxHalfHang) blend = std::fmin(blend, length / kMarkupBoxHalfHang * limit);
    if (AnimProcessor* processor = agent->Processor()) processor->blendParams[0] = blend;
    Vector3 at;
    Markup_GetAttachPoint(item, position, at);
    // Both offsets run along the horizontal side axis. The side offset moves the attach point
    // itself, while the forward offset is kept apart in attachOffset.
    p->attachPoint = qel::Vector4(at + side * sideOffset);
    p->attachOffset = qel::Vector4(side * forwardOffset);
    TurnHandOffset(p);
    MarkUpAttach_DeliverPose(agent, PoseOf(agent, item));
}

// ---- Kind 96 ----

void MarkUpAttach_SetBeamAttachTarget(Agent* agent, bool) {
    Player* p = agent->player;
    MarkupAttachRecord& j = p->m_jumpTarget;
    constexpr uint32_t kBeamBits = 0x0B010000u;   // bits 16, 24, 25, 27
    // The kind of the item being left must be read here, before the attach below replaces the
    // support. It decides how the player's forward is corrected later.
    const MarkupItem* previous = p->m_support;
    const bool fromPole = previous != nullptr && (previous->flags & 0x40000000u) != 0;
    const bool fromBeam = previous != nullptr && (previous->flags & kBeamBits) != 0;
    MarkupItem* item = p->m_support;
    Vector3 point(p->attachPoint);
    float position = p->supportPosition;
    if (j.item != nullptr) {
        item = j.item;
        // j refers to the player's own record, so point and position are copied before the release
        // and the attach can change it. They are written back to the player afterwards.
        point = Vector3(j.point);
        position = j.position;
        Player_ReleaseMarkup(p);
        PLAYER_AttachToJumpTarget(p, Vector3());
    }
    if (item == nullptr || (item->flags & kBeamBits) == 0) return;
    p->m_support = item;
    p->supportPosition = position;
    p->attachPoint = qel::Vector4(point);
    p->attachOffset = qel::Vector4();
    const int32_t s = Floor(position);
    Vector3 a, b, d;
    // The direction is flattened before it is made unit, so a sloped beam still gives a horizontal
    // heading. A vertical segment has none, and the function stops.
    if (!MarkupItem::GetSegment(item, s, a, b) || !MarkupVector_Unit(Flat(b - a), d)) return;
    Vector3 f = PLAYER_Forward(agent->owner);
    if (fromPole) {
        // On a pole the body faces across the travel direction, so forward is turned a quarter
        // left or right by the attach side before it is compared with the beam.
        const float turn = p->m_attachSide == 1 ? kHalfPi : (p->m_attachSide == 2 ? -kHalfPi : 0.0f);
        Vector3 r;
        qel::Vector3RotateAboutZ(r, f, turn);
        f = r;
    } else if (fromBeam) {
        Vector3 r;
        qel::Vector3RotateAboutZ(r, f, p->m_attachSideOffset);
        f = r;
    }
    // Picks the way along the beam nearest to the player's facing. Side 2 travels against the
    // segment and adds half a turn to the heading: a segment yaw of 180 degrees becomes 360 and
    // wraps to 0.
    if (qel::Vector3Dot(f, d) < 0.0f) {
        p->m_attachSide = 2;
        p->m_attachSideOffset = kPi;
    } else {
        p->m_attachSide = 1;
        p->m_attachSideOffset = 0.0f;
    }
    p->attachState.motionSegment = s;
    p->attachState.motionHeading = qel::AngleWrapTwoPi(Yaw(d) + p->m_attachSideOffset);
    p->segmentDirection = qel::Vector4(d);
    Vector3 across;
    qel::Vector3Cross(across, d, kUp);
    p->attachDirection = qel::Vector4(across);
    TurnHandOffset(p);
    AttachPose pose = PoseOf(agent, item);
    // Only the pose gets the reversed direction. segmentDirection on the player keeps running from
    // the segment's start to its end.
    if (p->m_attachSide == 2) pose.secondDirection = qel::Vector4(d * -1.0f);
    MarkUpAttach_DeliverPose(agent, pose);
}

// ---- Kinds 97, 99 ----

void MarkUpAttach_SetFacingTarget(Agent* agent, bool) {
    Player* p = agent->player;
    const SCProperty* face = agent->GetPropertyValue(102);
    // Facing is on by default: a missing property, or one that is not boolean, counts as true.
    // False keeps the owner's yaw.
    const bool f = face != nullptr && face->type == 2 ? SCPROPERTY_GetBool(face) : true;
    if (!PLAYER_AttachToJumpTarget(p, Vector3(), kHalfPi)) return;
    // The attach has to succeed first, because it supplies the point and direction used here. The
    // player then looks opposite to the attach direction.
    const Vector3 at = Vector3(p->attachPoint) - MarkUpAttach_RotatedHandOffset(p);
    const Vector3 back = Vector3(p->attachDirection) * -1.0f;
    const float yaw = f && MarkupVector_Length(Flat(back)) > 0.0f ? Yaw(back) : agent->owner->rotation.z;
    MarkUpAttach_SetAlignment(p, at, yaw);
    p->SetNextAnimAlignment(p->alignmentOrientation, at);
}

void MarkUpAttach_SetPoleFrame(Agent* agent, bool fromProperty) {
    Player* p = agent->player;
    MarkupAttachRecord& j = p->m_jumpTarget;
    // A support with the pole bit goes before the jump target, so a player already on a pole stays
    // with it.
    MarkupItem* item = p->m_support != nullptr && (p->m_support->flags & 0x40000000u) != 0 ? p->m_support : j.item;
    if (item == nullptr) return;
    const float position = fromProperty ? p->supportPosition : j.position;
    Vector3 a, b, d;
    if (!SegmentDirection(item, Floor(position), a, b, d)) return;
    Vector3 side;
    MarkupSideAxis(side, d);
    p->attachDirection = qel::Vector4(side);
    if (p->GetSCPropertyBool(28, agent->number)) {
        if (AnimProcessor* processor = agent->Processor()) {
            // Mirrors the animation when the player faces away from the side axis, and clears the
            // bit otherwise so an older mirror does not linger. Without property 28 the flag is
            // left as it was.
            if (qel::Vector3Dot(PLAYER_Forward(agent->owner), side) < 0.0f) processor->flags |= 0x20u;
            else processor->flags &= ~0x20u;
        }
    }
    Vector3 at;
    if (Markup_GetAttachPoint(item, position, at)) p->attachPoint = qel::Vector4(at);
    p->m_attachSideOffset = -kHalfPi;
    const PlayerAttachTuning* t = TuningOf(agent);
    const Vector3 offset = t != nullptr ? Vector3(t->poleOffset[0], t->poleOffset[1], t->poleOffset[2], 0.0f) : Vector3();
    p->attachOffset = qel::Vector4(offset);
    // Marks the jump target as used, so later routines that test its item find none. The local
    // item pointer and the point worked out above are unaffected.
    j.item = nullptr;
    StoreAttachFrame(side, offset, agent, Vector3(p->attachPoint));
}

// ---- Kinds 89, 90 (hand match) ----

void MarkUpAttach_SetHandMatchTarget(Agent* agent, const MarkupItem* first, const MarkupItem* second,
                                     const AttachPose& pose) {
    // Hand matching needs both items and this bit on the first one. Other combinations fall
    // through to the plain air attach pose at the end.
    if (first != nullptr && second != nullptr && (first->flags & 0x4000u) != 0) {
        HandMatchRecord record{};
        HandMatchRecord_Init(record, first, second);
        if (RequestType(agent) != 2) {
            // Another request type keeps the jump's own animation, stepped
            // with the jump record's velocity.
            if (Player* p = agent->player)
                if (const auto step = TRAVERSAL_GetStateHooks().inAirUpdateAnimation)
                    step(p, Player_BodyProcessor(p), Vector3(p->m_jumpTarget.flight.velocity), 0);
            // No target is installed on this path, so the record built above is dropped. Without a
            // registered hook the animation is not stepped here either.
            return;
        }
        // The target keeps the pose's facing and point: where the hands end.
        qel::Quat rotation;
        Player_RotationToward(agent->player, rotation, Vector3(pose.direction));
        MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<HandMatchingFullAnimInterpTarget>(
                                              record, rotation, pose.point, agent));
        return;
    }
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<PrimAirAttachAnimTarget>(pose, agent));
}

void MarkUpAttach_SetBoxPullUpTarget(Agent* agent, int32_t variant, bool fromProperty) {
    Player* p = agent->player;
    MarkupItem *item = nullptr, *second = nullptr;
    MarkUpAttach_QueryJumpTarget(p, &item, &second, fromProperty);
    // Nothing on the player has been written by this function up to here. The checks on the bit
    // and the three points come first so that a wrong item does not leave a half-filled attach
    // state.
    if (item == nullptr || (item->flags & 0x4000u) == 0) return;
    Vector3 pts[3];
    for (int32_t i = 0; i < 3; ++i)
        if (!MarkupItem::GetPolylinePoint(pts[i], item, i)) return;
    qel::Matrix4 frame;
    MarkupBox_Frame(item, frame);
    PlayerAttachState& s = p->attachState;
    s.hangHeight = kMarkupBoxHangHeight;
    s.hangDirection = qel::Vector4();
    const Vector3 axis(frame.m[0][0], frame.m[0][1], frame.m[0][2], 0.0f);
    Vector3 n;
    qel::Vector3Cross(n, axis, kUp);
    // The normal is horizontal and square to the box's first axis. If that axis is vertical, the
    // player's forward takes its place.
    if (!MarkupVector_Unit(Flat(n), n)) n = PLAYER_Forward(agent->owner);
    const bool lower = pts[2].z < pts[1].z;
    // Both values lie on segment 1, at its start or just short of its end. 2.0 would floor to the
    // next segment.
    p->supportPosition = lower ? 1.0f : 1.9999f;
    const Vector3 base = lower ? pts[1] : pts[2];
    p->attachPoint = qel::Vector4(base);
    float distance = kMarkupBoxHangHeight;
    Vector3 at = base;
    if (variant == 0) {
        const float d = qel::Vector3Dot(Flat(agent->owner->position - base), n);
        s.hangOffsets[0][0] = lower ? d : -d;
        s.hangHeight = frame.m[2][2] + kMarkupBoxHalfHang;
        // Slides the player's position along n onto the vertical plane through the base, which
        // keeps their place along the edge. With n along x, base x 100 and the player at (140,
        // 30), d is 40 and the result is (100, 30). The height then comes from the base.
        at = agent->owner->position - n * d;
        at.z = base.z;
        distance = kMarkupBoxHalfHang;
    }
    const Vector3 point = at - n * distance;
    p->m_attachSideOffset = 0.0f;
    s.ledgeDirection = qel::Vector4(axis);
    // The jump completes on that point.
    p->AttachToMarkup(item, point, p->supportPosition);
    MarkUpAttach_SetAlignment(p, point, Yaw(n));
    // Comes last because PoseOf reads the attach state, and the attach point and support must be
    // settled by then.
    MarkUpAttach_SetHandMatchTarget(agent, item, second, PoseOf(agent, item));
}

// ---- The kinds of the attach entry itself ----

void MarkUpAttach_KeepJumpTarget(Agent* agent, bool) {
    Player* p = agent->player;
    if (p->m_jumpTarget.item == nullptr) return;
    PLAYER_AttachToJumpTarget(p, Vector3());
    // The attach is wanted for its other effects. The point is put back from storedPoint
    // afterwards, so swapping these two lines would let the attach decide it.
    p->attachPoint = p->attachState.storedPoint;
}

void MarkUpAttach_SetMarkupFrameTarget(Agent* agent, bool) {
    Player* p = agent->player;
    if (p->m_jumpTarget.item == nullptr) {
        MarkUpAttach_SetAlignment(p, agent->owner->position, agent->owner->rotation.z);
        return;
    }
    PLAYER_AttachToJumpTarget(p, Vector3());
    // The markup direction at the attach position (not what an earlier
    // attach left in the segment direction, which this overwrites).
    Vector3 a, b, d;
    // If the support gives no usable segment, the owner's forward stands in for its direction, so
    // the matrix below still has a middle row.
    if (!SegmentDirection(p->m_support, Floor(p->supportPosition), a, b, d)) d = PLAYER_Forward(agent->owner);
    Vector3 side;
    // The operands are in the opposite order to MarkupSideAxis, so this side points the other way.
    // The yaw and the matrix both rely on that sign.
    qel::Vector3Cross(side, kUp, d);
    p->segmentDirection = qel::Vector4(side);
    MARKUP_SetMatrixRows(p->attachState.attachMatrix, side, d, kUp, Vector3(p->attachPoint));
    float yaw = MarkupVector_Length(Flat(side)) > 0.0f ? Yaw(side) : agent->owner->rotation.z;
    p->m_attachSideOffset = 0.0f;
    // Of the two headings square to the item, takes the one nearer to the player's facing and
    // records the half turn in m_attachSideOffset: at a side yaw of 30 degrees a player facing the
    // other way is aligned to 210.
    if (qel::Vector3Dot(PLAYER_Forward(agent->owner), side) < 0.0f) {
        yaw = qel::AngleWrapTwoPi(yaw + kPi);
        p->m_attachSideOffset = kPi;
    }
    MarkUpAttach_SetAlignment(p, Vector3(p->attachPoint), yaw);
}

void MarkUpAttach_SetHangFromAirTarget(Agent* agent, bool) {
    Player* p = agent->player;
    if (!PLAYER_AttachToJumpTarget(p, Vector3())) return;
    const PlayerAttachTuning* t = TuningOf(agent);
    const float depth = t != nullptr ? t->hangDepth : 0.0f;
    PlayerAttachState& s = p->attachState;
    s.hangOffsets[0][0] = 0.0f;
    s.hangOffsets[0][1] = 0.0f;
    s.hangOffsets[1][0] = -depth;
    s.hangOffsets[1][1] = 0.0f;
    Vector3 d(p->segmentDirection), side;
    MarkupSideAxis(side, d);
    // The frame's origin lies above the attach point by the hang depth, and hangOffsets[1][0]
    // holds the same depth with the opposite sign. Keep both on one value when changing either.
    const Vector3 raised = Vector3(p->attachPoint) + kUp * depth;
    MARKUP_SetMatrixRows(s.attachMatrix, side, d, kUp, raised);
    // MarkUpAttach_RotatedHandOffset turns the offset by the same yaw plus half a turn that is
    // passed here, so position and heading agree. Changing one means changing the other.
    MarkUpAttach_SetAlignment(p, Vector3(p->attachPoint) - MarkUpAttach_RotatedHandOffset(p),
                              agent->owner->rotation.z + kPi);
    // The jump's velocity in the attach frame decides the hang blend.
    const Vector3 v(p->m_jumpTarget.flight.velocity);
    const float t24 = MarkUpAttach_TuningFloat(p, p->m_support, kTuningQAbove);
    const float t28 = MarkUpAttach_TuningFloat(p, p->m_support, kTuningQBelow);
    const float t36 = MarkUpAttach_TuningFloat(p, p->m_support, kTuningQBase);
    float q = t36;
    if (v.z > 0.0f) {
        // Rising moves the blend from the base toward 1, falling moves it toward -1. With base 0.2
        // and both divisors 400, a vertical velocity of 200 gives 0.6 and one of -200 gives -0.4.
        // A zero divisor skips the step and leaves the base.
        if (t24 != 0.0f) q = t36 + v.z / t24 * (1.0f - t36);
        const float flat2 = v.x * v.x + v.y * v.y;
        // A steep rise pushes the blend up further: the less horizontal speed below 100, the more
        // is added. A flat speed of 75 adds 0.5 and a purely vertical jump adds 2, which the clamp
        // at the end cuts to 1.
        if (flat2 < 10000.0f) q += (100.0f - std::sqrt(flat2)) * 2.0f / 100.0f;
    } else if (t28 != 0.0f) {
        q = t36 + (-v.z / t28) * (-1.0f - t36);
    }
    // Clamp lets NaN through, since both of its comparisons are false for it, so the value is
    // tested before it reaches the processor.
    if (!std::isfinite(q)) q = t36;
    if (AnimProcessor* processor = agent->Processor()) processor->blendParams[0] = Clamp(q, -1.0f, 1.0f);
}

void MarkUpAttach_SetHangFromGroundTarget(Agent* agent, bool) {
    Player* p = agent->player;
    if (!PLAYER_AttachToJumpTarget(p, Vector3())) return;
    Vector3 d(p->segmentDirection), side;
    MarkupSideAxis(side, d);
    MARKUP_SetMatrixRows(p->attachState.attachMatrix, side, d, kUp, Vector3(p->attachPoint));
    const Vector3 at = Vector3(p->attachPoint) - MarkUpAttach_RotatedHandOffset(p);
    // Faces opposite to the side axis. A vertical segment has no side axis, and the owner's yaw is
    // kept.
    MarkUpAttach_SetAlignment(p, at, MarkupVector_Length(side) > 0.0f ? Yaw(side * -1.0f) : agent->owner->rotation.z);
    p->SetNextAnimAlignment(p->alignmentOrientation, at);
}

// Places the player a data-driven distance from the wall point along the wall direction and turns
// them back toward it. With the direction along +x, the point at x 100 and a distance of 40, they
// stand at x 140 facing -x. The height stays the owner's.
void MarkUpAttach_SetWallPointTarget(Agent* agent, bool) {
    Player* p = agent->player;
    Vector3 dir;
    if (!MarkupVector_Unit(Flat(Vector3(p->attachState.wallDirection)), dir)) dir = PLAYER_Forward(agent->owner);
    Vector3 at(p->attachState.wallPoint);
    at.z = agent->owner->position.z;
    at = at + dir * PLAYER_DataFloat(DataOf(agent), kDataWallPointDistance);
    MarkUpAttach_SetAlignment(p, at, Yaw(dir * -1.0f));
}

void MarkUpAttach_SetGearAimTarget(Agent* agent, bool) {
    Player* p = agent->player;
    Instance* gear = p->GetCurrentItemInstance(false);
    if (gear == nullptr) return;
    float distance = 0.0f;
    // The float occupies bytes 168 to 171, so the block must be at least 172 bytes long. Gear with
    // no data or a shorter block leaves the distance at 0.
    if (gear->object != nullptr && gear->object->objectData != nullptr && gear->object->dataSize >= 172)
        std::memcpy(&distance, static_cast<const uint8_t*>(gear->object->objectData) + 168, sizeof distance);
    const Vector3 from = agent->owner->position + kUp * 100.0f;
    Vector3 d;
    if (!MarkupVector_Unit(Flat(p->aimPoint - from), d)) d = PLAYER_Forward(agent->owner);
    // The position lies past the aim point as seen from the player, and the heading looks back:
    // with the player at x 0, the aim at x 300 and a distance of 50, it is x 350 facing the start.
    // The height is then set to the owner's.
    Vector3 at = p->aimPoint + d * distance;
    at.z = agent->owner->position.z;
    MarkUpAttach_SetAlignment(p, at, qel::AngleWrapTwoPi(Yaw(d) + kPi));
}

void MarkUpAttach_SetWalkOntoSlopeTarget(Agent* agent, bool) {
    Player* p = agent->player;
    AnimProcessor* processor = agent->Processor();
    const float* m = &agent->owner->motion[kInstanceMotionVelocity];
    float speed = MarkupVector_Length(Vector3(m[0], m[1], m[2], 0.0f));
    // When the instance holds no velocity, speed is measured from the distance moved since the
    // previous position. The time multiplier is tested first because it is the divisor.
    if (speed == 0.0f && gGT.timeMultiplier != 0.0f)
        speed = MarkupVector_Length(agent->owner->position - Vector3(p->previousWorldTranslation)) / gGT.timeMultiplier;
    const float rootSpeed = processor != nullptr ? MarkupVector_Length(processor->extractedTranslation) : 0.0f;
    if (rootSpeed == 0.0f)
        QEL_DPRINTF(g_dcSCActivity, "ART WARNING: Walk-onto-slope animation covers no distance!\n");
    else if (processor != nullptr)
        processor->SetPlaybackRate(speed / rootSpeed);
    if (agent->current != nullptr && agent->current->animation.id != kSCStateNoAnimation)
        MarkUpAttach_SetAlignment(p, Vector3(p->attachState.ledge.point), agent->owner->rotation.z);
}

void MarkUpAttach_SetJumpLandingTarget(Agent* agent, bool) {
    Player* p = agent->player;
    MarkupAttachRecord& j = p->m_jumpTarget;
    // With no jump target the landing is off the item the player holds (as
    // the jump-target query takes the held item when it has no target): the
    // climb from a hang onto the ledge's top. A jump target that is the held
    // item itself was taken when the player caught it (a ladder caught from
    // a fall keeps it): the landing is off the hold all the same.
    const bool held = p->m_support != nullptr && (j.item == nullptr || j.item == p->m_support);
    if (j.item == nullptr && !held) return;
    float distance = PropFloat(agent, 64, 0.0f);
    const float yawOffset = PropFloat(agent, 67, 0.0f) * kDegrees;
    const float raise = PropFloat(agent, 65, 0.0f);
    MarkupItem* item = held ? p->m_support : j.item;
    const float position = held ? p->supportPosition : j.position;
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(agent->owner, item);
    const bool box = tuning != nullptr && tuning->kind == kMarkupTuningQuad;
    // For a box the held or jump point is used as it is. For other items it is worked out again
    // from the position below.
    Vector3 at(held ? p->attachPoint : j.point), dir;
    if (box) {
        MarkupBox_FaceNormalToward(item, agent->owner->position, dir);
        // On a box the tuning's start reach is added to the property's distance, so the landing
        // lies farther out along the face normal.
        distance += tuning->startReach;
    } else {
        Markup_GetAttachPoint(item, position, at);
        Vector3 n;
        MarkupItem::GetNormal(n, item, Floor(position));
        if (!MarkupVector_Unit(Flat(n), dir)) dir = PLAYER_Forward(agent->owner);
    }
    const Vector3 landing = at + dir * distance;
    const float yaw = Yaw(dir * -1.0f) + yawOffset;
    // The raise goes into the alignment only. The attach point stored further down is the landing
    // without it.
    MarkUpAttach_SetAlignment(p, landing + kUp * raise, yaw);
    // The landing goes by the alignment target set here; an air attach's
    // target still held (the hang's) would pull the root back to its pose
    // every frame, so it goes.
    if (dynamic_cast<const PrimAirAttachAnimTarget*>(PLAYER_GetAnimTarget(p)) != nullptr)
        PLAYER_SetAnimTarget(p, nullptr);
    if (held) {
        // From the hold the climb starts at rest: the catch's fall left its
        // gravity in move request 0 and its velocity on the instance (the
        // ground's slope speed would clear them; no climb runs it).
        p->moveRequests[0] = Player::MoveRequest{qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f};
        INSTANCE_SetVelocity(agent->owner, Vector3(0.0f, 0.0f, 0.0f, 0.0f));
        INSTANCE_SetAcceleration(agent->owner, Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    } else {
        PLAYER_AttachToJumpTarget(p, dir * -1.0f);
    }
    // Written after the attach above, which may set a point of its own; the landing has to be the
    // one that stays.
    p->attachPoint = qel::Vector4(landing);
    if (box) {
        qel::Matrix4 frame;
        MarkupBox_Frame(item, frame);
        float a = 0.0f, b = 0.0f;
        MarkupBox_ProjectPoint(frame, landing, a, b);
        // On a box the position is stored as two shares of its sides: the first in
        // supportPosition, the second in the jump record.
        p->supportPosition = a;
        p->m_jumpTarget.secondPosition = b;
    }
}

void MarkUpAttach_SetWallhugTarget(Agent* agent, bool) {
    Player* p = agent->player;
    MarkupItem* item = p->m_support;
    const int32_t count = item != nullptr ? item->segmentCount : 0;
    if (count <= 0) return;   // no segment to hug (never segment -1)
    // Rounds to the nearest corner between segments, so 2.6 becomes 3 and 2.4 becomes 2.
    const int32_t i = Floor(p->supportPosition + 0.5f);
    AnimProcessor* processor = agent->Processor();
    const bool mirrored = processor != nullptr && (processor->flags & kAnimProcessorRequestMirror) != 0;
    // Mirrored takes the segment that ends at the corner, otherwise the one that starts there,
    // wrapping at both ends of the item. With 4 segments and a position of 3.7 the corner is 4:
    // unmirrored gives segment 0, mirrored gives 3. Corner 0 mirrored also gives 3.
    int32_t s = mirrored ? (i - 1 >= 0 ? i - 1 : count - 1) : (i >= count ? 0 : i);
    if (s < 0 || s >= count) s = 0;
    Vector3 a, b, d;
    if (!MarkupItem::GetSegment(item, s, a, b)) return;
    const float length = MarkupVector_Length(b - a);
    const float minimum = PLAYER_DataFloat(DataOf(agent), kDataWallhugMinLength);
    Vector3 point;
    if (length < minimum) {
        QEL_DPRINTF(g_dcSCActivity, "Wallhug segment %i is only %fcm, which is too short by %fcm\n", s,
                    static_cast<double>(length), static_cast<double>(minimum - length));
        // A segment shorter than the minimum uses its end away from the corner, so the point never
        // leaves the segment. Longer ones measure the minimum from that same far end.
        point = mirrored ? a : b;
    } else {
        WallHugSegmentPoint(point, a, b, s, minimum, !mirrored);
    }
    if (!MarkupVector_Unit(Flat(b - a), d)) d = PLAYER_Forward(agent->owner);
    Vector3 side;
    MarkupSideAxis(side, d);
    p->attachPoint = qel::Vector4(point);
    MarkUpAttach_SetAlignment(p, point, MarkupVector_Length(side) > 0.0f ? Yaw(side * -1.0f) : agent->owner->rotation.z);
}

// Expresses a point as shares of the box's two sides, measured from its origin corner. Dividing by
// the squared length makes a full side 1: 50 along a side of 200 gives 0.25. Points outside give
// values below 0 or above 1, and a side without length gives 0.
void MarkupBox_ProjectPoint(const qel::Matrix4& frame, const Vector3& point, float& a, float& b) {
    const Vector3 o(frame.m[3][0], frame.m[3][1], frame.m[3][2], 0.0f);
    const Vector3 u(frame.m[0][0], frame.m[0][1], frame.m[0][2], 0.0f);
    const Vector3 w(frame.m[1][0], frame.m[1][1], frame.m[1][2], 0.0f);
    const float uu = qel::Vector3Dot(u, u), ww = qel::Vector3Dot(w, w);
    a = uu > 0.0f ? qel::Vector3Dot(point - o, u) / uu : 0.0f;
    b = ww > 0.0f ? qel::Vector3Dot(point - o, w) / ww : 0.0f;
}

// Finds the face crossed on the way from the point to the box's centre and returns its outward
// horizontal normal. Without a usable frame the result is the +x axis.
void MarkupBox_FaceNormalToward(const MarkupItem* box, const Vector3& point, Vector3& out) {
    out = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    qel::Matrix4 frame;
    if (!MarkupBox_Frame(box, frame)) return;
    const Vector3 o(frame.m[3][0], frame.m[3][1], frame.m[3][2], 0.0f);
    const Vector3 u(frame.m[0][0], frame.m[0][1], frame.m[0][2], 0.0f);
    const Vector3 w(frame.m[1][0], frame.m[1][1], frame.m[1][2], 0.0f);
    // The corners run round the outline, so each one and the next form an edge. Another order
    // would turn two of the edges into diagonals.
    const Vector3 corners[4] = {o, o + u, o + u + w, o + w};
    const Vector3 centre = o + (u + w) * 0.5f;
    float best = 3.0e38f, nearest = 3.0e38f;
    int32_t bestFace = -1, nearestFace = -1;
    Vector3 normals[4];
    for (int32_t k = 0; k < 4; ++k) {
        const Vector3 e0 = corners[k], e1 = corners[(k + 1) % 4];
        Vector3 n;
        qel::Vector3Cross(n, kUp, e1 - e0);
        n = Flat(n);
        if (qel::Vector3Dot(n, e0 - centre) < 0.0f) n = n * -1.0f;   // outward
        // An edge with no horizontal length has no normal and is passed over, so it cannot become
        // the chosen face.
        if (!MarkupVector_Unit(n, normals[k])) continue;
        // The ray from the point toward the centre meets this face's line at t.
        const Vector3 r = Flat(centre - point);
        const float denom = qel::Vector3Dot(r, normals[k]);
        // Distance to the face's endless line. The smallest one is the fallback when no crossing
        // is found, as with a point exactly over the centre, where the ray has no length.
        const float dist = std::fabs(qel::Vector3Dot(Flat(point - e0), normals[k]));
        if (dist < nearest) {
            nearest = dist;
            nearestFace = k;
        }
        if (denom == 0.0f) continue;
        // t is 0 at the point and 1 at the centre. For a box from -50 to 50 and a point at x 200,
        // the near face gives 0.75 and the far one 1.25, so the smallest t picks the near face.
        const float t = qel::Vector3Dot(Flat(e0 - point), normals[k]) / denom;
        const Vector3 hit = point + r * t;
        const Vector3 edge = Flat(e1 - e0);
        const float el = qel::Vector3Dot(edge, edge);
        const float h = el > 0.0f ? qel::Vector3Dot(Flat(hit - e0), edge) / el : -1.0f;
        // h is the share along the edge, so a crossing counts only between the two corners. A
        // negative t lies behind the point and is ignored.
        if (t >= 0.0f && h >= 0.0f && h <= 1.0f && t < best) {
            best = t;
            bestFace = k;
        }
    }
    const int32_t face = bestFace >= 0 ? bestFace : (nearestFace >= 0 ? nearestFace : 0);
    // If every edge was passed over, the length is 0 and the +x default set at the top is kept.
    if (MarkupVector_Length(normals[face]) > 0.0f) out = normals[face];
}
