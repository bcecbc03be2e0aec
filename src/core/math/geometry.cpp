/*
 * Tests rays, segments and points against each other, and records on which side of one moving
 * object another lies. The functions keep no state between calls. The ray and segment-distance
 * tests use the small tolerances below, while the crossing and range tests compare exactly.
 * ResolveCrossingOrder builds on SegmentsCrossXY to leave out distant pairs whose paths do not
 * meet.
 */
#include "core/math/geometry.h"

#include "core/math/quat.h"
#include "core/math/scalar.h"

namespace qel {
namespace {
constexpr float kRayEpsilon = 1.1920929e-05f;        // 2^-23 x 100
constexpr float kRayEdgeSlack = 1.0000119f;          // 1 + 2^-23 x 100
constexpr float kSegmentEpsilon = 1.1920929e-07f;    // float machine epsilon
}  // namespace

int32_t RayIntersectTriangle(float* t, Vector3* normal, const Vector3& origin, const Vector3& direction,
                             const Vector3 triangle[3]) {
    const Vector3 e1 = triangle[1] - triangle[0];
    const Vector3 e2 = triangle[2] - triangle[0];
    Vector3 n;
    Vector3Cross(n, e1, e2);
    // Scales with the direction's length and the triangle's area, while the threshold below is
    // absolute. The distance and edge tests are multiplied through by den, which leaves the one
    // division for a confirmed hit.
    const float den = -Vector3Dot(direction, n);
    // Also rejects a NaN denominator: parallel ray or back face.
    if (!(den > kRayEpsilon)) return 0;
    const Vector3 o = origin - triangle[0];
    const float num = Vector3Dot(o, n);
    if (num < 0.0f) return 0;
    if (num > den * *t) return 0;
    Vector3 q;
    Vector3Cross(q, o, direction);
    // a and b are the weights of triangle[1] and triangle[2], times den. Corners (0,0,0), (1,0,0),
    // (0,1,0) with origin (0.5,0.25,2) and direction (0,0,-1) give den = 1, num = 2, a = 0.5, b =
    // 0.25: a hit at t = 2.
    const float a = Vector3Dot(q, e2);
    const float b = -Vector3Dot(q, e1);
    if (a < -kRayEpsilon * den || b < -kRayEpsilon * den || a + b > den * kRayEdgeSlack) return 0;
    *t = num / den;
    Vector3Normalize(n);
    *normal = n;
    return 1;
}

float SegmentClosestPoints(Vector3& c1, Vector3& c2, const Vector3& p1, const Vector3& q1, const Vector3& p2,
                           const Vector3& q2) {
    const Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = Vector3Dot(d1, d1), e = Vector3Dot(d2, d2), f = Vector3Dot(d2, r);
    float s, t;
    // These are squared lengths, so a segment shorter than about 0.00035 units counts as a point.
    // That keeps the later divisions by a and e away from zero.
    if (a < kSegmentEpsilon && e < kSegmentEpsilon) {
        const Vector3 start1 = p1, start2 = p2;
        c1 = start1;
        c2 = start2;
        return Vector3Dot(r, r);
    }
    if (a < kSegmentEpsilon) {
        s = 0.0f;
        t = FloatClamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = Vector3Dot(d1, r);
        if (e < kSegmentEpsilon) {
            t = 0.0f;
            s = FloatClamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = Vector3Dot(d1, d2);
            const float denom = a * e - b * b;
            // Solves for the infinite lines first; nearly parallel lines have no single answer and
            // start from s = 0. When t then falls outside 0 to 1 it is pinned to that end and s is
            // solved again for the pinned endpoint.
            s = denom > kSegmentEpsilon ? FloatClamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = FloatClamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = FloatClamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    // Copied before either output is written, so c1 or c2 may be the same object as an input
    // point.
    const Vector3 start1 = p1, start2 = p2;
    c1 = start1 + d1 * s;
    c2 = start2 + d2 * t;
    const Vector3 d = c1 - c2;
    return Vector3Dot(d, d);
}

bool SegmentsCrossXY(const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1) {
    const float dAx = a1.x - a0.x, dAy = a1.y - a0.y;
    const float dBx = b1.x - b0.x, dBy = b1.y - b0.y;
    const float wx = b0.x - a0.x, wy = b0.y - a0.y;
    const float den = dAx * dBy - dAy * dBx;
    // Also zero when either segment has no length, so a mover without a travel direction crosses
    // nothing.
    if (den == 0.0f) return false;
    const float s = (dBy * wx - dBx * wy) / den;
    const float u = (dAy * wx - dAx * wy) / den;
    return s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f;
}

bool PointInRange(const Vector3& from, const Vector3& to, const RangeLimits& range, Vector3* direction) {
    const Vector3 d = to - from;
    const float dist = Vector3Length(d);
    // The negated form also rejects a NaN distance. A limit of 0 rejects even coinciding points.
    if (!(dist < range.maxDistance)) return false;
    if (range.maxHeight > 0.0f && FloatAbs(to.z - from.z) > range.maxHeight) return false;
    if (direction && dist > 0.0f) Vector3GetNormalized(d, *direction);
    return true;
}

namespace {
Vector3 TravelDirection(const Vector3& direction) {
    Vector3 d = direction;
    if (!Vector3IsZero(d)) Vector3Normalize(d);
    return d;
}
}  // namespace

void ResolveCrossingOrder(CrossingMover& a, const CrossingMover& b) {
    const Vector3 da = TravelDirection(a.travelDirection);
    const Vector3 db = TravelDirection(b.travelDirection);
    const Vector3 apart = a.position - b.position;
    if (Vector3Dot(apart, apart) >= 1000000.0f) {
        const float reach = a.lookAheadLength;
        if (!SegmentsCrossXY(a.position, a.position + da * reach, b.position, b.position + db * reach)) return;
    }
    const Vector3 mean = TravelDirection(da + db);
    const float heading = Vector3ToYaw(mean);
    // Both positions get the same turn, so comparing x compares their sides across the mean
    // heading: rb.x = 3 against ra.x = 1 sets the left bit. Bits already in the flag word stay
    // set.
    Quat turn;
    QuatFromAxisAngle(turn, kWorldUp, -heading);
    Vector3 ra, rb;
    QuatRotateVector(turn, ra, a.position);
    QuatRotateVector(turn, rb, b.position);
    a.crossingOrderFlags |= rb.x > ra.x ? kCrossingOrderOtherLeft : kCrossingOrderOtherRight;
}

}  // namespace qel
