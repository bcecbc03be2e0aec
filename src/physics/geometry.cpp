/*
 * Keeps a collision geometry's world pose and its broad-phase box in step with its local pose and
 * its body. The Init functions for each type fill in the dimensions and then call Register, which
 * places the geometry and adds the box; the pose setters go through UpdateTransform, which places
 * it again and moves the box. Both get the box from BoxFor, whose result depends on the type and
 * on whether the call is a registration. The remaining queries, shape creation and buoyancy read
 * the stored world pose, so it must be current when they run.
 */
#include "physics/geometry.h"

#include <cfloat>
#include <cmath>

#include "physics/body.h"
#include "physics/geom.h"
#include "physics/multibody_system.h"
#include "physics/narrow_phase.h"
#include "physics/submerged_volume.h"
#include "physics/sweep_and_prune.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using physics_math::Rotate;

constexpr float kFourThirdsPi = 4.18879045f;
constexpr float kTwoPi = 6.28318548f;

bool Finite3(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite4(const qel::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

qel::Vector3 Abs(const qel::Vector3& v) { return qel::Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f); }

// |R| times a vector: the half extent on the world axes of a box of these half
// extents turned by q.
qel::Vector3 TurnedExtent(const qel::Quat& q, const qel::Vector3& half) {
    // The rotated axes are the columns of the rotation matrix. Half extents (1, 2, 3) turned 90
    // degrees about z give (2, 1, 3).
    const qel::Vector3 ax = Abs(Rotate(q, qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f)));
    const qel::Vector3 ay = Abs(Rotate(q, qel::Vector3(0.0f, 1.0f, 0.0f, 0.0f)));
    const qel::Vector3 az = Abs(Rotate(q, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f)));
    return ax * half.x + ay * half.y + az * half.z;
}

qel::Vector3 Splat(float v) { return qel::Vector3(v, v, v, 0.0f); }

float CapsuleVolume(float r, float l) { return kFourThirdsPi * r * r * r + kTwoPi * r * r * l; }

// The point of segment [a, b] closest to p.
qel::Vector3 ClosestOnSegment(const qel::Vector3& a, const qel::Vector3& b, const qel::Vector3& p) {
    const qel::Vector3 ab = b - a;
    const float lengthSquared = qel::Vector3Dot(ab, ab);
    // A segment of no length has no direction to project on, and dividing by its squared length
    // would give NaN.
    if (!(lengthSquared > 0.0f)) return a;
    float t = qel::Vector3Dot(p - a, ab) / lengthSquared;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + ab * t;
}

// The surface point toward p of a ball of radius r around c, or p itself
// inside it.
void RoundClosest(qel::Vector3& outPoint, qel::Vector3& outNormal, const qel::Vector3& c, float r,
                  const qel::Vector3& p) {
    // For a ball of radius 1 at the origin, p = (3, 0, 0) gives the point (1, 0, 0) and normal +x.
    // Inside the ball there is no preferred direction, so a fixed +x is reported. With r of 0 or
    // more, the length test also keeps a zero vector from being normalised.
    const qel::Vector3 toPoint = Flat(p - c);
    if (qel::Vector3Length(toPoint) > r) {
        qel::Vector3 n;
        qel::Vector3GetNormalized(toPoint, n);
        outNormal = n;
        outPoint = c + n * r;
        return;
    }
    outPoint = p;
    outNormal = qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// Overwrites the pointers without reading them, so a box still registered would be forgotten and
// not removed. It has to run before the typed Init functions, because Register reads box and
// broadPhase; broadPhase must be set in between for a box to be added.
void Geometry::Init() {
    localPosition = worldPosition = previousPosition = qel::Vector3();
    localOrientation = worldOrientation = qel::kQuatIdentity;
    contactCoefficient = 0.0f;
    friction = 1.0f;
    body = nullptr;
    nextInBody = nullptr;
    userData = nullptr;
    destroyCallback = nullptr;
    broadPhase = nullptr;
    box = nullptr;
    shape = nullptr;
    radius = 0.0f;
    type = kTypeNone;
    collisionClass = 1;
    flags = kGeomFlagsNew;
}

void Geometry::InitSphere(float r, const qel::Vector3& position) {
    type = kTypeSphere;
    radius = r;
    localPosition = previousPosition = Flat(position);
    volume = kFourThirdsPi * r * r * r;
    Register();
}

// The radius is that of the largest ball that fits inside, which NeedsSweepTest compares with the
// movement. Edges (4, 2, 6) give radius 1 and volume 48.
void Geometry::InitBox(const qel::Vector3& edges, const qel::Vector3& position, const qel::Quat& orientation) {
    type = kTypeBox;
    size = Flat(edges);
    float smallest = edges.x;
    if (edges.y < smallest) smallest = edges.y;
    if (edges.z < smallest) smallest = edges.z;
    radius = smallest * 0.5f;
    volume = edges.x * edges.y * edges.z;
    localPosition = previousPosition = Flat(position);
    localOrientation = orientation;
    Register();
}

void Geometry::InitCapsule(float r, float l, const qel::Vector3& position, const qel::Quat& orientation) {
    type = kTypeCapsule;
    radius = r;
    length = l;
    volume = CapsuleVolume(r, l);
    localPosition = previousPosition = Flat(position);
    localOrientation = orientation;
    Register();
}

void Geometry::InitShape(qel::Geom* s, const qel::Vector3& position, const qel::Quat& orientation) {
    type = kTypeShape;
    shape = s;
    localPosition = previousPosition = Flat(position);
    localOrientation = orientation;
    Register();
    // Register has already placed the geometry, which the measurement below relies on. A null
    // shape cannot be measured and keeps no box.
    if (shape == nullptr) return;
    qel::Vector3 min, max;
    BoxFor(min, max, true);
    // The size is taken from the registration box, so the radius and volume below describe that
    // box and not the exact shape.
    size = Flat(max - min);
    float smallest = size.x;
    if (size.y < smallest) smallest = size.y;
    if (size.z < smallest) smallest = size.z;
    radius = smallest * 0.5f;
    volume = size.x * size.y * size.z;
}

void Geometry::InitPlane(const qel::Vector3& plane) {
    type = kTypePlane;
    // The normal is in x, y, z and the plane's distance in w, so unlike the other types the vector
    // is stored without being flattened.
    size = plane;
    Register();
}

// With the body at (10, 0, 0) turned 90 degrees about z, a local position of (1, 0, 0) lands at
// (10, 1, 0).
void Geometry::PlaceInWorld() {
    if (body != nullptr) {
        worldPosition = Flat(body->position + Rotate(body->orientation, localPosition));
        qel::QuatMultiply(worldOrientation, body->orientation, localOrientation);
    } else {
        worldPosition = localPosition;
        worldOrientation = localOrientation;
    }
}

void Geometry::BoxFor(qel::Vector3& min, qel::Vector3& max, bool registering) const {
    const qel::Vector3& c = worldPosition;
    qel::Vector3 reach;
    switch (type) {
    case kTypeBox:
        reach = TurnedExtent(worldOrientation, size * 0.5f) + Splat(kBroadPhaseMargin);
        break;
    case kTypeCapsule: {
        const qel::Vector3 a = Abs(Rotate(worldOrientation, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f)));
        // The margin enters twice along the axis: an upright capsule of length 4 and radius 1
        // reaches 3 plus two margins in z, but 1 plus one margin in x and y.
        reach = a * (length * 0.5f + kBroadPhaseMargin) + Splat(radius + kBroadPhaseMargin);
        break;
    }
    case kTypePlane:
        min = Splat(-FLT_MAX);
        max = Splat(FLT_MAX);
        return;
    case kTypeSphere:
        reach = Splat(radius + kBroadPhaseMargin);
        if ((flags & kGeomFlagMoving) && !registering) {
            // A moving sphere's box covers its whole path this step.
            const qel::Vector3& p = previousPosition;
            // The previous position is a local value, and mixing it with the world centre works
            // because SetFlags refuses the moving flag to geometries with a body, where local and
            // world differ. A radius 1 sphere going from x = 0 to x = 5 spans -1 to 6, plus the
            // margin on both ends.
            min = qel::Vector3(std::fmin(p.x, c.x), std::fmin(p.y, c.y), std::fmin(p.z, c.z), 0.0f) - reach;
            max = qel::Vector3(std::fmax(p.x, c.x), std::fmax(p.y, c.y), std::fmax(p.z, c.z), 0.0f) + reach;
            return;
        }
        break;
    case kTypeShape:
        if (registering) {
            // The shape's own extent from its six axis supports, turned by the
            // geometry, without margin.
            qel::Vector3 lo, hi, s;
            const qel::Vector3 axes[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
            float extent[3] = {};
            for (int32_t i = 0; i < 3; ++i) {
                shape->SupportPointWorld(hi, axes[i]);
                shape->SupportPointWorld(lo, axes[i] * -1.0f);
                // The shape's own position cancels in the subtraction, leaving only its width
                // along the axis; the box is centred on the geometry instead.
                s = hi - lo;
                extent[i] = i == 0 ? s.x : (i == 1 ? s.y : s.z);
            }
            reach = TurnedExtent(worldOrientation, qel::Vector3(extent[0], extent[1], extent[2], 0.0f) * 0.5f);
        } else {
            // Later updates reuse the size measured at registration and so avoid six support
            // queries each time.
            reach = TurnedExtent(worldOrientation, size * 0.5f) + Splat(kBroadPhaseMargin);
        }
        break;
    default:
        min = max = c;
        return;
    }
    min = Flat(c - reach);
    max = Flat(c + reach);
}

void Geometry::Register() {
    // Taking out the old box first keeps a geometry that is initialised again from being listed
    // twice.
    if (box != nullptr && broadPhase != nullptr) broadPhase->RemoveBox(box);
    box = nullptr;
    // Runs before the early returns, so the world pose is valid even when no box is made.
    PlaceInWorld();
    if (type >= kTypeNone || (type == kTypeShape && shape == nullptr)) return;
    if (broadPhase == nullptr) return;
    qel::Vector3 min, max;
    BoxFor(min, max, true);
    const bool passive = body == nullptr && !(flags & kGeomFlagMoving);
    box = broadPhase->AddBox(min, max, passive);
    // The box leads back to its geometry through this address, so the object must not move in
    // memory while it is registered.
    if (box != nullptr) box->userValue = reinterpret_cast<uintptr_t>(this);
}

void Geometry::UpdateTransform() {
    PlaceInWorld();
    // A plane's box already spans everything, so moving the plane leaves it as it is.
    if (box == nullptr || broadPhase == nullptr || type == kTypePlane || type >= kTypeNone) return;
    qel::Vector3 min, max;
    BoxFor(min, max, false);
    broadPhase->UpdateBox(box, min, max);
}

// Sets the previous position too, so the jump leaves no path behind it. A value with NaN or
// infinity is dropped whole, before it can reach the broad phase.
void Geometry::SetLocalPosition(const qel::Vector3& p) {
    if (!Finite3(p)) return;
    localPosition = previousPosition = Flat(p);
    UpdateTransform();
}

// Keeps the two ends apart so that a moving sphere's box covers the way between them. Both are
// checked before either is stored, so a bad one changes nothing.
void Geometry::SetLocalPath(const qel::Vector3& previous, const qel::Vector3& current) {
    if (!Finite3(previous) || !Finite3(current)) return;
    previousPosition = Flat(previous);
    localPosition = Flat(current);
    UpdateTransform();
}

void Geometry::SetLocalOrientation(const qel::Quat& q) {
    if (!Finite4(q)) return;
    localOrientation = q;
    UpdateTransform();
}

// The broad-phase box keeps its old extent until the next UpdateTransform.
void Geometry::SetRadius(float r) {
    radius = r;
    volume = CapsuleVolume(radius, length);
}

void Geometry::SetLength(float l) {
    length = l;
    volume = CapsuleVolume(radius, length);
}

void Geometry::SetFlags(uint8_t value) {
    if (body != nullptr) value &= static_cast<uint8_t>(~kGeomFlagMoving);
    flags = value;
    // Works one way: taking the moving flag off later does not set this bit again.
    if ((flags & kGeomFlagMoving) && box != nullptr) box->flags &= ~1;
}

void Geometry::SetCollisionClass(int32_t cls) {
    if (cls == 0 && body != nullptr) cls = 1;
    collisionClass = static_cast<uint8_t>(cls);
}

float Geometry::GetBoundingRadius() const {
    switch (type) {
    case kTypeBox: return qel::Vector3Length(size);
    case kTypeCapsule:
    case kTypePlane:
    case kTypeSphere: return radius;
    case kTypeShape:
        // Uses the box as last registered or updated, so after an update the broad-phase margin is
        // part of the result.
        if (box != nullptr) return qel::Vector3Length(Flat(box->max - box->min)) * 0.5f;
        return qel::Vector3Length(size) * 0.5f;
    default: return 0.0f;
    }
}

float Geometry::GetSurfaceArea() const {
    switch (type) {
    case kTypeBox: return 2.0f * (size.x * size.y + size.y * size.z + size.x * size.z);
    // Side wall and two half spheres in one product: 2 pi r l + 4 pi r^2. Radius 1 and length 2
    // give 8 pi, about 25.1.
    case kTypeCapsule: return (length + 2.0f * radius) * kTwoPi * radius;
    case kTypePlane: return FLT_MAX;
    case kTypeSphere: return 12.566371f * radius * radius;
    default: return 0.0f;
    }
}

void Geometry::ClosestPoint(qel::Vector3& outPoint, qel::Vector3& outNormal, const qel::Vector3& point) const {
    const qel::Vector3 p = Flat(point);
    switch (type) {
    case kTypeSphere:
        RoundClosest(outPoint, outNormal, worldPosition, radius, p);
        return;
    case kTypeCapsule: {
        const qel::Vector3 axis = Rotate(worldOrientation, qel::Vector3(0.0f, 0.0f, length * 0.5f, 0.0f));
        // A capsule is a ball slid along its axis, so the nearest axis point serves as the ball's
        // centre. Upright at the origin with length 4 and radius 1, p = (3, 0, 1) gives the axis
        // point (0, 0, 1) and the surface point (1, 0, 1).
        const qel::Vector3 c = ClosestOnSegment(worldPosition - axis, worldPosition + axis, p);
        RoundClosest(outPoint, outNormal, c, radius, p);
        return;
    }
    case kTypeBox:
        ClosestPointOnBox(outPoint, outNormal, p, worldPosition, worldOrientation, Flat(size * 0.5f));
        return;
    case kTypePlane: {
        const qel::Vector3 n(size.x, size.y, size.z, 0.0f);
        const float distance = qel::Vector3Dot(n, p) - size.w;
        outPoint = Flat(p - n * (distance < 0.0f ? distance : 0.0f));
        outNormal = size;
        return;
    }
    default:
        outPoint = p;
        outNormal = qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
}

// The caller owns the result, which is a snapshot: later moves of the geometry do not reach it.
// Types without a case here, such as planes, answer null.
qel::Geom* Geometry::CreateShape() const {
    qel::Geom* made = nullptr;
    switch (type) {
    case kTypeBox:
        made = new qel::GeomBox(size * 0.5f);
        break;
    case kTypeCapsule:
        // The children stay at the origin, and only the sweep gets the world pose below; posing
        // them as well would apply it twice. The sweep deletes both.
        made = new qel::GeomSweep(new qel::GeomSphere(qel::Vector3(), radius),
                                  new qel::GeomSegment(qel::Vector3(0.0f, 0.0f, -length * 0.5f, 0.0f),
                                                       qel::Vector3(0.0f, 0.0f, length * 0.5f, 0.0f)));
        break;
    case kTypeSphere:
        made = new qel::GeomSphere(qel::Vector3(), radius);
        break;
    default:
        return nullptr;
    }
    made->position = worldPosition;
    made->SetOrientation(worldOrientation);
    return made;
}

void Geometry::ApplyBuoyancy(const qel::Vector3& normal, float distance, float density, const qel::Vector3& flow,
                             float linearDrag, float angularDrag) {
    if (body == nullptr) return;
    qel::Vector3 centre;
    float submerged = 0.0f;
    float reach = 0.0f;
    if (type == kTypeBox) {
        submerged = qel::BoxSubmergedVolume(centre, worldPosition, worldOrientation, size, normal, distance);
        reach = qel::Vector3Length(size);
    } else if (type == kTypeCapsule || type == kTypeSphere) {
        submerged = qel::SphereSubmergedVolume(centre, worldPosition, radius, normal, distance);
        reach = radius;
    } else {
        return;
    }
    if (!(submerged > 0.0f)) return;
    // Caps the submerged part at the whole volume, so the fraction used for drag cannot exceed 1.
    if (submerged > volume) submerged = volume;
    const float gravity = body->world != nullptr ? body->world->GetGravityLength() : 3.0f;
    qel::Vector3 force = Flat(normal) * (submerged * density * gravity);
    int32_t geometries = 0;
    // The body's mass is split evenly over its geometries. For mass 10, two geometries and half of
    // this one under the surface, the share is 2.5.
    for (const Geometry* g = body->firstGeometry; g != nullptr; g = g->nextInBody) ++geometries;
    if (geometries == 0 || !(volume > 0.0f)) return;
    const float share = submerged * (body->mass / static_cast<float>(geometries)) / volume;
    // Drag follows the flow relative to the body's velocity at the submerged centre, so a body
    // drifting with the flow feels none.
    force = force + Flat(flow - body->GetPointVelocity(centre)) * (share * linearDrag);
    body->AddForceAtPoint(force, centre);
    // Opposes the spin and grows with the square of the reach, so doubling the size at equal share
    // gives four times the torque.
    body->AddTorque(body->angularVelocity * (-angularDrag * share * reach * reach));
}

// Must be called before the geometry is placed at the new pose, since worldPosition has to hold
// the old place for the movement to be measured.
bool Geometry::NeedsSweepTest(const qel::Vector3& bodyPosition, const qel::Quat& bodyOrientation) const {
    if (!(flags & (kGeomFlagMeshContacts | kGeomFlagPairContacts))) return false;
    if (!(flags & (kGeomFlagFastMeshCheck | kGeomFlagFastPairCheck | kGeomFlagFastAlways))) return false;
    if (flags & kGeomFlagFastAlways) return true;
    qel::Vector3 offset;
    qel::QuatRotateVector(bodyOrientation, offset, localPosition);
    const qel::Vector3 move = bodyPosition + offset - worldPosition;
    // True once the move exceeds two thirds of the radius: with radius 0.6, anything beyond 0.4.
    return 1.5f * std::sqrt(qel::Vector3LengthSquared(move)) > radius;
}
