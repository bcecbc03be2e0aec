/*
 * Decides whether two convex shapes overlap by asking whether the origin lies inside their
 * difference B - A. Both portal tests start from a point p0, find a triangle of support points
 * that the ray from p0 through the origin crosses, then push that triangle outward until the
 * answer is settled. GeomIntersectPortal also keeps the support points of each shape to build
 * contacts, while MprIntersect answers only yes or no. The sweep test runs the boolean test first
 * and then the contact test on the swept volume.
 */
#include "physics/geom_portal.h"

#include <cmath>
#include <utility>

namespace qel {

namespace {

// B's farthest point along d minus A's farthest point along -d is the farthest point of B - A
// along d. Both source points are kept, because contact points are blended from them later.
void Support(PortalVertex& out, const Geom& a, const Geom& b, const Vector3& d) {
    const Vector3 negated(-d.x, -d.y, -d.z, -d.w);
    b.SupportPointWorld(out.b, d);
    a.SupportPointWorld(out.a, negated);
    out.v = out.b - out.a;
}

Vector3 Cross(const Vector3& x, const Vector3& y) {
    Vector3 r;
    Vector3Cross(r, x, y);
    return r;
}

float TripleDot(const Vector3& x, const Vector3& y, const Vector3& z) { return Vector3Dot(Cross(x, y), z); }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Writes the outputs of a stop during refinement.
void WriteRefinedContact(Vector3* normal, Vector3* pointOnA, Vector3* pointOnB, float* penetration,
                         const Vector3& n, const Vector3& p0, const PortalVertex& v1, const PortalVertex& v2,
                         const PortalVertex& v3) {
    // n points out of the difference, away from p0 and so roughly from B toward A; negating it
    // gives the direction callers expect.
    if (normal) *normal = Vector3(-n.x, -n.y, -n.z, -n.w);
    if (pointOnA || pointOnB) {
        Vector3 onA, onB;
        PortalContactPoints(onA, onB, p0, v1, v2, v3);
        if (pointOnA) *pointOnA = onA;
        if (pointOnB) *pointOnB = onB;
    }
    if (penetration) {
        Vector3 dir = p0;
        Vector3Normalize(dir);
        // Distance from the origin to the portal plane, measured along p0 and not along the
        // normal. With n.v1 = 0.2 and dir.n = -0.8 the result is -0.25.
        const float p = Vector3Dot(n, v1.v) / Vector3Dot(dir, n);
        // p is only meaningful as a depth when it is a finite value of 0 or less.
        *penetration = (std::isfinite(p) && p <= 0.0f) ? p : 0.0f;
    }
}

}  // namespace

void PortalContactPoints(Vector3& pointOnA, Vector3& pointOnB, const Vector3& p0, const PortalVertex& v1,
                         const PortalVertex& v2, const PortalVertex& v3) {
    const Vector3 ray(-p0.x, -p0.y, -p0.z, -p0.w);
    // Each weight comes from the edge opposite its vertex, so w3 uses v1 and v2. Weights 1, 1 and
    // 2 sum to 4 and blend the vertices by 0.25, 0.25 and 0.5.
    const float w3 = TripleDot(v1.v, v2.v, ray);
    const float w1 = TripleDot(v2.v, v3.v, ray);
    const float w2 = TripleDot(v3.v, v1.v, ray);
    const float sum = w1 + w2 + w3;
    pointOnA = v1.a;
    pointOnB = v1.b;
    if (sum == 0.0f) return;
    const float k = 1.0f / sum;
    const Vector3 ca = (v3.a * w3 + v1.a * w1 + v2.a * w2) * k;
    const Vector3 cb = (v3.b * w3 + v1.b * w1 + v2.b * w2) * k;
    if (Finite(ca) && Finite(cb)) {
        pointOnA = ca;
        pointOnB = cb;
    }
}

bool GeomIntersectPortal(Vector3* normal, Vector3* pointOnA, Vector3* pointOnB, float* penetration, const Geom& a,
                         const Geom& b, const Vector3* interiorDirection, float tolerance, int32_t budget) {
    // 1. Interior point of the difference.
    Vector3 p0;
    if (interiorDirection != nullptr) {
        p0 = *interiorDirection;
    } else {
        Vector3 ca, cb;
        a.GetCenter(ca);
        b.GetCenter(cb);
        p0 = cb - ca;
    }
    // A zero p0 gives no ray to follow, so a tiny step along x stands in for it.
    if (Vector3IsZero(p0)) p0 = Vector3(0.00001f, 0.0f, 0.0f, 0.0f);
    const Vector3 towardOrigin(-p0.x, -p0.y, -p0.z, -p0.w);

    // 2. First support point, toward the origin.
    PortalVertex v1, v2, v3, v4;
    Support(v1, a, b, towardOrigin);
    // Even the farthest point toward the origin does not get past it, so a plane separates the
    // shapes. Exact touching counts as a miss here.
    if (Vector3Dot(v1.v, towardOrigin) <= 0.0f) return false;

    // 3. The origin lies on the line through p0 and v1.
    Vector3 n = Cross(v1.v, p0);
    if (Vector3IsZero(n)) {
        if (normal) {
            Vector3 dir = p0 - v1.v;
            Vector3Normalize(dir);
            *normal = dir;
        }
        if (pointOnA) *pointOnA = v1.a;
        if (pointOnB) *pointOnB = v1.b;
        if (penetration) *penetration = 0.0f;
        return true;
    }

    // 4-5. Second point and the orientation of the first portal side.
    Support(v2, a, b, n);
    if (Vector3Dot(v2.v, n) <= 0.0f) return false;
    n = Cross(v1.v - p0, v2.v - p0);
    // n must face the origin's side of the plane through p0, v1 and v2. Swapping the two vertices
    // reverses their cross product, so n has to be negated along with the swap.
    if (Vector3Dot(n, p0) > 0.0f) {
        std::swap(v1, v2);
        n = Vector3(-n.x, -n.y, -n.z, -n.w);
    }

    // 6. Portal discovery.
    int32_t remaining = budget;
    for (;;) {
        if (remaining <= 0) return false;
        --remaining;
        Support(v3, a, b, n);
        if (Vector3Dot(v3.v, n) <= 0.0f) return false;
        // A negative sign puts the origin outside the side formed by p0, v1 and v3. The new point
        // then replaces v2 and the search turns toward that side; the next test does the same for
        // v1.
        if (TripleDot(v1.v, v3.v, p0) < 0.0f) {
            v2 = v3;
            n = Cross(v1.v - p0, v3.v - p0);
            continue;
        }
        if (TripleDot(v3.v, v2.v, p0) < 0.0f) {
            v1 = v3;
            n = Cross(v3.v - p0, v2.v - p0);
            continue;
        }
        break;
    }

    // 7. Portal refinement.
    bool hit = false;
    int32_t passes = 0;
    for (;;) {
        if (remaining <= 0) return false;
        --remaining;
        ++passes;
        n = Cross(v2.v - v1.v, v3.v - v1.v);
        if (Vector3IsZero(n)) return false;
        Vector3Normalize(n);
        // The origin is on p0's side of the portal, which proves overlap. The flag stays set while
        // later passes only improve the normal and depth.
        if (Vector3Dot(v1.v, n) >= 0.0f) hit = true;
        Support(v4, a, b, n);
        const float g = Vector3Dot(v4.v - v3.v, n);
        const float h = Vector3Dot(v4.v, n);
        // Stops when the new support gains no more than the tolerance, when it does not pass the
        // origin, or when fewer iterations remain than passes were made. With a budget of 20 and
        // two rounds of discovery, the tenth pass stops with 8 left, so a proven hit is reported
        // before the budget runs out.
        if (tolerance >= g || -h >= 0.0f || remaining < passes) {
            if (!hit) return false;
            WriteRefinedContact(normal, pointOnA, pointOnB, penetration, n, p0, v1, v2, v3);
            return true;
        }
        // v4 splits the portal into three; the signs pick the part the ray still crosses, and the
        // vertex outside that part is replaced.
        if (TripleDot(v4.v, v1.v, p0) < 0.0f) {
            if (TripleDot(v4.v, v2.v, p0) >= 0.0f)
                v3 = v4;
            else
                v1 = v4;
        } else {
            if (TripleDot(v4.v, v3.v, p0) < 0.0f)
                v2 = v4;
            else
                v1 = v4;
        }
    }
}

namespace {

Vector3 DifferenceSupport(const Geom& a, const Geom& b, const Vector3& n) {
    PortalVertex v;
    Support(v, a, b, n);
    return v.v;
}

Vector3 Negated(const Vector3& v) { return Vector3(-v.x, -v.y, -v.z, -v.w); }

}  // namespace

bool MprIntersect(const Geom& a, const Geom& b, float tolerance, int32_t maxIterations) {
    Vector3 ca, cb;
    a.GetCenter(ca);
    b.GetCenter(cb);
    const Vector3 p0 = cb - ca;
    if (Vector3IsZero(p0)) return true;
    Vector3 n = Negated(p0);
    Vector3 p1 = DifferenceSupport(a, b, n);
    // Written as a negated comparison so that a NaN from a support point also ends in a miss.
    if (!(Vector3Dot(p1, n) > 0.0f)) return false;
    n = Cross(p1, p0);
    if (Vector3IsZero(n)) return true;
    Vector3 p2 = DifferenceSupport(a, b, n);
    if (!(Vector3Dot(p2, n) > 0.0f)) return false;
    n = Cross(p1 - p0, p2 - p0);
    if (Vector3Dot(n, p0) > 0.0f) {
        std::swap(p1, p2);
        n = Negated(n);
    }
    int32_t budget = maxIterations;
    Vector3 p3;
    // Discovery: a portal (p1, p2, p3) that the ray from p0 to the origin crosses.
    for (;;) {
        if (budget-- <= 0) return false;
        p3 = DifferenceSupport(a, b, n);
        if (!(Vector3Dot(p3, n) > 0.0f)) return false;
        if (Vector3Dot(Cross(p1, p3), p0) < 0.0f) {
            p2 = p3;
            n = Cross(p1 - p0, p3 - p0);
            continue;
        }
        if (Vector3Dot(Cross(p3, p2), p0) < 0.0f) {
            p1 = p3;
            n = Cross(p3 - p0, p2 - p0);
            continue;
        }
        break;
    }
    // Refinement: move the portal toward the surface until the origin is
    // behind it or it cannot move closer.
    for (;;) {
        if (budget-- <= 0) return false;
        n = Cross(p2 - p1, p3 - p1);
        if (Vector3Dot(n, p1) >= 0.0f) return true;
        const Vector3 p4 = DifferenceSupport(a, b, n);
        // The sign test and the support query work with any length of n, but the tolerance below
        // is a distance and needs a unit normal.
        Vector3Normalize(n);
        if (Vector3Dot(p4, n) <= 0.0f) return false;
        if (Vector3Dot(p4 - p3, n) <= tolerance) return false;
        // One cross product serves all three side tests. Swapping the last two factors of the
        // triple product flips its sign, so the comparisons are mirrored against those in
        // GeomIntersectPortal.
        const Vector3 t = Cross(p4, p0);
        if (Vector3Dot(t, p1) > 0.0f) {
            if (Vector3Dot(t, p2) > 0.0f) p1 = p4;
            else p3 = p4;
        } else {
            if (Vector3Dot(t, p3) > 0.0f) p2 = p4;
            else p1 = p4;
        }
    }
}

bool SweepShapeAgainstShape(const Geom& obstacle, const Geom& moving, const Vector3& start, const Vector3& end,
                            Vector3* normalOut, Vector3* pointOut, float* fractionOut, float tolerance,
                            int32_t maxIterations) {
    Vector3 delta = end - start;
    const float length = Vector3Length(delta);
    if (!(length > 1.17549435e-38f)) return false;
    const Vector3 dir(delta.x / length, delta.y / length, delta.z / length, delta.w / length);
    // The volume the moving shape sweeps; it only borrows the shape.
    Geom* borrowed = const_cast<Geom*>(&moving);
    // The offsets are added to the shape's own pose: a shape at x = 1 with start x = 2 begins its
    // sweep at x = 3.
    GeomWrap wrap(borrowed, start, borrowed, end);
    // Declared after wrap, so it is destroyed first on every return. Without it the wrap's
    // destructor would delete the borrowed shape, and do so twice.
    struct Detach {
        GeomWrap& w;
        ~Detach() { w.ClearChildren(); }
    } detach{wrap};
    if (!MprIntersect(obstacle, wrap, tolerance, maxIterations)) return false;
    const Vector3 startDirection = Negated(dir);
    Vector3 onObstacle, onWrap;
    if (!GeomIntersectPortal(normalOut, &onObstacle, &onWrap, nullptr, obstacle, wrap, &startDirection, tolerance,
                             maxIterations))
        return false;
    if (fractionOut != nullptr) {
        // The gap between the two contact points along the path is the travel left after first
        // touch. A path of 10 with a gap of 4 gives 1 - 40 / 100 = 0.6; starting inside would go
        // below 0 and is clamped.
        const float f = 1.0f - Vector3Dot(onWrap - onObstacle, delta) / Vector3LengthSquared(delta);
        *fractionOut = f > 0.0f ? f : 0.0f;
    }
    if (pointOut != nullptr) *pointOut = onObstacle;
    return true;
}

}  // namespace qel
