// The tagged bounds record of entities, lights and cell groups: a kind and the
// kind's parameters in five 4-float rows. Every visibility test of the scene
// (view volume, occlusion tree, box classification, light volume) reads it.
// Only x, y and z of a row take part in vector maths; a row's fourth component
// is a parameter of its own (the sphere's radius) and is never rewritten by a
// transform or a translation. Memory-only record (no file layout).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

namespace qel {

// Kinds. A value not listed behaves as unbounded wherever a test meets it.
inline constexpr uint32_t kCullingVolumeSphere = 0;         // row 0: centre, w the radius
inline constexpr uint32_t kCullingVolumeCone = 1;           // row 0 origin, row 1 unit axis, row 2: far radius,
                                                            // length, near radius, then derived constants
inline constexpr uint32_t kCullingVolumeBoxedCone = 2;      // read only by the box classification
inline constexpr uint32_t kCullingVolumeCapsule = 3;        // row 0 start, row 1 unit axis, row 2: radius, length
inline constexpr uint32_t kCullingVolumeBoxedCylinder = 4;  // read only by the box classification
inline constexpr uint32_t kCullingVolumeOrientedBox = 5;    // rows 0-2 axes scaled by the half extents, row 3 centre
inline constexpr uint32_t kCullingVolumeEmpty = 9;          // contains nothing
inline constexpr uint32_t kCullingVolumeUnbounded = 10;     // contains everything

struct CullingVolume {
    Vector3 rows[5];  // all four lanes are parameters
    uint32_t kind = kCullingVolumeSphere;
};
static_assert(offsetof(CullingVolume, kind) == 5 * 16);

// From local to world space with a matrix of the engine's convention (rows are
// the axes, row 3 the translation, points as row vectors): centres, origins and
// starts move as points, axes as directions. Radii and lengths stay as they
// are, so a scale in the matrix does not reach a sphere's radius or a cone's or
// capsule's extent. Other kinds are left unchanged.
void TransformCullingVolume(CullingVolume& volume, const Matrix4& matrix);

// Moves the centre (sphere, oriented box) or origin (cone, capsule) by the
// vector's x, y and z; other kinds are left unchanged.
void TranslateCullingVolume(CullingVolume& volume, const Vector3& offset);

// Whether the point lies inside. A sphere's surface counts as inside; the
// surfaces of cones, capsules and oriented boxes do not. Empty holds nothing;
// unbounded, the kinds only the box classification reads (2, 4) and unknown
// kinds hold everything.
bool CullingVolumeContainsPoint(const CullingVolume& volume, const Vector3& point);

// Pairwise overlap of two volumes of the kinds the names give (arguments in
// that order). Touching is not overlapping: every test is strict.
bool SphereOverlapsSphere(const CullingVolume& a, const CullingVolume& b);
// The capsule is rounded (a segment grown by its radius).
bool SphereOverlapsCapsule(const CullingVolume& sphere, const CullingVolume& capsule);
// A box half-axis of zero length adds no extent (a flat box still meets spheres).
bool SphereOverlapsBox(const CullingVolume& sphere, const CullingVolume& box);
// Conservative: the sphere around the first box (radius |a0 + a1 + a2|) against
// the second, so boxes that are apart may still be reported as overlapping.
bool BoxOverlapsBox(const CullingVolume& a, const CullingVolume& b);
// Reads only the cone's origin, axis, far radius, length and near radius.
bool SphereOverlapsCone(const CullingVolume& sphere, const CullingVolume& cone);

// Extent of a volume along a direction: the minimum and maximum of dot(axis, p).
struct CullingInterval {
    float minimum = 0.0f;
    float maximum = 0.0f;
};
// The capsule measured like a cylinder with flat ends (no caps); `axis` is a
// unit vector. An axis a rounding error longer than the capsule's own gives
// the zero-width sideways extent, not NaN.
CullingInterval CapsuleInterval(const CullingVolume& capsule, const Vector3& axis);

}  // namespace qel
