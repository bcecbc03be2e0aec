// The narrow phase: two geometries whose broad-phase boxes overlap are routed
// by their two type bytes to a pair function, which writes the contact points
// between them (position, normal from the first geometry toward the second,
// depth zero or negative when touching). Mixed pairs are written once and
// reached the other way round through a swap flag. The primitive contact
// tests and the closest-point helpers the geometry queries share live here too.
// Nothing allocates; every function writes at most the capacity it is given.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/contact.h"

class Geometry;

// Writes at most capacity contacts between a and b (in that order); returns
// how many.
using NarrowPhaseFn = int32_t (*)(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b);

struct NarrowPhaseEntry {
    NarrowPhaseFn function = nullptr;
    uint8_t swap = 0;   // call with the geometries the other way round, then negate the normals
};

// Row: type of the first geometry; column: type of the second (box, capsule,
// plane, sphere, shape).
struct NarrowPhaseTable {
    static constexpr int32_t kTypes = 5;
    NarrowPhaseEntry entries[kTypes][kTypes];
};

// Fills every entry not already set; plane against plane stays empty.
void InitNarrowPhaseTable(NarrowPhaseTable& table);
// The table the world's contact pass uses (filled on first use).
const NarrowPhaseTable& GetNarrowPhaseTable();

// The dispatch: the entry for (type of a, type of b), swapped when its flag
// says so, every point's feature set to 0xFFFF; returns the count (0 for an
// empty entry or a type without one).
int32_t CollideGeometries(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b);

// ---- the pair functions of the table ----
int32_t ContactBoxBox(ContactPoint* contacts, int32_t capacity, const Geometry& box, const Geometry& other);
int32_t ContactBoxCapsule(ContactPoint* contacts, int32_t capacity, const Geometry& box, const Geometry& capsule);
int32_t ContactBoxPlane(ContactPoint* contacts, int32_t capacity, const Geometry& box, const Geometry& plane);
int32_t ContactCapsuleCapsule(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b);
int32_t ContactCapsulePlane(ContactPoint* contacts, int32_t capacity, const Geometry& capsule, const Geometry& plane);
int32_t ContactCapsuleSphere(ContactPoint* contacts, int32_t capacity, const Geometry& capsule, const Geometry& sphere);
int32_t ContactSpherePlane(ContactPoint* contacts, int32_t capacity, const Geometry& sphere, const Geometry& plane);
int32_t ContactSphereSphere(ContactPoint* contacts, int32_t capacity, const Geometry& a, const Geometry& b);
int32_t ContactSphereBox(ContactPoint* contacts, int32_t capacity, const Geometry& sphere, const Geometry& box);
int32_t ContactShapeBox(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& box);
int32_t ContactShapeCapsule(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& capsule);
int32_t ContactShapeSphere(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& sphere);
int32_t ContactShapeShape(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& other);
int32_t ContactShapePlane(ContactPoint* contacts, int32_t capacity, const Geometry& shape, const Geometry& plane);

// A capsule's axis segment: from its -z end to its +z end.
void CapsuleSegment(const Geometry& capsule, qel::Vector3& start, qel::Vector3& end);

// ---- primitive tests: 0 or the number of contacts written ----
// The sphere against an oriented box; the normal points from the sphere toward
// the box. A centre inside (or on) the box is pushed out through the nearest
// face (x before y before z on ties).
int32_t CollideSphereBox(ContactPoint& contact, const qel::Vector3& centre, float radius, const qel::Vector3& boxPosition,
                         const qel::Quat& boxOrientation, const qel::Vector3& halfExtents);
// Touching at exactly the sum of the radii still counts (depth 0).
int32_t CollideCapsuleSphere(ContactPoint& contact, const qel::Vector3& segmentStart, const qel::Vector3& segmentEnd,
                             float capsuleRadius, const qel::Vector3& centre, float sphereRadius);
// Only a shape that straddles the plane touches it.
int32_t CollideShapePlane(ContactPoint& contact, const Geometry& shape, const Geometry& plane);
int32_t CollideSphereSphere(ContactPoint& contact, const qel::Vector3& centreA, float radiusA, const qel::Vector3& centreB,
                            float radiusB);
int32_t CollideCapsuleCapsule(ContactPoint& contact, const qel::Vector3& a0, const qel::Vector3& a1, float radiusA,
                              const qel::Vector3& b0, const qel::Vector3& b1, float radiusB);
// The corners of the box face turned most against the plane that lie on or
// below it; contacts (room for 4) with normal -planeNormal.
int32_t CollideBoxPlane(ContactPoint* contacts, const qel::Vector3& boxPosition, const qel::Quat& boxOrientation,
                        const qel::Vector3& halfExtents, const qel::Vector3& planeNormal, float planeOffset);
int32_t CollideSpherePlane(ContactPoint& contact, const qel::Vector3& centre, float radius, const qel::Vector3& planeNormal,
                           float planeOffset);
// Each end of the segment (start first) whose rounded end reaches the plane;
// contacts (room for 2) with normal -planeNormal.
int32_t CollideCapsulePlane(ContactPoint* contacts, const qel::Vector3& segmentStart, const qel::Vector3& segmentEnd,
                            float radius, const qel::Vector3& planeNormal, float planeOffset);

// ---- closest points ----
// The closest point of segment a-b to the point (either output may be null)
// and its parameter; returns the squared distance.
float ClosestPointOnSegment(float* outT, qel::Vector3* outPoint, const qel::Vector3& point, const qel::Vector3& a,
                            const qel::Vector3& b);
// The closest point of an oriented box and the box normal there (normalised
// sum of the faces touched; (1, 0, 0) for a point inside); returns the
// squared distance.
float ClosestPointOnBox(qel::Vector3& outPoint, qel::Vector3& outNormal, const qel::Vector3& point,
                        const qel::Vector3& boxPosition, const qel::Quat& boxOrientation, const qel::Vector3& halfExtents);
// The point clamped into [boxMin, boxMax]; returns the squared distance moved.
float ClampToBox(qel::Vector3& outPoint, const qel::Vector3& point, const qel::Vector3& boxMin, const qel::Vector3& boxMax);
