/*
 * Finds ray and moving-sphere contacts in closed form where the volume allows it, and hands
 * general convex shapes to the Mpr functions. The sphere sweeps reduce to ray tests: a box or
 * triangle becomes a face test plus capsules around edges, and a capsule falls back on spheres at
 * its ends. Oriented boxes are solved in their own frame, and only the normal is turned back.
 * RayCastGeometry picks the test by geometry type and works on copies, so the caller's values
 * change only on an accepted hit.
 */
#include "physics/ray_tests.h"

#include <cmath>
#include <initializer_list>

#include "physics/body.h"
#include "physics/geom.h"
#include "physics/geom_portal.h"
#include "physics/geometry.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using physics_math::Normalized;
using physics_math::Rotate;
using physics_math::Unrotate;
using physics_math::Cross;

using qel::Vector3;

float Component(const Vector3& v, int32_t k) { return qel::Vector3Component(v, k); }

}  // namespace

// Solves |m + d * t| = radius for the smaller root, the entry point. With the start 5 from the
// centre, radius 1 and a delta of 10 straight at it, c = 24, b = -50, a = 100 and disc = 100, so t
// = (50 - 10) / 100 = 0.4.
int32_t RaySphere(float& fraction, Vector3& normal, const Vector3& start, const Vector3& delta, const SweepSphere& s) {
    const Vector3 m = Flat(start - s.centre);
    const Vector3 d = Flat(delta);
    const float c = qel::Vector3Dot(m, m) - s.radius * s.radius;
    // The start is strictly inside. Unlike RayCapsule and RayAABB, this leaves the fraction as it
    // was.
    if (c < 0.0f) return 2;
    const float b = qel::Vector3Dot(m, d);
    const float a = qel::Vector3Dot(d, d);
    const float disc = b * b - c * a;
    if (disc < 0.0f || a == 0.0f) return 0;
    const float t = (-b - std::sqrt(disc)) / a;
    // The negated range also refuses a NaN. A sphere behind the start gives a negative t and ends
    // here.
    if (!(t >= 0.0f && t <= fraction)) return 0;
    fraction = t;
    normal = Normalized(m + d * t);
    return 1;
}

// Splits the motion into a part along the axis u and a part across it. Subtracting the axial
// products from the full dot products leaves the across part, which is a circle problem like the
// one in RaySphere.
int32_t RayCapsule(float& fraction, Vector3& normal, const Vector3& start, const Vector3& delta, const Vector3& a,
                   const Vector3& b, float radius) {
    const Vector3 ab = Flat(b - a);
    const float len = std::sqrt(qel::Vector3Dot(ab, ab));
    // A zero-length segment has no direction. Any unit axis serves then, since both end spheres
    // coincide.
    const Vector3 u = len > 0.0f ? ab * (1.0f / len) : Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 d = Flat(delta);
    const Vector3 m = Flat(start - a);
    const float ms = qel::Vector3Dot(m, u);
    const float md = qel::Vector3Dot(d, u);
    // The axial position at the best fraction so far. If start and end both lie past the same cap
    // by more than the radius, nothing between them can touch.
    const float me = ms + fraction * md;
    if (ms < -radius && me < -radius) return 0;
    if (ms > len + radius && me > len + radius) return 0;
    const float k = qel::Vector3Dot(m, m) - ms * ms - radius * radius;
    if (k < 0.0f) {
        // The start is inside the endless cylinder, so clamping ms gives the nearest point of the
        // segment. If the start is still outside the capsule, s is 0 or len and only that end's
        // sphere can be met.
        float s = ms < len ? ms : len;
        if (!(s > 0.0f)) s = 0.0f;
        const Vector3 off = m - u * s;
        if (qel::Vector3Dot(off, off) < radius * radius) {
            fraction = 0.0f;
            return 2;
        }
        return RaySphere(fraction, normal, start, delta, SweepSphere{Flat(a) + u * s, radius});
    }
    const float aa = qel::Vector3Dot(d, d) - md * md;
    // Motion parallel to the axis from outside the cylinder never comes closer to it.
    if (aa == 0.0f) return 0;
    const float bb = qel::Vector3Dot(d, m) - ms * md;
    const float disc = bb * bb - aa * k;
    if (disc < 0.0f) return 0;
    const float t = (-bb - std::sqrt(disc)) / aa;
    // Where along the axis the cylinder is entered. Outside 0..len there is no side surface, so
    // that end's sphere decides, with its own t and its own range check.
    const float z = md * t + ms;
    if (z < 0.0f) return RaySphere(fraction, normal, start, delta, SweepSphere{Flat(a), radius});
    if (z > len) return RaySphere(fraction, normal, start, delta, SweepSphere{Flat(b), radius});
    if (!(t >= 0.0f && t <= fraction)) return 0;
    fraction = t;
    const Vector3 qa = Flat(start) + d * t - Flat(a);
    // Taking out the axial part leaves the direction straight away from the axis.
    normal = Normalized(qa - u * qel::Vector3Dot(qa, u));
    return 1;
}

int32_t RayAABB(float& fraction, Vector3& normal, const Vector3& start, const Vector3& delta, const Vector3& boxMin,
                const Vector3& boxMax) {
    // The ray is inside the box where its intervals in all three slabs overlap. Starting exit at
    // the fraction drops boxes beyond the best hit.
    float enter = 0.0f, exit = fraction;
    int32_t enterAxis = -1;
    float enterSign = 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
        const float s = Component(start, k), dk = Component(delta, k);
        const float lo = Component(boxMin, k), hi = Component(boxMax, k);
        // A ray parallel to this slab is either within it for its whole length or misses; dividing
        // by dk would be meaningless.
        if (dk == 0.0f) {
            if (s < lo || s > hi) return 0;
            continue;
        }
        // With s = 0, dk = 10 and a slab from 2 to 4, t1 = 0.2 and t2 = 0.4, and the normal points
        // to -1 on this axis. A negative dk enters through hi, hence the swap and the flipped
        // sign.
        float t1 = (lo - s) / dk, t2 = (hi - s) / dk;
        float sign = -1.0f;
        if (t1 > t2) {
            const float t = t1;
            t1 = t2;
            t2 = t;
            sign = 1.0f;
        }
        if (t1 > enter) {
            enter = t1;
            enterAxis = k;
            enterSign = sign;
        }
        if (t2 < exit) exit = t2;
        if (exit < enter || exit < 0.0f) return 0;
    }
    fraction = enter;
    // No slab was entered after the start, so it lies inside or on the surface. enterAxis is still
    // -1 here, so this must return before the normal is built.
    if (!(enter > 0.0f)) return 2;
    Vector3 n;
    qel::Vector3SetComponent(n, enterAxis, enterSign);
    normal = n;
    return 1;
}

int32_t RayOrientedBox(float& fraction, Vector3& normal, const Vector3& start, const Vector3& delta,
                       const Vector3& position, const qel::Quat& orientation, const Vector3& h) {
    // Rotation and translation keep the proportions along the ray, so the local fraction holds in
    // the world unchanged.
    const Vector3 s = Unrotate(orientation, start - position);
    const Vector3 d = Unrotate(orientation, delta);
    Vector3 n;
    const int32_t r = RayAABB(fraction, n, s, d, Vector3(-h.x, -h.y, -h.z, 0.0f), Flat(h));
    if (r == 1) normal = Rotate(orientation, n);
    return r;
}

Vector3 BoxCorner(const Vector3& boxMin, const Vector3& boxMax, int32_t bits) {
    return Vector3((bits & 1) ? boxMax.x : boxMin.x, (bits & 2) ? boxMax.y : boxMin.y, (bits & 4) ? boxMax.z : boxMin.z,
                   0.0f);
}

int32_t SweepSphereAABB(float& fraction, Vector3& normal, const SweepSphere& sphere, const Vector3& delta,
                        const Vector3& boxMin, const Vector3& boxMax) {
    const float r = sphere.radius;
    const Vector3 grow(r, r, r, 0.0f);
    // A copy, because the grown box has square corners that the rounded volume lacks: entering it
    // may still be a miss.
    float t = fraction;
    Vector3 slabNormal;
    const int32_t slab = RayAABB(t, slabNormal, sphere.centre, delta, Flat(boxMin) - grow, Flat(boxMax) + grow);
    if (slab == 0) return 0;
    const Vector3 p = Flat(sphere.centre) + Flat(delta) * t;
    int32_t lo = 0, hi = 0;
    // Sorts the entry point by the sides of the original box it lies outside of. One axis means a
    // face region, two an edge, three a corner.
    for (int32_t k = 0; k < 3; ++k) {
        if (Component(p, k) < Component(boxMin, k)) lo |= 1 << k;
        if (Component(p, k) > Component(boxMax, k)) hi |= 1 << k;
    }
    const int32_t any = lo | hi;
    const int32_t bits = (any & 1) + ((any >> 1) & 1) + ((any >> 2) & 1);
    if (bits == 0) {
        fraction = 0.0f;
        return 2;
    }
    if (bits == 1) {
        fraction = t;
        if (slab == 1) normal = slabNormal;
        return slab;
    }
    // The two corners differ only on the axis with no bit set. For lo = 1 and hi = 2 they are 6
    // and 2, the edge along z at minimum x and maximum y.
    if (bits == 2)
        return RayCapsule(fraction, normal, sphere.centre, delta, BoxCorner(boxMin, boxMax, lo ^ 7),
                          BoxCorner(boxMin, boxMax, hi), r);
    const Vector3 corner = BoxCorner(boxMin, boxMax, hi);
    int32_t result = 0;
    // Three edges meet at the corner. Each hit lowers the fraction, so a later edge replaces the
    // normal only if it is at least as near.
    for (int32_t flip : {1, 2, 4}) {
        const int32_t e = RayCapsule(fraction, normal, sphere.centre, delta, corner, BoxCorner(boxMin, boxMax, hi ^ flip), r);
        if (e == 2) return 2;
        if (e == 1) result = 1;
    }
    return result;
}

int32_t SweepSphereTriangle(float& fraction, Vector3& normal, const SweepSphere& sphere, const Vector3& delta,
                            const Vector3& t0, const Vector3& t1, const Vector3& t2) {
    const Vector3 d = Flat(delta);
    if (qel::Vector3Dot(d, d) == 0.0f) return 0;
    const float r = sphere.radius;
    const Vector3 c = Flat(sphere.centre);
    const Vector3 N = Cross(Flat(t1 - t0), Flat(t2 - t0));
    const Vector3 n = Normalized(N);
    const float s0 = qel::Vector3Dot(c, n) - qel::Vector3Dot(t0, n);
    const float s1 = qel::Vector3Dot(c + d * fraction, n) - qel::Vector3Dot(t0, n);
    // Signed distances from the plane at the start and at the best fraction. Both beyond the
    // radius on one side means the plane is not reached.
    if ((s0 > r && s1 > r) || (s0 < -r && s1 < -r)) return 0;
    const float den = -qel::Vector3Dot(d, N);
    // The face is tested only for motion against its normal; other motion goes straight to the
    // edges.
    if (den > 0.0f) {
        // S is the sphere's point nearest the plane, relative to t0, so the face test is that of a
        // single ray.
        const Vector3 S = (c - Flat(t0)) - n * r;
        const float num = qel::Vector3Dot(S, N);
        if (num >= 0.0f && num <= den) {
            const Vector3 x = Cross(S, d);
            const float e1 = qel::Vector3Dot(Flat(t2 - t0), x);
            const float e2 = -qel::Vector3Dot(Flat(t1 - t0), x);
            // e1 and e2 are barycentric weights scaled by den, which saves dividing until the
            // contact is known to be inside the triangle.
            if (e1 >= 0.0f && e2 >= 0.0f && e1 + e2 <= den) {
                const float t = num / den;
                // The fraction only ever shrinks.
                if (t > fraction) return 0;
                fraction = t;
                normal = n;
                return 1;
            }
        }
    }
    int32_t result = 0;
    const Vector3* edges[3][2] = {{&t0, &t1}, {&t1, &t2}, {&t2, &t0}};
    for (const auto& e : edges) {
        const int32_t h = RayCapsule(fraction, normal, c, d, *e[0], *e[1], r);
        if (h == 2) return 2;
        if (h == 1) result = 1;
    }
    return result;
}

int32_t SweepSphereSphere(float& fraction, Vector3& normal, const SweepSphere& sphere, const Vector3& delta,
                          const SweepSphere& other) {
    return RaySphere(fraction, normal, sphere.centre, delta, SweepSphere{other.centre, sphere.radius + other.radius});
}

int32_t SweepSphereBox(float& fraction, Vector3& normal, const SweepSphere& sphere, const Vector3& delta,
                       const Vector3& boxPosition, const qel::Quat& boxOrientation, const Vector3& h) {
    // As in RayOrientedBox, the sweep is solved in the box's frame and the normal is turned back
    // only for a real hit.
    const SweepSphere local{Unrotate(boxOrientation, sphere.centre - boxPosition), sphere.radius};
    Vector3 n;
    const int32_t r = SweepSphereAABB(fraction, n, local, Unrotate(boxOrientation, delta), Vector3(-h.x, -h.y, -h.z, 0.0f),
                                      Flat(h));
    if (r == 1) normal = Rotate(boxOrientation, n);
    return r;
}

namespace {

// The shape geometry's test: bracketed by its support points along the ray,
// then the overlap and penetration of the ray's segment inside the bracket.
bool RayShape(float& fraction, Vector3& normal, const Vector3& start, const Vector3& delta, const Geometry& g) {
    if (g.shape == nullptr) return false;
    qel::Geom& shape = *g.shape;
    // The pose is written into the geometry's shape first, because the support queries below
    // answer in world space.
    shape.position = g.worldPosition;
    shape.orientation = g.worldOrientation;
    const Vector3 d = Normalized(delta);
    const Vector3 nd(-d.x, -d.y, -d.z, 0.0f);
    Vector3 p1, p2;
    shape.SupportPointWorld(p1, nd);
    // The fractions at which the ray crosses the planes bounding the shape on its near side (t0)
    // and far side (t1).
    float t0 = qel::Vector3Dot(nd, Flat(p1 - start)) / qel::Vector3Dot(nd, delta);
    if (fraction < t0) return false;
    shape.SupportPointWorld(p2, d);
    float t1 = qel::Vector3Dot(d, Flat(p2 - start)) / qel::Vector3Dot(d, delta);
    if (t1 < 0.0f) return false;
    if (t0 < 0.0f) t0 = 0.0f;
    if (t1 > fraction) t1 = fraction;
    const qel::GeomSegment segment(Flat(start) + Flat(delta) * t0, Flat(start) + Flat(delta) * t1);
    if (!qel::MprIntersect(shape, segment, 0.01f, 20)) return false;
    Vector3 hitNormal;
    float depth = 0.0f;
    if (!qel::MprPenetration(&hitNormal, nullptr, nullptr, &depth, shape, segment, &nd, 1, 0.001f, 20)) return false;
    // Dividing by the length of delta turns the depth into a fraction, which is counted from the
    // far end of the segment, t1.
    const float t = depth / std::sqrt(qel::Vector3Dot(Flat(delta), Flat(delta))) + t1;
    // The normal belongs to this shape only when it is hit: a shape missed
    // after a nearer hit must not leave its normal with that hit.
    if (!(t > 0.0f)) return false;
    fraction = t;
    normal = Flat(hitNormal);
    return true;
}

}  // namespace

bool RayCastGeometry(float& fraction, Vector3& normal, const Vector3& start, const Vector3& delta, const Geometry& g,
                     const RayGeometryFilter* filter) {
    if (!(g.flags & kGeomFlagRayCasts)) return false;
    if (g.body != nullptr && (g.body->flags & kBodyDisabled)) return false;
    if (filter != nullptr && filter->function != nullptr && !filter->function(&g, filter->userData)) return false;
    // Local copies, since some tests set the fraction to 0 for a start inside, which is no hit
    // here.
    float f = fraction;
    Vector3 n;
    int32_t result = 0;
    switch (g.type) {
    case Geometry::kTypeBox:
        result = RayOrientedBox(f, n, start, delta, g.worldPosition, g.worldOrientation, Flat(g.size * 0.5f));
        break;
    case Geometry::kTypeCapsule: {
        const Vector3 axis = Rotate(g.worldOrientation, Vector3(0.0f, 0.0f, g.length * 0.5f, 0.0f));
        result = RayCapsule(f, n, start, delta, Flat(g.worldPosition) - axis, Flat(g.worldPosition) + axis, g.radius);
        break;
    }
    case Geometry::kTypePlane: {
        const Vector3 pn(g.size.x, g.size.y, g.size.z, 0.0f);
        const float dn = qel::Vector3Dot(pn, delta);
        if (dn != 0.0f) {
            // The plane holds the points whose dot product with pn is size.w. For pn = (0, 0, 1),
            // w = 2, a start at z = 10 and a delta of -16 in z, t = -8 / -16 = 0.5.
            const float t = (g.size.w - qel::Vector3Dot(pn, start)) / dn;
            if (t >= 0.0f && t <= f) {
                f = t;
                n = pn;
                result = 1;
            }
        }
        break;
    }
    case Geometry::kTypeSphere:
        result = RaySphere(f, n, start, delta, SweepSphere{g.worldPosition, g.radius});
        break;
    case Geometry::kTypeShape:
        result = RayShape(f, n, start, delta, g) ? 1 : 0;
        break;
    default:
        return false;
    }
    if (result != 1) return false;
    fraction = f;
    normal = n;
    return true;
}
