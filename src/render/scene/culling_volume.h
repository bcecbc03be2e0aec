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
inline constexpr uint32_t kCullingVolumeCone = 1;           // row 0 origin, row 1 unit axis, then far radius,
                                                            // length, near radius and the derived constants
                                                            // (BuildCone)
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

// A cone's parameters: origin, unit axis, then far radius, length and near
// radius in row 2.
struct CullingCone {
    const Vector3& origin;
    const Vector3& axis;
    float farRadius;
    float length;
    float nearRadius;
};
inline CullingCone CullingConeOf(const CullingVolume& v) {
    return {v.rows[0], v.rows[1], v.rows[2].x, v.rows[2].y, v.rows[2].z};
}

// A capsule's parameters: start, unit axis, then radius and length in row 2.
struct CullingCapsule {
    const Vector3& start;
    const Vector3& axis;
    float radius;
    float length;
};
inline CullingCapsule CullingCapsuleOf(const CullingVolume& v) {
    return {v.rows[0], v.rows[1], v.rows[2].x, v.rows[2].y};
}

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

// Cones against boxes and capsules against boxes: a separating-axis test over
// four axes (the cone's or capsule's own axis and the three box axes), so the
// answer is conservative. The capsule is measured as a cylinder with flat ends.
// A box half-axis of zero length is no axis and separates nothing.
bool BoxOverlapsCone(const CullingVolume& box, const CullingVolume& cone);
bool BoxOverlapsCapsule(const CullingVolume& box, const CullingVolume& capsule);

// Whether two volumes of any kinds overlap, by b's kind and then a's. Empty
// meets nothing; unbounded and unknown kinds meet everything but empty. Pairs
// without a test of their own answer true: a cone against a capsule or another
// cone, and an empty a against a cone, always overlap.
bool CullingVolumesOverlap(const CullingVolume& a, const CullingVolume& b);
// The same dispatch with b's kind known.
bool VolumeOverlapsSphere(const CullingVolume& a, const CullingVolume& sphere);
bool VolumeOverlapsCone(const CullingVolume& a, const CullingVolume& cone);
bool VolumeOverlapsCapsule(const CullingVolume& a, const CullingVolume& capsule);
bool VolumeOverlapsBox(const CullingVolume& a, const CullingVolume& box);

// A cone (kind 1) from its origin, where its radius is `nearRadius`, to `end`,
// where it is `farRadius`, with the derived constants every cone test reads.
// Rows: 0 origin; 1 unit axis, its w the w of end - origin; 2 far radius R,
// length L, near radius r0, apex offset a0 = L r0 / (R - r0); 3 L^2, R^2,
// c2 = L^2 / (L^2 + (R - r0)^2), s2 = 1 - c2; 4 K1 = sqrt(c2) (L + a0),
// K2 = sqrt(s2) (L + a0). The solid is the cone from the virtual apex
// origin - a0 axis, cut by the plane through the origin and by the sphere of
// radius L + a0 around the apex.
// Only 0 <= r0 < R with finite constants makes such a cone. Light data can ask
// for others (a zero cone angle gives R = r0), so the volume then still covers
// the light's reach with another kind: the capsule of radius max(R, r0, 0)
// along the segment; the sphere of that radius around the origin when the
// length is not positive; the unbounded kind when a point or radius is not
// finite (no finite volume is known to cover it). Row 2's z keeps r0 in the
// capsule and the sphere, so SetConeRadii can rebuild the cone.
void BuildCone(CullingVolume& volume, const Vector3& origin, const Vector3& end, float farRadius, float nearRadius);
// New far radius and length for a volume BuildCone built; the origin, the axis
// and r0 stay. Falls back to another kind by BuildCone's rules; a volume that
// has no axis (the sphere) grows by the length instead, and an unbounded one
// (no finite origin) stays unbounded.
void SetConeRadii(CullingVolume& volume, float farRadius, float length);

// Extent of a volume along a direction: the minimum and maximum of dot(axis, p).
struct CullingInterval {
    float minimum = 0.0f;
    float maximum = 0.0f;
};
// An axis-aligned box: centre and half extents (x, y and z).
struct CullingBox {
    Vector3 centre;
    Vector3 halfExtents;
};
// The box of a centre and half extents kept as 4-float records (cells,
// portals); the fourth components are dropped.
inline CullingBox CullingBoxOf(const Vector4& centre, const Vector4& half) {
    return CullingBox{Vector3(centre.x, centre.y, centre.z, 0.0f), Vector3(half.x, half.y, half.z, 0.0f)};
}
// Intervals along a direction; only x, y and z take part. `axis` is a unit
// vector where the kind measures a radius sideways (sphere, cone, capsule).
CullingInterval SphereInterval(const CullingVolume& sphere, const Vector3& axis);
// Reads the derived constants, so the cone must come from BuildCone.
CullingInterval ConeInterval(const CullingVolume& cone, const Vector3& axis);
// The capsule measured like a cylinder with flat ends (no caps). An axis a
// rounding error longer than the capsule's own gives the zero-width sideways
// extent, not NaN.
CullingInterval CapsuleInterval(const CullingVolume& capsule, const Vector3& axis);
// Any direction, unit or not: centre +- the sum of |half-axis . axis|.
CullingInterval OrientedBoxInterval(const CullingVolume& box, const Vector3& axis);
CullingInterval BoxInterval(const CullingBox& box, const Vector3& axis);

// Three-valued test of an axis-aligned box against a volume.
inline constexpr int32_t kBoxOutside = 0;
inline constexpr int32_t kBoxPartlyInside = 1;
inline constexpr int32_t kBoxInside = 2;
// Conservative towards "partly": a box the volume does not reach may still
// answer 1, one it does reach never answers 0. Spheres, cones, capsules and
// the boxed kinds 2 and 4 are tested (capsules as flat-ended cylinders); empty
// is always outside, every other kind (oriented box, unbounded) always inside.
// The boxed cone's axial range [t0, t1] is in the measure of the box's own
// interval, dot(axis, p).
int32_t ClassifyBoxAgainstVolume(const CullingVolume& volume, const CullingBox& box);

// The form box classifications read fastest: a cone becomes a boxed cone
// (kind 2) and a capsule a boxed cylinder (kind 4), each with the world-
// aligned box of its extents; other kinds stay as they are.
void ToBoxedForm(CullingVolume& volume);

}  // namespace qel
