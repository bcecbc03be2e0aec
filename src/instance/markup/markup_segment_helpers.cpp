/*
 * Geometry on single segments, in two layers: plain functions on points, and wrappers that first
 * fetch a segment of an item. Positions on an item are parameters whose whole part is the segment
 * and whose fraction is the way along it, so 2.7 is seven tenths along segment 2. The distance
 * function rests on the clamped projection, and the probe function limits its distance before
 * handing over to the point function.
 */
#include "instance/markup/markup_segment_helpers.h"

#include <cmath>

#include "core/math/geometry.h"
#include "instance/markup/markup_item.h"

namespace {

// Below this two closest points give no direction of their own.
constexpr float kContactEpsilon = 1.0e-6f;
// How far short of its far end a probe on a short segment stays.
constexpr float kProbeEndMargin = 0.31605f;
constexpr float kNearPoint = 0.05f;

}  // namespace

float ClampedProjectionParameter(qel::Vector3& out, const qel::Vector3& a, const qel::Vector3& b,
                                 const qel::Vector3& point) {
    const qel::Vector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const float dd = qel::Vector3Dot(d, d);
    // For a (0,0,0), b (10,0,0) and point (4,3,0) this is 40 / 100 = 0.4, so out becomes (4,0,0).
    const float t = dd > 0.0f ? qel::Vector3Dot(qel::Vector3(point.x - a.x, point.y - a.y, point.z - a.z), d) / dd
                              : 0.0f;
    // The negated test also sends a NaN parameter to a.
    if (!(t > 0.0f)) {
        out = qel::Vector3(a.x, a.y, a.z);
        return 0.0f;
    }
    if (t >= 1.0f) {
        out = qel::Vector3(b.x, b.y, b.z);
        return 1.0f;
    }
    out = qel::Vector3(a.x + t * d.x, a.y + t * d.y, a.z + t * d.z);
    return t;
}

float ClosestPointDistance(const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& point) {
    qel::Vector3 c;
    ClampedProjectionParameter(c, a, b, point);
    return qel::Vector3Length(qel::Vector3(point.x - c.x, point.y - c.y, point.z - c.z));
}

bool SegmentPairContact(SegmentContactRecord& out, const qel::Vector3 segment1[2], const qel::Vector3 segment2[2],
                        float radius, const qel::Vector3& preferredNormal) {
    qel::Vector3 c1, c2;
    const float d2 = qel::SegmentClosestPoints(c1, c2, segment1[0], segment1[1], segment2[0], segment2[1]);
    const float distance = std::sqrt(d2 > 0.0f ? d2 : 0.0f);
    if (!(distance <= radius)) return false;
    const qel::Vector3 diff(c2.x - c1.x, c2.y - c1.y, c2.z - c1.z);
    qel::Vector3 n;
    // Dividing so small a difference by its length would give a normal made mostly of rounding
    // error, so the caller's direction is used. It is taken as it comes, so it must already be a
    // unit vector.
    if (distance < kContactEpsilon) {
        n = qel::Vector3(preferredNormal.x, preferredNormal.y, preferredNormal.z);
        if (qel::Vector3Dot(n, diff) < 0.0f) n = qel::Vector3(-n.x, -n.y, -n.z);
    } else {
        n = qel::Vector3(diff.x / distance, diff.y / distance, diff.z / distance);
    }
    out.point1 = c1;
    out.point2 = c2;
    out.normal = n;
    // Negative for overlap: points 3 apart with radius 5 give -2, and just touching gives 0.
    out.penetration = distance - radius;
    return true;
}

float MARKUP_PointAtDistance(qel::Vector3& out, const qel::Vector3& D, const qel::Vector3& S, const qel::Vector3& E,
                             int32_t i, float distance, bool fromEnd) {
    const float length = qel::Vector3Length(qel::Vector3(D.x, D.y, D.z));
    if (!(length > 0.0f)) {
        out = qel::Vector3(S.x, S.y, S.z);
        return static_cast<float>(i);
    }
    const qel::Vector3 u(D.x / length, D.y / length, D.z / length);
    // On segment 2, 10 long, a distance of 3 from the end gives the point 7 from S and the
    // parameter 2.7. The distance is not clamped here.
    out = fromEnd ? qel::Vector3(E.x - distance * u.x, E.y - distance * u.y, E.z - distance * u.z)
                  : qel::Vector3(S.x + distance * u.x, S.y + distance * u.y, S.z + distance * u.z);
    return static_cast<float>(i) +
           qel::Vector3Length(qel::Vector3(out.x - S.x, out.y - S.y, out.z - S.z)) / length;
}

float MARKUP_GetSegmentProbePoint(const MarkupItem* item, int32_t i, qel::Vector3& out, bool fromEnd, float distance) {
    qel::Vector3 s, e;
    if (item == nullptr || i < 0 || i >= item->segmentCount || !MarkupItem::GetSegment(item, i, s, e)) return -1.0f;
    const qel::Vector3 D(e.x - s.x, e.y - s.y, e.z - s.z);
    const float length = qel::Vector3Length(D);
    // On a segment of length 1 a distance of 2 becomes 0.68395, so a probe from the start stops
    // just before the far end and does not run past it.
    const float d = distance > length ? length - kProbeEndMargin : distance;
    return MARKUP_PointAtDistance(out, D, s, e, i, d, fromEnd);
}

bool MARKUP_IsNearPoint(float parameter) {
    const float whole = std::trunc(parameter);
    // Truncation finds the point before the parameter, so the one after needs its own test: 2.97
    // is 0.97 from 2 but only 0.03 from 3.
    return std::fabs(parameter - whole) < kNearPoint || std::fabs(parameter - (whole + 1.0f)) < kNearPoint;
}

int32_t MARKUP_NextSegment(int32_t segment, float position, const MarkupItem* item) {
    // The position is a whole parameter, not a fraction: 3.7 on segment 3 leaves 0.7 and goes
    // forward, 3.2 goes back.
    const float f = position - static_cast<float>(segment);
    // A closed item of one segment has no other segment to go on to.
    if (item != nullptr && (item->flags & kMarkupFlagClosed) != 0 && item->segmentCount < 2) return -1;
    return MarkupItem::GetAdjacentSegment(item, segment, f >= 0.5f ? 1 : -1);
}

bool IsNearWholeNumber(float x) { return MARKUP_IsNearPoint(x); }
