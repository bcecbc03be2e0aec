/*
 * Evaluates Hermite curves between neighbouring keys and answers three questions about a spline:
 * where a parameter lies, which point is nearest to a position, and how long it is. Point,
 * nearest-point and length queries with two or more keys go through SegmentPoint, which hands one
 * key pair to HermiteEvaluate. The functions keep no state and read the keys through the caller's
 * pointer, so the key array must outlive the call. Empty and one-key splines are dealt with before
 * a segment is read.
 */
#include "camera/camera_spline.h"

#include <cmath>

using qel::Vector3;

namespace {

Vector3 KeyPosition(const CameraSplineKey& key) { return Vector3(key.position[0], key.position[1], key.position[2]); }
Vector3 KeyTangent(const CameraSplineKey& key) { return Vector3(key.tangent[0], key.tangent[1], key.tangent[2]); }

// The point on segment s (0 .. count - 2) at t.
Vector3 SegmentPoint(const CameraSpline& spline, uint32_t s, float t) {
    // Nothing is checked here: callers must make sure that s + 1 is below the key count.
    const CameraSplineKey& a = spline.keys[s];
    const CameraSplineKey& b = spline.keys[s + 1];
    return HermiteEvaluate(KeyPosition(a), KeyTangent(a), KeyPosition(b), KeyTangent(b), t);
}

float DistanceSquared(const Vector3& a, const Vector3& b) { return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(a, b)); }

}  // namespace

// The weights at t = 0 are 1, 0, 0, 0 and at t = 1 they are 0, 0, 1, 0, so neighbouring segments
// meet exactly at their shared key. At t = 0.5 they are 0.5, 0.125, 0.5, -0.125.
Vector3 HermiteEvaluate(const Vector3& p0, const Vector3& m0, const Vector3& p1, const Vector3& m1, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    return Vector3(h00 * p0.x + h10 * m0.x + h01 * p1.x + h11 * m1.x, h00 * p0.y + h10 * m0.y + h01 * p1.y + h11 * m1.y,
                   h00 * p0.z + h10 * m0.z + h01 * p1.z + h11 * m1.z);
}

Vector3 CameraSpline_PointAt(const CameraSpline& spline, float u) {
    if (spline.keys == nullptr || spline.count == 0) return Vector3();
    if (spline.count == 1) return KeyPosition(spline.keys[0]);
    // At least two keys remain here, so the unsigned subtraction cannot wrap.
    const float last = static_cast<float>(spline.count - 2);
    // Not a number falls to the first segment's start.
    float whole = std::isfinite(u) ? std::floor(u) : 0.0f;
    if (whole < 0.0f) whole = 0.0f;
    if (whole > last) whole = last;
    // Measured from the limited segment, not from floor(u), so the end stays reachable: with 4
    // keys, u = 3 gives segment 2 and t = 1, the last key.
    float t = std::isfinite(u) ? u - whole : 0.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return SegmentPoint(spline, static_cast<uint32_t>(whole), t);
}

Vector3 CameraSpline_PointAtFraction(const CameraSpline& spline, float f) {
    // Tested before count - 1, which would wrap for an unsigned zero.
    if (spline.count == 0) return Vector3();
    // Each segment gets an equal share of f whatever its length: with 5 keys, f = 0.5 gives u = 2,
    // which is key 2.
    return CameraSpline_PointAt(spline, f * static_cast<float>(spline.count - 1));
}

bool CameraSpline_Nearest(const CameraSpline& spline, const Vector3& q, CameraSplineSearch search,
                          CameraSplineNearest& out) {
    if (spline.keys == nullptr || spline.count == 0) return false;
    if (spline.count == 1) {
        out.point = KeyPosition(spline.keys[0]);
        out.direction = Vector3();
        out.segment = 0;
        out.t = 0.0f;
        return true;
    }
    // The segment whose chord midpoint is nearest; the first on a tie.
    uint32_t segment = 0;
    float best = 0.0f;
    for (uint32_t s = 0; s + 1 < spline.count; ++s) {
        const Vector3 mid = qel::Vector3ScaledXYZ(
            qel::Vector3SumXYZ(KeyPosition(spline.keys[s]), KeyPosition(spline.keys[s + 1])), 0.5f);
        const float d = DistanceSquared(mid, q);
        if (s == 0 || d < best) {
            best = d;
            segment = s;
        }
    }
    // m stays the middle of [lo, hi] and each pass halves the bracket: towards the nearer end, or
    // around m when neither end is strictly nearest. From 0..1 that gives 0..0.5, 0.5..1 or
    // 0.25..0.75.
    float lo = 0.0f, hi = 1.0f, m = 0.5f;
    const int32_t iterations = search == CameraSplineSearch::kLookPath ? 16 : 8;
    for (int32_t k = 0; k < iterations; ++k) {
        // The width after seven passes is 1/128, about 0.0078, so this test ends the search before
        // an eighth.
        if (search == CameraSplineSearch::kPositionPath && !(hi - lo > 0.01f)) break;
        const Vector3 atLo = SegmentPoint(spline, segment, lo);
        const Vector3 atHi = SegmentPoint(spline, segment, hi);
        const float dLo = DistanceSquared(atLo, q);
        const float dHi = DistanceSquared(atHi, q);
        const float dMid = DistanceSquared(SegmentPoint(spline, segment, m), q);
        if (dLo < dHi && dLo < dMid) {
            hi = m;
            m = (lo + m) * 0.5f;
        } else if (dHi < dLo && dHi < dMid) {
            lo = m;
            m = (m + hi) * 0.5f;
        } else {
            lo = (lo + m) * 0.5f;
            hi = (m + hi) * 0.5f;
        }
        // Both samples were taken before this pass narrowed the bracket; 25 is the square of the
        // distance 5.
        if (search == CameraSplineSearch::kLookPath && DistanceSquared(atLo, atHi) < 25.0f) break;
    }
    out.point = SegmentPoint(spline, segment, m);
    // This is the chord between the two keys, not the curve's tangent at m. Keys that coincide
    // give a zero direction.
    out.direction = qel::Vector3DiffXYZ(KeyPosition(spline.keys[segment + 1]), KeyPosition(spline.keys[segment]));
    if (qel::Vector3CanNormalize(out.direction))
        qel::Vector3Normalize(out.direction);
    else
        out.direction = Vector3();
    out.segment = static_cast<int32_t>(segment);
    out.t = m;
    return true;
}

float CameraSpline_SegmentLength(const CameraSpline& spline, int32_t segment) {
    // The sign is tested before the cast, which would turn a negative segment into a huge index.
    if (spline.keys == nullptr || segment < 0 || static_cast<uint32_t>(segment) + 1 >= spline.count) return 0.0f;
    float length = 0.0f;
    Vector3 previous = SegmentPoint(spline, static_cast<uint32_t>(segment), 0.0f);
    for (int32_t k = 1; k <= 128; ++k) {
        const Vector3 next = SegmentPoint(spline, static_cast<uint32_t>(segment), static_cast<float>(k) / 128.0f);
        length += qel::Vector3Length(qel::Vector3DiffXYZ(next, previous));
        previous = next;
    }
    return length;
}

float CameraSpline_Length(const CameraSpline& spline) {
    float total = 0.0f;
    for (uint32_t s = 0; s + 1 < spline.count; ++s) total += CameraSpline_SegmentLength(spline, static_cast<int32_t>(s));
    return total;
}
