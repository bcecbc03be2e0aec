#include "render/scene/culling_volume.h"

#include <cmath>

#include "core/math/scalar.h"

namespace qel {

namespace {

// A point on the line through a capsule's axis closer than this (squared
// length of the cross product) is taken as its own closest point: 2^-23.
constexpr float kOnLineEpsilon = 0.00000011920928955078125f;

// Rewrites x, y and z of a row, keeping its fourth component (a parameter).
void SetRowXYZ(Vector3& row, const Vector3& value) { Vector3CopyXYZ(row, value); }

// A cone's parameters: origin, unit axis, then far radius, length and near
// radius in row 2.
struct ConeShape {
    const Vector3& origin;
    const Vector3& axis;
    float farRadius;
    float length;
    float nearRadius;
};
ConeShape ConeOf(const CullingVolume& v) { return {v.rows[0], v.rows[1], v.rows[2].x, v.rows[2].y, v.rows[2].z}; }

// A capsule's parameters: start, unit axis, then radius and length in row 2.
struct CapsuleShape {
    const Vector3& start;
    const Vector3& axis;
    float radius;
    float length;
};
CapsuleShape CapsuleOf(const CullingVolume& v) { return {v.rows[0], v.rows[1], v.rows[2].x, v.rows[2].y}; }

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

void TranslateRow(Vector3& row, const Vector3& offset) { SetRowXYZ(row, row + offset); }

bool SphereContainsPoint(const CullingVolume& v, const Vector3& point) {
    const Vector3& centre = v.rows[0];
    const float radius = centre.w;
    return Vector3LengthSquared(point - centre) <= radius * radius;
}

bool ConeContainsPoint(const CullingVolume& v, const Vector3& point) {
    const auto [origin, axis, farRadius, length, nearRadius] = ConeOf(v);
    const float t = Vector3Dot(point - origin, axis);
    if (t < 0.0f || t >= length) return false;  // also a zero-length cone: no division below
    const float radius = nearRadius + (t / length) * (farRadius - nearRadius);
    const Vector3 axisPoint = origin + axis * t;
    return Vector3LengthSquared(point - axisPoint) < radius * radius;
}

bool CapsuleContainsPoint(const CullingVolume& v, const Vector3& point) {
    const auto [start, axis, radius, length] = CapsuleOf(v);
    const Vector3 end = start + axis * length;
    const Vector3 direction = end - start;
    const float segmentSquared = Vector3LengthSquared(direction);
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

bool OrientedBoxContainsPoint(const CullingVolume& v, const Vector3& point) {
    const Vector3 d = point - v.rows[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3& axis = v.rows[i];
        if (!(std::fabs(Vector3Dot(axis, d)) < Vector3Dot(axis, axis))) return false;
    }
    return true;
}

}  // namespace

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

bool SphereOverlapsSphere(const CullingVolume& a, const CullingVolume& b) {
    const float reach = a.rows[0].w + b.rows[0].w;
    return Vector3LengthSquared(a.rows[0] - b.rows[0]) < reach * reach;
}

bool SphereOverlapsCapsule(const CullingVolume& sphere, const CullingVolume& capsule) {
    const auto [start, axis, capsuleRadius, length] = CapsuleOf(capsule);
    Vector3 d = sphere.rows[0] - start;
    const float t = Vector3Dot(axis, d);
    if (t >= length)
        d = d - axis * length;
    else if (t > 0.0f)
        d = d - axis * t;
    const float reach = capsuleRadius + sphere.rows[0].w;
    return Vector3LengthSquared(d) < reach * reach;
}

bool SphereOverlapsBox(const CullingVolume& sphere, const CullingVolume& box) {
    const Vector3 d = sphere.rows[0] - box.rows[3];
    Vector3 nearest;  // closest box point, relative to the box centre
    for (int i = 0; i < 3; ++i) {
        const Vector3& axis = box.rows[i];
        const float extent = Vector3LengthSquared(axis);
        // A zero half-axis would give 0 / 0 here and make every test fail.
        if (!(extent > 0.0f)) continue;
        const float along = FloatClamp(Vector3Dot(axis, d), -extent, extent);
        nearest = nearest + axis * (along / extent);
    }
    const float radius = sphere.rows[0].w;
    return Vector3LengthSquared(d - nearest) < radius * radius;
}

bool BoxOverlapsBox(const CullingVolume& a, const CullingVolume& b) {
    CullingVolume around;
    around.kind = kCullingVolumeSphere;
    around.rows[0] = a.rows[3];
    around.rows[0].w = Vector3Length(a.rows[0] + a.rows[1] + a.rows[2]);
    return SphereOverlapsBox(around, b);
}

bool SphereOverlapsCone(const CullingVolume& sphere, const CullingVolume& cone) {
    const auto [origin, axis, farRadius, length, nearRadius] = ConeOf(cone);
    const float r = sphere.rows[0].w;
    const Vector3 v = sphere.rows[0] - origin;
    const float h = Vector3Dot(axis, v);
    if (h >= length) {  // beyond the far end: against the far disc's centre
        if (length + r < h) return false;
        const float reach = farRadius + r;
        return Vector3LengthSquared(v - axis * length) < reach * reach;
    }
    if (h < -r) return false;
    const float spread = farRadius - nearRadius;
    const float slant = std::sqrt(spread * spread + length * length);
    const float allowed = (h * spread + slant * r) / length + nearRadius;
    if (Vector3LengthSquared(v - axis * h) >= allowed * allowed) return false;
    if (h > -spread * r / slant) return true;
    // Behind the near disc's plane: against the near disc's centre.
    const float reach = nearRadius + r;
    return Vector3LengthSquared(v) < reach * reach;
}

CullingInterval CapsuleInterval(const CullingVolume& capsule, const Vector3& axis) {
    const auto [start, capsuleAxis, radius, length] = CapsuleOf(capsule);
    const float s = Vector3Dot(capsuleAxis, axis);
    const float e = std::sqrt(FloatMax(0.0f, 1.0f - s * s)) * radius;
    const float f = Vector3Dot(start, axis);
    if (s > 0.0f) return {f - e, f + s * length + e};
    return {f + s * length - e, f + e};
}

}  // namespace qel
