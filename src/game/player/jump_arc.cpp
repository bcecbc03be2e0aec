/*
 * Finds the times at which a jump's arc, a parabola under gravity along z, crosses or comes
 * closest to a point, a segment or a quad. Each search writes matching entries of times and points
 * and returns how many, so the caller's arrays must have room for them. The work is layered: a
 * quad that is not crossed falls back to its four edges, a segment whose nearest place is an end
 * falls back to that point, and the cubic solver supplies candidate times. Reported times are held
 * between 0 and the arc's limit.
 */
#include "game/player/jump_arc.h"

#include <cmath>
#include <utility>

#include "physics/narrow_phase.h"

using qel::Vector3;

namespace {

constexpr float kThird = 0.33333334f;
constexpr float kSqrt3 = 1.7320508f;
constexpr float kEps = 0.001f;
// Below this a cubic's leading coefficient is treated as absent: a gravity
// of 0 gives exactly 0 here, the straight-line jump's -0.001 still 5e-7.
constexpr float kCubicLeadingMin = 1e-12f;

Vector3 Xyz(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

// Cube root of any sign; the power function only sees non-negative bases.
float SignedCubeRoot(float x) {
    return x < 0.0f ? -std::pow(-x, kThird) : std::pow(x, kThird);
}

// A time held to [0, limit]; a time that is not a number is 0.
float ClampTime(float t, float limit) {
    if (!(t > 0.0f)) return 0.0f;
    return t < limit ? t : limit;
}

// A square root whose argument an unreachable height would make negative:
// the apex (0) stands in for it.
float SqrtAtLeastZero(float x) { return x > 0.0f ? std::sqrt(x) : 0.0f; }

// When a is close to 0 the linear case is left, and with b at 0 as well there is no root. The
// coefficients 1, -3, 2 give a discriminant of 1 and the roots 2 and 1; a discriminant of 0
// returns the same root twice.
int32_t SolveQuadratic(float a, float b, float c, float roots[3]) {
    if (std::fabs(a) < kCubicLeadingMin) {
        if (b == 0.0f) return 0;
        roots[0] = -c / b;
        return 1;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return 0;
    const float s = std::sqrt(disc);
    roots[0] = (-b + s) / (2.0f * a);
    roots[1] = (-b - s) / (2.0f * a);
    return 2;
}

int32_t Hit(float* times, Vector3* points, float t, const Vector3& point) {
    times[0] = t;
    points[0] = point;
    return 1;
}

// The in-quad coordinates of a time along the arc.
struct QuadCoordinates {
    float d0, v, g, inverseLength2;
    // d0, v and g are already dotted with the edge, so dividing by its squared length gives 0 at
    // the origin and 1 at the far end: an offset of 1 along an edge of length 2 is 2 / 4 = 0.5.
    float At(float t) const { return ((0.5f * g) * t * t + v * t + d0) * inverseLength2; }
};

// Turns a time or a point into a place on the quad. Each coordinate is found from its own edge,
// which is exact only when the edges are at right angles. It keeps references, so the quad and the
// arc must outlive it.
struct QuadSetup {
    const JumpQuadFrame& quad;
    const JumpArc& arc;
    QuadCoordinates u, w;
    bool usable;   // both edges have a length

    bool Inside(float t, Vector3& point) const {
        if (!usable) return false;
        const float cu = u.At(t);
        const float cw = w.At(t);
        // Written as a negated range so that a NaN coordinate is refused as well.
        if (!(cu >= 0.0f && cu <= 1.0f && cw >= 0.0f && cw <= 1.0f)) return false;
        point = quad.origin + quad.edgeU * cu + quad.edgeW * cw;
        return true;
    }
    // The coordinates of a point already in the plane.
    bool InsideAt(const Vector3& p, Vector3& point) const {
        if (!usable) return false;
        const Vector3 d = Xyz(p - quad.origin);
        const float cu = qel::Vector3Dot(quad.edgeU, d) * u.inverseLength2;
        const float cw = qel::Vector3Dot(quad.edgeW, d) * w.inverseLength2;
        if (!(cu >= 0.0f && cu <= 1.0f && cw >= 0.0f && cw <= 1.0f)) return false;
        point = quad.origin + quad.edgeU * cu + quad.edgeW * cw;
        return true;
    }
};

QuadCoordinates EdgeCoordinates(const Vector3& edge, const Vector3& d0, const Vector3& v, const Vector3& g) {
    const float length2 = qel::Vector3LengthSquared(edge);
    return {qel::Vector3Dot(edge, d0), qel::Vector3Dot(edge, v), qel::Vector3Dot(edge, g),
            length2 > 0.0f ? 1.0f / length2 : 0.0f};
}

// Appends after the count hits already there and returns the new total. Times before the start are
// kept as 0, so an edge the arc is already moving away from can still give a hit.
int32_t QuadEdges(float* times, Vector3* points, const JumpQuadFrame& quad, const JumpArc& arc, int32_t count) {
    const Vector3 o = quad.origin;
    const Vector3 ou = o + quad.edgeU;
    const Vector3 ouw = ou + quad.edgeW;
    const Vector3 ow = o + quad.edgeW;
    const Vector3 ends[5] = {o, ou, ouw, ow, o};
    for (int32_t i = 0; i < 4; ++i)
        count += JUMP_ArcClosestToSegment(times + count, points + count, arc, ends[i], ends[i + 1], false, true);
    return count;
}

// The arc moving along the segment's direction: one hit at an end, at the
// arc's point on the line or at its apex.
int32_t AlongSegment(float* times, Vector3* points, const JumpArc& arc, Vector3 a, Vector3 b, Vector3 dir,
                     bool apex) {
    const float g = arc.gravity;
    const float limit = arc.timeLimit;
    const Vector3& p0 = arc.start;
    const Vector3& v = arc.velocity;
    float tA;
    // The apex is where the vertical speed reaches 0: 5 upwards under -10 gives 0.5. Without
    // downward gravity the limit stands in when rising and the start otherwise.
    if (g < 0.0f)
        tA = ClampTime(-v.z / g, limit);
    else
        tA = v.z > 0.0f ? limit : 0.0f;
    const Vector3 pA = arc.PositionAt(tA);
    const Vector3 pT = arc.PositionAt(limit);
    const Vector3 gv(0.0f, 0.0f, g);
    // The ends are swapped so that dir points the way the motion goes and a is the end met first.
    // The signed distances below depend on it: a positive one means the end still lies ahead at
    // that time.
    if (qel::Vector3Dot(Xyz(v + gv), dir) < 0.0f) {
        std::swap(a, b);
        dir = dir * -1.0f;
    }
    const float sA0 = qel::Vector3Dot(Xyz(a - p0), dir);
    const float sB0 = qel::Vector3Dot(Xyz(b - p0), dir);
    const float sAA = qel::Vector3Dot(Xyz(a - pA), dir);
    const float sBA = qel::Vector3Dot(Xyz(b - pA), dir);
    const float sAT = qel::Vector3Dot(Xyz(a - pT), dir);
    const float sBT = qel::Vector3Dot(Xyz(b - pT), dir);
    const float speed = qel::Vector3Length(v);
    const float along = qel::Vector3Dot(v, dir);
    // The height form of the reach time assumes gravity drives the motion
    // along the line; under a straight-line jump's token gravity it would
    // put the reach near 2|V|/|g|, far past the end, so that jump (like a
    // gravity of 0) takes the distance over the speed along the line.
    auto reach = [&](float endZ, float straight) {
        if (std::fabs(g) > -kJumpStraightGravity) return ClampTime((-speed - SqrtAtLeastZero(speed * speed - 2.0f * g * (p0.z - endZ))) / g, limit);
        return ClampTime(straight / along, limit);
    };
    if (!apex) {
        // Four cases in order: B already behind at the start, A still ahead at the limit, A
        // reached on the way, and the start lying beside the segment. In the last, a - dir * sA0
        // is the start dropped onto the line: a at 0 and a start at 3 give sA0 = -3 and the point
        // 3.
        if (sB0 < 0.0f) return Hit(times, points, 0.0f, b);
        if (sAT > 0.0f) return Hit(times, points, limit, a);
        if (sA0 > 0.0f) return Hit(times, points, reach(a.z, sA0), a);
        return Hit(times, points, 0.0f, a - dir * sA0);
    }
    if (sAA <= 0.0f && 0.0f <= sBA) return Hit(times, points, tA, a - dir * sAA);
    if (sAA <= 0.0f) {   // the apex lies beyond B
        const float t = sBT > sBA ? reach(b.z, sB0) : tA;
        return Hit(times, points, t, b);
    }
    const float t = sAT < sAA ? reach(a.z, sB0) : tA;   // the apex lies before A
    return Hit(times, points, t, a);
}

// Both the segment and the motion vertical: one hit on the pole's line.
int32_t AlongPole(float* times, Vector3* points, const JumpArc& arc, const Vector3& a, const Vector3& b, bool apexMode) {
    const float g = arc.gravity;
    const float limit = arc.timeLimit;
    const Vector3& p0 = arc.start;
    const float vz = arc.velocity.z;
    const float lo = a.z < b.z ? a.z : b.z;
    const float hi = a.z < b.z ? b.z : a.z;
    auto on = [&](float z) { return Vector3(a.x, a.y, z, a.w); };
    // Under downward gravity the arc only gets lower from here, so beside the pole or below it the
    // start is closest. From above, the hit is the time of reaching the top.
    if (vz <= 0.0f) {
        if (p0.z >= lo && p0.z <= hi) return Hit(times, points, 0.0f, on(p0.z));
        if (p0.z > hi)
            return Hit(times, points, ClampTime((-vz - SqrtAtLeastZero(vz * vz - 2.0f * g * (p0.z - hi))) / g, limit),
                       on(hi));
        return Hit(times, points, 0.0f, on(lo));
    }
    // Gravity is not 0 here: without it ca would be 0, and the caller sends that case to
    // AlongSegment first.
    const float tA = ClampTime(-vz / g, limit);
    const float zA = arc.PositionAt(tA).z;
    if (p0.z >= hi) return Hit(times, points, 0.0f, Vector3(b.x, b.y, hi, b.w));
    if (!apexMode) {
        if (p0.z >= lo) return Hit(times, points, 0.0f, on(p0.z));
        return Hit(times, points, ClampTime((-vz - SqrtAtLeastZero(vz * vz - 2.0f * g * (lo - p0.z))) / g, limit),
                   on(lo));
    }
    if (zA <= hi) return Hit(times, points, tA, on(zA > lo ? zA : lo));
    // The earlier root, on the way up: a speed of 10 under -10 towards a top 3.2 higher gives
    // sqrt(100 - 64) = 6 and (6 - 10) / -10 = 0.4, ahead of the apex at 1.
    return Hit(times, points, ClampTime((SqrtAtLeastZero(vz * vz - 2.0f * g * (p0.z - hi)) - vz) / g, limit), on(hi));
}

}  // namespace

Vector3 JumpArc::PositionAt(float t) const {
    Vector3 p = start + velocity * t;
    p.z += 0.5f * gravity * t * t;
    return p;
}

Vector3 JumpArc::VelocityAt(float t) const {
    Vector3 v = velocity;
    v.z += gravity * t;
    return v;
}

// The real roots come back unsorted, and a double root appears twice. A coefficient or result that
// is not finite makes the count 0, so callers must go by the count and not by what is in roots.
int32_t JUMP_SolveCubic(float a, float b, float c, float d, float roots[3]) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return 0;
    if (std::fabs(a) < kCubicLeadingMin) return SolveQuadratic(b, c, d, roots);
    if (a != 1.0f) {
        b /= a;
        c /= a;
        d /= a;
    }
    // Replacing t by x - b / 3 removes the square term and leaves x^3 + p x + q; shift undoes the
    // replacement in the roots.
    const float p = (3.0f * c - b * b) * kThird;
    const float q = (2.0f * b * b * b - 9.0f * b * c + 27.0f * d) * (1.0f / 27.0f);
    const float disc = p * p * p * (1.0f / 27.0f) + q * q * 0.25f;
    const float shift = b * kThird;
    if (!std::isfinite(disc)) return 0;
    int32_t count;
    if (disc < 0.0f) {
        // A negative discriminant needs a negative p, so the square root of -p / 3 is real. t^3 -
        // 7t + 6 has r near 1.53 and phi near 0.857, and gives 2, -3 and 1 in that order.
        const float r = std::sqrt(-p / 3.0f);
        const float phi = std::atan2(std::sqrt(-disc), -q / 2.0f) / 3.0f;
        const float cs = std::cos(phi);
        const float sn = std::sin(phi);
        roots[0] = 2.0f * r * cs - shift;
        roots[1] = -r * (cs + kSqrt3 * sn) - shift;
        roots[2] = -r * (cs - kSqrt3 * sn) - shift;
        count = 3;
    } else if (disc > 0.0f) {
        const float s = std::sqrt(disc);
        roots[0] = SignedCubeRoot(s - q / 2.0f) + SignedCubeRoot(-q / 2.0f - s) - shift;
        count = 1;
    } else {
        const float u = SignedCubeRoot(-q / 2.0f);
        roots[0] = 2.0f * u - shift;
        roots[1] = -u - shift;
        roots[2] = -u - shift;
        count = 3;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(roots[i])) return 0;
    return count;
}

// The cubic is the derivative of half the squared distance, so its roots are where the distance
// stops changing. The point reported is c itself, not the arc's position. clampNegative decides
// whether a root before the start becomes time 0 or is dropped.
int32_t JUMP_ArcClosestToPoint(float* times, Vector3* points, const JumpArc& arc, const Vector3& c,
                               bool clampNegative) {
    const Vector3 g(0.0f, 0.0f, arc.gravity);
    const Vector3& v = arc.velocity;
    const Vector3 d0 = Xyz(arc.start - c);
    const float gg = qel::Vector3Dot(g, g);
    const float vg = qel::Vector3Dot(v, g);
    const float linear = qel::Vector3Dot(v, v) + qel::Vector3Dot(g, d0);
    float roots[3];
    const int32_t n = JUMP_SolveCubic(0.5f * gg, 1.5f * vg, linear, qel::Vector3Dot(v, d0), roots);
    int32_t count = 0;
    for (int32_t i = 0; i < n && count < kJumpPointHitsMax; ++i) {
        const float t = roots[i];
        if (t < 0.0f && !clampNegative) continue;
        // Judged at the root itself: a minimum before the start still makes
        // the start the closest the arc comes.
        if (!(linear + 3.0f * vg * t + 1.5f * gg * t * t > 0.0f)) continue;   // a maximum, not a minimum
        count += Hit(times + count, points + count, ClampTime(t, arc.timeLimit), c);
    }
    return count;
}

// Only motion across the segment changes the distance to its line, so the cubic uses the
// perpendicular parts. apexMode matters for a near-vertical segment alone. A zero-length segment
// has no direction to normalize and is searched as a point.
int32_t JUMP_ArcClosestToSegment(float* times, Vector3* points, const JumpArc& arc, const Vector3& a,
                                 const Vector3& b, bool apexMode, bool clampNegative) {
    const Vector3 d = Xyz(b - a);
    if (qel::Vector3IsZero(d)) return JUMP_ArcClosestToPoint(times, points, arc, a, clampNegative);
    Vector3 dir;
    qel::Vector3GetNormalized(d, dir);
    const Vector3 g(0.0f, 0.0f, arc.gravity);
    const Vector3& v = arc.velocity;
    auto perpendicular = [&](const Vector3& x) { return Xyz(x - dir * qel::Vector3Dot(x, dir)); };
    const Vector3 r0 = perpendicular(Xyz(arc.start - a));
    const Vector3 vp = perpendicular(Xyz(v));
    const Vector3 gp = perpendicular(g);
    const float ca = 0.5f * qel::Vector3Dot(gp, gp);
    const float cb = 1.5f * qel::Vector3Dot(vp, gp);
    const float cc = qel::Vector3Dot(vp, vp) + qel::Vector3Dot(r0, gp);
    const float cd = qel::Vector3Dot(r0, vp);

    const float dirZ = std::fabs(dir.z);
    const bool segmentVertical = std::fabs(dir.x) + std::fabs(dir.y) < 0.05f * (dirZ > 0.001f ? dirZ : 0.001f);
    const bool velocityVertical = std::fabs(v.x) + std::fabs(v.y) < 0.05f * (std::fabs(v.z) + 1.0f);
    const bool bothVertical = segmentVertical && velocityVertical;
    const bool degenerate = qel::Vector3Dot(vp, vp) <= kEps || std::fabs(cc) <= kEps || bothVertical;
    const bool apex = apexMode && segmentVertical;

    // An exactly vertical segment has ca 0 and ends here when degenerate. AlongPole gets poles
    // with a slight lean: 0.04 under a gravity of -10 gives gp near 0.4 and ca near 0.08, above
    // kEps.
    if (degenerate && std::fabs(ca) <= kEps) return AlongSegment(times, points, arc, a, b, dir, apex);
    if (bothVertical) return AlongPole(times, points, arc, a, b, apex);
    if (segmentVertical) {
        // Sideways speed is constant beside an upright pole, so cd / cc gives the time of passing
        // it. The pole's point nearest the arc at that time then goes to the point search.
        const float t = ClampTime(std::fabs(cd / cc), arc.timeLimit);
        Vector3 q;
        ClosestPointOnSegment(nullptr, &q, arc.PositionAt(t), a, b);
        q.w = a.w;
        return JUMP_ArcClosestToPoint(times, points, arc, q, true);
    }

    float roots[3];
    const int32_t n = JUMP_SolveCubic(ca, cb, cc, cd, roots);
    float kept[2];
    int32_t keptCount = 0;
    for (int32_t i = 0; i < n && keptCount < 2; ++i) {
        // The minimum is judged at the root, then held to [0, T]: judged at a
        // clamped time, a single minimum before the start (or past the limit)
        // would leave no hit at all where the start (or the end) is closest.
        const float t = roots[i];
        const Vector3 vt = Xyz(arc.VelocityAt(t));
        const Vector3 rt = perpendicular(Xyz(arc.PositionAt(t) - a));
        const float along = qel::Vector3Dot(dir, vt);
        if (!(qel::Vector3Dot(vt, vt) - along * along + qel::Vector3Dot(rt, gp) > 0.0f)) continue;
        kept[keptCount++] = ClampTime(t, arc.timeLimit);
    }
    int32_t count = 0;
    for (int32_t i = 0; i < keptCount; ++i) {
        float u = 0.0f;
        Vector3 q;
        ClosestPointOnSegment(&u, &q, arc.PositionAt(kept[i]), a, b);
        // The kept minimum belongs to the endless line. Where it falls past an end, that time need
        // not be the closest to the end itself, so the end is searched as a point. Both kept times
        // can fall at the same end and repeat its hits.
        if (u == 0.0f)
            count += JUMP_ArcClosestToPoint(times + count, points + count, arc, a, clampNegative);
        else if (u == 1.0f)
            count += JUMP_ArcClosestToPoint(times + count, points + count, arc, b, clampNegative);
        else
            count += Hit(times + count, points + count, kept[i], q);
    }
    return count;
}

// The normal must have length 1, as points are dropped onto the plane by n times their distance.
// Crossings inside the quad win and the edges are searched when there are none, except for an arc
// running along the plane, which gets both.
int32_t JUMP_ArcHitQuad(float* times, Vector3* points, const JumpQuadFrame& quad, const JumpArc& arc) {
    const Vector3& n = quad.normal;
    const Vector3& v = arc.velocity;
    const Vector3 g(0.0f, 0.0f, arc.gravity);
    const Vector3 d0 = Xyz(arc.start - quad.origin);
    const float limit = arc.timeLimit;
    const float nD = qel::Vector3Dot(n, d0);
    const float nV = qel::Vector3Dot(n, v);
    const float nG = qel::Vector3Dot(n, g);
    const QuadCoordinates cu = EdgeCoordinates(quad.edgeU, d0, v, g);
    const QuadCoordinates cw = EdgeCoordinates(quad.edgeW, d0, v, g);
    const QuadSetup setup{quad, arc, cu, cw, cu.inverseLength2 > 0.0f && cw.inverseLength2 > 0.0f};
    int32_t count = 0;
    Vector3 point;
    // A time of exactly 0 is refused, so starting on the plane is not a crossing.
    auto crossing = [&](float t) {
        if (t > 0.0f && t <= limit && setup.Inside(t, point)) count += Hit(times + count, points + count, t, point);
    };

    if (std::fabs(nG) < 0.05f) {
        if (std::fabs(nV) >= 0.05f) {
            crossing(-nD / nV);
            if (count > 0) return count;
        } else {
            // Moving along the plane: the start and the end dropped onto it.
            if (setup.InsideAt(Xyz(arc.start - n * nD), point)) count += Hit(times + count, points + count, 0.0f, point);
            const float late = ClampTime(limit - 0.01f, limit);
            const Vector3 pLate = arc.PositionAt(late);
            const float nLate = qel::Vector3Dot(n, Xyz(pLate - quad.origin));
            if (setup.InsideAt(Xyz(pLate - n * nLate), point)) count += Hit(times + count, points + count, late, point);
        }
        return QuadEdges(times, points, quad, arc, count);
    }

    // A start 5 above a level quad, with no vertical speed and a gravity of -10, gives 100 here;
    // the roots are -1, which is refused, and 1.
    const float disc = nV * nV - 2.0f * nG * nD;
    if (disc > 0.0f) {
        const float s = std::sqrt(disc);
        crossing((s - nV) / nG);
        crossing((-nV - s) / nG);
        if (count > 0) return count;
        return QuadEdges(times, points, quad, arc, count);
    }

    // Never crossing the plane: the near misses over the quad.
    Vector3 un = quad.edgeU, wn = quad.edgeW;
    qel::Vector3SafeNormalize(un);
    qel::Vector3SafeNormalize(wn);
    const float a0 = qel::Vector3Dot(un, d0), a1 = qel::Vector3Dot(un, v), a2 = qel::Vector3Dot(un, g);
    const float b0 = qel::Vector3Dot(wn, d0), b1 = qel::Vector3Dot(wn, v), b2 = qel::Vector3Dot(wn, g);
    float roots[3];
    const int32_t rootCount = JUMP_SolveCubic(
        qel::Vector3Dot(g, g), 3.0f * (qel::Vector3Dot(v, g) + a1 * a2 + b1 * b2),
        2.0f * (qel::Vector3Dot(v, v) + qel::Vector3Dot(g, d0) + a1 * a1 + b1 * b1 + a0 * a2 + b0 * b2),
        2.0f * (qel::Vector3Dot(v, d0) + a0 * a1 + b0 * b1), roots);
    // These roots pass the same time and quad tests as real crossings; when none passes, the edges
    // decide.
    for (int32_t i = 0; i < rootCount; ++i) crossing(roots[i]);
    if (count > 0) return count;
    return QuadEdges(times, points, quad, arc, count);
}

// The result runs from 0 to 0.995 and does not reach 1: a point 12 along a segment of length 10
// gives 0.995. A zero-length segment or a NaN gives 0.
float JUMP_SegmentFraction(const Vector3& p, const Vector3& a, const Vector3& b) {
    const Vector3 e = Xyz(b - a);
    if (qel::Vector3IsZero(e)) return 0.0f;
    const float f = qel::Vector3Dot(Xyz(p - a), e) / qel::Vector3LengthSquared(e);
    if (f < 0.995f) return f > 0.0f ? f : 0.0f;
    return f == f ? 0.995f : 0.0f;
}

// The arc gets the in-air gravity; a caller that wants another must change the field afterwards.
JumpArc JUMP_MakeArc(const Vector3& start, const Vector3& velocity, float time) {
    JumpArc arc;
    arc.start = start;
    arc.velocity = velocity;
    arc.gravity = kInAirGravity;
    arc.timeLimit = time;
    return arc;
}
