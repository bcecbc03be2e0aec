// The UI space and its cameras: x to the right, y up, z the depth. A widget
// without a parent lies in the root square, (-10, -10) to (10, 10) at depth
// 20.01. Layer 1 is seen through the perspective camera, every other layer
// through the flat one; with the start values a rectangle 20 units high at
// depth 20 fills the view height in both. Pixels are those of the virtual
// screen the viewport record names (W x H). Matrices are row-major and used
// with row vectors (p' = p x M).
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

namespace qel {

// {min, max}; only x, y and z are meaningful.
struct UIRect {
    Vector4 min;
    Vector4 max;
    // Grows the rectangle per axis so that it holds the point.
    void Extend(const Vector4& point);
};
// Equal on x, y and z of both corners.
bool UIRectEqual(const UIRect& a, const UIRect& b);

inline constexpr float kUIRootHalfSize = 10.0f;
inline constexpr float kUIRootDepth = 20.01f;
// The root square.
UIRect UIRootRect();
// The rectangle drawing skips and nothing hits: min (1, 1, 1), max (0, 0, 0).
UIRect UIEmptyRect();

inline constexpr float kUIAspect4x3 = 1.3333334f;
inline constexpr float kUIAspect16x9 = 1.7777778f;

struct UIPerspectiveCamera {
    float fieldOfView = 0.9272952f;  // vertical; the angle whose half has the tangent 0.5
    float aspect = kUIAspect4x3;
    float nearZ = 20.0f;
    float farZ = 4000.0f;
};
struct UIFlatCamera {
    float width = 26.666668f;
    float height = 20.0f;
    float nearZ = 30.0f;
    float farZ = 100.0f;
};
// The mapping between normalised device coordinates and the virtual screen.
struct UIViewport {
    float offsetX = 0.0f, offsetY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t width = 1280, height = 720;
};

// Left-handed, field of view: m00 = 1 / (tan(fov / 2) x aspect), m11 =
// 1 / tan(fov / 2), m22 = far / (far - near), m23 = 1, m32 = near x far /
// (near - far).
void BuildPerspectiveProjection(Matrix4& out, const UIPerspectiveCamera& camera);
// m00 = 2 / width, m11 = 2 / height, m22 = 1 / (far - near), m32 =
// +near / (far - near), m33 = 1: depths from -near to far - 2 near map onto
// 0..1, so the root square's 20.01 lies inside.
void BuildFlatProjection(Matrix4& out, const UIFlatCamera& camera);

// (x, y, z, 1) x m divided by its w. A w of 0 gives a non-finite point,
// which the rectangle code turns into the empty rectangle.
Vector4 ProjectPoint(const Matrix4& m, const Vector4& point);

// Every component halved; then x = ((x + 0.5) sx + ox) W, y = ((y + 0.5) sy + oy) H.
Vector4 NdcToPixels(const UIViewport& viewport, const Vector4& ndc);
// x = (x / W - ox) / sx - 0.5, y = (y / H - oy) / sy - 0.5; then every component doubled.
Vector4 PixelsToNdc(const UIViewport& viewport, const Vector4& pixels);
// A size in pixels as a size in the flat layer (aspect: the cameras' aspect).
Vector4 PixelsToFlatSize(const UIViewport& viewport, float aspect, const Vector4& pixels);

// NDC into a layer's space: the perspective space at depth z, the flat space.
Vector4 NdcToPerspectiveSpace(float ndcX, float ndcY, float z, float aspect);
Vector4 NdcToFlatSpace(float ndcX, float ndcY, float z, float aspect);

}  // namespace qel
