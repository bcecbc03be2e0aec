/*
 * Turns a camera description, or the narrowed extents of an occlusion tree, into planes and
 * corners in world space, and tests bounding shapes against them. Both builders reserve the two
 * arrays first, lay the eight corners out as two rings of four, then derive the planes from
 * triples of corners, so corner order decides which way the normals point. Build works in camera
 * space and transforms at the end; BuildFromTree works relative to the eye and ends with Shift.
 * Touches reads only the planes and ClipPlaneKeepsView only the corners, so the two arrays have to
 * describe the same solid.
 */
#include "render/scene/view_volume.h"

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"
#include "render/scene/occlusion_tree.h"

namespace qel {

namespace {

constexpr int32_t kSideCount = 4;
constexpr int32_t kPlaneCount = 2 + kSideCount;
constexpr int32_t kCornerCount = 2 * kSideCount;

// Near, far, then the sides, each through three corners whose turn gives the
// outward normal.
constexpr int kPlaneCorners[kPlaneCount][3] = {{0, 2, 1}, {6, 4, 5}, {0, 7, 3}, {1, 4, 0}, {2, 5, 1}, {3, 6, 2}};

// Only slots beyond the old count receive the fill; entries from an earlier build keep their old
// values, so both builders write every one of the n entries afterwards.
bool MakeRoom(FrameArray<Vector3>& array, CullingAllocator& allocator, int32_t n, int32_t tag, const Vector3& fill) {
    if (!array.Reserve(allocator, n, tag)) return false;
    for (int32_t i = array.count; i < n; ++i) array[i] = fill;
    array.count = n;
    return true;
}

// The normal is (b - a) x (c - a), so swapping b and c flips it. Near corners at depth 2 give the
// normal (0, 0, -1) and w = -2; a point at depth 3 is then inside, because -3 <= -2.
Vector3 PlaneThrough(const Vector3& a, const Vector3& b, const Vector3& c) {
    Vector3 n;
    Vector3Cross(n, b - a, c - a);
    Vector3Normalize(n);
    n.w = Vector3Dot(n, a);
    return n;
}

Vector3 Row(const Matrix4& m, int i) { return Vector3(m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]); }

Vector3 PointToWorld(const Matrix4& m, const Vector3& p) {
    Vector3 out;
    Matrix4TransformPoint(out, m, p);
    out.w = 0.0f;
    return out;
}

// Row 3 is the translation, and it slides the plane along its turned normal: normal (0, 0, 1) with
// w = 10, moved by (0, 0, 5), gets w = 15. This holds for matrices without scale or shear, since
// the normal is not normalized again.
Vector3 PlaneToWorld(const Matrix4& m, const Vector3& plane) {
    Vector3 n;
    Matrix4TransformVector(n, m, plane);
    n.w = plane.w + Vector3Dot(n, Row(m, 3));
    return n;
}

// A segment whose ends carry radii (a cone's near and far disc, a capsule's
// ends): clipped to the inner side of every plane but the last, then tested
// against the last.
bool SegmentTouches(const Vector3* planes, int32_t count, Vector3 s, Vector3 e, float rs, float re) {
    // Without planes there is nothing to lie outside of, and planes[count - 1] below would read
    // before the array.
    if (count == 0) return true;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const Vector3& plane = planes[i];
        // How far each end lies beyond the plane once its radius is taken off; zero or less is the
        // inner side.
        const float ds = Vector3Dot(plane, s) - rs - plane.w;
        const float de = Vector3Dot(plane, e) - re - plane.w;
        if (ds > 0.0f) {
            if (!(de < 0.0f)) return false;
            // Point and radius both move to where the value reaches zero: ds = 2 and de = -6 give
            // t = 0.25, so the start goes a quarter of the way to the end. Later planes see only
            // the part that is left.
            const float t = ds / (ds - de);
            s = s + (e - s) * t;
            rs = rs + (re - rs) * t;
        } else if (ds <= 0.0f && de > 0.0f) {
            const float t = de / (de - ds);
            e = e + (s - e) * t;
            re = re + (rs - re) * t;
        }
    }
    // Distance less radius is linear along the segment, so its smallest value sits at an end and
    // no clipping is needed here. The test is strict: just reaching the last plane counts as
    // outside.
    const Vector3& last = planes[count - 1];
    return Vector3Dot(last, s) < last.w + rs || Vector3Dot(last, e) < last.w + re;
}

}  // namespace

ViewVolume::~ViewVolume() {
    if (!allocator) return;
    planes.Release(*allocator);
    corners.Release(*allocator);
}

void ViewVolume::Clear() {
    planes.count = 0;
    corners.count = 0;
}

bool ViewVolume::Build(const RenderViewDesc& view) {
    const bool isPerspective = view.fieldOfView != 0.0f;
    referencePoint = isPerspective ? Vector3(0.0f, 0.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    perspective = isPerspective ? 1 : 0;
    const Vector3 unusedPlane(0.0f, 0.0f, -1.0f, 0.0f);
    if (!allocator || !MakeRoom(planes, *allocator, kPlaneCount, kViewVolumePlaneTag, unusedPlane) ||
        !MakeRoom(corners, *allocator, kCornerCount, kViewVolumeCornerTag, Vector3())) {
        // The planes may already have their count when the corners fail, so both are cleared
        // together.
        Clear();
        return false;
    }

    float nearX, nearY, farX, farY;
    if (isPerspective) {
        // The field of view is the full vertical angle. At 90 degrees, aspect 2 and near 1, t is 1
        // and the near rectangle reaches 1 up and 2 sideways from the axis.
        const float t = std::tan(view.fieldOfView * 0.5f);
        nearX = t * view.aspect * view.nearPlane;
        nearY = t * view.nearPlane;
        farX = t * view.aspect * view.farPlane;
        farY = t * view.farPlane;
    } else {
        nearX = farX = view.parallelWidth * 0.5f;
        nearY = farY = view.parallelHeight * 0.5f;
    }
    Vector3* corner = corners.Data();
    const float sx[kSideCount] = {-1.0f, 1.0f, 1.0f, -1.0f};
    const float sy[kSideCount] = {-1.0f, -1.0f, 1.0f, 1.0f};
    for (int i = 0; i < kSideCount; ++i) {
        corner[i] = Vector3(sx[i] * nearX, sy[i] * nearY, view.nearPlane, 0.0f);
        corner[kSideCount + i] = Vector3(sx[i] * farX, sy[i] * farY, view.farPlane, 0.0f);
    }
    Vector3* plane = planes.Data();
    // The planes are taken before the corners move to world space, because kPlaneCorners counts on
    // the camera-space winding and PlaneToWorld expects a camera-space plane.
    for (int i = 0; i < kPlaneCount; ++i)
        plane[i] = PlaneThrough(corner[kPlaneCorners[i][0]], corner[kPlaneCorners[i][1]], corner[kPlaneCorners[i][2]]);

    const Matrix4& m = view.camera;
    for (int i = 0; i < kCornerCount; ++i) corner[i] = PointToWorld(m, corner[i]);
    for (int i = 0; i < kPlaneCount; ++i) plane[i] = PlaneToWorld(m, plane[i]);
    referencePoint = PointToWorld(m, referencePoint);

    // A matrix that keeps handedness turns the corners the other way round:
    // reverse both rings, and the sides behind side 2, so that side 2 + k still
    // passes through near corners k - 1 and k.
    Vector3 rightCrossUp;
    Vector3Cross(rightCrossUp, Row(m, 0), Row(m, 1));
    if (Vector3Dot(rightCrossUp, Row(m, 2)) > 0.0f) {
        // Old side 5 ran through corners 2 and 3, which now become 1 and 0, so it has to become
        // side 3. Side 2 joins corners 3 and 0 before and after, and stays.
        std::reverse(corner, corner + kSideCount);
        std::reverse(corner + kSideCount, corner + kCornerCount);
        std::reverse(plane + 3, plane + kPlaneCount);
    }
    return true;
}

bool ViewVolume::BuildFromTree(const OcclusionTree& tree) {
    const bool isPerspective = tree.IsPerspective();
    const Vector3 unusedPlane(0.0f, 0.0f, -1.0f, 0.0f);
    if (!allocator || !MakeRoom(planes, *allocator, kPlaneCount, kViewVolumePlaneTag, unusedPlane) ||
        !MakeRoom(corners, *allocator, kCornerCount, kViewVolumeCornerTag, Vector3())) {
        Clear();
        return false;
    }
    perspective = isPerspective ? 1 : 0;
    // The tree keeps its extents as (min x, max x, min y, max y).
    const float xs[kSideCount] = {tree.m_extents[0], tree.m_extents[1], tree.m_extents[1], tree.m_extents[0]};
    const float ys[kSideCount] = {tree.m_extents[2], tree.m_extents[2], tree.m_extents[3], tree.m_extents[3]};
    const Vector3& forward = tree.m_forward;
    // The tree's depths are measured along forward from the world origin; taking off the eye's own
    // depth makes them distances from the eye. An eye at 100 with m_near = 101 gives n = 1.
    const float along = Vector3Dot(forward, tree.m_eye);
    const float n = tree.m_near - along;
    const float f = tree.m_far - along;
    referencePoint = isPerspective ? Vector3(0.0f, 0.0f, 0.0f, 0.0f) : Vector3(forward.x, forward.y, forward.z, 0.0f);
    Vector3* corner = corners.Data();
    for (int k = 0; k < kSideCount; ++k) {
        // In a perspective view the extents are slopes per unit of depth. With a unit forward at
        // right angles to the other axes, depth is 1, so a slope of 0.5 at n = 2 puts the corner 1
        // unit sideways.
        Vector3 d = forward + tree.m_right * xs[k] + tree.m_up * ys[k];
        d.w = 0.0f;
        const float depth = Vector3Dot(forward, d);
        if (isPerspective) {
            // A direction along the view plane has no depth: keep it where it is.
            corner[k] = depth != 0.0f ? d * (n / depth) : d;
            corner[kSideCount + k] = depth != 0.0f ? d * (f / depth) : d;
        } else {
            corner[k] = d;
            corner[kSideCount + k] = d + forward * (f - depth);
        }
        corner[k].w = corner[kSideCount + k].w = 0.0f;
    }
    Vector3* plane = planes.Data();
    // These triples give outward normals while m_right x m_up points against m_forward; changing
    // the tree's axes means changing the corner order here too.
    plane[0] = PlaneThrough(corner[0], corner[1], corner[2]);
    plane[1] = PlaneThrough(corner[6], corner[5], corner[4]);
    for (int k = 0; k < kSideCount; ++k) {
        const int previous = (k + kSideCount - 1) % kSideCount;
        plane[2 + k] = PlaneThrough(corner[k], corner[previous], corner[kSideCount + previous]);
    }
    Shift(Vector3(tree.m_eye.x, tree.m_eye.y, tree.m_eye.z, 0.0f));
    return true;
}

void ViewVolume::Shift(const Vector3& delta) {
    Vector3 move = delta;
    move.w = 0.0f;
    for (int32_t i = 0; i < corners.count; ++i) corners[i] = corners[i] + move;
    // A moved point satisfies n.(x + move) = n.x + n.move, so raising w by n.move keeps the same
    // points inside while the normal stays as it is.
    for (int32_t i = 0; i < planes.count; ++i) planes[i].w += Vector3Dot(planes[i], move);
}

bool ViewVolume::Touches(const CullingVolume& volume) const {
    const Vector3* plane = planes.Data();
    const int32_t count = planes.count;
    switch (volume.kind) {
        case kCullingVolumeSphere:
            for (int32_t i = 0; i < count; ++i)
                if (Vector3Dot(plane[i], volume.rows[0]) > plane[i].w + volume.rows[0].w) return false;
            return true;
        case kCullingVolumeCone: {
            const auto [origin, axis, farRadius, length, nearRadius] = CullingConeOf(volume);
            return SegmentTouches(plane, count, origin, origin + axis * length, nearRadius, farRadius);
        }
        case kCullingVolumeCapsule: {
            const auto [start, axis, radius, length] = CullingCapsuleOf(volume);
            return SegmentTouches(plane, count, start, start + axis * length, radius, radius);
        }
        case kCullingVolumeOrientedBox:
            // The box is outside a plane only when even its smallest projection on the normal
            // exceeds w.
            for (int32_t i = 0; i < count; ++i)
                if (plane[i].w < OrientedBoxInterval(volume, plane[i]).minimum) return false;
            return true;
        case kCullingVolumeEmpty: return false;
        default: return true;
    }
}

bool ClipPlaneKeepsView(const Vector3& plane, const ViewVolume& volume) {
    if (volume.corners.count == 0) return true;
    // Over a convex solid n.x peaks at a corner, so the largest corner value decides. With w = 5,
    // corners reaching 7 keep the view, while a peak of exactly 5 does not.
    float largest = Vector3Dot(volume.corners[0], plane);
    for (int32_t i = 1; i < volume.corners.count; ++i) largest = std::max(largest, Vector3Dot(volume.corners[i], plane));
    return largest > plane.w;
}

}  // namespace qel
