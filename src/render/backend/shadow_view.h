// The geometry of shadow views: projection builders, the camera frustum a
// scene keeps for clipping casters, the widening of a light's caster bounds
// by the visible part of a caster box, the crop of a spot projection to those
// bounds, cascade slices and their rectangles, and the texture matrix that
// maps a light's clip space onto its atlas tile.
//
// Matrices are in the engine's row-vector form (A x B applies A first).
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

namespace qel {

// Depth becomes (z - n) / ((f - n) z).
void PerspectiveFov(Matrix4& out, float fieldOfView, float aspect, float nearDistance, float farDistance);
void OrthoOffCenter(Matrix4& out, float left, float bottom, float right, float top, float nearDistance,
                    float farDistance);
// out = a x b (a applied first).
void MatrixThen(Matrix4& out, const Matrix4& a, const Matrix4& b);

// A scene's view frustum: corners in world space (bit 0 of the index: +x,
// bit 1: +y, bit 2: far) and six planes, inside where dot(plane, (p, 1)) > 0.
struct ShadowFrustum {
    float corners[8][4];
    float planes[6][4];
};
// From a view x projection matrix (clip depth 0 to 1).
void BuildShadowFrustum(ShadowFrustum& out, const Matrix4& viewProjection);

// Caster bounds of a light: (x / z, y / z) in light space, maximum and
// minimum. A light's frame starts with max -FLT_MAX and min FLT_MAX.
struct CasterBounds {
    float* max;
    float* min;
};
// Clips the box (centre c, half axes a1-a3) and the frustum against each
// other and widens the bounds by every point that survives, seen through
// `worldToLight`. Points are divided by at least `nearDistance`, so a point
// at or behind the light stays finite.
void WidenCasterBounds(const CasterBounds& bounds, const Matrix4& worldToLight, float nearDistance,
                       const ShadowFrustum& frustum, const Vector3& c, const Vector3& a1, const Vector3& a2,
                       const Vector3& a3);

// Multiplies `projection` by the crop that maps the caster bounds (seen
// through it, clamped to [-1, 1]) onto the whole square. False, and the
// projection unchanged, when no caster widened the bounds or they are empty.
bool CropToCasterBounds(Matrix4& projection, const float boundsMax[4], const float boundsMin[4]);

// Clip space onto a tile of an atlas: x scale 0.5 size / width, y scale
// -0.5 size / height, offsets at the tile's centre plus half a texel.
void TileTextureMatrix(Matrix4& out, uint32_t tileX, uint32_t tileY, uint32_t size, uint32_t atlasWidth,
                       uint32_t atlasHeight);

// A cascade slice of the camera frustum between two distances: the bounding
// sphere's centre depth on the view axis and its radius. Equal distances
// (or a zero field of view) give that distance and a small radius floor.
struct CascadeSphere {
    float centreZ;
    float radius;
};
static constexpr float kCascadeMinRadius = 1.0f;
CascadeSphere CascadeSliceSphere(float tanHalfFov, float aspect, float nearDistance, float farDistance);

// The light view of a cascade: looks along `direction` through `centre`,
// x and y scaled by 512 / radius, its x and y translation raised to the next
// whole unit so that the view moves in whole texels.
void CascadeLightView(Matrix4& out, const Vector3& direction, const Vector3& centre, float radius);

// The cascade rectangles of a directional light: axes from the camera's
// forward row and the light's direction, and per view the union of the
// frustum cross-sections at splits i and i + 1 along each axis
// {min first, max first, min second, max second}.
void CascadeRectangles(const Matrix4& camera, float tanHalfFov, float aspect, const float* splits, int32_t viewCount,
                       const Vector3& lightDirection, Vector3& firstAxis, Vector3& secondAxis, float (*rects)[4]);

}  // namespace qel
