// Keeping a hanging or shimmying player on its support: the position along
// the item follows the player's own motion, and a moving owner carries it.
#include <cmath>

#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_follow.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_geometry.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "physics/body.h"
#include "game/player/player_markup_tuning.h"

namespace {

// The largest fraction a move keeps on its segment, and the one a move past
// an open end stops at.
constexpr float kSegmentEnd = 0.9999989867210388f;
// Kept below 1 because the whole part of a position names its segment: 3.999999 still truncates to
// segment 3, while 4.0 would name segment 4.
constexpr float kOpenEnd = 0.999999f;
// A move smaller than both of these leaves the attach state alone.
constexpr float kMovePointThreshold = 0.10000000149011612f;
// Measured in position units, so its size in the world follows the segment's length. On a segment
// 5 long it is 0.05 and is reached before the point threshold; on one 200 long it is 2, and the
// point threshold is reached first.
constexpr float kMoveParamThreshold = 0.009999999776482582f;

// Segment `seg` of the item with its length and unit direction; false for a
// segment the item does not have.
bool Segment(const MarkupItem* item, int32_t seg, qel::Vector3& a, qel::Vector3& b, float& length,
             qel::Vector3& direction) {
    // On false, length and direction are left unset by this function, so callers must test the
    // result before using them.
    if (item == nullptr || seg < 0 || seg >= item->segmentCount) return false;
    if (!MarkupItem::GetSegment(item, seg, a, b)) return false;
    const qel::Vector3 d = b - a;
    // A segment of no length still returns true. Callers that divide by the length have to check
    // it themselves, as AdvanceAlong does.
    length = qel::Vector3Length(d);
    qel::Vector3GetNormalized(d, direction);
    direction.w = 0.0f;
    return true;
}

qel::Vector3 Along(const qel::Vector3& a, const qel::Vector3& direction, float distance) {
    return qel::Vector3(a.x + direction.x * distance, a.y + direction.y * distance, a.z + direction.z * distance, 0.0f);
}

// Gives -1 for negatives as well, where a plain conversion would turn -0.5 into segment 0. The
// upper limit is the largest float below 2^31, so the conversion cannot overflow.
int32_t Truncated(float position) {
    // Not a number, or past any segment count, reads as no segment at all.
    if (!(position >= 0.0f) || position >= 2147483520.0f) return -1;
    return static_cast<int32_t>(position);
}

// The owner's motion since the last frame: last frame's place undone, then
// this frame's taken. False when the item does not ride on an owner.
bool OwnerMotion(const MarkupItem* item, qel::Matrix4& r) {
    if (!MarkupItem::IsAttachedToInstance(item)) return false;
    const Instance* owner = item->owner;
    // Both this frame's and last frame's matrices are needed to measure motion; with one missing,
    // the owner counts as not having moved.
    if (owner->boneMatrices == nullptr || owner->prevBoneMatrices == nullptr) return false;
    qel::Matrix4 back;
    qel::Matrix4InvertRigid(back, owner->prevBoneMatrices[0]);
    // The inverse comes first, so a point goes into the owner's old frame and out through its new
    // one. If an unturned owner goes from x 100 to 103, a point at x 110 becomes 10 in the owner's
    // frame and then 113.
    qel::Matrix4Multiply(r, back, owner->boneMatrices[0]);
    return true;
}

// The turn rate of a gradual heading: 3 degrees a frame for a small error,
// growing with it up to 6 degrees at the object data's angle (an angle of 0
// or below takes the cap at once).
constexpr float kTurnRateBase = 0.05235987901687622f;
// Six degrees in radians, twice the base rate, so the rate reaches it exactly when the error
// equals the object data's angle.
constexpr float kTurnRateCap = 0.10471975803375244f;
constexpr float kDegree = 0.01745329238474369f;
// Tilts below 0.1 degree are not worth a turn.
constexpr float kHoldTiltSquared = 0.0017453293548896909f * 0.0017453293548896909f;

}  // namespace

// The error is in radians and its sign is ignored; the angle is in degrees. With an angle of 30,
// an error of 15 degrees gives 3 * (1 + 0.5) = 4.5 degrees a frame, and errors of 30 degrees or
// more give 6.
float PLAYER_MarkupTurnRate(float yawError, int16_t angle) {
    if (angle <= 0) return kTurnRateCap;
    const float rate = kTurnRateBase * (1.0f + std::fabs(yawError) / (static_cast<float>(angle) * kDegree));
    return rate < kTurnRateCap ? rate : kTurnRateCap;
}

// Moves the instance along with the item's owner and hands back the player's own motion since last
// frame, turned with the owner. With a null item or no instance it returns early and
// outDisplacement is not written.
void Player::CarryWithSupport(MarkupItem* item, qel::Vector3* outDisplacement) {
    if (item == nullptr || m_instance == nullptr) return;
    Instance* instance = m_instance;
    const qel::Vector3 own = static_cast<qel::Vector3>(supportDisplacement);
    // The stored support displacement is taken off the frame's step, leaving what the player did
    // alone: a step of 5 in x with 3 from the support leaves 2.
    qel::Vector3 m(instance->position.x - instance->prevPosition.x - own.x,
                   instance->position.y - instance->prevPosition.y - own.y,
                   instance->position.z - instance->prevPosition.z - own.z);
    qel::Matrix4 r;
    if (OwnerMotion(item, r)) {
        qel::Vector3 p;
        qel::Matrix4TransformPoint(p, r, instance->position);
        instance->position = qel::Vector3(p.x - own.x, p.y - own.y, p.z - own.z);
        qel::Vector3 turn;
        qel::EulerFromMatrix4XYZ(turn, r);
        // Only the yaw of the owner's turn is added, so a tilting owner does not tilt the player
        // here.
        instance->rotation.z += turn.z;
        qel::Vector3 v;
        // The motion turns with the owner just as segmentDirection does below. MoveAlongSupport
        // takes the dot product of the two, which means something only if both are in the same
        // frame.
        qel::Matrix4TransformVector(v, r, m);
        m = qel::Vector3(v.x, v.y, v.z);
        qel::Matrix4TransformVector(v, r, static_cast<qel::Vector3>(segmentDirection));
        segmentDirection = qel::Vector4(v.x, v.y, v.z, segmentDirection.w);
        // The attach point is a place and takes the owner's translation too; the direction above
        // is only turned.
        qel::Matrix4TransformPoint(v, r, static_cast<qel::Vector3>(attachPoint));
        attachPoint = qel::Vector4(v.x, v.y, v.z, attachPoint.w);
    }
    if (outDisplacement != nullptr) *outDisplacement = m;
}

// Records how far the support moves the player in a frame, for the next carry to subtract. It
// reads attachPoint, so that must be up to date before the call.
void Player::UpdateSupportDisplacement(const MarkupItem* item) {
    qel::Vector3 d(0.0f, 0.0f, 0.0f);
    const Instance* owner = item != nullptr ? item->owner : nullptr;
    if (owner != nullptr && (owner->flags & 0x4) == 0) {
        if (const Body* body = static_cast<const Body*>(owner->rigidBody)) {
            // The step is capped at 2, so a long frame cannot throw the displacement far: with a
            // frame time of 3, a velocity of 4 gives 8 and not 12.
            const float step = std::fmin(2.0f, gGT.frameTime);
            const qel::Vector3 v = body->GetPointVelocity(static_cast<qel::Vector3>(attachPoint));
            d = qel::Vector3(v.x * step, v.y * step, v.z * step);
        } else if (owner->boneMatrices != nullptr && owner->prevBoneMatrices != nullptr) {
            const qel::Matrix4& now = owner->boneMatrices[0];
            const qel::Matrix4& before = owner->prevBoneMatrices[0];
            // Without a body the shift of the owner's first bone stands in. It carries no turn, so
            // a point far from that bone gets the same displacement as the bone itself.
            d = qel::Vector3(now.m[3][0] - before.m[3][0], now.m[3][1] - before.m[3][1], now.m[3][2] - before.m[3][2]);
        }
    }
    // Written on each path, so a support that has no owner clears the earlier displacement.
    supportDisplacement = qel::Vector4(d.x, d.y, d.z, 0.0f);
}

namespace {
void AdvanceAlong(Player& player, float d, Player::MarkupCursor* next);
}  // namespace

// False means only that there is no support; true does not promise that the position changed. In
// snap mode the position becomes the nearest place on the segment, and in move mode it advances by
// the player's own motion.
bool Player::MoveAlongSupport(int32_t mode, MarkupCursor* next) {
    if (m_support == nullptr) return false;
    int32_t seg = Truncated(supportPosition);
    qel::Vector3 a, b, direction;
    float length = 0.0f;
    const bool onSegment = Segment(m_support, seg, a, b, length, direction);
    qel::Vector3 m(0.0f, 0.0f, 0.0f);
    // The carry comes before the mode is looked at, so it happens for each mode and also when a
    // snap then finds no segment.
    CarryWithSupport(m_support, &m);
    if (mode == kAlongSnap) {
        if (next != nullptr && next->item != nullptr &&
            (Truncated(next->position) != seg || next->item != m_support)) {
            const int32_t j = Truncated(next->position);
            // A cursor naming a segment its item lacks moves nothing.
            if (!Segment(next->item, j, a, b, length, direction)) return true;
            // Only the whole part of the cursor's position is used, since the snap below works out
            // its own fraction. Clearing the cursor's item tells the caller that it was taken.
            seg = j;
            m_support = next->item;
            next->item = nullptr;
            segmentDirection = qel::Vector4(direction);
        } else if (!onSegment) {
            return true;
        }
        // Both ends are put at the player's height, so the nearest place is found from above and
        // hanging low does not skew it. For a segment from (0, 0, 0) to (100, 0, 50) and a player
        // at (30, 0, -20), t is 0.3, and on the real segment the attach point is (30, 0, 15).
        const float z = m_instance != nullptr ? m_instance->position.z : a.z;
        qel::Vector3 closest;
        float t = ClosestPointOnLineParam(closest, qel::Vector3(a.x, a.y, z), qel::Vector3(b.x, b.y, z),
                                          m_instance != nullptr ? m_instance->position : a);
        // The negated test also sends a t that is not a number to the segment's start.
        if (!(t > 0.0f)) t = 0.0f;
        else if (t >= 1.0f) t = kSegmentEnd;
        supportPosition = static_cast<float>(seg) + t;
        attachPoint = qel::Vector4(Along(a, direction, t * length));
        return true;
    }
    if (mode != kAlongMove) return true;
    // Only the part of the motion along the segment counts; movement across it drops out in the
    // dot product.
    AdvanceAlong(*this, qel::Vector3Dot(m, static_cast<qel::Vector3>(segmentDirection)), next);
    return true;
}

namespace {

// Moves the player's position along its support by d (along the segment
// direction), on past the segment's end onto the next segment, or onto the
// cursor's item when one is given.
void AdvanceAlong(Player& player, float d, Player::MarkupCursor* next) {
    // These references stand for the player's own fields, so an assignment below changes the
    // player at once.
    MarkupItem*& m_support = player.m_support;
    float& supportPosition = player.supportPosition;
    qel::Vector4& attachPoint = player.attachPoint;
    qel::Vector4& segmentDirection = player.segmentDirection;
    int32_t seg = Truncated(supportPosition);
    float f = seg >= 0 ? supportPosition - static_cast<float>(seg) : 0.0f;
    qel::Vector3 a, b, direction;
    float length = 0.0f;
    // A segment of no length (or one the item lacks) has nowhere to move to.
    if (!Segment(m_support, seg, a, b, length, direction) || !(length > 0.0f) || !std::isfinite(d)) return;
    const float s = d >= 0.0f ? 1.0f : -1.0f;
    // Room has the sign of the move. At fraction 0.75 of a segment 100 long there is about 25
    // ahead and -75 behind.
    const float room = s > 0.0f ? (kSegmentEnd - f) * length : -f * length;
    if (std::fabs(d) <= std::fabs(room)) {
        f += d / length;
    } else {
        // What is left after the segment's end. From 0.75 of a segment 100 long, a move of 40
        // leaves about 15.
        const float excess = d - room;
        int32_t j;
        // The cursor counts only when it names another item. Its segment is checked before
        // m_support changes, so a refused cursor leaves the player where they were.
        if (next != nullptr && next->item != nullptr && next->item != m_support) {
            j = Truncated(next->position);
            // A cursor naming a segment its item lacks moves nothing.
            if (j < 0 || j >= next->item->segmentCount) return;
            m_support = next->item;
            next->item = nullptr;
        } else {
            j = MARKUP_StepSegment(m_support, seg, static_cast<int32_t>(s));
        }
        qel::Vector3 na, nb, nd;
        float nl = 0.0f;
        if (j >= 0 && Segment(m_support, j, na, nb, nl, nd)) {
            a = na;
            direction = nd;
            length = nl;
            segmentDirection = qel::Vector4(direction);
            seg = j;
            // Going forward the next segment is entered at its start, going back at its far end: a
            // rest of 15 on a segment 60 long gives 0.25 or 0.75. A rest longer than that segment
            // stops at its end, so one call crosses at most one boundary.
            const float e = std::fabs(excess);
            if (e < length) f = s > 0.0f ? e / length : 1.0f - e / length;
            else f = s > 0.0f ? kOpenEnd : 0.0f;
        } else {
            // No next segment: the move stops at this end of the segment.
            f = s > 0.0f ? kOpenEnd : 0.0f;
        }
    }
    const qel::Vector3 p = Along(a, direction, f * length);
    const qel::Vector3 gap = static_cast<qel::Vector3>(attachPoint) - p;
    const float target = static_cast<float>(seg) + f;
    // Point and position are written together or not at all, which keeps them in agreement. A move
    // below both limits is dropped from both.
    if (qel::Vector3Length(gap) > kMovePointThreshold || std::fabs(supportPosition - target) > kMoveParamThreshold) {
        attachPoint = qel::Vector4(p);
        supportPosition = target;
    }
}

}  // namespace

// Works out the same motion as CarryWithSupport without moving the instance, so FollowMarkup can
// decide what to apply. It does turn segmentDirection with the owner, so a second call in the same
// frame would turn it twice.
void Player::ComputeSupportCarry(const MarkupItem* item, qel::Vector3& outMove, qel::Vector3& outCarried,
                                 qel::Vector3& outTurn) {
    outMove = outCarried = outTurn = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (m_instance == nullptr) return;
    const Instance* instance = m_instance;
    const qel::Vector3 own = static_cast<qel::Vector3>(supportDisplacement);
    outMove = qel::Vector3(instance->position.x - instance->prevPosition.x - own.x,
                           instance->position.y - instance->prevPosition.y - own.y,
                           instance->position.z - instance->prevPosition.z - own.z);
    // Set before the owner is tested, so an item that does not ride on an owner gives the present
    // position and no turn.
    outCarried = instance->position;
    qel::Matrix4 r;
    if (!OwnerMotion(item, r)) return;
    qel::Vector3 v;
    qel::Matrix4TransformPoint(v, r, instance->position);
    outCarried = qel::Vector3(v.x, v.y, v.z);
    qel::Matrix4TransformVector(v, r, outMove);
    outMove = qel::Vector3(v.x, v.y, v.z);
    qel::EulerFromMatrix4XYZ(outTurn, r);
    qel::Matrix4TransformVector(v, r, static_cast<qel::Vector3>(segmentDirection));
    segmentDirection = qel::Vector4(v.x, v.y, v.z, segmentDirection.w);
}

void Player::AdvanceOnSupport(MarkupItem* item, bool switchItems, bool /*stopAtEnd*/, const MarkupMoveRequest* request,
                              const qel::Vector3& displacement) {
    // Past an open end the advance always stops; only the switch goes on
    // to another item.
    if (item == nullptr) return;
    m_support = item;
    MarkupCursor cursor;
    // The cursor is a local copy. AdvanceAlong clears its item when it takes it, and the caller's
    // request keeps its own.
    if (switchItems && request != nullptr) cursor = MarkupCursor{request->item, request->position};
    AdvanceAlong(*this, qel::Vector3Dot(displacement, static_cast<qel::Vector3>(segmentDirection)),
                 cursor.item != nullptr ? &cursor : nullptr);
}

// Moves the ready-made bone matrices by the change in position, so they match the instance without
// being posed again. Only direct attachments are moved along, and a change of rotation is not
// applied to the bones.
void Player::ShiftBonesAfterMove(const qel::Vector3& start) {
    if (m_instance == nullptr) return;
    const qel::Vector3 d(m_instance->position.x - start.x, m_instance->position.y - start.y,
                         m_instance->position.z - start.z);
    if (qel::Vector3IsZero(d)) return;
    INSTANCE_OffsetBoneMatrices(m_instance, d);
    for (Instance* child = m_instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling)
        INSTANCE_OffsetBoneMatrices(child, d);
}

// Runs the steps the request asks for in a fixed order: measure the carry, move along the support,
// refresh directions, place the instance, turn it, then store the support's displacement. Later
// steps read what earlier ones wrote, such as the attach point in the placing and segmentDirection
// in the turning.
void Player::FollowMarkup(MarkupMoveRequest* request) {
    Instance* instance = m_instance;
    if (instance == nullptr || request == nullptr) return;
    MarkupItem* support = m_support;
    if (support == nullptr) {
        // With no support, the displacement is cleared only if the player has neither a hold link
        // nor a second support; otherwise the old value stays.
        if (instance->holdLink == nullptr && secondSupport.Get() == nullptr)
            supportDisplacement = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Kept for ShiftBonesAfterMove, which needs the place from before the steps below.
    const qel::Vector3 start = instance->position;
    qel::Vector3 dm, carried, turn;
    ComputeSupportCarry(support, dm, carried, turn);
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, support);
    if (tuning != nullptr && tuning->kind == kMarkupTuningQuad) {
        MarkupQuadFrame frame;
        MARKUP_GetQuadFrame(support, frame, 0.0f);
        const qel::Vector3 u = static_cast<qel::Vector3>(frame.edgeU), w = static_cast<qel::Vector3>(frame.edgeW);
        // On a quad the proxy's displacement replaces the player's own motion when both are asked
        // for. The other branch applies them one after the other.
        const qel::Vector3 t = request->proxyMove != 0 ? static_cast<qel::Vector3>(lastProxyDisplacement) : dm;
        if (request->move != 0 || request->proxyMove != 0) {
            // An edge of no length gives no parameter to move along.
            const float lu = qel::Vector3Length(u), lw = qel::Vector3Length(w);
            // Dividing by the squared length turns the motion into a fraction of the edge: 50
            // units along an edge 200 long adds 0.25.
            if (lu > 0.0f) supportPosition += qel::Vector3Dot(t, u) / (lu * lu);
            if (lw > 0.0f) supportOffset += qel::Vector3Dot(t, w) / (lw * lw);
        }
        const qel::Vector3 o = static_cast<qel::Vector3>(frame.origin);
        // Rebuilt from the frame even when nothing moved, so the point follows a quad that moves
        // or changes shape.
        attachPoint = qel::Vector4(o.x + supportPosition * u.x + supportOffset * w.x,
                                   o.y + supportPosition * u.y + supportOffset * w.y,
                                   o.z + supportPosition * u.z + supportOffset * w.z, 0.0f);
    } else {
        if (request->proxyMove != 0)
            AdvanceOnSupport(support, request->switchItem != 0, request->stop != 0, request,
                             static_cast<qel::Vector3>(lastProxyDisplacement));
        if (request->move != 0)
            AdvanceOnSupport(support, request->switchItem != 0, request->stop != 0, request, dm);
        qel::Vector3 a, b, direction;
        float length = 0.0f;
        const int32_t seg = Truncated(supportPosition);
        // The point is read again from the polyline as it lies now. That keeps it on a moving item
        // even when the advance was too small for AdvanceAlong to store.
        if (Segment(m_support, seg, a, b, length, direction)) {
            const float f = supportPosition - static_cast<float>(seg);
            attachPoint = qel::Vector4(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), 0.0f);
        }
    }
    // The advance may have switched items, so the steps below must use the new support.
    support = m_support;
    if (request->directions != 0) {
        qel::Vector3 v;
        // A position with no valid segment truncates to -1, which is raised to 0 here.
        MARKUP_GetFacingDirection(v, this, support, std::max(Truncated(supportPosition), 0), instance->position);
        attachDirection = qel::Vector4(v);
        MARKUP_GetAlongDirection(v, this, support, supportPosition);
        segmentDirection = qel::Vector4(v);
    }
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // Slide, root and carried placing exclude each other, and the first one requested wins.
    if (request->slide != 0) {
        qel::Vector3 hand(0.0f, 0.0f, 0.0f), bone = instance->position;
        if (instance->boneMatrices != nullptr) {
            qel::Matrix4TransformVectorCopy(hand, instance->boneMatrices[0], static_cast<qel::Vector3>(handOffset));
            const int32_t index = data != nullptr ? data->attachBone : 0;
            // An index outside the skeleton leaves the instance's position standing in for the
            // bone.
            if (index >= 0 && index < INSTANCE_GetBoneCount(instance)) {
                const qel::Matrix4& m = instance->boneMatrices[index];
                bone = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
            }
        }
        // Shifts the instance so that bone plus hand offset meets the attach point. With the bone
        // at 10, a hand offset of 5 and the attach point at 20, the shift is 5. Without bone
        // matrices the instance goes right onto the attach point.
        instance->position = qel::Vector3(instance->position.x + attachPoint.x - hand.x - bone.x,
                                          instance->position.y + attachPoint.y - hand.y - bone.y,
                                          instance->position.z + attachPoint.z - hand.z - bone.z);
    } else if (request->placeAtRoot != 0) {
        // A copy, because GetAttachRootPosition may overwrite its argument and attachPoint should
        // not change here.
        qel::Vector3 point = static_cast<qel::Vector3>(attachPoint);
        instance->position = GetAttachRootPosition(point);
    } else if (request->moveToCarried != 0) {
        // Taken before the position is overwritten; the limb locks then move by the same amount as
        // the instance.
        const qel::Vector3 d = carried - instance->position;
        if (!qel::Vector3IsZero(d)) {
            instance->position = carried;
            MoveLimbLocks(d);
        }
    }
    // The full turn includes the yaw, so the two are alternatives and the yaw is not added twice.
    if (request->addRotationChange != 0) instance->rotation = instance->rotation + turn;
    else if (request->addYawChange != 0) instance->rotation.z += turn.z;
    const float along = qel::Vector3ToYaw(static_cast<qel::Vector3>(segmentDirection));
    if (request->turnAtOnce != 0) {
        // Replaces the whole rotation, so tilts added just above are lost as well.
        instance->rotation = qel::Vector3(0.0f, 0.0f, along + m_attachSideOffset, 0.0f);
    } else if (request->turnGradually != 0) {
        float target = m_attachSideOffset;
        const VQMarkupManager* manager = GetMarkupManager();
        // The support's own direction enters the heading only for horizontal kinds; for others the
        // side offset alone is the target yaw.
        if (manager != nullptr && manager->IsHorizontalKind(support)) target += along;
        // Missing object data gives an angle of 0, which PLAYER_MarkupTurnRate answers with its
        // cap. The rate is per frame, so it is scaled by the frame time below.
        const float rate = PLAYER_MarkupTurnRate(qel::AngleDifference(instance->rotation.z, target),
                                                 data != nullptr ? data->markupTurnAngle : 0);
        TurnToward(target, rate * gGT.frameTime);
    }
    if (request->hold != 0) {
        qel::Vector3 a, b;
        if (MarkupItem::GetSegment(support, 0, a, b) && instance->boneMatrices != nullptr) {
            const qel::Matrix4& m = instance->boneMatrices[0];
            qel::Vector3 down;
            qel::Vector3GetNormalized(b - a, down);
            down = qel::Vector3(-down.x, -down.y, -down.z);
            qel::Quat q;
            // The shortest turn from the first bone's third axis to the reversed direction of the
            // support's first segment. Its angles are then added to the instance's rotation.
            qel::QuatFromTwoVectors(q, qel::Vector3(m.m[2][0], m.m[2][1], m.m[2][2]), down);
            qel::Vector3 e;
            qel::EulerFromQuat(e, q);
            if (e.x * e.x + e.y * e.y + e.z * e.z > kHoldTiltSquared)
                instance->rotation = qel::Vector3(instance->rotation.x + e.x, instance->rotation.y + e.y,
                                                  instance->rotation.z + e.z, instance->rotation.w);
        }
    }
    // Half the span between polyline points 1 and 2 becomes the x of both offsets. This comes
    // after the placing above, so a new width first affects the position on the next call.
    if (request->width != 0 && (support->flags & 0x400000) != 0) {
        qel::Vector3 p, q;
        if (MarkupItem::GetPolylinePoint(p, support, 1) && MarkupItem::GetPolylinePoint(q, support, 2)) {
            const float h = MARKUP_HalfSpan(nullptr, nullptr, p, q);
            attachOffset.x = h;
            handOffset.x = h;
        }
    }
    // Done late because ComputeSupportCarry above needs the previous displacement, and because the
    // attach point is final by now.
    UpdateSupportDisplacement(support);
    // The bones move last, by the sum of the position changes made in this call.
    ShiftBonesAfterMove(start);
}
