/*
 * Turns a moving sphere into contacts with mesh triangles, in two layers. The mesh methods at the
 * end share one walk that moves the path into the mesh's frame, gathers candidate faces with the
 * caller's box, runs a face routine on each and moves the contact points back. A face routine sets
 * up the grown triangle, tries a face contact at each end of the path, and adds edge contacts
 * unless both ends lie within the triangle's prism. A path too short to have a direction goes to
 * the static sphere test instead.
 */
#include "physics/sphere_sweep.h"

#include <cmath>

#include "core/math/geometry.h"
#include "physics/collision_mesh.h"
#include "physics/mesh_contacts.h"

using qel::Vector3;

namespace {

// Triangles grow about their centroid by this much so that a sweep along a
// shared edge still meets one of its two faces.
constexpr float kGrowScale = 1.000011920928955f;
// A third of kGrowScale - 1, because it multiplies the sum of the corners, which is three times
// the centroid. The centroid therefore stays put while a corner 100 units from it moves out by
// about 0.0012.
constexpr float kGrowCentroid = 3.973643288190942e-06f;
constexpr int32_t kSweepFaceLimit = CollisionMesh::kContactFaceLimit;

// Rebuilds a vector from x, y and z alone, so that a w lane left over from earlier arithmetic is
// not carried on.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z); }

// What variants A and B share before their face contacts: the grown triangle,
// its unit normal, the signed surface distances of S and E, and whether each
// lies inside the triangle's prism. False when the face cannot be touched.
struct FaceSetup {
    Vector3 g[3];
    Vector3 n;
    float dS = 0.0f, dE = 0.0f;
    bool sInside = false, eInside = false;
};

// Needs the grown corners and the normal already set. The test is strict, so a point exactly over
// a grown edge counts as outside and is left to the edge tests.
bool InsidePrism(const FaceSetup& f, const Vector3& p) {
    for (int32_t i = 0; i < 3; ++i) {
        const Vector3& a = f.g[i];
        const Vector3& b = f.g[(i + 1) % 3];
        Vector3 c;
        qel::Vector3Cross(c, b - a, p - a);
        if (!(qel::Vector3Dot(f.n, c) > 0.0f)) return false;
    }
    return true;
}

bool SetUpFace(FaceSetup& f, const Vector3& S, const Vector3& E, const Vector3 tri[3], float r, bool midpointTest) {
    const Vector3 sum = Flat(tri[0] + tri[1] + tri[2]);
    for (int32_t i = 0; i < 3; ++i) f.g[i] = Flat(tri[i] * kGrowScale - sum * kGrowCentroid);
    // Equal to (g1 - g0) x (g2 - g0), so it points to the side from which the corners run
    // counter-clockwise. A zero result has no direction and must be refused before normalising.
    qel::Vector3Cross(f.n, f.g[0] - f.g[2], f.g[1] - f.g[0]);
    if (qel::Vector3IsZero(f.n)) return false;
    qel::Vector3Normalize(f.n);
    // Drops the face when the middle of the path lies behind its plane.
    if (midpointTest && qel::Vector3Dot(f.n, (S + E) * 0.5f - f.g[0]) < 0.0f) return false;
    const float lo[3] = {std::fmin(S.x, E.x) - r, std::fmin(S.y, E.y) - r, std::fmin(S.z, E.z) - r};
    const float hi[3] = {std::fmax(S.x, E.x) + r, std::fmax(S.y, E.y) + r, std::fmax(S.z, E.z) + r};
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float a = (&f.g[0].x)[axis], b = (&f.g[1].x)[axis], c = (&f.g[2].x)[axis];
        const float tmin = std::fmin(a, std::fmin(b, c)), tmax = std::fmax(a, std::fmax(b, c));
        if (tmax < lo[axis] || tmin > hi[axis]) return false;
    }
    // The distance runs from the sphere's surface, not its centre: radius 0.5 with the centre 0.3
    // in front gives -0.2. It changes linearly along the path, so two positive ends mean the plane
    // is never reached.
    f.dS = qel::Vector3Dot(f.n, S - f.g[0]) - r;
    f.dE = qel::Vector3Dot(f.n, E - f.g[0]) - r;
    if (f.dS > 0.0f && f.dE > 0.0f) return false;
    f.sInside = InsidePrism(f, S);
    f.eInside = InsidePrism(f, E);
    return true;
}

void Put(SweepContact& out, const Vector3& point, const Vector3& normal, float depth) {
    out = SweepContact{};
    out.position = Flat(point);
    out.normal = Flat(normal);
    out.depth = depth;
}

int32_t StaticSphere(SweepContact* out, const Vector3& S, const Vector3 tri[3], float r, uint8_t flags) {
    SweepContact c;
    if (SphereTriangleContact(c, S, r, tri[0], tri[1], tri[2], flags) == 0) return 0;
    out[0] = c;
    return 1;
}

// Variant A's face point for an end P: the triangle's closest point, or where
// the sweep crosses the triangle when that point lies beyond r. False when
// neither gives one.
bool FacePoint(Vector3& c, const Vector3& P, const Vector3& S, const Vector3& E, const Vector3 tri[3], float r) {
    // The closest point comes with a squared distance, hence r * r. An end deep behind the face
    // fails this although its signed distance is negative, and then the path itself must cross the
    // triangle.
    if (!(TriangleClosestPoint(c, P, tri) > r * r)) return true;
    float t = 1.0f;
    Vector3 normal;
    const int32_t hit = qel::RayIntersectTriangle(&t, &normal, S, Flat(E - S), tri);
    if (hit != 1 && hit != 2) return false;
    c = Flat(S + (E - S) * t);
    return true;
}

template <class FaceRoutine>
int32_t SweepMesh(const CollisionMesh& mesh, SweepContact* out, int32_t max, const Vector3& S, const Vector3& E,
                  float r, const Vector3& boxMin, const Vector3& boxMax, uint32_t mask, FaceRoutine face) {
    if (out == nullptr || max <= 0) return 0;
    const Vector3 origin = mesh.Origin();
    // Faces are tested relative to the mesh origin, while the query below takes the caller's box
    // as given.
    const Vector3 s = Flat(S - origin), e = Flat(E - origin);
    int32_t faces[kSweepFaceLimit];
    const int32_t found = mesh.QueryFaces(faces, kSweepFaceLimit, boxMin, boxMax, mask);
    int32_t count = 0;
    for (int32_t i = 0; i < found && count < max; ++i) {
        const CollisionFace* f = mesh.FaceAt(faces[i]);
        if (f == nullptr) continue;
        Vector3 tri[3];
        mesh.GetFaceVertices(*f, tri);
        // The routine gets only the room that is left, so one face cannot write past max.
        const int32_t got = face(out + count, max - count, s, e, tri, r, f->faceFlags);
        // The face routines do not know the index, so it is stamped on afterwards.
        for (int32_t k = 0; k < got; ++k) out[count + k].faceIndex = faces[i];
        count += got;
    }
    // Only positions need moving back; a shift leaves normals and depths unchanged.
    for (int32_t i = 0; i < count; ++i) out[i].position = Flat(out[i].position + origin);
    return count;
}

}  // namespace

float TriangleClosestPoint(Vector3& out, const Vector3& p, const Vector3 tri[3]) {
    // Point-triangle distance over s along e0 = p1 - p0 and t along e1 = p2 - p0:
    // the region of (s, t) decides which feature is nearest.
    const Vector3 b = Flat(tri[0]);
    const Vector3 e0 = Flat(tri[1] - b), e1 = Flat(tri[2] - b), d = Flat(b - p);
    const float a00 = qel::Vector3Dot(e0, e0), a01 = qel::Vector3Dot(e0, e1), a11 = qel::Vector3Dot(e1, e1);
    const float b0 = qel::Vector3Dot(d, e0), b1 = qel::Vector3Dot(d, e1);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    // Both are still multiplied by det, so the region can be chosen without dividing. For p0
    // (0,0,0), p1 (1,0,0), p2 (0,1,0) and p (1,1,0), det, s and t are all 1; s + t exceeds det,
    // and the edge p1-p2 case gives s = t = 0.5 and a squared distance of 0.5.
    float s = a01 * b1 - a11 * b0, t = a01 * b0 - a00 * b1;
    // Clamps x / den into [0, 1], a zero denominator giving 0.
    auto ratio = [](float x, float den) { return den > 0.0f ? std::fmin(std::fmax(x / den, 0.0f), 1.0f) : 0.0f; };
    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f) {   // vertex p0's region
                // A negative b0 means p lies forward along e0, so the nearest point is on edge
                // p0-p1. Otherwise edge p0-p2 is used, and its clamp yields p0 itself when p is
                // behind both edges.
                if (b0 < 0.0f) {
                    t = 0.0f;
                    s = ratio(-b0, a00);
                } else {
                    s = 0.0f;
                    t = ratio(-b1, a11);
                }
            } else {          // edge p0-p2
                s = 0.0f;
                t = ratio(-b1, a11);
            }
        } else if (t < 0.0f) {   // edge p0-p1
            t = 0.0f;
            s = ratio(-b0, a00);
        } else if (det > 0.0f) {   // inside
            s /= det;
            t /= det;
        } else {   // a degenerate triangle: its longer edge from p0
            s = ratio(-b0, a00);
            t = 0.0f;
        }
    } else {
        if (s < 0.0f) {   // vertex p2's region
            const float tmp0 = a01 + b0, tmp1 = a11 + b1;
            // The squared distance falls when moving from p2 towards p1, so that edge holds the
            // nearest point; otherwise edge p0-p2 does. The denominator is the squared length of
            // p1-p2.
            if (tmp1 > tmp0) {
                s = ratio(tmp1 - tmp0, a00 - 2.0f * a01 + a11);
                t = 1.0f - s;
            } else {
                s = 0.0f;
                t = ratio(-b1, a11);
            }
        } else if (t < 0.0f) {   // vertex p1's region
            const float tmp0 = a01 + b1, tmp1 = a00 + b0;
            if (tmp1 > tmp0) {
                t = ratio(tmp1 - tmp0, a00 - 2.0f * a01 + a11);
                s = 1.0f - t;
            } else {
                t = 0.0f;
                s = ratio(-b0, a00);
            }
        } else {   // edge p1-p2
            s = ratio((a11 + b1) - (a01 + b0), a00 - 2.0f * a01 + a11);
            t = 1.0f - s;
        }
    }
    out = Flat(b + e0 * s + e1 * t);
    return qel::Vector3LengthSquared(Flat(out - p));
}

// Reduces the sweep to the closest points of two segments, q on the edge and p on the path.
int32_t SphereSweepEdge(SweepContact& out, const Vector3& S, const Vector3& E, float r, const Vector3& a,
                               const Vector3& b, const Vector3&, const Vector3& normal) {
    Vector3 q, p;
    const float d2 = qel::SegmentClosestPoints(q, p, a, b, S, E);
    if (!(d2 <= r * r)) return 0;
    Vector3 u = Flat(p - q);
    // Where path and edge meet, p - q is too short to give a direction, so the face normal stands
    // in before normalising.
    if (qel::Vector3LengthSquared(u) < kSweepStaticLengthSquared) u = Flat(normal);
    qel::Vector3Normalize(u);
    // With radius 0.5 and a gap of 0.3 the depth is -0.2, and the point lies 0.2 beyond the edge
    // as seen from p.
    Put(out, p - u * r, u, std::sqrt(d2) - r);
    return 1;
}

// The incoming count includes the face contacts, so a face that already gave one can add only one
// edge contact, from the first edge in order that touches.
int32_t SphereSweepFaceEdges(SweepContact* out, int32_t count, int32_t max, const Vector3& S, const Vector3& E,
                             float r, const Vector3& g0, const Vector3& g1, const Vector3& g2, const Vector3& normal,
                             uint8_t) {
    const Vector3* edges[3][3] = {{&g0, &g1, &g2}, {&g1, &g2, &g0}, {&g2, &g0, &g1}};
    for (const auto& e : edges) {
        if (count >= kSweepFaceContacts || count >= max) break;
        count += SphereSweepEdge(out[count], S, E, r, *e[0], *e[1], *e[2], normal);
    }
    return count;
}

int32_t SphereSweepFace(SweepContact* out, int32_t max, const Vector3& S, const Vector3& E, const Vector3 tri[3],
                        float r, uint8_t flags) {
    if (out == nullptr || max <= 0) return 0;
    if (qel::Vector3LengthSquared(Flat(E - S)) <= kSweepStaticLengthSquared) return StaticSphere(out, S, tri, r, flags);
    FaceSetup f;
    if (!SetUpFace(f, S, E, tri, r, false)) return 0;
    int32_t count = 0;
    Vector3 c;
    // FacePoint runs last because it fills c, which is used only when it succeeds. The depth
    // remains the distance to the plane even when the point comes from the crossing.
    if (f.sInside && f.dS <= 0.0f && FacePoint(c, S, S, E, tri, r)) Put(out[count++], c, f.n, f.dS);
    if (count >= max) return count;
    if (f.eInside && f.dE <= 0.0f && FacePoint(c, E, S, E, tri, r)) Put(out[count++], c, f.n, f.dE);
    // The prism is convex, so a path with both ends inside never leaves it and its edges are
    // skipped.
    if (!(f.sInside && f.eInside) && count < max)
        count = SphereSweepFaceEdges(out, count, max, S, E, r, f.g[0], f.g[1], f.g[2], f.n, flags);
    return count;
}

// Unlike variant A, this one passes true for the midpoint test, so a path whose middle is behind
// the face gives no contact unless it is short enough for the static test.
int32_t SphereSweepFaceByFlags(SweepContact* out, int32_t max, const Vector3& S, const Vector3& E,
                               const Vector3 tri[3], float r, uint8_t flags) {
    if (out == nullptr || max <= 0) return 0;
    if (qel::Vector3LengthSquared(Flat(E - S)) <= kSweepStaticLengthSquared) return StaticSphere(out, S, tri, r, flags);
    FaceSetup f;
    if (!SetUpFace(f, S, E, tri, r, true)) return 0;
    int32_t count = 0;
    // The sphere's own surface point lies behind the plane by the penetration: radius 1 with the
    // centre 0.25 in front gives depth -0.75 and a point 0.75 behind.
    if (f.sInside && f.dS <= 0.0f) Put(out[count++], S - f.n * r, f.n, f.dS);
    if (count < max && f.eInside && f.dE <= 0.0f) Put(out[count++], E - f.n * r, f.n, f.dE);
    if (f.sInside && f.eInside) return count;
    // The order must match the corner pairs used in the loop. Flags 0x18 test p0-p1 and p1-p2
    // only, and flags with none of these bits leave just the face contacts.
    const uint8_t bits[3] = {kSweepEdge01, kSweepEdge12, kSweepEdge20};
    for (int32_t i = 0; i < 3; ++i) {
        if (count >= max || count >= kSweepFaceContacts) break;
        if ((flags & bits[i]) == 0) continue;
        count += SphereSweepEdge(out[count], S, E, r, f.g[i], f.g[(i + 1) % 3], f.g[(i + 2) % 3], f.n);
    }
    return count;
}

// max covers the whole mesh. Faces are taken in query order until it is reached, so the contacts
// returned need not be the deepest.
int32_t CollisionMesh::SweepSphere(MeshContactPoint* out, int32_t max, const Vector3& S, const Vector3& E, float r,
                                   const Vector3& boxMin, const Vector3& boxMax, uint32_t mask) const {
    return SweepMesh(*this, out, max, S, E, r, boxMin, boxMax, mask, SphereSweepFace);
}

// Results depend on each face's stored flags: an edge that no face names gives no contact, except
// through the static test.
int32_t CollisionMesh::SweepSphereByFlags(MeshContactPoint* out, int32_t max, const Vector3& S, const Vector3& E,
                                          float r, const Vector3& boxMin, const Vector3& boxMax, uint32_t mask) const {
    return SweepMesh(*this, out, max, S, E, r, boxMin, boxMax, mask, SphereSweepFaceByFlags);
}
