#include "render/scene/culling_volume.h"

#include <cmath>

namespace qel {

namespace {

// A point on the line through a capsule's axis closer than this (squared
// length of the cross product) is taken as its own closest point: 2^-23.
constexpr float kOnLineEpsilon = 0.00000011920928955078125f;

// Rewrites x, y and z of a row, keeping its fourth component (a parameter).
void SetRowXYZ(Vector3& row, const Vector3& value) { Vector3CopyXYZ(row, value); }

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
    const Vector3& origin = v.rows[0];
    const Vector3& axis = v.rows[1];
    const float farRadius = v.rows[2].x;
    const float length = v.rows[2].y;
    const float nearRadius = v.rows[2].z;
    const float t = Vector3Dot(point - origin, axis);
    if (t < 0.0f || t >= length) return false;  // also a zero-length cone: no division below
    const float radius = nearRadius + (t / length) * (farRadius - nearRadius);
    const Vector3 axisPoint = origin + axis * t;
    return Vector3LengthSquared(point - axisPoint) < radius * radius;
}

bool CapsuleContainsPoint(const CullingVolume& v, const Vector3& point) {
    const Vector3& start = v.rows[0];
    const Vector3& axis = v.rows[1];
    const float radius = v.rows[2].x;
    const float length = v.rows[2].y;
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

}  // namespace qel
