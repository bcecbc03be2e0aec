// Attach points on markup items, the player's attach steps and the
// alignment of the next animation onto a wanted pose.
#include <cmath>

#include "anim/anim_processor.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "game/player/markup_attach.h"
#include "game/player/markup_attach_points.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"

namespace {

// Written to all four components of the jump target's point once AttachToMarkup has copied that
// target, so a used point cannot pass for a real place.
constexpr float kUnsetPoint = -1.0e30f;

// The segment a position lies on, held to the item's segments (0 for an
// item without any, and for a position that is not a number).
int32_t SegmentOf(const MarkupItem* item, float position) {
    // Written as a negated comparison so that a value that is not a number fails it too, along
    // with the negatives.
    if (!(position >= 0.0f)) return 0;
    const int32_t last = item->segmentCount - 1;
    if (last <= 0) return 0;
    // The comparison is made in floats before the conversion, so a huge position is held to the
    // last segment instead of overflowing. With four segments, 6.2 gives 3 and 2.9 gives 2.
    return position >= static_cast<float>(last) ? last : static_cast<int32_t>(position);
}

qel::Vector3 Lerp(const qel::Vector3& a, const qel::Vector3& b, float f) {
    return qel::Vector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
                        a.w + (b.w - a.w) * f);
}

}  // namespace

bool Markup_GetAttachPoint(const MarkupItem* item, float position, qel::Vector3& out) {
    if (item == nullptr || !(position >= 0.0f)) return false;
    const int32_t n = item->segmentCount;
    // Past the last vertex (compared as floats so that huge positions never
    // reach the integer conversion).
    if (position > static_cast<float>(n)) return false;
    const int32_t i = static_cast<int32_t>(position);
    const float f = position - static_cast<float>(i);
    qel::Vector3 a, b;
    // The polyline points come placed in the world when the item rides on
    // an owner; the blend of placed points is the placed blend.
    if (!MarkupItem::GetPolylinePoint(a, item, i)) return false;
    // An item of n segments has vertices 0 to n, so position n is the last vertex itself. It
    // returns here because there is no vertex n + 1 to blend with.
    if (i == n) {
        out = a;
        return true;
    }
    if (!MarkupItem::GetPolylinePoint(b, item, i + 1)) return false;
    out = Lerp(a, b, f);
    return true;
}

void HandMatchRecord_MakeRelative(HandMatchRecord& out, const HandMatchRecord& record, const qel::Vector3& point) {
    HandMatchRecord copy = record;   // out may be the record itself
    for (qel::Vector4& p : copy.points) {
        p.x -= point.x;
        p.y -= point.y;
        p.z -= point.z;
        p.w -= point.w;
    }
    out = copy;
}

// This is a sum of squared distances with no root taken, so a limit compared with it must be
// squared as well. Four points each 3 units apart give 36. The w components are left out.
float HandMatchRecord_Distance(const HandMatchRecord& a, const HandMatchRecord& b) {
    float sum = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        const float dx = a.points[i].x - b.points[i].x;
        const float dy = a.points[i].y - b.points[i].y;
        const float dz = a.points[i].z - b.points[i].z;
        sum += dx * dx + dy * dy + dz * dz;
    }
    return sum;
}

// Reads m_jumpTarget for the point and the attach record, so the jump target must be filled in
// before the call; its item and result fields are cleared on the way out.
void Player::AttachToMarkupSegment(MarkupItem* item, float position, const qel::Vector4& offset) {
    // The position always lies in the item's first segment.
    if (position >= 1.0f) position = 0.9999f;
    else if (!(position >= 0.0f)) position = 0.0f;
    supportPosition = position;
    m_support = item;
    attachOffset = offset;
    m_attachSideOffset = 0.0f;
    attachPoint = m_jumpTarget.point;
    attachVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    qel::Vector3 first, second;
    // If the item has no such segment, segmentDirection keeps its earlier value.
    if (item != nullptr && MarkupItem::GetSegment(item, static_cast<int32_t>(position), first, second)) {
        qel::Vector3 d;
        qel::Vector3GetNormalized(first - second, d);
        segmentDirection = qel::Vector4(d);
    }
    qel::Vector3 facing;
    MARKUP_GetFacingDirection(facing, this, item, 0, m_instance != nullptr ? m_instance->position : qel::Vector3());
    attachDirection = qel::Vector4(facing);
    // The copy has to come before the clearing below, or the attach record would lose its item and
    // results.
    m_attachRecord = m_jumpTarget;
    m_jumpTarget.item = nullptr;
    m_jumpTarget.result = 0;
    m_jumpTarget.counter = 0;
    m_jumpTarget.resultValue = 0.0f;
    // Told last, when the attach state is complete.
    MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, m_instance, 1});
}

void Player::AttachToMarkup(MarkupItem* item, const qel::Vector3& point, float position) {
    m_support = item;
    supportOffset = 0.0f;
    attachPoint = qel::Vector4(point);
    supportPosition = position;
    if (item != nullptr) {
        // Only the segment index is held to the item's range; supportPosition keeps the position
        // exactly as it was passed in.
        attachSegment = SegmentOf(item, position);
        qel::Vector3 p;
        // This is the vertex the segment starts at, not the attach point. If the lookup fails, the
        // earlier vertex stays.
        if (MarkupItem::GetPolylinePoint(p, item, attachSegment)) attachSegmentPoint = qel::Vector4(p);
        qel::Vector3 n;
        MarkupItem::GetNormal(n, item, attachSegment);
        // The stored normal is the reverse of the item's own normal.
        n = qel::Vector3(-n.x, -n.y, -n.z, 0.0f);
        attachNormal = qel::Vector4(n);
        qel::Vector3 side;
        // The cross product with up gives a level side vector: an item normal of (0, 1, 0) is
        // reversed to (0, -1, 0) and gives (1, 0, 0). A vertical normal gives a zero vector.
        qel::Vector3Cross(side, qel::Vector3(0.0f, 0.0f, 1.0f), n);
        side.w = 0.0f;
        attachSide = qel::Vector4(side);
    }
    // Copied before the fields are reset. Unlike AttachToMarkupSegment, this leaves the jump
    // target's item in place.
    m_attachRecord = m_jumpTarget;
    m_jumpTarget.point = qel::Vector4(kUnsetPoint, kUnsetPoint, kUnsetPoint, kUnsetPoint);
    m_jumpTarget.flags = 0;
    m_jumpTarget.result = 0;
    m_jumpTarget.counter = 0;
    m_jumpTarget.resultValue = 0.0f;
    MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, m_instance, 1});
}

// Finds where the root must stand for its attach offset to land on the support. The point goes
// both ways: it is overwritten when the support yields a place, and otherwise the caller's value
// is used as the fallback.
qel::Vector3 Player::GetAttachRootPosition(qel::Vector3& point) const {
    Markup_GetAttachPoint(m_support, supportPosition, point);
    qel::Matrix4 bone;
    if (m_instance != nullptr && m_instance->boneMatrices != nullptr) {
        bone = m_instance->boneMatrices[0];
    } else if (m_instance != nullptr) {
        qel::Matrix4BuildRotationZYX(bone, m_instance->rotation);
    } else {
        qel::Matrix4SetIdentity(bone);
    }
    qel::Vector3 turned;
    // The offset is turned as a vector, so the matrix's translation does not enter. Unturned, a
    // point of (100, 0, 200) with an offset of (0, 20, 150) puts the root at (100, -20, 50).
    qel::Matrix4TransformVector(turned, bone, static_cast<qel::Vector3>(attachOffset));
    return qel::Vector3(point.x - turned.x, point.y - turned.y, point.z - turned.z, 0.0f);
}

void Player::SetNextAnimAlignment(const qel::Quat& q, const qel::Vector3& p) {
    qel::Quat own;
    qel::Vector3 at;
    if (m_instance != nullptr) {
        INSTANCE_GetRotationQuat(m_instance, &own);
        at = m_instance->position;
    }
    // The conjugate undoes the instance's rotation only while that quaternion has unit length. It
    // takes both the place and the rotation from the world into the instance's frame.
    const qel::Quat back = qel::QuatConjugated(own);
    const qel::Vector3 local = qel::QuatRotated(back, qel::Vector3(p.x - at.x, p.y - at.y, p.z - at.z));
    qel::Quat r = qel::QuatProduct(back, q);
    // One rotation, two quaternions: the animation side takes the one with
    // w not below 0.
    if (r.w < 0.0f) r = qel::Quat(-r.x, -r.y, -r.z, -r.w);
    ANIM_SetNextTrackAlignment(r, local);
}

void Player::AlignPointToTarget(const qel::Quat& target, const qel::Vector3& position, const qel::Quat& reference,
                                const qel::Vector3& v) {
    qel::Quat inverse;
    qel::QuatInverse(inverse, reference);
    // This is the turn that, applied after the reference in the product, gives the target. The
    // point v is turned by it and taken off the position, so v itself lands on the position; when
    // reference and target agree, the goal is simply position less v.
    const qel::Quat r = qel::QuatProduct(inverse, target);
    const qel::Vector3 w = qel::QuatRotated(r, v);
    SetNextAnimAlignment(r, qel::Vector3(position.x - w.x, position.y - w.y, position.z - w.z));
}

// Changes just the state of the record passed in and the player's own flag; the record's item,
// point and results stay.
void Player::ResetHangForRecord(MarkupAttachRecord& record) {
    record.state = 3;
    hangFlag = 0;
}
