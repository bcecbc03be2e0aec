#include "render/scene/view_volume.h"

#include <algorithm>
#include <cmath>

#include "core/math/matrix.h"

namespace qel {

namespace {

constexpr int32_t kSideCount = 4;
constexpr int32_t kPlaneCount = 2 + kSideCount;
constexpr int32_t kCornerCount = 2 * kSideCount;

// Near, far, then the sides, each through three corners whose turn gives the
// outward normal.
constexpr int kPlaneCorners[kPlaneCount][3] = {{0, 2, 1}, {6, 4, 5}, {0, 7, 3}, {1, 4, 0}, {2, 5, 1}, {3, 6, 2}};

bool MakeRoom(FrameArray<Vector3>& array, CullingAllocator& allocator, int32_t n, int32_t tag, const Vector3& fill) {
    if (!array.Reserve(allocator, n, tag)) return false;
    for (int32_t i = array.count; i < n; ++i) array[i] = fill;
    array.count = n;
    return true;
}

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
    if (count == 0) return true;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const Vector3& plane = planes[i];
        const float ds = Vector3Dot(plane, s) - rs - plane.w;
        const float de = Vector3Dot(plane, e) - re - plane.w;
        if (ds > 0.0f) {
            if (!(de < 0.0f)) return false;
            const float t = ds / (ds - de);
            s = s + (e - s) * t;
            rs = rs + (re - rs) * t;
        } else if (ds <= 0.0f && de > 0.0f) {
            const float t = de / (de - ds);
            e = e + (s - e) * t;
            re = re + (rs - re) * t;
        }
    }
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
        Clear();
        return false;
    }

    float nearX, nearY, farX, farY;
    if (isPerspective) {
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
        std::reverse(corner, corner + kSideCount);
        std::reverse(corner + kSideCount, corner + kCornerCount);
        std::reverse(plane + 3, plane + kPlaneCount);
    }
    return true;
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
            for (int32_t i = 0; i < count; ++i)
                if (plane[i].w < OrientedBoxInterval(volume, plane[i]).minimum) return false;
            return true;
        case kCullingVolumeEmpty: return false;
        default: return true;
    }
}

}  // namespace qel
