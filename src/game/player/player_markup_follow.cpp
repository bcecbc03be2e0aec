// Keeping a hanging or shimmying player on its support: the position along
// the item follows the player's own motion, and a moving owner carries it.
#include <cmath>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/player/markup_geometry.h"
#include "game/player/player_geometry.h"
#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/markup_item.h"
#include "physics/body.h"

namespace {

// The largest fraction a move keeps on its segment, and the one a move past
// an open end stops at.
constexpr float kSegmentEnd = 0.9999989867210388f;
constexpr float kOpenEnd = 0.999999f;
// A move smaller than both of these leaves the attach state alone.
constexpr float kMovePointThreshold = 0.10000000149011612f;
constexpr float kMoveParamThreshold = 0.009999999776482582f;

// Segment `seg` of the item with its length and unit direction; false for a
// segment the item does not have.
bool Segment(const MarkupItem* item, int32_t seg, qel::Vector3& a, qel::Vector3& b, float& length,
             qel::Vector3& direction) {
    if (item == nullptr || seg < 0 || seg >= item->segmentCount) return false;
    if (!MarkupItem::GetSegment(item, seg, a, b)) return false;
    const qel::Vector3 d = b - a;
    length = qel::Vector3Length(d);
    qel::Vector3GetNormalized(d, direction);
    direction.w = 0.0f;
    return true;
}

qel::Vector3 Along(const qel::Vector3& a, const qel::Vector3& direction, float distance) {
    return qel::Vector3(a.x + direction.x * distance, a.y + direction.y * distance, a.z + direction.z * distance, 0.0f);
}

int32_t Truncated(float position) {
    // Not a number, or past any segment count, reads as no segment at all.
    if (!(position >= 0.0f) || position >= 2147483520.0f) return -1;
    return static_cast<int32_t>(position);
}

}  // namespace

void Player::CarryWithSupport(MarkupItem* item, qel::Vector3* outDisplacement) {
    if (item == nullptr || m_instance == nullptr) return;
    Instance* instance = m_instance;
    const qel::Vector3 own = static_cast<qel::Vector3>(supportDisplacement);
    qel::Vector3 m(instance->position.x - instance->prevPosition.x - own.x,
                   instance->position.y - instance->prevPosition.y - own.y,
                   instance->position.z - instance->prevPosition.z - own.z);
    const Instance* owner = item->owner;
    if (MarkupItem::IsAttachedToInstance(item) && owner->boneMatrices != nullptr &&
        owner->prevBoneMatrices != nullptr) {
        // The owner's motion since the last frame: undo last frame's place,
        // then take this frame's.
        qel::Matrix4 back, r;
        qel::Matrix4InvertRigid(back, owner->prevBoneMatrices[0]);
        qel::Matrix4Multiply(r, back, owner->boneMatrices[0]);
        qel::Vector3 p;
        qel::Matrix4TransformPoint(p, r, instance->position);
        instance->position = qel::Vector3(p.x - own.x, p.y - own.y, p.z - own.z);
        qel::Vector3 turn;
        qel::EulerFromMatrix4XYZ(turn, r);
        instance->rotation.z += turn.z;
        qel::Vector3 v;
        qel::Matrix4TransformVector(v, r, m);
        m = qel::Vector3(v.x, v.y, v.z);
        qel::Matrix4TransformVector(v, r, static_cast<qel::Vector3>(segmentDirection));
        segmentDirection = qel::Vector4(v.x, v.y, v.z, segmentDirection.w);
        qel::Matrix4TransformPoint(v, r, static_cast<qel::Vector3>(attachPoint));
        attachPoint = qel::Vector4(v.x, v.y, v.z, attachPoint.w);
    }
    if (outDisplacement != nullptr) *outDisplacement = m;
}

void Player::UpdateSupportDisplacement(const MarkupItem* item) {
    qel::Vector3 d(0.0f, 0.0f, 0.0f);
    const Instance* owner = item != nullptr ? item->owner : nullptr;
    if (owner != nullptr && (owner->flags & 0x4) == 0) {
        if (const Body* body = static_cast<const Body*>(owner->rigidBody)) {
            const float step = std::fmin(2.0f, gGT.frameTime);
            const qel::Vector3 v = body->GetPointVelocity(static_cast<qel::Vector3>(attachPoint));
            d = qel::Vector3(v.x * step, v.y * step, v.z * step);
        } else if (owner->boneMatrices != nullptr && owner->prevBoneMatrices != nullptr) {
            const qel::Matrix4& now = owner->boneMatrices[0];
            const qel::Matrix4& before = owner->prevBoneMatrices[0];
            d = qel::Vector3(now.m[3][0] - before.m[3][0], now.m[3][1] - before.m[3][1], now.m[3][2] - before.m[3][2]);
        }
    }
    supportDisplacement = qel::Vector4(d.x, d.y, d.z, 0.0f);
}

bool Player::MoveAlongSupport(int32_t mode, MarkupCursor* next) {
    if (m_support == nullptr) return false;
    int32_t seg = Truncated(supportPosition);
    float f = seg >= 0 ? supportPosition - static_cast<float>(seg) : 0.0f;
    qel::Vector3 a, b, direction;
    float length = 0.0f;
    const bool onSegment = Segment(m_support, seg, a, b, length, direction);
    qel::Vector3 m(0.0f, 0.0f, 0.0f);
    CarryWithSupport(m_support, &m);
    if (mode == kAlongSnap) {
        if (next != nullptr && next->item != nullptr &&
            (Truncated(next->position) != seg || next->item != m_support)) {
            const int32_t j = Truncated(next->position);
            // A cursor naming a segment its item lacks moves nothing.
            if (!Segment(next->item, j, a, b, length, direction)) return true;
            seg = j;
            m_support = next->item;
            next->item = nullptr;
            segmentDirection = qel::Vector4(direction);
        } else if (!onSegment) {
            return true;
        }
        const float z = m_instance != nullptr ? m_instance->position.z : a.z;
        qel::Vector3 closest;
        float t = ClosestPointOnLineParam(closest, qel::Vector3(a.x, a.y, z), qel::Vector3(b.x, b.y, z),
                                          m_instance != nullptr ? m_instance->position : a);
        if (!(t > 0.0f)) t = 0.0f;
        else if (t >= 1.0f) t = kSegmentEnd;
        supportPosition = static_cast<float>(seg) + t;
        attachPoint = qel::Vector4(Along(a, direction, t * length));
        return true;
    }
    if (mode != kAlongMove) return true;
    // A segment of no length (or one the item lacks) has nowhere to move to.
    if (!onSegment || !(length > 0.0f)) return true;
    const float d = qel::Vector3Dot(m, static_cast<qel::Vector3>(segmentDirection));
    const float s = d >= 0.0f ? 1.0f : -1.0f;
    const float room = s > 0.0f ? (kSegmentEnd - f) * length : -f * length;
    if (std::fabs(d) <= std::fabs(room)) {
        f += d / length;
    } else {
        const float excess = d - room;
        int32_t j;
        if (next != nullptr && next->item != nullptr && next->item != m_support) {
            j = Truncated(next->position);
            // A cursor naming a segment its item lacks moves nothing.
            if (j < 0 || j >= next->item->segmentCount) return true;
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
    if (qel::Vector3Length(gap) > kMovePointThreshold || std::fabs(supportPosition - target) > kMoveParamThreshold) {
        attachPoint = qel::Vector4(p);
        supportPosition = target;
    }
    return true;
}
