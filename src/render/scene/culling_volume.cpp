/*
 * Tests bounding volumes against points, against each other and against world-aligned boxes, using
 * one record of rows whose meaning depends on its kind. SetConeRadii decides which kind a cone
 * becomes and stores the constants that the cone interval and box classification read later.
 * Overlap tests dispatch on the second volume and then on the first, and their default branches
 * count as overlapping. For cones and cylinders, box classification looks for a separating axis,
 * then counts corners, then tries planes touching the round side. ToBoxedForm stores the world
 * bounds ahead of repeated classification, so moving a volume has to come before it.
 */
#include "render/scene/culling_volume.h"

#include <cmath>
#include <utility>

#include "core/math/scalar.h"

namespace qel {

namespace {

// A point on the line through a capsule's axis closer than this (squared
// length of the cross product) is taken as its own closest point: 2^-23.
constexpr float kOnLineEpsilon = 0.00000011920928955078125f;

// Rewrites x, y and z of a row, keeping its fourth component (a parameter).
void SetRowXYZ(Vector3& row, const Vector3& value) { Vector3CopyXYZ(row, value); }


// The constants BuildCone derives: apex offset, squared cosine and sine of the
// half-angle, and the far rim's axial and radial reach from the apex.
struct ConeConstants {
    float apexOffset;
    float cos2;
    float sin2;
    float k1;
    float k2;
};
// Meaningful for the cone kind only: SetConeRadii clears these rows and fills them once it has
// settled on a cone.
ConeConstants ConeConstantsOf(const CullingVolume& v) {
    return {v.rows[2].w, v.rows[3].z, v.rows[3].w, v.rows[4].x, v.rows[4].y};
}


// The fourth component of a sphere's row 0 is its radius, so only x, y and z are written back.
void TransformRowAsPoint(Vector3& row, const Matrix4& matrix) {
    Vector3 moved;
    Matrix4TransformPoint(moved, matrix, row);
    SetRowXYZ(row, moved);
}

void TransformRowAsDirection(Vector3& row, const Matrix4& matrix) {
    Vector3 turned;
    Matrix4TransformVector(turned, matrix, row);
    SetRowXYZ(row, turned);
}

// Whatever the sum puts into w is dropped, so a sphere's radius survives the move.
void TranslateRow(Vector3& row, const Vector3& offset) { SetRowXYZ(row, row + offset); }

// Includes the surface, unlike the radial checks of the cone and the capsule, so a sphere of
// radius 0 still contains its centre.
bool SphereContainsPoint(const CullingVolume& v, const Vector3& point) {
    const Vector3& centre = v.rows[0];
    const float radius = centre.w;
    return Vector3LengthSquared(point - centre) <= radius * radius;
}

// Takes the distance t along the axis and compares the distance from the axis with the radius
// interpolated there. With near radius 1, far radius 4 and length 4, a point at t = 2 has to be
// closer than 1 + 0.5 * 3 = 2.5.
bool ConeContainsPoint(const CullingVolume& v, const Vector3& point) {
    const auto [origin, axis, farRadius, length, nearRadius] = CullingConeOf(v);
    const float t = Vector3Dot(point - origin, axis);
    if (t < 0.0f || t >= length) return false;  // also a zero-length cone: no division below
    const float radius = nearRadius + (t / length) * (farRadius - nearRadius);
    const Vector3 axisPoint = origin + axis * t;
    return Vector3LengthSquared(point - axisPoint) < radius * radius;
}

// Measures to the nearest point of the segment from start to end, which makes both ends round.
bool CapsuleContainsPoint(const CullingVolume& v, const Vector3& point) {
    const auto [start, axis, radius, length] = CullingCapsuleOf(v);
    const Vector3 end = start + axis * length;
    const Vector3 direction = end - start;
    const float segmentSquared = Vector3LengthSquared(direction);
    // The direction is not normalised, so t carries a factor of the segment length and is compared
    // with, and divided by, the squared length. A capsule of zero length has t = 0 and takes the
    // first branch, so it never divides.
    const float t = Vector3Dot(point - start, direction);
    Vector3 closest;
    if (t <= 0.0f) {
        closest = start;
    } else if (t >= segmentSquared) {
        closest = end;
    } else {
        Vector3 normal;
        Vector3Cross(normal, direction, start - point);
        if (Vector3LengthSquared(normal) < kOnLineEpsilon)
            closest = point;
        else
            closest = start + direction * (t / segmentSquared);
    }
    return Vector3LengthSquared(point - closest) < radius * radius;
}

// Rows 0 to 2 are half-axes, so comparing with dot(axis, axis) checks the projection against the
// half-axis length without a square root. For the half-axis (2, 0, 0), d.x = 1.5 gives 3 < 4 and
// passes.
bool OrientedBoxContainsPoint(const CullingVolume& v, const Vector3& point) {
    const Vector3 d = point - v.rows[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3& axis = v.rows[i];
        // Negated so that a NaN counts as outside. A zero half-axis compares 0 < 0, so a flat box
        // contains no point.
        if (!(std::fabs(Vector3Dot(axis, d)) < Vector3Dot(axis, axis))) return false;
    }
    return true;
}

}  // namespace

// Positions move as points and axes as directions, while radii and lengths keep their stored
// values, so for the round kinds the matrix has to preserve lengths. An oriented box carries its
// size in its half-axes and follows a scale as well. The boxed kinds hold world-aligned bounds
// that a rotation would invalidate, and stay as they are.
void TransformCullingVolume(CullingVolume& volume, const Matrix4& matrix) {
    switch (volume.kind) {
        case kCullingVolumeSphere:
            TransformRowAsPoint(volume.rows[0], matrix);
            break;
        case kCullingVolumeCone:
        case kCullingVolumeCapsule:
            TransformRowAsPoint(volume.rows[0], matrix);
            TransformRowAsDirection(volume.rows[1], matrix);
            break;
        case kCullingVolumeOrientedBox:
            TransformRowAsDirection(volume.rows[0], matrix);
            TransformRowAsDirection(volume.rows[1], matrix);
            TransformRowAsDirection(volume.rows[2], matrix);
            TransformRowAsPoint(volume.rows[3], matrix);
            break;
        default:
            break;
    }
}

// Only the anchor row moves, since axes and sizes do not depend on position: row 0 for the round
// kinds, row 3 for the oriented box.
void TranslateCullingVolume(CullingVolume& volume, const Vector3& offset) {
    switch (volume.kind) {
        case kCullingVolumeSphere:
        case kCullingVolumeCone:
        case kCullingVolumeCapsule:
            TranslateRow(volume.rows[0], offset);
            break;
        case kCullingVolumeOrientedBox:
            TranslateRow(volume.rows[3], offset);
            break;
        default:
            break;
    }
}

bool CullingVolumeContainsPoint(const CullingVolume& volume, const Vector3& point) {
    switch (volume.kind) {
        case kCullingVolumeSphere: return SphereContainsPoint(volume, point);
        case kCullingVolumeCone: return ConeContainsPoint(volume, point);
        case kCullingVolumeCapsule: return CapsuleContainsPoint(volume, point);
        case kCullingVolumeOrientedBox: return OrientedBoxContainsPoint(volume, point);
        case kCullingVolumeEmpty: return false;
        default: return true;  // unbounded, the boxed kinds and unknown kinds
    }
}

// Strict, so spheres that just touch do not overlap: radii 1 and 2 need centres less than 3 apart.
bool SphereOverlapsSphere(const CullingVolume& a, const CullingVolume& b) {
    const float reach = a.rows[0].w + b.rows[0].w;
    return Vector3LengthSquared(a.rows[0] - b.rows[0]) < reach * reach;
}

// Reduces the capsule to the point of its axis nearest to the sphere's centre. The axis has to be
// a unit vector because t is compared with the length directly; for t of 0 or less, d stays
// measured from the start.
bool SphereOverlapsCapsule(const CullingVolume& sphere, const CullingVolume& capsule) {
    const auto [start, axis, capsuleRadius, length] = CullingCapsuleOf(capsule);
    Vector3 d = sphere.rows[0] - start;
    const float t = Vector3Dot(axis, d);
    if (t >= length)
        d = d - axis * length;
    else if (t > 0.0f)
        d = d - axis * t;
    const float reach = capsuleRadius + sphere.rows[0].w;
    return Vector3LengthSquared(d) < reach * reach;
}

// Builds the nearest box point one half-axis at a time, which is correct only for half-axes at
// right angles to each other.
bool SphereOverlapsBox(const CullingVolume& sphere, const CullingVolume& box) {
    const Vector3 d = sphere.rows[0] - box.rows[3];
    Vector3 nearest;  // closest box point, relative to the box centre
    for (int i = 0; i < 3; ++i) {
        const Vector3& axis = box.rows[i];
        const float extent = Vector3LengthSquared(axis);
        // A zero half-axis would give 0 / 0 here and make every test fail.
        if (!(extent > 0.0f)) continue;
        // Both values carry one factor of the half-axis length, so along / extent is a fraction
        // from -1 to 1. With the half-axis (2, 0, 0) and d = (3, 0, 0), 6 is clamped to 4 and the
        // nearest point becomes (2, 0, 0).
        const float along = FloatClamp(Vector3Dot(axis, d), -extent, extent);
        nearest = nearest + axis * (along / extent);
    }
    const float radius = sphere.rows[0].w;
    return Vector3LengthSquared(d - nearest) < radius * radius;
}

// Replaces the first box by the sphere through its corners, so boxes that do not meet can still be
// reported as overlapping, and swapping the arguments can change the answer. Half-axes of length
// 1, 2 and 2 give a radius of 3.
bool BoxOverlapsBox(const CullingVolume& a, const CullingVolume& b) {
    CullingVolume around;
    around.kind = kCullingVolumeSphere;
    around.rows[0] = a.rows[3];
    // Set after the row is copied, so that the copy cannot overwrite the radius.
    around.rows[0].w = Vector3Length(a.rows[0] + a.rows[1] + a.rows[2]);
    return SphereOverlapsBox(around, b);
}

// Splits space by h, the centre's distance along the axis: past the far disc, beside the mantle or
// behind the near disc. Dividing by length relies on SetConeRadii giving the cone kind only to
// positive lengths.
bool SphereOverlapsCone(const CullingVolume& sphere, const CullingVolume& cone) {
    const auto [origin, axis, farRadius, length, nearRadius] = CullingConeOf(cone);
    const float r = sphere.rows[0].w;
    const Vector3 v = sphere.rows[0] - origin;
    const float h = Vector3Dot(axis, v);
    if (h >= length) {  // beyond the far end: against the far disc's centre
        if (length + r < h) return false;
        // The summed radii stand in for the exact distance to the disc, which can err only towards
        // an overlap.
        const float reach = farRadius + r;
        return Vector3LengthSquared(v - axis * length) < reach * reach;
    }
    if (h < -r) return false;
    const float spread = farRadius - nearRadius;
    const float slant = std::sqrt(spread * spread + length * length);
    // The mantle pushed out by r, measured at right angles to the axis: the cone's radius at h
    // plus r * slant / length. With near radius 1, far radius 4, length 4, r = 1 and h = 2 this is
    // 2.5 + 1.25 = 3.75.
    const float allowed = (h * spread + slant * r) / length + nearRadius;
    if (Vector3LengthSquared(v - axis * h) >= allowed * allowed) return false;
    // In front of this limit the sphere's nearest point lies on the mantle and not on the near
    // rim, so passing the check above settles it. The same cone puts the limit at -3 * 1 / 5 =
    // -0.6.
    if (h > -spread * r / slant) return true;
    // Behind the near disc's plane: against the near disc's centre.
    const float reach = nearRadius + r;
    return Vector3LengthSquared(v) < reach * reach;
}

// Expects a unit axis. Projects the capsule's axis segment and widens it by what an end disc adds,
// the radius times the sine between the two axes. With s = 0.6, radius 5, length 10 and f = 0, e
// is 4 and the interval runs from -4 to 10.
CullingInterval CapsuleInterval(const CullingVolume& capsule, const Vector3& axis) {
    const auto [start, capsuleAxis, radius, length] = CullingCapsuleOf(capsule);
    const float s = Vector3Dot(capsuleAxis, axis);
    // For parallel axes rounding can take s * s just above 1, and the clamp keeps the root from
    // giving NaN.
    const float e = std::sqrt(FloatMax(0.0f, 1.0f - s * s)) * radius;
    const float f = Vector3Dot(start, axis);
    // The far end bounds the maximum when s is positive and the minimum otherwise.
    if (s > 0.0f) return {f - e, f + s * length + e};
    return {f + s * length - e, f + e};
}

namespace {

bool IsFiniteXYZ(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

CullingInterval Around(float centre, float extent) { return {centre - extent, centre + extent}; }

// Strict: intervals that share an end point still meet.
bool Apart(const CullingInterval& a, const CullingInterval& b) {
    return a.minimum > b.maximum || b.minimum > a.maximum;
}

const Vector3 kWorldAxes[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};

// Along a cone's or capsule's own axis it covers [dot(start, axis), + length].
bool SegmentAxisSeparates(const CullingVolume& box, const Vector3& start, const Vector3& axis, float length) {
    const float from = Vector3Dot(start, axis);
    return Apart({from, from + length}, OrientedBoxInterval(box, axis));
}

// Whether one of the oriented box's own axes separates it from a volume whose
// interval on a unit axis `intervalOf` gives.
template <typename IntervalOf>
bool BoxAxesSeparate(const CullingVolume& box, IntervalOf intervalOf) {
    for (int i = 0; i < 3; ++i) {
        const Vector3& halfAxis = box.rows[i];
        Vector3 n = halfAxis;
        // The intervals of the round kinds add their radii unscaled, so they have to be asked
        // along a unit axis.
        Vector3Normalize(n);
        if (!(Vector3LengthSquared(n) > 0.0f)) continue;  // a flat box has no extent on it
        // The other two half-axes are at right angles to n and add nothing, which leaves this
        // half-axis's own length as the extent.
        const CullingInterval boxRange = Around(Vector3Dot(box.rows[3], n), Vector3Dot(halfAxis, n));
        if (Apart(intervalOf(n), boxRange)) return true;
    }
    return false;
}

// Whether x, y or z separates the box from a volume whose interval on a world
// axis `intervalOf` gives.
template <typename IntervalOf>
bool WorldAxesSeparate(const CullingBox& box, IntervalOf intervalOf) {
    for (const Vector3& axis : kWorldAxes)
        if (Apart(intervalOf(axis), BoxInterval(box, axis))) return true;
    return false;
}

// The record box of the boxed kinds: minimum corner in row 0, maximum in row 1.
bool MissesRecordBox(const CullingVolume& volume, const CullingBox& box) {
    // The dot product with a world axis picks one component of each stored corner, so the bounds
    // serve as an interval directly.
    return WorldAxesSeparate(box, [&volume](const Vector3& axis) {
        return CullingInterval{Vector3Dot(volume.rows[0], axis), Vector3Dot(volume.rows[1], axis)};
    });
}

void BoxCorners(const CullingBox& box, Vector3 corners[8]) {
    const Vector3& c = box.centre;
    const Vector3& e = box.halfExtents;
    // Bits 0, 1 and 2 of i choose the positive side on x, y and z, so corner 5 is +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3((i & 1) ? c.x + e.x : c.x - e.x, (i & 2) ? c.y + e.y : c.y - e.y,
                             (i & 4) ? c.z + e.z : c.z - e.z, 0.0f);
}

// 2 when every corner passes `inside`, 1 when some do, else -1 (undecided).
template <typename Inside>
int32_t ClassifyCorners(const Vector3 corners[8], Inside inside) {
    int count = 0;
    for (int i = 0; i < 8; ++i) count += inside(corners[i]) ? 1 : 0;
    // The solids tested are convex, so eight corners inside put the whole box inside. No corner
    // inside proves nothing, because the solid may pass through a face or lie within the box.
    if (count == 8) return kBoxInside;
    return count > 0 ? kBoxPartlyInside : -1;
}

// A cone solid seen from its apex: the part of the cone around `axis` (squared
// cosine cos2 of the half-angle, tangent tan) with dot(p - apex, axis) above
// minAxial and |p - apex|^2 below reach2. Step 1 and 2 separations are the
// caller's.
struct ConeSolid {
    Vector3 apex;
    Vector3 axis;
    // This bound is a ball around the apex, so the far end is a round cap that touches the far
    // plane on the axis.
    float reach2;
    float cos2;
    float minAxial;
    float tan;
};

// Counts corners first, then uses each corner to pick a plane that might separate the two. Not
// every separation is found this way, so a box that is really outside can still be answered as
// partly inside.
int32_t ClassifyAgainstConeSolid(const ConeSolid& cone, const CullingBox& box) {
    Vector3 corners[8];
    BoxCorners(box, corners);
    const int32_t byCorners = ClassifyCorners(corners, [&cone](const Vector3& corner) {
        const Vector3 v = corner - cone.apex;
        const float t = Vector3Dot(v, cone.axis);
        const float d2 = Vector3LengthSquared(v);
        // Comparing squares also accepts the mirrored cone behind the apex; the last term rules it
        // out, since the apex offset of a built cone is never negative. With cos2 = 0.64, t = 4
        // and d2 = 20, 12.8 < 16 passes.
        return d2 < cone.reach2 && d2 * cone.cos2 < t * t && t > cone.minAxial;
    });
    if (byCorners >= 0) return byCorners;
    // The cone lies behind the tangent plane of its mantle that faces a corner.
    for (const Vector3& corner : corners) {
        const Vector3 v = corner - cone.apex;
        const float t = Vector3Dot(v, cone.axis);
        const float along = t + cone.tan * Vector3Length(cone.axis * t - v);
        // q is the outward normal of the mantle's tangent plane on the corner's side. For an axis
        // along z, tan = 0.75 and v = (4, 0, 4), along is 4 + 3 = 7 and q is (4, 0, -3), at right
        // angles to the mantle line (3, 0, 4).
        const Vector3 q = v - cone.axis * along;
        // The plane passes through the apex and no point of the cone projects beyond it, so a box
        // that starts further out is separated. A corner on the axis gives a zero q, which decides
        // nothing.
        if (Vector3Dot(cone.apex, q) < BoxInterval(box, q).minimum) return kBoxOutside;
    }
    return kBoxPartlyInside;
}

// A flat-ended cylinder from `start` along `axis`.
struct CylinderSolid {
    Vector3 start;
    Vector3 axis;
    float length;
    float radius;
    float radius2;
};

// Follows the same steps as the cone solid, except that a corner exactly on the surface counts as
// inside.
int32_t ClassifyAgainstCylinderSolid(const CylinderSolid& cylinder, const CullingBox& box) {
    Vector3 corners[8];
    BoxCorners(box, corners);
    const int32_t byCorners = ClassifyCorners(corners, [&cylinder](const Vector3& corner) {
        const Vector3 v = corner - cylinder.start;
        const float t = Vector3Dot(v, cylinder.axis);
        const float e = Vector3LengthSquared(cylinder.axis * t - v) - cylinder.radius2;
        return t >= 0.0f && t <= cylinder.length && e <= 0.0f;
    });
    if (byCorners >= 0) return byCorners;
    // The cylinder lies within radius of its axis in the direction of a corner.
    for (const Vector3& corner : corners) {
        const Vector3 v = corner - cylinder.start;
        // Removing the axial part leaves the direction from the axis to the corner, not
        // normalised. The radius is therefore multiplied by the length of q to match the scale of
        // the box's interval.
        const Vector3 q = v - cylinder.axis * Vector3Dot(v, cylinder.axis);
        const float reach = Vector3Dot(cylinder.start, q) + cylinder.radius * Vector3Length(q);
        if (reach < BoxInterval(box, q).minimum) return kBoxOutside;
    }
    return kBoxPartlyInside;
}

// Compares the squared radius with the nearest and the farthest point of the box. For half extents
// of 1 and d = (3, 0, 0) the squared distances are 4 and 18, so radius 1 gives outside, 3 gives
// partly and 5 gives inside.
int32_t ClassifyAgainstSphere(const CullingVolume& sphere, const CullingBox& box) {
    const Vector3 d = sphere.rows[0] - box.centre;
    const Vector3& e = box.halfExtents;
    const float r2 = sphere.rows[0].w * sphere.rows[0].w;
    const Vector3 nearest(FloatClamp(d.x, -e.x, e.x), FloatClamp(d.y, -e.y, e.y), FloatClamp(d.z, -e.z, e.z));
    if (r2 < Vector3LengthSquared(d - nearest)) return kBoxOutside;
    // The farthest corner lies, on each axis, on the side away from the sphere's centre; at 0 both
    // sides are equally far.
    const Vector3 farthest(d.x > 0.0f ? -e.x : e.x, d.y > 0.0f ? -e.y : e.y, d.z > 0.0f ? -e.z : e.z);
    return Vector3LengthSquared(farthest - d) < r2 ? kBoxInside : kBoxPartlyInside;
}

int32_t ClassifyAgainstCone(const CullingVolume& cone, const CullingBox& box) {
    const auto [origin, axis, farRadius, length, nearRadius] = CullingConeOf(cone);
    const ConeConstants constants = ConeConstantsOf(cone);
    if (WorldAxesSeparate(box, [&cone](const Vector3& n) { return ConeInterval(cone, n); })) return kBoxOutside;
    const float from = Vector3Dot(axis, origin);
    if (Apart(BoxInterval(box, axis), {from, from + length})) return kBoxOutside;
    const float a0 = constants.apexOffset;
    const float reach = length + a0;
    // farRadius / reach is the tangent of the half-angle by similar triangles. Near radius 1, far
    // radius 4 and length 4 put the apex 4/3 behind the origin, and 4 / (16/3) = 0.75 equals the
    // spread 3 over the length 4.
    return ClassifyAgainstConeSolid({origin - axis * a0, axis, reach * reach, constants.cos2, a0, farRadius / reach},
                                    box);
}

// Rows: 0 and 1 the record box (w: the axial range), 2 apex, 3 unit axis, 4
// squared reach, squared cosine and tangent of the half-angle, minimum axial
// distance.
int32_t ClassifyAgainstBoxedCone(const CullingVolume& cone, const CullingBox& box) {
    const Vector3& axis = cone.rows[3];
    if (MissesRecordBox(cone, box)) return kBoxOutside;
    if (Apart(BoxInterval(box, axis), {cone.rows[0].w, cone.rows[1].w})) return kBoxOutside;
    const Vector3& p = cone.rows[4];
    // p.w comes before p.z because ConeSolid holds the minimum axial distance before the tangent.
    return ClassifyAgainstConeSolid({cone.rows[2], axis, p.x, p.y, p.w, p.z}, box);
}

int32_t ClassifyAgainstCapsule(const CullingVolume& capsule, const CullingBox& box) {
    const auto [start, axis, radius, length] = CullingCapsuleOf(capsule);
    if (WorldAxesSeparate(box, [&capsule](const Vector3& n) { return CapsuleInterval(capsule, n); }))
        return kBoxOutside;
    const float from = Vector3Dot(axis, start);
    // The range is not widened by the radius, in keeping with the flat-ended solid handed on
    // below.
    if (Apart(BoxInterval(box, axis), {from, from + length})) return kBoxOutside;
    return ClassifyAgainstCylinderSolid({start, axis, length, radius, radius * radius}, box);
}

// Rows: 0 and 1 the record box, 2 start, 3 unit axis, 4 length, radius and
// squared radius.
int32_t ClassifyAgainstBoxedCylinder(const CullingVolume& cylinder, const CullingBox& box) {
    const Vector3& start = cylinder.rows[2];
    const Vector3& axis = cylinder.rows[3];
    const Vector3& p = cylinder.rows[4];
    if (MissesRecordBox(cylinder, box)) return kBoxOutside;
    const float from = Vector3Dot(axis, start);
    if (Apart(BoxInterval(box, axis), {from, from + p.x})) return kBoxOutside;
    return ClassifyAgainstCylinderSolid({start, axis, p.x, p.y, p.z}, box);
}

}  // namespace

// The axis has to be a unit vector, since the radius is added unscaled.
CullingInterval SphereInterval(const CullingVolume& sphere, const Vector3& axis) {
    return Around(Vector3Dot(sphere.rows[0], axis), sphere.rows[0].w);
}

// Expects a unit axis and the constants from SetConeRadii. The shape measured runs from the near
// disc to a round cap of radius length + apexOffset about the apex, whose rim lies k1 along the
// axis and k2 away from it. The angle between the two axes, compared through squared cosines,
// decides which of disc, cap and rim bounds each end.
CullingInterval ConeInterval(const CullingVolume& cone, const Vector3& axis) {
    const auto [origin, coneAxis, farRadius, length, nearRadius] = CullingConeOf(cone);
    const auto [apexOffset, cos2, sin2, k1, k2] = ConeConstantsOf(cone);
    const float s = Vector3Dot(axis, coneAxis);
    // The sine between the axes; fabs covers s * s rounding to just above 1.
    const float side = std::sqrt(std::fabs(1.0f - s * s));
    // Mirrors the case of an axis pointing against the cone, so that each branch handles both
    // directions. The two ends may then come out swapped, which the final minimum and maximum put
    // right.
    const float sign = s >= 0.0f ? 1.0f : -1.0f;
    const float f = Vector3Dot(axis, origin);
    const float apex = f - s * apexOffset;
    const float farCap = apex + sign * (length + apexOffset);
    const float nearDisc = f - sign * nearRadius * side;
    const float rimCentre = apex + s * k1;
    const float rimSide = side * k2;
    const float s2 = s * s;
    float first, second;
    // Along the cone's own axis side is 0, so near radius 1, far radius 4 and length 4 give f for
    // the near disc and f - 4/3 + 16/3 = f + 4 for the cap.
    if (s2 >= cos2 && s2 >= sin2) {  // within the cone's angle: near disc to far cap
        first = nearDisc;
        second = farCap;
    } else if (cos2 >= sin2 && s2 >= sin2 && s2 < cos2) {  // narrow cone: near disc to far rim
        first = nearDisc;
        second = rimCentre + sign * rimSide;
    } else if (sin2 > cos2 && s2 >= cos2 && s2 < sin2) {  // wide cone: far rim to far cap
        first = farCap;
        second = rimCentre - sign * rimSide;
    } else if (s == 0.0f) {
        // At right angles to the cone the rim reaches equally far both ways; for the same cone k2
        // is 0.6 * 16/3 = 3.2.
        first = f - k2;
        second = f + k2;
    } else {  // across the far rim
        // Here s2 is below both cos2 and sin2, so the mantle leans backwards on the low side and
        // the rim bounds both ends.
        first = rimCentre - rimSide;
        second = rimCentre + rimSide;
    }
    return {FloatMin(first, second), FloatMax(first, second)};
}

CullingInterval OrientedBoxInterval(const CullingVolume& box, const Vector3& axis) {
    const float extent = std::fabs(Vector3Dot(box.rows[0], axis)) + std::fabs(Vector3Dot(box.rows[1], axis)) +
                         std::fabs(Vector3Dot(box.rows[2], axis));
    return Around(Vector3Dot(box.rows[3], axis), extent);
}

// Centre and extent scale alike with the axis, so it need not be a unit vector; the classifiers
// rely on this when they pass their unnormalised q.
CullingInterval BoxInterval(const CullingBox& box, const Vector3& axis) {
    const Vector3& e = box.halfExtents;
    const float extent = std::fabs(axis.x) * e.x + std::fabs(axis.y) * e.y + std::fabs(axis.z) * e.z;
    return Around(Vector3Dot(box.centre, axis), extent);
}

// Tries the cone's own axis and the three box axes but no crosses of edges, so true means only
// that none of these four separates the two.
bool BoxOverlapsCone(const CullingVolume& box, const CullingVolume& cone) {
    const auto [origin, axis, farRadius, length, nearRadius] = CullingConeOf(cone);
    if (SegmentAxisSeparates(box, origin, axis, length)) return false;
    return !BoxAxesSeparate(box, [&cone](const Vector3& n) { return ConeInterval(cone, n); });
}

bool BoxOverlapsCapsule(const CullingVolume& box, const CullingVolume& capsule) {
    const auto [start, axis, radius, length] = CullingCapsuleOf(capsule);
    if (SegmentAxisSeparates(box, start, axis, length)) return false;
    return !BoxAxesSeparate(box, [&capsule](const Vector3& n) { return CapsuleInterval(capsule, n); });
}

// The mixed tests take the sphere first, hence the swapped arguments.
bool VolumeOverlapsSphere(const CullingVolume& a, const CullingVolume& sphere) {
    switch (a.kind) {
        case kCullingVolumeSphere: return SphereOverlapsSphere(a, sphere);
        case kCullingVolumeCone: return SphereOverlapsCone(sphere, a);
        case kCullingVolumeCapsule: return SphereOverlapsCapsule(sphere, a);
        case kCullingVolumeOrientedBox: return SphereOverlapsBox(sphere, a);
        case kCullingVolumeEmpty: return false;
        default: return true;
    }
}

// Only spheres and oriented boxes are measured against a cone; everything else is reported as
// overlapping.
bool VolumeOverlapsCone(const CullingVolume& a, const CullingVolume& cone) {
    switch (a.kind) {
        case kCullingVolumeSphere: return SphereOverlapsCone(a, cone);
        case kCullingVolumeOrientedBox: return BoxOverlapsCone(a, cone);
        default: return true;  // the empty kind included
    }
}

bool VolumeOverlapsCapsule(const CullingVolume& a, const CullingVolume& capsule) {
    switch (a.kind) {
        case kCullingVolumeSphere: return SphereOverlapsCapsule(a, capsule);
        case kCullingVolumeOrientedBox: return BoxOverlapsCapsule(a, capsule);
        case kCullingVolumeEmpty: return false;
        default: return true;
    }
}

bool VolumeOverlapsBox(const CullingVolume& a, const CullingVolume& box) {
    switch (a.kind) {
        case kCullingVolumeSphere: return SphereOverlapsBox(a, box);
        case kCullingVolumeCone: return BoxOverlapsCone(box, a);
        case kCullingVolumeCapsule: return BoxOverlapsCapsule(box, a);
        // The first argument is the one replaced by a sphere, so the order matters here.
        case kCullingVolumeOrientedBox: return BoxOverlapsBox(a, box);
        case kCullingVolumeEmpty: return false;
        default: return true;
    }
}

// Chooses by the kind of b, and the chosen function then by the kind of a. A boxed b falls to the
// default and reports an overlap without being measured, so overlap tests belong before
// ToBoxedForm.
bool CullingVolumesOverlap(const CullingVolume& a, const CullingVolume& b) {
    switch (b.kind) {
        case kCullingVolumeSphere: return VolumeOverlapsSphere(a, b);
        case kCullingVolumeCone: return VolumeOverlapsCone(a, b);
        case kCullingVolumeCapsule: return VolumeOverlapsCapsule(a, b);
        case kCullingVolumeOrientedBox: return VolumeOverlapsBox(a, b);
        case kCullingVolumeEmpty: return false;
        case kCullingVolumeUnbounded: return a.kind != kCullingVolumeEmpty;
        default: return true;
    }
}

// Stores the origin, the unit axis and the near radius, then leaves the sizes and the final kind
// to SetConeRadii. The near radius has to be in row 2 before that call, which reads it from there.
void BuildCone(CullingVolume& volume, const Vector3& origin, const Vector3& end, float farRadius, float nearRadius) {
    volume = CullingVolume{};
    const Vector3 span = end - origin;
    const float length = Vector3Length(span);
    // Finite points can still lie so far apart that their squared distance overflows, so the
    // length is checked as well.
    if (!IsFiniteXYZ(origin) || !IsFiniteXYZ(end) || !std::isfinite(length)) {
        volume.kind = kCullingVolumeUnbounded;
        return;
    }
    Vector3 axis = span;
    Vector3Normalize(axis);  // zero when the points coincide
    axis.w = span.w;
    // Provisional, because SetConeRadii replaces it when the sizes do not describe a widening
    // cone.
    volume.kind = kCullingVolumeCone;
    volume.rows[0] = Vector3(origin.x, origin.y, origin.z, 0.0f);
    volume.rows[1] = axis;
    volume.rows[2].z = nearRadius;
    SetConeRadii(volume, farRadius, length);
}

// Can be called again to change the far radius and the length, since origin, axis and near radius
// stay in the record. Sizes that are not finite give an unbounded volume, a missing direction or
// length a sphere, a shape that does not widen a capsule, and the rest a cone.
void SetConeRadii(CullingVolume& volume, float farRadius, float length) {
    if (volume.kind == kCullingVolumeUnbounded) return;  // its origin was not finite
    // Taken out before the loop below clears row 2.
    const float nearRadius = volume.rows[2].z;
    Vector3& origin = volume.rows[0];
    const Vector3& axis = volume.rows[1];
    for (int row = 2; row < 5; ++row) volume.rows[row] = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    volume.rows[2] = Vector3(farRadius, length, nearRadius, 0.0f);
    if (!std::isfinite(farRadius) || !std::isfinite(nearRadius) || !std::isfinite(length)) {
        volume.kind = kCullingVolumeUnbounded;
        return;
    }
    const float reach = FloatMax(FloatMax(farRadius, nearRadius), 0.0f);
    if (!(length > 0.0f) || !(Vector3LengthSquared(axis) > 0.0f)) {
        // No direction: whatever way the cone points, it stays within this sphere.
        volume.kind = kCullingVolumeSphere;
        // By the triangle inequality no point of the far disc is further from the origin than
        // length + reach.
        origin.w = reach + FloatMax(length, 0.0f);
        return;
    }
    const float spread = farRadius - nearRadius;
    // Similar triangles put the apex this far behind the near disc. Near radius 1, far radius 4
    // and length 4 give 4 * 1 / 3 = 1.33, cos2 = 16 / 25 = 0.64, k1 = 0.8 * 5.33 = 4.27 and k2 =
    // 0.6 * 5.33 = 3.2. Equal radii divide by zero here, and the check below turns them into a
    // capsule.
    const float apexOffset = length * nearRadius / spread;
    const float length2 = length * length;
    const float cos2 = length2 / (length2 + spread * spread);
    const float sin2 = 1.0f - cos2;
    const float k1 = std::sqrt(cos2) * (length + apexOffset);
    const float k2 = std::sqrt(sin2) * (length + apexOffset);
    const bool isCone = nearRadius >= 0.0f && spread > 0.0f && std::isfinite(apexOffset) && std::isfinite(cos2) &&
                        std::isfinite(k1) && std::isfinite(k2);
    if (!isCone) {  // a cylinder, a narrowing cone or one too thin to measure
        volume.kind = kCullingVolumeCapsule;
        // The larger radius along the whole length, so that the capsule also encloses a cone that
        // narrows.
        volume.rows[2].x = reach;
        return;
    }
    volume.kind = kCullingVolumeCone;
    // Removes the radius an earlier call leaves here when it made the volume a sphere.
    origin.w = 0.0f;
    volume.rows[2].w = apexOffset;
    volume.rows[3] = Vector3(length2, farRadius * farRadius, cos2, sin2);
    volume.rows[4] = Vector3(k1, k2, 0.0f, 0.0f);
}

int32_t ClassifyBoxAgainstVolume(const CullingVolume& volume, const CullingBox& box) {
    switch (volume.kind) {
        case kCullingVolumeSphere: return ClassifyAgainstSphere(volume, box);
        case kCullingVolumeCone: return ClassifyAgainstCone(volume, box);
        case kCullingVolumeBoxedCone: return ClassifyAgainstBoxedCone(volume, box);
        case kCullingVolumeCapsule: return ClassifyAgainstCapsule(volume, box);
        case kCullingVolumeBoxedCylinder: return ClassifyAgainstBoxedCylinder(volume, box);
        case kCullingVolumeEmpty: return kBoxOutside;
        // An unbounded volume, or a kind without a box test, answers inside, so no box is culled
        // against it.
        default: return kBoxInside;
    }
}

// Works out once what the cone and capsule classifiers would otherwise derive for each box. Other
// kinds are left alone, the boxed ones included, so a second call changes nothing.
void ToBoxedForm(CullingVolume& volume) {
    // The interval functions read the rows of the original kind, so the bounds have to be taken
    // before the record is replaced at the end of each branch.
    auto worldBox = [&volume](CullingInterval (*interval)(const CullingVolume&, const Vector3&)) {
        const CullingInterval x = interval(volume, Vector3(1.0f, 0.0f, 0.0f));
        const CullingInterval y = interval(volume, Vector3(0.0f, 1.0f, 0.0f));
        const CullingInterval z = interval(volume, Vector3(0.0f, 0.0f, 1.0f));
        return std::pair<Vector3, Vector3>(Vector3(x.minimum, y.minimum, z.minimum),
                                           Vector3(x.maximum, y.maximum, z.maximum));
    };
    if (volume.kind == kCullingVolumeCone) {
        const auto box = worldBox(ConeInterval);
        const Vector3 origin = volume.rows[0];
        const Vector3 axis = volume.rows[1];
        const float farRadius = volume.rows[2].x, length = volume.rows[2].y, apexOffset = volume.rows[2].w;
        const float cos2 = volume.rows[3].z;
        const float reach = length + apexOffset;
        const float from = Vector3Dot(axis, origin);
        CullingVolume boxed;
        boxed.kind = kCullingVolumeBoxedCone;
        boxed.rows[0] = Vector3(box.first.x, box.first.y, box.first.z, from);
        boxed.rows[1] = Vector3(box.second.x, box.second.y, box.second.z, from + length);
        const Vector3 apex = origin - axis * apexOffset;
        boxed.rows[2] = Vector3(apex.x, apex.y, apex.z, 0.0f);
        boxed.rows[3] = Vector3(axis.x, axis.y, axis.z, 0.0f);
        // The component order has to match what ClassifyAgainstBoxedCone unpacks. The near disc
        // sits apexOffset in front of the apex, which makes that offset the minimum axial
        // distance.
        boxed.rows[4] = Vector3(reach * reach, cos2, reach > 0.0f ? farRadius / reach : 0.0f, apexOffset);
        volume = boxed;
    } else if (volume.kind == kCullingVolumeCapsule) {
        const auto box = worldBox(CapsuleInterval);
        const Vector3 start = volume.rows[0];
        const Vector3 axis = volume.rows[1];
        const float radius = volume.rows[2].x, length = volume.rows[2].y;
        const float from = Vector3Dot(axis, start);
        CullingVolume boxed;
        boxed.kind = kCullingVolumeBoxedCylinder;
        boxed.rows[0] = Vector3(box.first.x, box.first.y, box.first.z, from);
        boxed.rows[1] = Vector3(box.second.x, box.second.y, box.second.z, from + length);
        boxed.rows[2] = Vector3(start.x, start.y, start.z, 0.0f);
        boxed.rows[3] = Vector3(axis.x, axis.y, axis.z, 0.0f);
        boxed.rows[4] = Vector3(length, radius, radius * radius, 0.0f);
        volume = boxed;
    }
}

}  // namespace qel
