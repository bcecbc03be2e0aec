/*
 * Finds the contact points between two geometries. CollideGeometries looks up the pair of types in
 * a table, calls the pair function found there and puts the normals back in the caller's order. A
 * pair function turns its geometries into plain inputs (half extents, axis segments, plane normal
 * and offset, or a convex shape) and hands them to a primitive or convex test. The primitive tests
 * below take the first object's side: the normal points from it to the second, and depth is zero
 * at touch and negative when overlapping. State that outlives a call is the table, filled on first
 * use, and the pose written into the shape objects of shape geometries.
 */
#include "physics/narrow_phase.h"

#include <cmath>
#include <initializer_list>

#include "core/math/geometry.h"
#include "physics/box_box.h"
#include "physics/geom.h"
#include "physics/geometry.h"
#include "physics/terrain_contacts.h"
#include "physics/physics_math.h"

namespace {

using physics_math::Flat;
using physics_math::Negated;
using physics_math::Rotate;
using physics_math::Unrotate;

using qel::Vector3;

// Sets position, normal and depth only; the feature is filled in later by CollideGeometries, so a
// primitive test called directly leaves it as it was.
void Write(ContactPoint& c, const Vector3& position, const Vector3& normal, float depth) {
    c.position = Flat(position);
    c.normal = Flat(normal);
    c.depth = depth;
}

// Copies up to capacity of the count scratch contacts (position, normal, depth).
int32_t CopyOut(ContactPoint* out, int32_t capacity, const ContactPoint* scratch, int32_t count) {
    // When there are more points than room, the first ones are kept in the order the test made
    // them, not the deepest. The clamp to zero makes a negative capacity or count copy nothing.
    if (count > capacity) count = capacity;
    if (count < 0) count = 0;
    for (int32_t i = 0; i < count; ++i) Write(out[i], scratch[i].position, scratch[i].normal, scratch[i].depth);
    return count;
}

// Boxes store their full edge lengths in size, while the tests work with half of them: a size of
// (2, 4, 6) gives (1, 2, 3).
Vector3 HalfExtents(const Geometry& box) { return Flat(box.size * 0.5f); }

// A plane keeps its normal in size x, y, z and its offset in size w, so its points satisfy
// dot(normal, p) = w. The plane's world position and orientation are not read by the tests here.
Vector3 PlaneNormal(const Geometry& plane) { return Vector3(plane.size.x, plane.size.y, plane.size.z, 0.0f); }

// The shape pairs: the shape geometry's shape posed where the geometry is, the
// other geometry as a temporary shape of this frame, one convex contact.
int32_t ShapeContact(ContactPoint* contacts, int32_t capacity, const Geometry& shapeGeometry, const qel::Geom& other) {
    // A shape geometry that has no shape object yet collides with nothing.
    if (capacity < 1 || shapeGeometry.shape == nullptr) return 0;
    qel::Geom& shape = *shapeGeometry.shape;
    // The pose goes into the shape object itself, although the geometry is passed as const, and
    // stays there after the call. It has to be refreshed before each test because the geometry may
    // have moved since the last one.
    shape.position = shapeGeometry.worldPosition;
    shape.orientation = shapeGeometry.worldOrientation;
    Vector3 normal, position;
    float depth = 0.0f;
    if (!ConvexContact(normal, position, depth, shape, other, 0.001f, 20)) return 0;
    Write(contacts[0], position, normal, depth);
    return 1;
}

// Shared by all callers. It starts zeroed, which InitNarrowPhaseTable relies on to see its entries
// as empty.
NarrowPhaseTable s_table;

}  // namespace

// ---- table and dispatch ----

void InitNarrowPhaseTable(NarrowPhaseTable& table) {
    // Each mixed pair has one function with a fixed argument order, entered twice: once directly
    // and once with swap set for the reverse order. For example [box][sphere] holds
    // ContactSphereBox with swap 1. Plane against plane has no entry and so never makes contacts.
    enum { B = Geometry::kTypeBox, C = Geometry::kTypeCapsule, P = Geometry::kTypePlane, S = Geometry::kTypeSphere,
           H = Geometry::kTypeShape };
    auto set = [&table](int32_t a, int32_t b, NarrowPhaseFn f, uint8_t swap) {
        NarrowPhaseEntry& e = table.entries[a][b];
        // An entry that already has a function is kept along with its swap flag, so filling a
        // table again changes nothing and a function put in beforehand wins.
        if (e.function != nullptr) return;
        e.function = f;
        e.swap = swap;
    };
    set(B, B, &ContactBoxBox, 0);
    set(B, C, &ContactBoxCapsule, 0);
    set(B, P, &ContactBoxPlane, 0);
    set(B, S, &ContactSphereBox, 1);
    set(B, H, &ContactShapeBox, 1);
    set(C, B, &ContactBoxCapsule, 1);
    set(C, C, &ContactCapsuleCapsule, 0);
    set(C, P, &ContactCapsulePlane, 0);
    set(C, S, &ContactCapsuleSphere, 0);
    set(C, H, &ContactShapeCapsule, 1);
    set(P, B, &ContactBoxPlane, 1);
    set(P, C, &ContactCapsulePlane, 1);
    set(P, S, &ContactSpherePlane, 1);
    set(P, H, &ContactShapePlane, 1);
    set(S, B, &ContactSphereBox, 0);
    set(S, C, &ContactCapsuleSphere, 1);
    set(S, P, &ContactSpherePlane, 0);
    set(S, S, &ContactSphereSphere, 0);
    set(S, H, &ContactShapeSphere, 1);
    set(H, B, &ContactShapeBox, 0);
    set(H, C, &ContactShapeCapsule, 0);
    set(H, P, &ContactShapePlane, 0);
    set(H, S, &ContactShapeSphere, 0);
    set(H, H, &ContactShapeShape, 0);
}

// The initialiser of the local static runs the fill exactly once, on the first call; the bool
// exists only to trigger it.
const NarrowPhaseTable& GetNarrowPhaseTable() {
    static const bool filled = (InitNarrowPhaseTable(s_table), true);
    (void)filled;
    return s_table;
}

// Returns the number of contacts written, at most capacity. No output array, no room, a type past
// the table or a pair without a function gives 0.
int32_t CollideGeometries(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b) {
    if (contacts == nullptr || capacity <= 0) return 0;
    if (a.type >= NarrowPhaseTable::kTypes || b.type >= NarrowPhaseTable::kTypes) return 0;
    const NarrowPhaseEntry& e = GetNarrowPhaseTable().entries[a.type][b.type];
    if (e.function == nullptr) return 0;
    // With swap set the function sees b first, so that it gets the geometry kinds in the order it
    // expects.
    int32_t n = e.swap ? e.function(contacts, capacity, b, a) : e.function(contacts, capacity, a, b);
    if (n > capacity) n = capacity;
    for (int32_t i = 0; i < n; ++i) {
        // A swapped call returns normals seen from b, so they are turned round to suit the
        // caller's order of a and b. Position and depth do not depend on the order and stay.
        if (e.swap) contacts[i].normal = Negated(contacts[i].normal);
        contacts[i].feature = kContactFeatureGeometry;
    }
    return n;
}

// ---- pair functions ----

void CapsuleSegment(const Geometry& capsule, Vector3& start, Vector3& end) {
    // The capsule's axis is its local z, and length covers only the segment between the cap
    // centres, without the radius. An unrotated capsule of length 2 at the origin gives (0, 0, -1)
    // to (0, 0, 1); with radius 0.5 it is 3 long overall.
    const Vector3 axis = Rotate(capsule.worldOrientation, Vector3(0.0f, 0.0f, capsule.length * 0.5f, 0.0f));
    start = Flat(capsule.worldPosition - axis);
    end = Flat(capsule.worldPosition + axis);
}

int32_t ContactBoxBox(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b) {
    // The box test is not told the capacity, so it writes to a scratch array of its largest result
    // and CopyOut cuts that down to what the caller can hold.
    ContactPoint scratch[kBoxBoxMaxContacts];
    const int32_t n = CollideBoxBox(scratch, HalfExtents(a), HalfExtents(b), a.worldPosition, b.worldPosition,
                                    a.worldOrientation, b.worldOrientation);
    return CopyOut(contacts, capacity, scratch, n);
}

int32_t ContactBoxCapsule(ContactPoint* contacts, int32_t capacity, const Geometry& box, const Geometry& capsule) {
    ContactPoint scratch[kBoxCapsuleMaxContacts];
    Vector3 s, e;
    CapsuleSegment(capsule, s, e);
    const int32_t n =
        CollideBoxCapsule(scratch, box.worldPosition, box.worldOrientation, HalfExtents(box), s, e, capsule.radius);
    return CopyOut(contacts, capacity, scratch, n);
}

int32_t ContactBoxPlane(ContactPoint* contacts, int32_t capacity, const Geometry& box, const Geometry& plane) {
    // One slot for each corner of a box face, the most CollideBoxPlane can write.
    ContactPoint scratch[4];
    const int32_t n = CollideBoxPlane(scratch, box.worldPosition, box.worldOrientation, HalfExtents(box),
                                      PlaneNormal(plane), plane.size.w);
    return CopyOut(contacts, capacity, scratch, n);
}

int32_t ContactCapsuleCapsule(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b) {
    // Single-contact tests write straight into contacts[0], so the room must be checked first.
    if (capacity < 1) return 0;
    Vector3 a0, a1, b0, b1;
    CapsuleSegment(a, a0, a1);
    CapsuleSegment(b, b0, b1);
    return CollideCapsuleCapsule(contacts[0], a0, a1, a.radius, b0, b1, b.radius);
}

int32_t ContactCapsulePlane(ContactPoint* contacts, int32_t capacity, const Geometry& capsule, const Geometry& plane) {
    // One slot for each end cap.
    ContactPoint scratch[2];
    Vector3 s, e;
    CapsuleSegment(capsule, s, e);
    const int32_t n = CollideCapsulePlane(scratch, s, e, capsule.radius, PlaneNormal(plane), plane.size.w);
    return CopyOut(contacts, capacity, scratch, n);
}

int32_t ContactCapsuleSphere(ContactPoint* contacts, int32_t capacity, const Geometry& capsule, const Geometry& sphere) {
    if (capacity < 1) return 0;
    Vector3 s, e;
    CapsuleSegment(capsule, s, e);
    return CollideCapsuleSphere(contacts[0], s, e, capsule.radius, sphere.worldPosition, sphere.radius);
}

int32_t ContactSpherePlane(ContactPoint* contacts, int32_t capacity, const Geometry& sphere, const Geometry& plane) {
    if (capacity < 1) return 0;
    return CollideSpherePlane(contacts[0], sphere.worldPosition, sphere.radius, PlaneNormal(plane), plane.size.w);
}

int32_t ContactSphereSphere(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b) {
    if (capacity < 1) return 0;
    return CollideSphereSphere(contacts[0], a.worldPosition, a.radius, b.worldPosition, b.radius);
}

int32_t ContactSphereBox(ContactPoint* contacts, int32_t capacity, const Geometry& sphere, const Geometry& box) {
    if (capacity < 1) return 0;
    return CollideSphereBox(contacts[0], sphere.worldPosition, sphere.radius, box.worldPosition, box.worldOrientation,
                            HalfExtents(box));
}

int32_t ContactShapeBox(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& box) {
    // The box becomes a temporary convex shape centred on its own origin; the world pose is then
    // set on it.
    qel::GeomBox other(HalfExtents(box));
    other.position = box.worldPosition;
    other.orientation = box.worldOrientation;
    return ShapeContact(contacts, capacity, shape, other);
}

int32_t ContactShapeCapsule(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& capsule) {
    // The children live in this frame: the composite lets go of them before
    // it ends, so nothing here reaches the allocator.
    qel::GeomSphere ball(Vector3(0.0f, 0.0f, 0.0f, 0.0f), capsule.radius);
    // The sweep of the ball along this segment is the capsule. Both children are centred on the
    // origin, as the pose is given to the composite alone.
    qel::GeomSegment axis(Vector3(0.0f, 0.0f, -capsule.length * 0.5f, 0.0f),
                          Vector3(0.0f, 0.0f, capsule.length * 0.5f, 0.0f));
    qel::GeomSweep other(&ball, &axis);
    other.position = capsule.worldPosition;
    other.orientation = capsule.worldOrientation;
    // The count is held in a local because the children must be released before returning; an
    // early return added between here and the release would skip that.
    const int32_t n = ShapeContact(contacts, capacity, shape, other);
    other.ClearChildren();
    return n;
}

int32_t ContactShapeSphere(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& sphere) {
    qel::GeomSphere other(sphere.worldPosition, sphere.radius);
    return ShapeContact(contacts, capacity, shape, other);
}

int32_t ContactShapeShape(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& other) {
    if (other.shape == nullptr) return 0;
    // Only the second shape is posed here; ShapeContact poses the first.
    other.shape->position = other.worldPosition;
    other.shape->orientation = other.worldOrientation;
    return ShapeContact(contacts, capacity, shape, *other.shape);
}

int32_t ContactShapePlane(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& plane) {
    if (capacity < 1) return 0;
    return CollideShapePlane(contacts[0], shape, plane);
}

// ---- primitive tests ----

int32_t CollideSphereBox(ContactPoint& contact, const Vector3& centre, float radius, const Vector3& boxPosition,
                         const qel::Quat& boxOrientation, const Vector3& h) {
    // Works in the box's frame, where the closest box point is found by clamping each coordinate
    // to the half extents.
    const Vector3 local = Unrotate(boxOrientation, centre - boxPosition);
    const Vector3 clamped(std::fmax(-h.x, std::fmin(local.x, h.x)), std::fmax(-h.y, std::fmin(local.y, h.y)),
                          std::fmax(-h.z, std::fmin(local.z, h.z)), 0.0f);
    const Vector3 d = clamped - local;
    // Compares squares to avoid a root for the common miss. Exact touch counts as a contact of
    // depth 0.
    if (qel::Vector3Dot(d, d) > radius * radius) return 0;
    // A non-zero offset means the centre is outside the box. The normal then runs from the centre
    // to the closest box point, which is also the contact position.
    if (!qel::Vector3IsZero(d)) {
        Vector3 n = Rotate(boxOrientation, d);
        qel::Vector3Normalize(n);
        Write(contact, Rotate(boxOrientation, clamped) + Flat(boxPosition), n,
              std::sqrt(qel::Vector3Dot(d, d)) - radius);
        return 1;
    }
    // With the centre inside there is no offset to take a direction from, so the nearest face
    // decides. With h (2, 1, 3) and local (0.5, 0.8, 0) the distances are 1.5, 0.2 and 3, so y is
    // chosen; equal distances go to the earlier axis.
    const float e[3] = {h.x - std::fabs(local.x), h.y - std::fabs(local.y), h.z - std::fabs(local.z)};
    int32_t k = 0;
    if (e[1] < e[0]) k = 1;
    if (e[2] < e[k]) k = 2;
    Vector3 n;
    // Points from the nearest face into the box, keeping the sphere-to-box direction, so moving
    // the sphere against the normal takes it out by the shortest way.
    qel::Vector3SetComponent(n, k, qel::Vector3Component(local, k) >= 0.0f ? -1.0f : 1.0f);
    // The depth covers the way to the face plus the whole radius: 0.2 to the face and radius 0.5
    // give -0.7.
    Write(contact, centre, Rotate(boxOrientation, n), -e[k] - radius);
    return 1;
}

int32_t CollideCapsuleSphere(ContactPoint& contact, const Vector3& segmentStart, const Vector3& segmentEnd,
                             float capsuleRadius, const Vector3& centre, float sphereRadius) {
    Vector3 c;
    // Reduces the capsule to a sphere of its radius at the axis point nearest the other centre.
    const float d2 = ClosestPointOnSegment(nullptr, &c, centre, segmentStart, segmentEnd);
    const float s = capsuleRadius + sphereRadius;
    if (d2 > s * s) return 0;
    const float dist = std::sqrt(d2);
    Vector3 n = Flat(centre - c);
    // A centre lying on the axis gives no direction to normalise, so a fixed x axis is used.
    if (qel::Vector3IsZero(n)) n = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    else qel::Vector3Normalize(n);
    // Halfway between the two surfaces along the normal, as in CollideSphereSphere.
    Write(contact, c + n * ((dist + capsuleRadius - sphereRadius) * 0.5f), n, dist - s);
    return 1;
}

int32_t CollideShapePlane(ContactPoint& contact, const Geometry& shapeGeometry, const Geometry& plane) {
    if (shapeGeometry.shape == nullptr) return 0;
    qel::Geom& shape = *shapeGeometry.shape;
    shape.position = shapeGeometry.worldPosition;
    shape.orientation = shapeGeometry.worldOrientation;
    const Vector3 n = PlaneNormal(plane);
    const float w = plane.size.w;
    Vector3 p1, p2;
    // The support points along the normal and against it are the shape's highest and lowest points
    // over the plane, so s1 and s2 bound its signed distances.
    shape.SupportPointWorld(p1, n);
    shape.SupportPointWorld(p2, Negated(n));
    const float s1 = qel::Vector3Dot(p1, n) - w;
    const float s2 = qel::Vector3Dot(p2, n) - w;
    // Needs the plane to pass strictly through the shape. Mere touch, or a shape wholly on either
    // side, gives no contact, and the negated test also turns away NaN.
    if (!(s1 * s2 < 0.0f)) return 0;
    // s2 is negative here, so this moves the lowest point up by half the depth. With s1 = 3 and s2
    // = -1 the contact lies 0.5 above the lowest point and has depth -1.
    Write(contact, Flat(p2) - n * (s2 * 0.5f), Negated(n), s2);
    return 1;
}

int32_t CollideSphereSphere(ContactPoint& contact, const Vector3& centreA, float radiusA, const Vector3& centreB,
                            float radiusB) {
    const Vector3 d = Flat(centreB - centreA);
    const float d2 = qel::Vector3Dot(d, d);
    const float s = radiusA + radiusB;
    if (d2 > s * s) return 0;
    const float dist = std::sqrt(d2);
    Vector3 n = d;
    // Coinciding centres have no direction between them; x is taken so that the normal still has
    // unit length.
    if (qel::Vector3Equal(centreA, centreB)) n = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    else qel::Vector3Normalize(n);
    // The midpoint of A's surface at radiusA and B's near surface at dist - radiusB. Radii 2 and 1
    // with centres 2.5 apart put the surfaces at 2 and 1.5, the contact at 1.75 and the depth at
    // -0.5.
    Write(contact, Flat(centreA) + n * ((radiusA + dist - radiusB) * 0.5f), n, dist - s);
    return 1;
}

int32_t CollideCapsuleCapsule(ContactPoint& contact, const Vector3& a0, const Vector3& a1, float radiusA,
                              const Vector3& b0, const Vector3& b1, float radiusB) {
    Vector3 pa, pb;
    // The closest points of the two axes stand in for sphere centres, after which the arithmetic
    // is that of two spheres. One contact is made even when the capsules lie parallel.
    const float d2 = qel::SegmentClosestPoints(pa, pb, Flat(a0), Flat(a1), Flat(b0), Flat(b1));
    const float s = radiusA + radiusB;
    if (d2 > s * s) return 0;
    const float dist = std::sqrt(d2);
    Vector3 n = Flat(pb - pa);
    if (qel::Vector3Equal(pa, pb)) n = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    else qel::Vector3Normalize(n);
    Write(contact, Flat(pa) + n * ((radiusA + dist - radiusB) * 0.5f), n, dist - s);
    return 1;
}

// Tests the four corners of the one face that looks most directly at the plane; contacts must have
// room for four.
int32_t CollideBoxPlane(ContactPoint* contacts, const Vector3& boxPosition, const qel::Quat& boxOrientation,
                        const Vector3& h, const Vector3& planeNormal, float planeOffset) {
    const Vector3 n = Flat(planeNormal);
    const Vector3 local = Unrotate(boxOrientation, n);
    const float ax = std::fabs(local.x), ay = std::fabs(local.y), az = std::fabs(local.z);
    // The axis most aligned with the plane normal picks the face. Ties between x and y go to y,
    // and ties with z go to z.
    int32_t k = 2;
    if (ax > ay && ax > az) k = 0;
    else if (ay > az) k = 1;
    // The face whose outward normal points against the plane normal.
    const float side = qel::Vector3Component(local, k) >= 0.0f ? -1.0f : 1.0f;
    // The other two axes span the face, and the sign table walks round its corners in order.
    const int32_t i = (k + 1) % 3, j = (k + 2) % 3;
    const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    int32_t count = 0;
    for (const auto& s : signs) {
        Vector3 corner;
        qel::Vector3SetComponent(corner, k, side * qel::Vector3Component(h, k));
        qel::Vector3SetComponent(corner, i, s[0] * qel::Vector3Component(h, i));
        qel::Vector3SetComponent(corner, j, s[1] * qel::Vector3Component(h, j));
        const Vector3 world = Rotate(boxOrientation, corner) + Flat(boxPosition);
        const float d = qel::Vector3Dot(world, n) - planeOffset;
        // Corners on or below the plane are kept. A unit-half-extent box level at height 0.8 over
        // a plane at 0 has all four bottom corners at -0.2, giving four contacts of that depth.
        if (d > 0.0f) continue;
        Write(contacts[count++], world, Negated(n), d);
    }
    return count;
}

int32_t CollideSpherePlane(ContactPoint& contact, const Vector3& centre, float radius, const Vector3& planeNormal,
                           float planeOffset) {
    const Vector3 n = Flat(planeNormal);
    const float d = qel::Vector3Dot(centre, n) - radius - planeOffset;
    if (d > 0.0f) return 0;
    // The contact is the sphere's deepest point, not one midway to the plane. The negated normal
    // points from the sphere into the plane.
    Write(contact, Flat(centre) - n * radius, Negated(n), d);
    return 1;
}

int32_t CollideCapsulePlane(ContactPoint* contacts, const Vector3& segmentStart, const Vector3& segmentEnd, float radius,
                            const Vector3& planeNormal, float planeOffset) {
    const Vector3 n = Flat(planeNormal);
    int32_t count = 0;
    // Distance to a plane is linear along the axis, so its least value is at an end and testing
    // both caps is enough. A capsule lying flat gives two contacts, a tilted one often only its
    // lower cap.
    for (const Vector3* p : {&segmentStart, &segmentEnd}) {
        const float s = qel::Vector3Dot(*p, n) - radius - planeOffset;
        if (s <= 0.0f) Write(contacts[count++], Flat(*p) - n * radius, Negated(n), s);
    }
    return count;
}

// ---- closest points ----

float ClosestPointOnSegment(float* outT, Vector3* outPoint, const Vector3& point, const Vector3& a, const Vector3& b) {
    const Vector3 ab = Flat(b - a);
    const float len2 = qel::Vector3Dot(ab, ab);
    float t = 0.0f;
    // A segment of zero length keeps t at 0, so the closest point is a and nothing is divided by
    // zero.
    if (len2 != 0.0f) {
        t = qel::Vector3Dot(Flat(point - a), ab) / len2;
        if (t > 1.0f) t = 1.0f;
        // Written as a negated test so that a NaN also becomes 0.
        if (!(t > 0.0f)) t = 0.0f;
    }
    const Vector3 closest = Flat(a) + ab * t;
    if (outT != nullptr) *outT = t;
    if (outPoint != nullptr) *outPoint = closest;
    const Vector3 d = Flat(point - closest);
    // The squared distance is returned; callers take the root only once they know there is a hit.
    return qel::Vector3Dot(d, d);
}

// Returns the squared distance from the point to the box, 0 for a point inside, which is given
// back unchanged. Both must be in the frame the box is aligned to.
float ClampToBox(Vector3& outPoint, const Vector3& point, const Vector3& boxMin, const Vector3& boxMax) {
    outPoint = Vector3(std::fmax(std::fmin(point.x, boxMax.x), boxMin.x), std::fmax(std::fmin(point.y, boxMax.y), boxMin.y),
                       std::fmax(std::fmin(point.z, boxMax.z), boxMin.z), 0.0f);
    const Vector3 d = Flat(point - outPoint);
    return qel::Vector3Dot(d, d);
}

float ClosestPointOnBox(Vector3& outPoint, Vector3& outNormal, const Vector3& point, const Vector3& boxPosition,
                        const qel::Quat& boxOrientation, const Vector3& h) {
    const Vector3 local = Unrotate(boxOrientation, point - boxPosition);
    Vector3 clamped;
    const float d2 = ClampToBox(clamped, local, Negated(h), Flat(h));
    outPoint = Rotate(boxOrientation, clamped) + Flat(boxPosition);
    Vector3 n;
    for (int32_t k = 0; k < 3; ++k) {
        const float c = qel::Vector3Component(clamped, k), e = qel::Vector3Component(h, k);
        // Exact comparison works because clamping copies the bound itself. Each face the point
        // lies on adds its direction: h (1, 1, 1) and local (3, 2, 0) clamp to (1, 1, 0), so the
        // normal is the diagonal of x and y and the squared distance is 5.
        qel::Vector3SetComponent(n, k, c == e ? 1.0f : (c == -e ? -1.0f : 0.0f));
    }
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
        // A point strictly inside touches no face. It gets the world x axis, not turned with the
        // box, and a distance of 0.
        outNormal = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    } else {
        qel::Vector3Normalize(n);
        outNormal = Rotate(boxOrientation, n);
    }
    return d2;
}
