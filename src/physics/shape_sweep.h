// Motion tested against static collision before it happens: the convex cast
// of a moving shape against a still one, its sweep against the faces of the
// level's collision meshes, the camera probe's sphere sweep, and the probe of
// a fast body's geometry the pose integration pushes back with.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {
class Geom;
}
class Geometry;
struct CollisionMesh;

// The moving shape (at the origin of its own frame) carried from start to end
// against the still shape. The entry and exit fractions along the path's
// direction bound the precise sweep; a hit lowers `fraction` (the path's share
// up to the first touch) and gives the touch point and normal. False for a
// path shorter than 0.001, a shape out of reach or beyond the current fraction.
bool ConvexCast(const qel::Geom& still, const qel::Geom& moving, const qel::Vector3& start, const qel::Vector3& end,
                qel::Vector3& point, qel::Vector3& normal, float& fraction, float tolerance, int32_t iterations);

// The shape against the faces of one mesh inside the box swept so far
// (boxMin/boxMax: the shape's own box about the path points): each face a
// triangle cast with tolerance 1.0 and 10 iterations. True when a face was
// hit; `fraction` is then the nearest.
bool SweepShapeAgainstMesh(float& fraction, const qel::Vector3& start, const CollisionMesh& mesh,
                           const qel::Geom& shape, const qel::Vector3& end, const qel::Vector3& boxMin,
                           const qel::Vector3& boxMax);

struct CollisionMeshList {
    const CollisionMesh* const* meshes = nullptr;
    int32_t count = 0;
};
// The shape against every mesh of the list whose owner record takes part in
// shape sweeps (an owner with flag bytes whose second byte lacks
// kMeshOwnerNoSweep). True when any was hit; `fraction` is the nearest.
bool SweepShapeAgainstMeshes(const qel::Vector3& end, float& fraction, const qel::Geom& shape,
                             const CollisionMeshList& meshes, const qel::Vector3& start);

// The same shape against the geometries of the physics world near its path
// (at most 32, found in the box of the path grown by the shape's reach) that
// the installed test accepts; each is cast against with tolerance 1.0 and 10
// iterations. True when any was hit; `fraction` is then the nearest. Without
// a world or a test nothing is hit.
bool SweepShapeAgainstGeometries(const qel::Vector3& end, float& fraction, const qel::Geom& shape,
                                 const qel::Vector3& start);
// Which geometries stop the shape sweeps: their owners live a floor above, so
// the instance layer installs the answer at start-up.
using ShapeSweepGeometryTest = bool (*)(const Geometry& geometry);
void PHYSICS_SetShapeSweepGeometryTest(ShapeSweepGeometryTest test);

// The camera's collision probe: a sphere from `start` toward `desired`.
struct CameraSweepProbe {
    float radius = 0.0f;
    qel::Vector3 start;
    qel::Vector3 desired;
    CollisionMeshList meshes;
    float minimumDistance = 0.0f;
    // Results.
    qel::Vector3 reached;
    float shortfall = 0.0f;
};
// The flag word of the segment cast a probe stopped too near its start takes.
inline constexpr uint32_t kCameraProbeRayFlags = 0x302C59E7;
void CameraSweepSphere(CameraSweepProbe& probe);

// What the world's geometry probe found for a geometry's path from its
// current to its predicted centre: the surface normal and the predicted
// centre's distance from that surface.
struct GeometrySweepHit {
    qel::Vector3 normal;
    float separation = 0.0f;
};
// The segment from the geometry's centre to `predictedCentre`, extended by
// probeRadius, against the collision meshes (geometry flags 0x08 or 0x20) and
// other geometries (0x10) of the geometry's world: on the first hit whose
// pair response (if any) keeps it, the hit normal and the penetration of the
// predicted centre along it. False for a path that cannot be normalised.
bool SweepGeometry(const Geometry& geometry, const qel::Vector3& predictedCentre, float probeRadius,
                   GeometrySweepHit& hit);
using GeometryProber = bool (*)(const Geometry& geometry, const qel::Vector3& predictedCentre, float probeRadius,
                                GeometrySweepHit& hit);
// Tests install a prober in place of the world sweep; null restores it.
void SetGeometryProber(GeometryProber prober);
