// Ray and sphere-sweep tests. A ray is a start point and a displacement; a hit
// is a fraction t of the displacement in [0, best so far], so that a caller
// walking many candidates keeps lowering the fraction and ends with the
// nearest hit. Every test answers 0 (no hit, or one beyond the fraction), 1 (a
// hit: the fraction lowered and the unit normal written) or 2 (the start lies
// inside already; where a test says so the fraction becomes 0). Nothing else
// is written. A moving sphere is a ray against the volume grown by its radius.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

class Geometry;

// A sphere for the sweeps: centre and radius.
struct SweepSphere {
    qel::Vector3 centre;
    float radius = 0.0f;
};

int32_t RaySphere(float& fraction, qel::Vector3& normal, const qel::Vector3& start, const qel::Vector3& delta,
                  const SweepSphere& sphere);
// The capsule of the radius around segment a-b. A start inside sets the fraction to 0.
int32_t RayCapsule(float& fraction, qel::Vector3& normal, const qel::Vector3& start, const qel::Vector3& delta,
                   const qel::Vector3& a, const qel::Vector3& b, float radius);
// Slab test against [boxMin, boxMax]; a start inside sets the fraction to 0.
int32_t RayAABB(float& fraction, qel::Vector3& normal, const qel::Vector3& start, const qel::Vector3& delta,
                const qel::Vector3& boxMin, const qel::Vector3& boxMax);
// The box of half extents at position and orientation.
int32_t RayOrientedBox(float& fraction, qel::Vector3& normal, const qel::Vector3& start, const qel::Vector3& delta,
                       const qel::Vector3& position, const qel::Quat& orientation, const qel::Vector3& halfExtents);
// The corner whose x, y, z come from boxMax where bit 0, 1, 2 is set, else from boxMin.
qel::Vector3 BoxCorner(const qel::Vector3& boxMin, const qel::Vector3& boxMax, int32_t bits);
// A sphere moving by delta against an axis-aligned box: faces as slabs of the
// grown box, edge and corner regions as capsules around the box's edges.
int32_t SweepSphereAABB(float& fraction, qel::Vector3& normal, const SweepSphere& sphere, const qel::Vector3& delta,
                        const qel::Vector3& boxMin, const qel::Vector3& boxMax);
// A sphere moving by delta against the triangle t0, t1, t2 (face, then its
// edges as capsules).
int32_t SweepSphereTriangle(float& fraction, qel::Vector3& normal, const SweepSphere& sphere, const qel::Vector3& delta,
                            const qel::Vector3& t0, const qel::Vector3& t1, const qel::Vector3& t2);
// A sphere moving by delta against another sphere (a ray against both radii).
int32_t SweepSphereSphere(float& fraction, qel::Vector3& normal, const SweepSphere& sphere, const qel::Vector3& delta,
                          const SweepSphere& other);
// A sphere moving by delta against an oriented box (world normal).
int32_t SweepSphereBox(float& fraction, qel::Vector3& normal, const SweepSphere& sphere, const qel::Vector3& delta,
                       const qel::Vector3& boxPosition, const qel::Quat& boxOrientation, const qel::Vector3& halfExtents);

// Accepts or rejects a geometry for a ray (null function: every geometry).
struct RayGeometryFilter {
    bool (*function)(const Geometry* geometry, void* userData) = nullptr;
    void* userData = nullptr;
};

// The world ray cast's test of one geometry: only geometries with flag 0x04,
// not on a disabled body, that the filter accepts. True on a hit nearer than
// the fraction (lowered, normal written); a start inside answers false.
bool RayCastGeometry(float& fraction, qel::Vector3& normal, const qel::Vector3& start, const qel::Vector3& delta,
                     const Geometry& geometry, const RayGeometryFilter* filter);
