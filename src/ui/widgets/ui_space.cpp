/*
 * Holds the arithmetic that takes UI points between layer space, NDC and virtual screen pixels,
 * plus the rectangle helpers. The builders fill a matrix that ProjectPoint applies, and the
 * viewport pair then goes to pixels and back. The functions keep no state, and zero sizes or
 * scales are not caught before the divisions.
 */
#include "ui/widgets/ui_space.h"

#include <cmath>

namespace qel {

// Both bounds are tested on each axis, so a rectangle holding one point is a valid seed.
// UIEmptyRect is not: extended by (5, 5, 5) it spans 1 to 5.
void UIRect::Extend(const Vector4& p) {
    if (max.x < p.x) max.x = p.x;
    if (max.y < p.y) max.y = p.y;
    if (max.z < p.z) max.z = p.z;
    if (min.x > p.x) min.x = p.x;
    if (min.y > p.y) min.y = p.y;
    if (min.z > p.z) min.z = p.z;
}

bool UIRectEqual(const UIRect& a, const UIRect& b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
           a.max.y == b.max.y && a.max.z == b.max.z;
}

UIRect UIRootRect() {
    UIRect r;
    r.min = Vector4(-kUIRootHalfSize, -kUIRootHalfSize, kUIRootDepth, 0.0f);
    r.max = Vector4(kUIRootHalfSize, kUIRootHalfSize, kUIRootDepth, 0.0f);
    return r;
}

UIRect UIEmptyRect() {
    UIRect r;
    r.min = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    r.max = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    return r;
}

void BuildPerspectiveProjection(Matrix4& out, const UIPerspectiveCamera& c) {
    out = Matrix4{};
    const float t = std::tan(c.fieldOfView * 0.5f);
    out.m[0][0] = 1.0f / (t * c.aspect);
    out.m[1][1] = 1.0f / t;
    out.m[2][2] = c.farZ / (c.farZ - c.nearZ);
    // Copies the depth into w, so ProjectPoint's division shrinks far points.
    out.m[2][3] = 1.0f;
    out.m[3][2] = c.nearZ * c.farZ / (c.nearZ - c.farZ);
    out.m[3][3] = 0.0f;
}

void BuildFlatProjection(Matrix4& out, const UIFlatCamera& c) {
    out = Matrix4{};
    out.m[0][0] = 2.0f / c.width;
    out.m[1][1] = 2.0f / c.height;
    out.m[2][2] = 1.0f / (c.farZ - c.nearZ);
    out.m[3][2] = c.nearZ / (c.farZ - c.nearZ);
    out.m[3][3] = 1.0f;
}

Vector4 ProjectPoint(const Matrix4& m, const Vector4& p) {
    float r[4];
    // The point's own w weighs the translation row; with w = 0 row 3 adds nothing.
    for (int c = 0; c < 4; ++c) r[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + p.w * m.m[3][c];
    return Vector4(r[0] / r[3], r[1] / r[3], r[2] / r[3], 1.0f);
}

Vector4 NdcToPixels(const UIViewport& v, const Vector4& ndc) {
    const Vector4 h(ndc.x * 0.5f, ndc.y * 0.5f, ndc.z * 0.5f, ndc.w * 0.5f);
    return Vector4(((h.x + 0.5f) * v.scaleX + v.offsetX) * static_cast<float>(v.width),
                   ((h.y + 0.5f) * v.scaleY + v.offsetY) * static_cast<float>(v.height), h.z, h.w);
}

// Inverse of NdcToPixels: with the start viewport, pixel x 960 gives 0.75 - 0.5 = 0.25, doubled to
// 0.5.
Vector4 PixelsToNdc(const UIViewport& v, const Vector4& p) {
    const float x = (p.x / static_cast<float>(v.width) - v.offsetX) / v.scaleX - 0.5f;
    const float y = (p.y / static_cast<float>(v.height) - v.offsetY) / v.scaleY - 0.5f;
    return Vector4(x * 2.0f, y * 2.0f, p.z * 2.0f, p.w * 2.0f);
}

Vector4 PixelsToFlatSize(const UIViewport& v, float aspect, const Vector4& pixels) {
    const Vector4 a = PixelsToNdc(v, pixels);
    const Vector4 b = PixelsToNdc(v, Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    return Vector4(a.x * 10.0f * aspect - b.x * 10.0f * aspect, a.y * 10.0f - b.y * 10.0f, a.z * 10.0f - b.z * 10.0f,
                   a.w * 10.0f - b.w * 10.0f);
}

// The factor 0.5 is the tangent of half the start field of view, so it fits that angle alone: ndcY
// 1 at depth 20 gives y = 10.
Vector4 NdcToPerspectiveSpace(float ndcX, float ndcY, float z, float aspect) {
    return Vector4(ndcX * z * aspect * 0.5f, ndcY * z * 0.5f, z, 0.0f);
}

Vector4 NdcToFlatSpace(float ndcX, float ndcY, float z, float aspect) {
    return Vector4(ndcX * 10.0f * aspect, ndcY * 10.0f, z, 0.0f);
}

}  // namespace qel
