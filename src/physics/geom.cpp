/*
 * Computes, for each convex shape, the point farthest along a direction. A world query normally
 * turns the direction into the shape's frame, asks SupportPoint there and turns the answer back.
 * The composites ask their children for world supports and apply their own pose on top, so poses
 * nest. Composite centres are fixed at construction, so children must have their final pose before
 * they are handed over.
 */
#include "physics/geom.h"

#include "core/memory/allocator.h"

namespace qel {

namespace {

Vector3 Rotate(const Quat& q, const Vector3& v) {
    Vector3 out;
    QuatRotateVector(q, out, v);
    return out;
}

Vector3 WorldCenter(const Geom& g) {
    Vector3 c;
    g.GetCenter(c);
    return c;
}

Vector3 WorldSupport(const Geom* g, const Vector3& dir) {
    Vector3 s;
    g->SupportPointWorld(s, dir);
    return s;
}

}  // namespace

void* Geom::operator new(size_t size) {
    // The game heap ends the process rather than answer null.
    return GetDefaultAllocator()->Alloc(size, kMemTagMisc);
}

void Geom::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

// The conjugate undoes a rotation only for a unit quaternion, so orientation must stay normalised.
// For a box of half extents (1, 2, 3) turned 90 degrees about z, world +x becomes local -y; its
// support (1, -2, 3) turns back to (2, 1, 3).
void Geom::SupportPointWorld(Vector3& out, const Vector3& dir) const {
    Quat inverse;
    QuatConjugate(inverse, orientation);
    Vector3 local;
    QuatRotateVector(inverse, local, dir);
    const Vector3 support = SupportPoint(local);
    Vector3 world;
    QuatRotateVector(orientation, world, support);
    out = position + world;
}

Vector3 GeomBox::SupportPoint(const Vector3& dir) const {
    return Vector3(dir.x < 0.0f ? -halfExtents.x : halfExtents.x, dir.y < 0.0f ? -halfExtents.y : halfExtents.y,
                   dir.z < 0.0f ? -halfExtents.z : halfExtents.z, halfExtents.w);
}

Vector3 GeomSphere::SupportPoint(const Vector3& dir) const {
    Vector3 n = dir;
    Vector3Normalize(n);
    return n * radius;
}

void GeomSphere::SupportPointWorld(Vector3& out, const Vector3& dir) const {
    out = position + SupportPoint(dir);
}

Vector3 GeomSegment::SupportPoint(const Vector3& dir) const {
    return Vector3Dot(pointB - pointA, dir) > 0.0f ? pointB : pointA;
}

Vector3 GeomSegment::LocalCenter() const { return (pointA + pointB) * 0.5f; }

void GeomSegment::GetCenter(Vector3& out) const { out = position + Rotate(orientation, LocalCenter()); }

// Projections are measured from vertex0, which therefore scores 0. With e1 = e2 = 2 vertex1 wins;
// with both negative vertex0 stays.
Vector3 GeomTriangle::SupportPoint(const Vector3& dir) const {
    const float e2 = Vector3Dot(vertex2 - vertex0, dir);
    const float e1 = Vector3Dot(vertex1 - vertex0, dir);
    if (e2 > 0.0f && e2 > e1) return vertex2;
    if (e1 > 0.0f) return vertex1;
    return vertex0;
}

Vector3 GeomTriangle::LocalCenter() const {
    const Vector3 s = vertex0 + vertex1 + vertex2;
    return Vector3(s.x / 3.0f, s.y / 3.0f, s.z / 3.0f, s.w / 3.0f);
}

void GeomTriangle::GetCenter(Vector3& out) const { out = position + Rotate(orientation, LocalCenter()); }

GeomDisc::GeomDisc(const Vector3& pos, const Vector3& normal, float radius_) : Geom(pos), radius(radius_) {
    QuatFromTwoVectors(orientation, Vector3(0.0f, 0.0f, 1.0f, 0.0f), normal);
}

Vector3 GeomDisc::SupportPoint(const Vector3& dir) const {
    // Dropping z projects the direction onto the disc's plane: (3, 4, 9) with radius 2 gives (1.2,
    // 1.6, 0).
    Vector3 dp(dir.x, dir.y, 0.0f, 0.0f);
    if (!Vector3CanNormalize(dp)) return Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3Normalize(dp);
    return dp * radius;
}

Vector3 GeomRect::SupportPoint(const Vector3& dir) const {
    return Vector3(dir.x < 0.0f ? -halfExtents.x : halfExtents.x, dir.y < 0.0f ? -halfExtents.y : halfExtents.y, 0.0f,
                   halfExtents.w);
}

GeomSweep::GeomSweep(Geom* a, Geom* b) : shapeA(a), shapeB(b) {
    center = WorldCenter(*a) + WorldCenter(*b);
}

GeomSweep::~GeomSweep() {
    delete shapeA;
    delete shapeB;
}

// The farthest point of a sum is the sum of the farthest points. A sphere of radius 1 and a
// segment reaching z = 2 give z = 3 along +z.
Vector3 GeomSweep::SupportPoint(const Vector3& dir) const {
    return (offsetA + WorldSupport(shapeA, dir)) + (offsetB + WorldSupport(shapeB, dir));
}

void GeomSweep::GetCenter(Vector3& out) const { out = position + Rotate(orientation, LocalCenter()); }

GeomWrap::GeomWrap(Geom* a, const Vector3& offsetA_, Geom* b, const Vector3& offsetB_)
    : offsetA(offsetA_), offsetB(offsetB_), shapeA(a), shapeB(b) {
    center = ((WorldCenter(*a) + offsetA) + (WorldCenter(*b) + offsetB)) * 0.5f;
}

GeomWrap::GeomWrap(Geom* a, Geom* b) : shapeA(a), shapeB(b) {
    center = (WorldCenter(*a) + WorldCenter(*b)) * 0.5f;
}

// Each pointer is deleted on its own, so a caller that passed one shape twice, or shapes it does
// not own, must call ClearChildren first.
GeomWrap::~GeomWrap() {
    delete shapeA;
    delete shapeB;
}

Vector3 GeomWrap::SupportPoint(const Vector3& dir) const {
    const Vector3 p = WorldSupport(shapeA, dir) + offsetA;
    const Vector3 q = WorldSupport(shapeB, dir) + offsetB;
    return Vector3Dot(q - p, dir) > 0.0f ? q : p;
}

void GeomWrap::GetCenter(Vector3& out) const { out = position + Rotate(orientation, LocalCenter()); }

}  // namespace qel
