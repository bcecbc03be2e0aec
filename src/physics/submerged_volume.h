// Volume of a geometry below a water plane and the centre of that volume, where
// buoyancy lifts. The plane is a unit normal n pointing up out of the water and a
// distance w: a point p is under water when dot(n, p) - w < 0.
//
// Boxes are exact: their surface is clipped at the plane and fanned into
// tetrahedra towards a point on the plane. Spheres use the spherical cap (a
// capsule is taken as its sphere by the caller). Nothing here allocates.
#pragma once
#include "core/math/quat.h"
#include "core/math/vector.h"

namespace qel {

// Immersions whose six-fold volume stays below this (0.28^3) count as dry.
inline constexpr float kSubmergedDryVolume6 = 0.021952f;
// A box corner counts as under water only when it lies deeper than this.
inline constexpr float kSubmergedCornerDepth = -0.28f;

// Submerged volume of a box of full edge lengths `size` placed at `position`
// with `orientation`. outCentre gets the centre of the submerged part, or
// (0, 0, 0) with volume 0 when the box counts as dry: no corner deeper than 0.28
// below the surface, or a six-fold volume below 0.28^3.
float BoxSubmergedVolume(Vector3& outCentre, const Vector3& position, const Quat& orientation, const Vector3& size,
                         const Vector3& n, float w);

// Submerged volume of a sphere: nothing when it lies wholly above, the whole
// ball when wholly below, otherwise the cap under the plane.
float SphereSubmergedVolume(Vector3& outCentre, const Vector3& centre, float radius, const Vector3& n, float w);

// The part of triangle p0 p1 p2 under the plane (e0, e1, e2 its corners' signed
// distances; e0 and e1 must have opposite signs) fanned to `apex`: returns six
// times the volume added, and adds each tetrahedron's corner sum times its
// six-fold volume to the accumulator.
float ClippedTriangleVolume(Vector3& accumulator, const Vector3& apex, const Vector3& p0, const Vector3& p1,
                            const Vector3& p2, float e0, float e1, float e2);

// Six times the signed volume of the tetrahedron (apex, a, b, c): positive when
// a, b, c turn counter-clockwise seen from the side away from the apex. Adds
// (apex + a + b + c) times that value to the accumulator.
float TetraVolume(Vector3& accumulator, const Vector3& apex, const Vector3& a, const Vector3& b, const Vector3& c);

}  // namespace qel
