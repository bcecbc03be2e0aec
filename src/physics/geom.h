// Convex collision shapes known through their support mapping: for a direction
// d a shape answers the point of itself that lies farthest along d, and a point
// inside itself (its centre). The narrow-phase tests use nothing else of a shape.
// Support functions never allocate and may be called many times per test.
// Shapes made with new live in the engine arena (their operator new is the
// default allocator's); the two composites own their children.
#pragma once
#include <cstddef>

#include "core/math/quat.h"
#include "core/math/vector.h"

namespace qel {

class Geom {
public:
    Geom() = default;
    explicit Geom(const Vector3& pos) : position(pos) {}
    virtual ~Geom() = default;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Support point in the shape's own frame for a direction in that frame.
    virtual Vector3 SupportPoint(const Vector3& dir) const = 0;
    // An interior point in the shape's own frame; the base answers zero.
    virtual Vector3 LocalCenter() const { return Vector3(0.0f, 0.0f, 0.0f, 0.0f); }
    // World-space support for a world direction: the direction is turned into the
    // shape's frame, answered there and the answer turned back and moved.
    virtual void SupportPointWorld(Vector3& out, const Vector3& dir) const;
    // The interior point in world space; the base answers its position.
    virtual void GetCenter(Vector3& out) const { out = position; }

    void SetOrientation(const Quat& q) { orientation = q; }

    Vector3 position;
    Quat orientation = kQuatIdentity;
};

// A box centred on its position; half extents along its own axes.
class GeomBox : public Geom {
public:
    explicit GeomBox(const Vector3& halfExtents_) : halfExtents(halfExtents_) {}
    // A zero direction component answers the positive extent.
    Vector3 SupportPoint(const Vector3& dir) const override;

    Vector3 halfExtents;
};

// A sphere ignores its orientation. A zero direction answers its centre.
class GeomSphere : public Geom {
public:
    GeomSphere(const Vector3& pos, float radius_) : Geom(pos), radius(radius_) {}
    Vector3 SupportPoint(const Vector3& dir) const override;
    void SupportPointWorld(Vector3& out, const Vector3& dir) const override;

    float radius = 0.0f;
};

// The segment between two points of the shape's frame.
class GeomSegment : public Geom {
public:
    GeomSegment(const Vector3& a, const Vector3& b) : pointA(a), pointB(b) {}
    // pointA unless pointB lies strictly farther along the direction.
    Vector3 SupportPoint(const Vector3& dir) const override;
    Vector3 LocalCenter() const override;
    void GetCenter(Vector3& out) const override;

    Vector3 pointA, pointB;
};

class GeomTriangle : public Geom {
public:
    GeomTriangle(const Vector3& v0, const Vector3& v1, const Vector3& v2) : vertex0(v0), vertex1(v1), vertex2(v2) {}
    // Ties go to the lower vertex.
    Vector3 SupportPoint(const Vector3& dir) const override;
    Vector3 LocalCenter() const override;
    void GetCenter(Vector3& out) const override;

    Vector3 vertex0, vertex1, vertex2;
};

// A disc of the radius in its local x-y plane, turned so that local z is its normal.
class GeomDisc : public Geom {
public:
    GeomDisc(const Vector3& pos, const Vector3& normal, float radius_);
    // Along the normal (nothing in the plane) it answers its centre.
    Vector3 SupportPoint(const Vector3& dir) const override;

    float radius = 0.0f;
};

// A single point: its world support is its position whatever the direction.
class GeomPoint : public Geom {
public:
    explicit GeomPoint(const Vector3& pos) : Geom(pos) {}
    Vector3 SupportPoint(const Vector3&) const override { return Vector3(0.0f, 0.0f, 0.0f, 0.0f); }
    void SupportPointWorld(Vector3& out, const Vector3&) const override { out = position; }
};

// A rectangle of half extents x, y in the local x-y plane.
class GeomRect : public Geom {
public:
    explicit GeomRect(const Vector3& halfExtents_) : halfExtents(halfExtents_) {}
    Vector3 SupportPoint(const Vector3& dir) const override;

    Vector3 halfExtents;
};

// The Minkowski sum of two shapes (a sphere swept along a segment is a
// capsule). Children answer with their own world support, taken as points of
// the composite's frame. Owns both children unless ClearChildren let them go.
class GeomSweep : public Geom {
public:
    GeomSweep(Geom* a, Geom* b);
    ~GeomSweep() override;
    GeomSweep(const GeomSweep&) = delete;
    GeomSweep& operator=(const GeomSweep&) = delete;
    Vector3 SupportPoint(const Vector3& dir) const override;
    Vector3 LocalCenter() const override { return center; }
    void GetCenter(Vector3& out) const override;
    // Lets go of both children without destroying them (borrowed shapes).
    void ClearChildren() { shapeA = shapeB = nullptr; }

    Vector3 offsetA, offsetB;
    Vector3 center;   // computed once, at construction
    Geom* shapeA = nullptr;
    Geom* shapeB = nullptr;
};

// The convex hull of two shapes, each moved by its offset: one shape at two
// places is the volume it sweeps between them. Ties go to the first.
class GeomWrap : public Geom {
public:
    GeomWrap(Geom* a, const Vector3& offsetA_, Geom* b, const Vector3& offsetB_);
    GeomWrap(Geom* a, Geom* b);
    ~GeomWrap() override;
    GeomWrap(const GeomWrap&) = delete;
    GeomWrap& operator=(const GeomWrap&) = delete;
    Vector3 SupportPoint(const Vector3& dir) const override;
    Vector3 LocalCenter() const override { return center; }
    void GetCenter(Vector3& out) const override;
    void ClearChildren() { shapeA = shapeB = nullptr; }

    Vector3 offsetA, offsetB;
    Vector3 center;
    Geom* shapeA = nullptr;
    Geom* shapeB = nullptr;
};

}  // namespace qel
