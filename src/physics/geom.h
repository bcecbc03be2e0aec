// Convex collision shapes known through their support mapping: for a direction
// d a shape answers the point of itself that lies farthest along d, and a point
// inside itself (its centre). The narrow-phase tests use nothing else of a shape.
// Support functions never allocate and may be called many times per test.
#pragma once
#include "core/math/quat.h"
#include "core/math/vector.h"

namespace qel {

class Geom {
public:
    Geom() = default;
    explicit Geom(const Vector3& pos) : position(pos) {}
    virtual ~Geom() = default;

    // Support point in the shape's own frame for a direction in that frame.
    virtual Vector3 SupportPoint(const Vector3& dir) const = 0;
    // An interior point in the shape's own frame; the base answers zero.
    virtual Vector3 LocalCenter() const { return Vector3(0.0f, 0.0f, 0.0f, 0.0f); }
    // World-space support for a world direction: the direction is turned into the
    // shape's frame, answered there and the answer turned back and moved.
    virtual void SupportPointWorld(Vector3& out, const Vector3& dir) const;
    // The interior point in world space; the base answers its position.
    virtual void GetCenter(Vector3& out) const { out = position; }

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

// A single point: its world support is its position whatever the direction.
class GeomPoint : public Geom {
public:
    explicit GeomPoint(const Vector3& pos) : Geom(pos) {}
    Vector3 SupportPoint(const Vector3&) const override { return Vector3(0.0f, 0.0f, 0.0f, 0.0f); }
    void SupportPointWorld(Vector3& out, const Vector3&) const override { out = position; }
};

}  // namespace qel
