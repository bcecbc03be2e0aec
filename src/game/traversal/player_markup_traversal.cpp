// Moving the player along the item it hangs on: the parameter step with its
// segment crossing, the switch to a connected item and the end insets, the
// kind's tuning block and move value, and the attach point of a grab.
#include <cmath>
#include <cstring>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "anim/limb_lock_controller.h"
#include "game/traversal/ladder_limb_target.h"
#include "instance/markup/markup_segment_helpers.h"
#include "game/traversal/markup_follow.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/body.h"
#include "game/traversal/markup_services.h"
#include "game/player/player_markup_tuning.h"

namespace {

// These masks are tested against the flags word of a markup item, so their values have to match
// what the item data stores.
constexpr uint32_t kKindWallHug = 0x40000000u;
constexpr uint32_t kKindNoNeighbours = 0x400000u;
constexpr int32_t kTypeRope = 22;
// The largest fraction a forward move may reach inside a segment before the
// clamp to the inset end.
constexpr float kRoomEnd = 0.999999f;
// How close the inset ends keep the parameter to a segment's ends.
constexpr float kInsetSlack = 0.0001f;
// Kept below 1 so that segment plus fraction still truncates to the same segment: 2 + 0.9999 gives
// 2.9999, which reads back as segment 2.
constexpr float kFractionMax = 0.9999f;
// A step that moves the point and the parameter less than these keeps the
// parameter, so a player held in place does not creep.
constexpr float kStuckPoint = 0.1f;
constexpr float kStuckParameter = 0.01f;
// Distance kept from both ends of the whole parameter range when MoveAlongMarkup stores its
// result.
constexpr float kParameterEdge = 0.0001f;
// A single wall-hug segment shorter than this keeps the player at its middle.
constexpr float kShortWallHug = 158.025f;
// Move values by markup type.
constexpr uint32_t kMoveValueOffset = 528;
// Both offsets count bytes from the start of PlayerObjectData and are read through ReadInt32, so
// they must follow any change to that layout.
constexpr uint32_t kMoveValueRopeOffset = 536;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Distance(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3Length(qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z));
}

// Whole part of a parameter, so 3.25 gives segment 3. The negated test also catches NaN, and the
// upper bound keeps the cast within int32_t, where an out-of-range conversion would be undefined.
// Rejected values all give segment 0.
int32_t TruncatedSegment(float parameter) {
    if (!(parameter >= 0.0f) || parameter >= 2147483520.0f) return 0;
    return static_cast<int32_t>(parameter);
}

// Guards every segment lookup here: a null item or an index outside 0 to segmentCount - 1 fails
// before the item is asked. The ends may be used only when this returns true.
bool ReadSegment(const MarkupItem* item, int32_t seg, qel::Vector3& s, qel::Vector3& e) {
    return item != nullptr && seg >= 0 && seg < item->segmentCount && MarkupItem::GetSegment(item, seg, s, e);
}

// The segment after `seg` in the move direction, -1 for none.
int32_t NextInDirection(const MarkupItem* item, int32_t seg, bool forward) {
    // The item must not be null. Ropes and items with the no-neighbours flag never lead on to
    // another segment, even when closed.
    if ((item->flags & kKindNoNeighbours) != 0 || MarkupItem::GetMarkupType(item) == kTypeRope) return -1;
    const bool closed = (item->flags & kMarkupFlagClosed) != 0;
    // On an item of 4 segments, going back from 0 gives 3 when closed and -1 when open; going
    // forward from 3 gives 0 or -1 in the same way.
    if (!forward) return seg > 0 ? seg - 1 : (closed ? item->segmentCount - 1 : -1);
    if (seg + 1 < item->segmentCount) return seg + 1;
    return closed ? 0 : -1;
}

int32_t ReadInt32(const PlayerObjectData* data, uint32_t offset) {
    int32_t v = 0;
    // Copying the bytes avoids alignment and aliasing trouble at a raw offset. The pointer must
    // not be null, which GetMarkupMoveValue checks first.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(data) + offset, sizeof v);
    return v;
}

}  // namespace

// Pulls the given ends inward along the segment, in whatever frame they are passed:
// MoveAlongMarkup passes world ends, ReseatOnMarkup ends in the item's own frame. The reach is not
// limited to the segment length here, so callers clamp what they derive from the result. Without
// any tuning the ends stay as they are.
void Player::ApplyMarkupEndInsets(const MarkupItem* item, int32_t segment, qel::Vector3& start, qel::Vector3& end,
                                  const PlayerMarkupTuning* tuning) const {
    if (item == nullptr) return;
    if (tuning == nullptr) tuning = PLAYER_GetMarkupTuning(m_instance, item);
    if (tuning == nullptr) return;
    // The direction is taken before either end moves, so both insets run along the original
    // segment.
    qel::Vector3 d(end.x - start.x, end.y - start.y, end.z - start.z);
    const float length = qel::Vector3Length(d);
    if (length > 0.0f) {
        d = qel::Vector3(d.x / length, d.y / length, d.z / length);
    } else {
        QEL_DPRINTF(g_dcMarkup, "%s", "ApplyMarkupEndInsets: markup segment of zero length\n");
        // With a zero direction the insets below add nothing and both ends keep their place.
        d = qel::Vector3(0.0f, 0.0f, 0.0f);
    }
    // Without the polyline flag, segment 0 is both first and last, so both of its ends can be
    // inset. A polyline of 4 segments has last = 3, or 2 when the next line takes one off.
    int32_t last = (item->flags & kMarkupFlagPolyline) != 0 ? item->segmentCount - 1 : 0;
    if ((item->flags & kKindNoNeighbours) != 0 || MarkupItem::GetMarkupType(item) == kTypeRope) --last;
    // A closed item runs round into itself and has no end to keep away from.
    if ((item->flags & kMarkupFlagClosed) != 0) return;
    if (segment == 0) {
        const float in = static_cast<float>(tuning->startReach);
        start = qel::Vector3(start.x + in * d.x, start.y + in * d.y, start.z + in * d.z);
    }
    if (segment == last) {
        const float in = static_cast<float>(tuning->endReach);
        end = qel::Vector3(end.x - in * d.x, end.y - in * d.y, end.z - in * d.z);
    }
}

// Projects the move onto the current segment, turns it into a change of the fraction, and crosses
// at most one segment border per call. The new place is stored in supportPosition as segment plus
// fraction. The result is true on every path, also when nothing moved.
bool Player::MoveAlongMarkup(MarkupItem* item, bool allowSwitch, bool applyInsets, MarkupCursor* connection,
                             const qel::Vector3& move) {
    if (item == nullptr) return true;
    const float old = supportPosition;
    int32_t seg = TruncatedSegment(old);
    // A parameter of 2.25 splits into segment 2 and fraction 0.25.
    float frac = old - static_cast<float>(seg);
    qel::Vector3 s, e;
    if (!ReadSegment(item, seg, s, e)) return true;
    float length = Distance(e, s);
    // Written as a negated comparison so that a NaN length is turned away together with zero.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        // Nothing to divide the move by: the parameter stays where it is.
        QEL_DPRINTF(g_dcMarkup, "MoveAlongMarkup: segment %d of zero length\n", seg);
        return true;
    }
    qel::Vector3 si = s, ei = e;
    float hi = kFractionMax, lo = 0.0f;
    // The inset ends of segment `k` (s, e its ends, l its length).
    auto insetEnds = [&](const MarkupItem* on, int32_t k, const qel::Vector3& a, const qel::Vector3& b, float l) {
        si = a;
        ei = b;
        // Passing no tuning makes the call look it up for the item at hand, which matters after a
        // switch, when `on` is no longer the item the move began on.
        if (applyInsets) ApplyMarkupEndInsets(on, k, si, ei, nullptr);
        // Turns the inset ends into fraction limits. On a segment of length 200 with 20 taken off
        // each end, hi is 1 - 0.1 + 0.0001 = 0.9001 and lo is 0.1 - 0.0001 = 0.0999.
        hi = Clamp(1.0f - Distance(ei, b) / l + kInsetSlack, 0.0f, kFractionMax);
        lo = Clamp(Distance(si, a) / l - kInsetSlack, 0.0f, kFractionMax);
    };
    insetEnds(item, seg, s, e, length);
    const float inner = Distance(ei, si);
    // Insets that leave nothing of the segment leave nowhere to move.
    if (!(inner > 0.0f)) return true;
    const qel::Vector3 direction = static_cast<qel::Vector3>(segmentDirection);
    // Only the part of the move along the segment counts: a move of (3, 4, 0) on a segment running
    // along x gives 3. The sign picks the direction, and zero counts as forward.
    const float m = qel::Vector3Dot(direction, move);
    // A NaN or infinite move would otherwise end up in the stored parameter.
    if (!std::isfinite(m)) return true;
    const bool forward = m >= 0.0f;
    // Distance left before the border in the move direction. With a fraction of 0.25 and 200
    // between the inset ends, that is about 150 forward and 50 back.
    const float room = forward ? (kRoomEnd - frac) * inner : frac * inner;
    MarkupItem* on = item;
    if (std::fabs(m) <= room) {
        // m keeps its sign, so a backward move lowers the fraction.
        frac += m / inner;
    } else {
        // What is left after reaching the border is spent on the segment entered next.
        const float rest = std::fabs(m) - room;
        int32_t next = NextInDirection(item, seg, forward);
        // A connection to a different item takes precedence over the neighbouring segment, but
        // only once the move runs past the border; a shorter move leaves it untouched.
        if (allowSwitch && connection != nullptr && connection->item != nullptr && connection->item != item) {
            // A connection naming a segment its item lacks gives no switch.
            qel::Vector3 a, b;
            const int32_t k = TruncatedSegment(connection->position);
            if (ReadSegment(connection->item, k, a, b)) {
                on = connection->item;
                m_support = on;
                // Only the whole part of the connection's position is used. The fraction on the
                // new item comes from the remaining distance and the move direction.
                next = k;
                // Clearing the item uses the connection up, so a later call with the same cursor
                // does not switch again.
                connection->item = nullptr;
            }
        }
        qel::Vector3 ns, ne;
        if (next < 0 || !ReadSegment(on, next, ns, ne)) {
            // With no segment to go on to, the player stops at the inset end it was moving
            // towards.
            frac = forward ? hi : lo;
        } else {
            const float l2 = Distance(ne, ns);
            qel::Vector3 d(ne.x - ns.x, ne.y - ns.y, ne.z - ns.z);
            qel::Vector3SafeNormalize(d);
            d.w = 0.0f;
            // Direction and normal change together with the segment, because the point below and
            // later calls build on them.
            segmentDirection = qel::Vector4(d);
            qel::Vector3 facing;
            MARKUP_GetFacingDirection(facing, this, on, next, m_instance != nullptr ? m_instance->position : ns);
            supportNormal = qel::Vector4(facing);
            if (l2 > 0.0f) {
                // The clamp below keeps the parameter inside the new
                // segment's own inset ends.
                insetEnds(on, next, ns, ne, l2);
                length = l2;
            }
            // Forward enters at the start of the new segment, backward at its end: a rest of 30 on
            // a length of 120 gives 0.25 or 0.75. A rest as long as the segment or longer stops at
            // its far inset end, and the surplus is dropped.
            if (l2 > 0.0f && rest < l2) frac = forward ? rest / l2 : 1.0f - rest / l2;
            else frac = forward ? hi : lo;
            seg = next;
        }
    }
    // The lower limit is applied last, so it wins if the insets leave lo above hi.
    frac = std::fmax(std::fmin(frac, hi), lo);
    const qel::Vector3 d = static_cast<qel::Vector3>(segmentDirection);
    const qel::Vector3 point(si.x + length * frac * d.x, si.y + length * frac * d.y, si.z + length * frac * d.z);
    const float target = static_cast<float>(seg) + frac;
    if (Distance(static_cast<qel::Vector3>(attachPoint), point) <= kStuckPoint &&
        std::fabs(old - target) <= kStuckParameter)
        return true;
    float parameter = target;
    // The upper bound of the parameter is one segment lower for items with the no-neighbours flag.
    const int32_t n = on->segmentCount - ((on->flags & kKindNoNeighbours) != 0 ? 1 : 0);
    if (parameter >= static_cast<float>(n)) parameter = static_cast<float>(n) - kParameterEdge;
    // Tested after the upper bound, so that an n of 0, which yields a negative value above, still
    // ends as a small positive parameter.
    if (parameter <= 0.0f) parameter = kParameterEdge;
    if ((on->flags & kKindWallHug) != 0 && on->segmentCount == 1) {
        qel::Vector3 a, b;
        if (ReadSegment(on, 0, a, b) && Distance(b, a) < kShortWallHug) parameter = 0.5f;
    }
    supportPosition = parameter;
    return true;
}

const PlayerMarkupTuning* Player::GetMarkupTuningFromKind(const MarkupItem* item) const {
    return PLAYER_GetMarkupTuningByKind(m_instance, item);
}

// A missing item counts as type 0 and reads the general value; missing player data gives 0. Type 1
// shares the rope's value.
int32_t Player::GetMarkupMoveValue(const MarkupItem* item) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr) return 0;
    const int32_t type = item != nullptr ? MarkupItem::GetMarkupType(item) : 0;
    return ReadInt32(data, type == 1 || type == kTypeRope ? kMoveValueRopeOffset : kMoveValueOffset);
}

int32_t Player::GetJumpTargetMoveValue() const { return GetMarkupMoveValue(m_jumpTarget.item); }

qel::Vector3& Player::GetMarkupAttachPoint(qel::Vector3& out, int32_t segment, const qel::Vector3& point,
                                           const MarkupItem* item, const qel::Vector3& reference) const {
    // One rule for every attach: the kind-flag offsets, for the player's
    // current attach kind, with no corner blend (no position along the item).
    out = MarkupAttachPoint(this, segment, point, item, reference, kMarkupAttachKindCurrent, 0.0f);
    return out;
}

// The argument is the instance position from before a move. Callers write the new position first
// and then pass the old one.
void Player::OffsetInstanceChain(const qel::Vector3& point) { ShiftBonesAfterMove(point); }

// Keeps the player with the item it holds, in the order normal, heading, position. The position
// step turns attachOffset by the current yaw, so it has to come after the heading step to use a
// turn made in this call.
void Player::FollowMarkup(bool updatePosition, bool updateHeading, bool updateNormal, void* /*argument*/) {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    const MarkupItem* item = m_support;
    if (item == nullptr) {
        // The leftover displacement is dropped only when neither a hold link nor a second support
        // remains.
        if (instance->holdLink == nullptr && secondSupport.Get() == nullptr)
            supportDisplacement = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const qel::Vector3 start = instance->position;
    qel::Vector3 motion(0.0f, 0.0f, 0.0f);
    // The owner's motion over this frame comes from its rigid body if it has one, otherwise from
    // how far its first bone matrix moved since the previous frame. An owner with neither, or an
    // item without an owner, adds no motion.
    if (const Instance* owner = item->owner) {
        if (const Body* body = static_cast<const Body*>(owner->rigidBody)) {
            // The step is capped at 2, so a long frame cannot throw the player far: at a velocity
            // of 3 and a frame time of 5 the motion is 6, not 15.
            const float step = std::fmin(gGT.frameTime, 2.0f);
            const qel::Vector3 v = body->GetPointVelocity(instance->position);
            motion = qel::Vector3(v.x * step, v.y * step, v.z * step);
        } else if (owner->boneMatrices != nullptr && owner->prevBoneMatrices != nullptr) {
            // Row 3 of a matrix holds its translation, so only the shift of the bone is used here
            // and not its rotation.
            const qel::Matrix4& now = owner->boneMatrices[0];
            const qel::Matrix4& before = owner->prevBoneMatrices[0];
            motion = qel::Vector3(now.m[3][0] - before.m[3][0], now.m[3][1] - before.m[3][1],
                                  now.m[3][2] - before.m[3][2]);
        }
    }
    if (updateNormal) {
        // The facing normal at the player's segment, taken afresh since the
        // item may turn with its owner; an item that gives none there keeps
        // the last one.
        qel::Vector3 facing;
        const int32_t seg = TruncatedSegment(supportPosition);
        MARKUP_GetFacingDirection(facing, this, item, seg > 0 ? seg : 0, instance->position);
        if (qel::Vector3IsZero(facing))
            QEL_DPRINTF(g_dcMarkup, "FollowMarkup: markup gives no facing normal on segment %d\n", seg);
        else
            attachDirection = qel::Vector4(facing.x, facing.y, facing.z, 0.0f);
        qel::Vector3 n;
        // The cross product with the up axis gives a level vector at right angles to the segment:
        // a direction of (1, 0, 0) gives (0, -1, 0).
        qel::Vector3Cross(n, static_cast<qel::Vector3>(segmentDirection), qel::Vector3(0.0f, 0.0f, 1.0f));
        supportNormal = qel::Vector4(n.x, n.y, n.z, 0.0f);
    }
    if (updateHeading) {
        const float target = qel::Vector3ToYaw(static_cast<qel::Vector3>(segmentDirection)) + m_attachSideOffset;
        const PlayerObjectData* data = PLAYER_GetObjectData(instance);
        // A turn speed of 0 takes the capped rate.
        const float rate = PLAYER_MarkupTurnRate(qel::AngleDifference(instance->rotation.z, target),
                                                 data != nullptr ? data->markupTurnAngle : 0);
        TurnToward(target, rate * gGT.frameTime);
    }
    if (updatePosition) {
        const float yaw = instance->rotation.z;
        const float c = std::cos(yaw), s = std::sin(yaw);
        // attachOffset is stored relative to the player's heading and turned by the yaw about z.
        // Subtracting it places the instance so that the offset point meets attachPoint.
        const qel::Vector3 o(attachOffset.x * c - attachOffset.y * s, attachOffset.x * s + attachOffset.y * c,
                             attachOffset.z);
        instance->position = qel::Vector3(motion.x - supportDisplacement.x + attachPoint.x - o.x,
                                          motion.y - supportDisplacement.y + attachPoint.y - o.y,
                                          motion.z - supportDisplacement.z + attachPoint.z - o.z);
        // The displacement has just gone into the position; left in place it would be subtracted
        // again on the next call.
        supportDisplacement = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Runs on every call with an item, with the position saved at the top, even when the position
    // step was skipped.
    OffsetInstanceChain(start);
}

// The tests run from most to least specific and the first match wins, so their order decides the
// code: a wall-hug item gives 3 even if it would also pass as reachable or vertical. A code of 0
// means there is nothing to push.
int32_t Player::GetMarkupOwnerPushCode(const MarkupItem* item) const {
    if (item == nullptr || !MarkupItem::IsAttachedToInstance(item)) return 0;
    const int32_t type = MarkupItem::GetMarkupType(item);
    if (type == 2 || type == 24) return 0;
    const uint32_t f = item->flags;
    if ((f & kKindWallHug) != 0) return 3;
    qel::Vector3 a, b, reach;
    const bool reachable = ReadSegment(item, 0, a, b) && IsMarkupReachable(reach, item, a);
    if (reachable || MARKUP_IsVerticalEnough(item) || (f & 0x8000u) != 0) return 1;
    if (MARKUP_IsHorizontalEnough(item)) return 2;
    if ((f & (0x1000000u | kKindNoNeighbours)) != 0) return 1;
    if ((f & 0x10000u) != 0) return 13;
    return 11;
}

// A code other than 0 also proves that m_support is set, which is why it can be used below without
// its own check. Without player data the force is 0; with a push mass of 2 and a scale of 0.5 it
// is 3.
bool Player::PushMarkupOwner(float scale) {
    const int32_t code = GetMarkupOwnerPushCode(m_support);
    if (code == 0) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    const float force = (data != nullptr ? data->markupPushMass : 0.0f) * scale * 3.0f;
    return PLAYER_PushInstance(m_support->owner, code, m_instance, force, static_cast<qel::Vector3>(attachPoint));
}

bool PLAYER_PushInstance(Instance*, int32_t, Instance*, float, const qel::Vector3&) { return false; }

// Finds the place on the first segment where a limb should rest: the rung nearest to the limb,
// then an offset that differs for hands and feet. Without a player on an item with a readable
// segment it returns the origin.
qel::Vector3 Ladder_LimbTarget(void* argument) {
    const auto* c = static_cast<const qel::GenericLimbLockController*>(argument);
    const Instance* instance = c != nullptr ? c->GetOwner() : nullptr;
    const Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    const MarkupItem* item = player != nullptr ? player->m_support : nullptr;
    qel::Vector3 a, b;
    if (item == nullptr || !ReadSegment(item, 0, a, b)) return qel::Vector3(0.0f, 0.0f, 0.0f);
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const int32_t bone = c->GetEffectorBone();
    // The instance position stands in for the limb when the effector bone has no matrix.
    qel::Vector3 limb = instance->position;
    if (instance->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(instance)) {
        const qel::Matrix4& m = instance->boneMatrices[bone];
        limb = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    const float e = data != nullptr ? data->rungSpacing : 0.0f;
    // Without a spacing every height is rung 0.
    const int32_t rung = e > 0.0f ? static_cast<int32_t>((a.z - limb.z) / e + 0.5f) : 0;
    const qel::Vector3 d = static_cast<qel::Vector3>(player->segmentDirection);
    const float along = static_cast<float>(rung) * e;
    qel::Vector3 target;
    ClampedProjectionParameter(target, a, b, qel::Vector3(a.x + along * d.x, a.y + along * d.y, a.z + along * d.z));
    // The data test comes first, so a true result also allows the hand branch to read the data
    // without checking again.
    const bool hand = data != nullptr && (bone == data->ladderHandBones[0] || bone == data->ladderHandBones[1]);
    if (hand) {
        const float h = data->ladderHandOffset;
        return qel::Vector3(target.x - h * d.x, target.y - h * d.y, target.z - h * d.z);
    }
    qel::Vector3 n;
    MARKUP_SegmentNormal(n, item, 0);
    qel::Vector3SafeNormalize(n);
    const float out = data != nullptr ? data->ladderFootOffset : 0.0f;
    const float back = data != nullptr ? data->ladderFootDepth : 0.0f;
    // A foot is moved out along the segment normal and back against the segment direction, while a
    // hand is only moved back along the direction.
    return qel::Vector3(target.x + out * n.x - back * d.x, target.y + out * n.y - back * d.y,
                        target.z + out * n.z - back * d.z);
}

// Gives the player's position and segment direction in the item's own frame, while rotation holds
// the Euler angles of that frame itself. The outputs are untouched when it returns false.
bool Player::GetMarkupOwnerFrame(const MarkupItem* item, qel::Vector3& position, qel::Vector3& rotation,
                                 qel::Vector3& direction) const {
    if (item == nullptr || m_instance == nullptr) return false;
    const qel::Matrix4 frame = MarkupItem::GetWorldMatrix(item);
    qel::Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, frame);
    qel::Matrix4TransformPointCopy(position, inverse, m_instance->position);
    const qel::Vector3 d(segmentDirection.x, segmentDirection.y, segmentDirection.z);
    // The direction goes through the vector transform, so the frame's translation does not affect
    // it.
    qel::Matrix4TransformVectorCopy(direction, inverse, d);
    qel::EulerFromMatrix4XYZ(rotation, frame);
    return true;
}

// Rebuilds attachPoint from the stored parameter and shifts the whole instance so that its attach
// bone lands there. supportPosition is only read: the insets limit the point, not the parameter.
bool Player::ReseatOnMarkup() {
    Instance* instance = m_instance;
    const MarkupItem* item = m_support;
    if (instance == nullptr || item == nullptr) return false;
    const int32_t seg = TruncatedSegment(supportPosition);
    qel::Vector3 ws, we;
    if (!ReadSegment(item, seg, ws, we)) return false;
    // The step along the item is measured in the frame the owner holds it
    // in, so a turning owner carries the attach point with it.
    const qel::Matrix4 frame = MarkupItem::GetWorldMatrix(item);
    qel::Matrix4 inverse;
    qel::Matrix4InvertRigid(inverse, frame);
    qel::Vector3 s, e;
    qel::Matrix4TransformPointCopy(s, inverse, ws);
    qel::Matrix4TransformPointCopy(e, inverse, we);
    const float length = Distance(e, s);
    qel::Vector3 d(e.x - s.x, e.y - s.y, e.z - s.z);
    qel::Vector3SafeNormalize(d);
    qel::Vector3 si = s, ei = e;
    ApplyMarkupEndInsets(item, seg, si, ei, GetMarkupTuningFromKind(item));
    const float lo = Clamp(Distance(si, s), 0.0f, length);
    // The upper limit never falls below lo, so when the insets overlap the start inset wins.
    const float hi = Clamp(length - Distance(ei, e), lo, length);
    // With a parameter of 3.25 on a segment of length 200, the distance is 50; a start inset of 60
    // raises it to 60.
    const float along = Clamp((supportPosition - static_cast<float>(seg)) * length, lo, hi);
    const qel::Vector3 local(s.x + along * d.x, s.y + along * d.y, s.z + along * d.z);
    qel::Vector3 point;
    qel::Matrix4TransformPointCopy(point, frame, local);
    attachPoint = qel::Vector4(point);
    qel::Vector3 bone = instance->position;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // An index of -1 fails the range test below, and the instance position itself is then put on
    // the attach point.
    const int32_t index = data != nullptr ? data->attachBone : -1;
    if (instance->boneMatrices != nullptr && index >= 0 && index < INSTANCE_GetBoneCount(instance)) {
        const qel::Matrix4& m = instance->boneMatrices[index];
        bone = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    const qel::Vector3 start = instance->position;
    // Adding the gap between point and bone moves the instance without turning it, so the bone's
    // offset from the instance stays the same.
    instance->position = qel::Vector3(start.x + point.x - bone.x, start.y + point.y - bone.y,
                                      start.z + point.z - bone.z);
    OffsetInstanceChain(start);
    return true;
}
